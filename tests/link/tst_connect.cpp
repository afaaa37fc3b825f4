// Connect handshake and connection page over TCP against the simulator:
// this model, foreign models, firmware limits, failing reads, the address
// history, disconnect.
#include <QtTest>

#include "apphost.h"
#include "globals.h"
#include "link/com232.h"
#include "ui.h"
#include "uir.h"

using namespace apphost;

// Drives the program by real clicks against a simulator and reads the outcome from its globals,
// status line, connection log and recorded popups. Start makes the first connection; after that
// most tests call Reconnect with options that make the simulator pose as another model or fail one
// order, then check how far the handshake got. Qt Test runs the slots in the order they are
// declared, and the link, the page shown and the globals carry over from one to the next. So
// startUpIdentifiesThisModel has to come first, and comTypeSwitchesLayoutOnly needs the link that
// connectDisconnectAndAccept leaves open.
class TestConnect : public QObject {
    Q_OBJECT

    bool Dimmed(int control) { return !W(control)->isEnabled(); }

    // Fresh simulator with these options, then CONNECT by real clicks.
    void Reconnect(const QStringList &simArgs)
    {
        // Emptied before the connect, so that the log compared afterwards holds just the popups of
        // this handshake.
        Popups().log.clear();
        QVERIFY(RestartSim(simArgs));
        ConnectToSim();
    }

private slots:
    void initTestCase()
    {
        // Serial number 4711 and 2048 pixels are looked for again in startUpIdentifiesThisModel,
        // which shows that the values were read from the simulator.
        QVERIFY(Start({"--serial", "4711", "--pixels", "2048", "--motion", "static"}));
    }

    void startUpIdentifiesThisModel()
    {
        // Start-up ends on page 0, whereas a CONNECT click stays on page 5.
        QCOMPARE(ActivePage(), 0);
        QCOMPARE(err_flag, 0);
        QCOMPARE(QString(szVersion), QString("Q-VOR-LCX V4.0   17.03.2016"));
        QCOMPARE(StatusLine(), QString(szVersion));
        QVERIFY2(ConnLog().contains("Echo Check - Line Ok!\nWaiting for firmware info ...\n"), qPrintable(ConnLog()));
        QVERIFY2(ConnLog().endsWith("Q-VOR-LCX V4.0   17.03.2016\nSerial-No:4711\n\n"), qPrintable(ConnLog()));
        QCOMPARE((int)hwinfo.serialNo, 4711);
        QCOMPARE((int)hwinfo.pixelCount, 2048);
        // The x axis is scaled by the pixel count: 2048 / 256 = 8 pixels per point, so index 255
        // stands at 2040.
        QCOMPARE(xArray_pi[255], 255.0 * 8);
        QCOMPARE((int)pixE, 2048);
        QCOMPARE((int)ADCMAX, 1024);
        QCOMPARE(MIN_ITIME, 1.4);
        QVERIFY(!Dimmed(PANEL_BTN_RUN));
        QVERIFY(!Dimmed(PARA1_BTN_TEACH));
        // The calibration record came from the sensor's flash page 1.
        QCOMPARE(DSLOPE_UM, cal.umSlope / 16384.0);
        QCOMPARE((int)cal.serNo, 4711);
    }

    void foreignModels_data()
    {
        // The popup column is title and message joined by "|", the form in which Popups() logs
        // them. The buttonsDimmed column holds for the bare handshake, not for the CONNECT click.
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<QString>("popup");
        QTest::addColumn<bool>("buttonsDimmed");
        QTest::newRow("KELVARO") << "KELVARO X2.1.0 01.01.2020"
                                 << "Attention !!!|Incompatible hardware detected!\nPlease use KELVARO-Pilot software version!"
                                 << true;
        QTest::newRow("Q-VOR-MS") << "Q-VOR-MS V3.2.1 01.01.2014"
                                  << "Attention !!!|Incompatible hardware detected!\nPlease use Q-VOR-MS-Pilot software version!"
                                  << true;
        QTest::newRow("WXT12") << "WXT12 V4.0.2 05.05.2016"
                               << "Attention !!!|Orbelec WXT-TOOL firmware-version detected!\nPlease use WXT-TOOL-V4.x software!"
                               << false;
    }
    void foreignModels()
    {
        QFETCH(QString, firmware);
        QFETCH(QString, popup);
        QFETCH(bool, buttonsDimmed);
        // Zero can be expected because Reconnect has just started a new simulator, which has
        // counted no frames from earlier rows.
        const quint64 hwinfoReads = 0;
        Reconnect({"--firmware", firmware});
        QCOMPARE(Popups().log, QStringList{popup});
        QCOMPARE(sim()->framesReceived(10), hwinfoReads);  // no hardware information read
        QCOMPARE(sim()->framesReceived(24), hwinfoReads);  // nor the calibration record
        QCOMPARE(err_flag, 0);                             // CONNECT clears it after result 1
        QCOMPARE(ActivePage(), 5);
        QVERIFY(Dimmed(PANEL_BTN_RUN));                    // InitGUI dimmed them (err_flag was 1)
        // The handshake alone leaves the buttons as the model table says.
        Popups().log.clear();
        // Called without the button's code around it, so err_flag keeps the 1 that CONNECT would
        // clear. For WXT12 the RUN button goes from dimmed to enabled here, so the handshake
        // itself sets the button state.
        QCOMPARE(InitDataExchange(), 1);
        QCOMPARE(err_flag, 1);
        QCOMPARE(Popups().log, QStringList{popup});
        QCOMPARE(Dimmed(PANEL_BTN_RUN), buttonsDimmed);
    }

