// Real lines: the sensor's link goes away under the program. Over the serial
// pty (LINES_OVER_SERIAL) the simulator ending stands for an unplugged USB
// adapter; over TCP it is a server that closes, and a gateway in between
// plays a reset and a peer that vanishes without a word. For each activity
// (idle, RUN, VIDEO, a recording, GET, SEND, a flash write): the action ends
// within its time-out, the status line says the sensor is gone, the link is
// marked closed, the process stays idle afterwards, a recording keeps its
// samples, and CONNECT to the restarted simulator works and RUN runs again.
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include <cstdlib>
#include <functional>
#include <sys/resource.h>
#include <sys/socket.h>

#include "apphost.h"
#include "Q-VOR-LCX-PilotV40.h"
#include "globals.h"
#include "link/com232.h"
#include "recfixture.h"
#include "ui.h"
#include "uir.h"

using namespace apphost;

#ifdef LINES_OVER_SERIAL
static const bool kSerial = true;
static const char kLostText[] = "SENSOR DISCONNECTED!";
#else
static const bool kSerial = false;
static const char kLostText[] = "SERVER HAS CLOSED CONNECTION!";
#endif

namespace {

double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Share of one core the whole process used while the event loop ran for
// the given time (the simulator's thread has ended by then).
double CpuShare(double seconds)
{
    const double c0 = CpuSeconds();
    QElapsedTimer t;
    t.start();
    QTest::qWait(int(seconds * 1000));
    return (CpuSeconds() - c0) / (t.elapsed() / 1000.0);
}

double CpuWindow()
{
    const double s = qEnvironmentVariableIntValue("LCX_LINES_CPU_SECONDS");
    return s > 0 ? s : 2.0;
}

int LinkOpen() { return kSerial ? rs232con : tcpcon; }

// A serial-to-network gateway between the program and the simulator that
// can reset the program's connection or fall silent.
class Gateway : public QObject {
public:
    bool listen(quint16 target)
    {
        target_ = target;
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            client_ = server_.nextPendingConnection();
            upstream_ = new QTcpSocket(this);
            upstream_->connectToHost(QHostAddress::LocalHost, target_);
            connect(client_, &QTcpSocket::readyRead, this, [this] {
                const QByteArray b = client_->readAll();
                if (!silent_) upstream_->write(b);
            });
            connect(upstream_, &QTcpSocket::readyRead, this, [this] {
                const QByteArray b = upstream_->readAll();
                if (!silent_ && client_) client_->write(b);
            });
        });
        return server_.listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return server_.serverPort(); }
    // Closes the program's connection with a reset (RST), not a close.
    void reset()
    {
        if (!client_) return;
        linger l{1, 0};
        setsockopt(int(client_->socketDescriptor()), SOL_SOCKET, SO_LINGER, &l, sizeof l);
        client_->abort();
        client_ = nullptr;
        if (upstream_) upstream_->abort();
    }
    // Passes nothing more either way and closes nothing.
    void vanish() { silent_ = true; }

private:
    QTcpServer server_;
    QTcpSocket *client_ = nullptr, *upstream_ = nullptr;
    quint16 target_ = 0;
    bool silent_ = false;
};

void SetSwitch(int control, int on)
{
    int v = 0;
    GetCtrlVal(pCalib, control, &v);
    if (v != on) Click(control);
}

void AddFault(const QString &text)
{
    lcxsim::Fault f;
    std::string error;
    QVERIFY2(lcxsim::parseFault(text.toStdString(), f, error), error.c_str());
    sim()->addFault(f);
}

enum How { EndSim, Reset, Vanish };

// For a measurement by hand: a command that makes the peer vanish for real
// (e.g. "tc qdisc add dev lo root netem loss 100%" inside "unshare -n").
QString VanishCommand() { return qEnvironmentVariable("LCX_LINES_VANISH_CMD"); }
void RunCommand(const QString &cmd)
{
    if (!cmd.isEmpty() && std::system(cmd.toLocal8Bit().constData()) != 0) qWarning("failed: %s", qPrintable(cmd));
}

}  // namespace

class TestLines : public QObject {
    Q_OBJECT
    QString dir, pty;
    std::unique_ptr<Gateway> gateway;

    QStringList SimArgs() const
    {
        if (kSerial) return {"--tcp", "0", "--pty", pty, "--baud-pacing", "--motion", "static"};
        return {"--motion", "static"};
    }

    // A fresh simulator (the device plugged in again, the server restarted)
    // and CONNECT with real clicks, optionally through a new gateway.
    void Reconnect(bool viaGateway)
    {
        QVERIFY(RestartSim(SimArgs()));
        if (kSerial) {
            Click(CONN_BTN_CONNECT);
            QCOMPARE(rs232con, 1);
        } else {
            gateway.reset();
            if (viaGateway) {
                gateway = std::make_unique<Gateway>();
                QVERIFY(gateway->listen(sim()->tcpPort()));
                Choose(CONN_RING_COMTYPE, 1);
                Type(CONN_STR_IPADDR, "127.0.0.1");
                Type(CONN_STR_TCPPORT, QString::number(gateway->port()));
                Click(CONN_BTN_CONNECT);
            } else {
                ConnectToSim();
            }
            QCOMPARE(tcpcon, 1);
        }
        QCOMPARE(err_flag, 0);
    }

    // RUN runs again: cycles reach the simulator and STOP ends it normally.
    void RunRunsAgain()
    {
        const quint64 before = sim()->framesReceived(ORD_RAW);
        QTimer::singleShot(400, this, [] { Click(PANEL_BTN_STOP); });
        Click(PANEL_BTN_RUN);
        QVERIFY(sim()->framesReceived(ORD_RAW) - before >= 5);
        QCOMPARE(StatusLine(), QString("Data-Transfer Stopped!"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(Start({}, {}, /*connect=*/false));
        dir = ProgramDir();
        pty = dir + "/ttyLCX";
        if (kSerial) {
            QVERIFY(RestartSim(SimArgs()));
            QVERIFY(ConnectSerialCom7(pty));
        } else {
            Reconnect(false);
        }
        // Service mode, so that the flash write button is there.
        rec::ShowRecorderPage();
        Type(REC_NUM_INTERVAL, "8276");
    }

    // CHANGE BAUDRATE pressed during RUN: the loop stops, then the sensor is
    // switched and the port reopened at the new rate.
    void changeBaudRateDuringRun()
    {
        if (!kSerial) QSKIP("serial only");
        SetActiveTabPage(pPA, PANEL_TAB_MAIN, 5);
        QTest::qWait(20);
        Choose(CONN_RING_BAUD, 2);
        bool busyAtClick = false;
        QTimer::singleShot(300, this, [&] {
            Click(CONN_BTN_CHANGEBAUD);
            busyAtClick = sim()->baudIndex() == 4 && stop_flag == 1;  // not yet switched, the loop told to stop
        });
        Click(PANEL_BTN_RUN);
        QVERIFY(busyAtClick);
        QCOMPARE(sim()->baudIndex(), 2);
        QCOMPARE(rs232con, 1);
        const QString log = ConnLog();
        QVERIFY2(log.mid(log.lastIndexOf("Try to change baudrate...")) ==
                     "Try to change baudrate...\nBaudrate-change OK!\nRS232 open-com-port: successful!\n"
                     "RS232 open-com-port: successful!\n\n",
                 qPrintable(log));
        QVERIFY(!ConnLog().contains("BUSY"));
        RunRunsAgain();
        SetActiveTabPage(pPA, PANEL_TAB_MAIN, 5);
        QTest::qWait(20);
        Choose(CONN_RING_BAUD, 4);
        Click(CONN_BTN_CHANGEBAUD);
        QCOMPARE(sim()->baudIndex(), 4);
    }

    void linkGoes_data()
    {
        QTest::addColumn<QString>("activity");
        QTest::addColumn<int>("how");
        for (const char *a : {"idle", "RUN", "VIDEO", "recording", "GET", "SEND", "flash write"})
            QTest::newRow(a) << QString(a) << int(EndSim);
        if (!kSerial) {
            for (const char *a : {"idle", "RUN", "VIDEO", "recording", "GET"})
                QTest::newRow(qPrintable(QString("%1, reset").arg(a))) << QString(a) << int(Reset);
            QTest::newRow("RUN, peer vanishes") << QString("RUN") << int(Vanish);
        }
    }

    void linkGoes()
    {
        QFETCH(QString, activity);
        QFETCH(int, how);
        if (how != EndSim) Reconnect(true);
        QCOMPARE(LinkOpen(), 1);
        SetStatusColors(VAL_BLACK);

        // GET, SEND and the flash write are single exchanges: the sensor
        // is kept from answering so that the link goes while one waits.
        std::function<void()> run;
        const QString recFile = dir + "/lines-" + QString::number(QDateTime::currentMSecsSinceEpoch()) + ".dat";
        if (activity == "RUN") run = [] { Click(PANEL_BTN_RUN); };
        if (activity == "VIDEO") run = [] { Click(PANEL_BTN_VIDEO); };
        if (activity == "recording") {
            rec::ShowRecorderPage();
            rec::ChooseFile(recFile);
            Type(REC_NUM_SAMPLES, "1000");
            Type(REC_NUM_INTERVAL, "0.1");
            run = [] { Click(REC_BTN_START); };
        }
        if (activity == "GET") {
            AddFault("order=2,kind=noreply,mode=always");
            run = [] { Click(PANEL_BTN_GET); };
        }
        if (activity == "SEND") {
            AddFault("order=1,kind=noreply,mode=always");
            run = [] { Click(PANEL_BTN_SEND); };
        }
        if (activity == "flash write") {
            SetActiveTabPage(pPA, PANEL_TAB_MAIN, 3);
            QTest::qWait(20);
            SetSwitch(CALIB_RBT_HEADER, 1);
            SetSwitch(CALIB_RBT_LOOKUP, 0);
            AddFault("order=180,kind=noreply,mode=always");
            run = [] { Click(CALIB_BTN_WRITEXF); };
        }

        QElapsedTimer sinceGone;
        const auto goAway = [&] {
            sinceGone.start();
            if (how == Reset) gateway->reset();
            else if (how == Vanish && !VanishCommand().isEmpty()) RunCommand(VanishCommand());
            else if (how == Vanish) gateway->vanish();
            else sim()->stop();
        };
        double endedAfter = -1;
        if (run) {
            QTimer::singleShot(activity == "recording" ? 800 : 400, this, goAway);
            run();  // the action runs inside the click and returns when it has ended
            QVERIFY(sinceGone.isValid());
            endedAfter = sinceGone.elapsed() / 1000.0;
        } else {
            goAway();
            while (LinkOpen() > 0 && sinceGone.elapsed() < 10000) QTest::qWait(1);
            endedAfter = sinceGone.elapsed() / 1000.0;
        }
        // The announcement comes once the action has returned to the event loop.
        QTest::qWait(100);
        const double cpu = CpuShare(CpuWindow());
        qInfo("%s %s: action ended %.3f s after the link went; CPU afterwards %.2f %% of a core over %.0f s",
              kSerial ? "serial" : "tcp", qPrintable(QTest::currentDataTag()), endedAfter, cpu * 100, CpuWindow());
        QVERIFY2(cpu < 0.10, qPrintable(QString("%1 % of a core").arg(cpu * 100)));

        if (how == Vanish) {
            // Nothing tells the program: the exchange runs into its 2 s time-out.
            QVERIFY2(endedAfter > 1.9 && endedAfter < 3.0, qPrintable(QString::number(endedAfter)));
            QCOMPARE(StatusLine(), QString("Timeout RS232 Line!"));
            QCOMPARE(stop_flag, -1);
            if (!VanishCommand().isEmpty()) {
                // Measured by hand in a network namespace of its own, where
                // the loopback can really drop everything.
                while (tcpcon > 0 && sinceGone.elapsed() < 60000) QTest::qWait(10);
                const double closedAfter = sinceGone.elapsed() / 1000.0;
                QTest::qWait(50);
                qInfo("tcp peer vanished: conversation closed after %.1f s, status \"%s\"",
                      closedAfter, qPrintable(StatusLine()));
                RunCommand(qEnvironmentVariable("LCX_LINES_RESTORE_CMD"));
            }
        } else {
            // Noticed at once, not at the end of a time-out.
            QVERIFY2(endedAfter < 1.0, qPrintable(QString::number(endedAfter)));
            QCOMPARE(LinkOpen(), 0);
            QCOMPARE(StatusLine(), QString(kLostText));
            QVERIFY(ConnLog().endsWith(QString(kLostText) + "\n"));
            int color = 0;
            GetCtrlAttribute(pPA, PANEL_STATUS, ATTR_TEXT_COLOR, &color);
            QCOMPARE((unsigned)color, 0xFF0000u);
            int dimmed = 0;
            GetCtrlAttribute(pPA, PANEL_BTN_RUN, ATTR_DIMMED, &dimmed);
            QCOMPARE(dimmed, 1);
            QCOMPARE(ActivePage(), 5);
            QCOMPARE(exit_flag, 0);
        }
        if (activity == "recording") {
            const QString end = rec::Text(pRec, REC_STATUS);
            QVERIFY2(end == "DATA-REC. ERROR - TIMEOUT!" || end == "DATA-RECORDER STOPPED!", qPrintable(end));
            // Every sample taken before the link went is in the file, complete.
            const int lines = rec::SampleLinesAfterHeader(rec::ReadAll(recFile), 0, 0.1, 1000);
            QVERIFY2(lines >= 3, qPrintable(QString::number(lines)));
            QCOMPARE(rec::Value(pRec, REC_NUM_COUNT), lines);
        }

        if (sim()) sim()->clearFaults();
        Reconnect(false);
        RunRunsAgain();
    }

    void cleanupTestCase()
    {
        gateway.reset();
        Finish();
    }
};

QTEST_APPLESS_MAIN(TestLines)
#include "tst_lines.moc"