    void firmwareRange_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("popup");
        QTest::addColumn<QString>("status");
        // The rows sit at the edges of the accepted numbers: 399 is too old, 409 still passes and
        // 410 is too new. An empty popup marks the accepted row.
        QTest::newRow("399") << 399
                             << "Attention !!!|Incompatible firmware detected!\nPlease use Q-VOR-MS-Pilot software version 3.xx !"
                             << "Please use Q-VOR-MS-Pilot Version 3.xx !";
        QTest::newRow("410") << 410
                             << "Attention !!!|Incompatible or newer firmware detected!\nPlease use Q-VOR-LCX-Pilot software "
                                "version V4.1 or higher !"
                             << "Please use Q-VOR-LCX-Pilot Version V4.1 or higher !";
        QTest::newRow("409") << 409 << QString() << "Q-VOR-LCX V4.0   17.03.2016";
    }
    void firmwareRange()
    {
        QFETCH(int, version);
        QFETCH(QString, popup);
        QFETCH(QString, status);
        Reconnect({"--fw-version", QString::number(version)});
        QCOMPARE(Popups().log, popup.isEmpty() ? QStringList() : QStringList{popup});
        QCOMPARE(StatusLine(), status);
        // A refused firmware number leaves err_flag at 1 even after CONNECT, unlike a foreign
        // model.
        QCOMPARE(err_flag, popup.isEmpty() ? 0 : 1);
        QCOMPARE(Dimmed(PANEL_BTN_RUN), !popup.isEmpty());
    }

    void shortFirmwareReply()
    {
        Reconnect({"--firmware-length", "71"});
        QCOMPARE(StatusLine(), QString("Timeout/Error reading firmware-info!"));
        // The log block still closes with an empty line when the handshake breaks off, as it does
        // after a success.
        QVERIFY(ConnLog().endsWith("\n\n"));
    }

    void failingHardwareInformation()
    {
        Reconnect({"--fault", "order=10,kind=noreply,mode=always"});
        QCOMPARE(StatusLine(), QString("Error reading HARDWARE-info!"));
        QCOMPARE(err_flag, 1);
    }

    void failingCalibrationRead()
    {
        // 1024 differs from the 2048 used at start-up, so the pixel check below cannot pass on
        // that old value.
        Reconnect({"--pixels", "1024", "--fault", "order=24,kind=datacrc,mode=always"});
        QCOMPARE(StatusLine(), QString("Error reading Xflash-Data"));
        QCOMPARE((int)hwinfo.pixelCount, 1024);  // the profile was updated already
        // Losing the calibration record is not fatal to the connection, while failing hardware
        // information raises err_flag.
        QCOMPARE(err_flag, 0);
    }

    void noEchoShowsConnectionPage()
    {
        Reconnect({"--fault", "order=5,kind=noreply,mode=always"});
        QCOMPARE(StatusLine(), QString("read error - not sync byte 0x55!"));
        // The log carries the error text twice, the status line once.
        QVERIFY(ConnLog().endsWith("read error - not sync byte 0x55!\nread error - not sync byte 0x55!\n\n"));
        QCOMPARE(ActivePage(), 5);
        QVERIFY(Dimmed(CONN_BTN_ACCEPT));
        QCOMPARE(err_flag, 1);
    }

    void addressHistory()
    {
        Choose(CONN_RING_COMTYPE, 1);
        for (int i = 1; i <= 11; i++) Type(CONN_STR_IPADDR, QString("10.1.1.%1").arg(i));
        int n = 0;
        Combo_GetItemCount(pConn, CONN_STR_IPADDR, &n);
        QCOMPARE(n, 10);
        char first[64], last[64];
        Combo_GetValueFromIndex(pConn, CONN_STR_IPADDR, 0, first, sizeof first);
        Combo_GetValueFromIndex(pConn, CONN_STR_IPADDR, 9, last, sizeof last);
        QCOMPARE(QString(first), QString("10.1.1.11"));
        QCOMPARE(QString(last), QString("10.1.1.2"));  // the oldest dropped out
        // An address already in the list moves to the front, and the list stays at ten.
        Type(CONN_STR_IPADDR, "10.1.1.5");
        Combo_GetValueFromIndex(pConn, CONN_STR_IPADDR, 0, first, sizeof first);
        QCOMPARE(QString(first), QString("10.1.1.5"));
        Combo_GetItemCount(pConn, CONN_STR_IPADDR, &n);
        QCOMPARE(n, 10);
        QVERIFY(Dimmed(CONN_BTN_ACCEPT));
    }

    void connectDisconnectAndAccept()
    {
        Reconnect({});
        QCOMPARE(tcpcon, 1);
        QCOMPARE(ActivePage(), 5);  // CONNECT stays on the connection page
        QCOMPARE(err_flag, 0);
        QVERIFY(!Dimmed(PANEL_BTN_RUN));
        Click(CONN_BTN_DISCONNECT);
        QCOMPARE(tcpcon, 0);
        // A complete click leaves exit_flag at 0 once the link is closed.
        QCOMPARE(exit_flag, 0);
        QCOMPARE(StatusLine(), QString("SENSOR DISCONNECTED!"));
        QVERIFY(Dimmed(PANEL_BTN_RUN) && Dimmed(REC_BTN_START) && Dimmed(CONN_BTN_ACCEPT));
        // A DISCONNECT press released outside its button leaves exit_flag raised ...
        Reconnect({});
        Press(CONN_BTN_DISCONNECT);
        // The point (-20, -20) lies outside the button, so Qt emits no click: the press has raised
        // exit_flag, but the disconnect that lowers it does not run.
        QTest::mouseRelease(W(CONN_BTN_DISCONNECT), Qt::LeftButton, {}, QPoint(-20, -20));
        QCOMPARE(exit_flag, 1);
        // ... and the next CONNECT still works.
        ConnectToSim();
        QCOMPARE(err_flag, 0);
        QCOMPARE(tcpcon, 1);
        Click(CONN_BTN_ACCEPT);
        QCOMPARE(ActivePage(), 0);
        QFile ini(ProgramDir() + "/LCX-Pilot.ini");
        QVERIFY(ini.open(QIODevice::ReadOnly));
        // The saved port must be that of the simulator running now, so it is asked for rather than
        // written as a constant.
        QVERIFY(ini.readAll().contains(QString("PORT NUMBER = \"%1\"").arg(sim()->tcpPort()).toLatin1()));
    }

    void comTypeSwitchesLayoutOnly()
    {
        // Relies on the connection left open by connectDisconnectAndAccept.
        QCOMPARE(tcpcon, 1);
        // ACCEPT had switched to page 0. Widgets on a hidden tab page report isVisible() as false,
        // so the connection page must be in front before the layout is checked.
        SetActiveTabPage(pPA, PANEL_TAB_MAIN, 5);
        Choose(CONN_RING_COMTYPE, 0);
        QVERIFY(W(CONN_NUM_COMPORT)->isVisible() && W(CONN_BTN_CHANGEBAUD)->isVisible());
        QVERIFY(!W(CONN_STR_IPADDR)->isVisible() && !W(CONN_TCPONLY)->isVisible());
        QCOMPARE(tcpcon, 1);  // no link touched
        Choose(CONN_RING_COMTYPE, 1);
        QVERIFY(W(CONN_STR_IPADDR)->isVisible() && W(CONN_TCPONLY)->isVisible());
    }

    void unreachableServerGivesTableText()
    {
        Choose(CONN_RING_COMTYPE, 1);
        Type(CONN_STR_IPADDR, "127.0.0.1");
        // Nothing normally listens on port 1 of the local machine, so the connect fails without
        // needing an outside host.
        Type(CONN_STR_TCPPORT, "1");
        Click(CONN_BTN_CONNECT);
        QCOMPARE(tcpcon, 0);
        const QString s = StatusLine();
        // Either text is accepted for the failed connect.
        QVERIFY2(s == "UnableToEstablishConnection" || s == "FailedToConnect", qPrintable(s));
        QVERIFY(Dimmed(CONN_BTN_ACCEPT));
        QCOMPARE(err_flag, 1);
    }

    void cleanupTestCase() { Finish(); }
};

// This macro creates no application object, so one must exist by the time initTestCase has the
// widgets up.
QTEST_APPLESS_MAIN(TestConnect)
#include "tst_connect.moc"
