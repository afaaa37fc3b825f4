// The serial line: the simulator on a pseudo-terminal with real line timing,
// reached through serial-ports.ini. Connect, the receive failures, the
// sensor baud-rate change, confirmed, unconfirmed and with a failed reopen.
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QtTest>

#include "apphost.h"
#include "globals.h"
#include "link/com232.h"
#include "ui.h"
#include "uir.h"

using namespace apphost;

class TestSerial : public QObject {
    Q_OBJECT
    QString pty;

    int Exchange(unsigned char order)
    {
        FillTxBuf(order, 0, nullptr, 0);
        return DataExchange(8);
    }

    static void AddFault(const QString &text)
    {
        lcxsim::Fault f;
        std::string error;
        QVERIFY2(lcxsim::parseFault(text.toStdString(), f, error), error.c_str());
        sim()->addFault(f);
    }

    // The rate the program's side of the line is set to, as the terminal
    // settings of the pseudo-terminal hold it (shared by both ends), read on
    // the simulator's side: the program's open port locks the device
    // (TIOCEXCL) against a second open by anyone but root.
    long PortSpeed() const { return sim()->ptyLineSpeed(); }

private slots:
    void initTestCase()
    {
        QVERIFY(Start({}, {}, /*connect=*/false));
        pty = ProgramDir() + "/ttyLCX";
        QVERIFY(RestartSim({"--tcp", "0", "--pty", pty, "--baud-pacing", "--motion", "static"}));
        QFile ports(ProgramDir() + "/serial-ports.ini");
        QVERIFY(ports.open(QIODevice::WriteOnly));
        ports.write(QString("[PORTS]\r\nCOM7 = \"%1\"\r\n").arg(pty).toLatin1());
        ports.close();
        Choose(CONN_RING_COMTYPE, 0);
        Type(CONN_NUM_COMPORT, "7");
        Choose(CONN_RING_BAUD, 4);
        Click(CONN_BTN_CONNECT);
    }

    void connectOverSerial()
    {
        QCOMPARE(rs232con, 1);
        QCOMPARE(err_flag, 0);
        QVERIFY(W(PANEL_BTN_RUN)->isEnabled());
        QVERIFY(ConnLog().contains("RS232 open-com-port: successful!\n"));
        QVERIFY(ConnLog().contains("Serial-No:"));
    }

    void receiveFailures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("status");
        QTest::addColumn<double>("minSeconds");
        QTest::newRow("header crc") << "kind=hdrcrc" << "ATTENTION! RECEIVED HEADER FRAME IS INCORRECT!" << 0.0;
        QTest::newRow("data crc") << "kind=datacrc" << "ATTENTION! RECEIVED DATA FRAME IS INCORRECT!" << 0.0;
        QTest::newRow("error 1") << "kind=error,word=1" << "INVALIDE ORDER NUMBER!" << 0.0;
        QTest::newRow("error 2") << "kind=error,word=2" << "COMM ERROR! YOU MAY REDUCE BAUDRATE!" << 0.0;
        QTest::newRow("short data") << "kind=short,keep=30" << "TIMEOUT!" << 1.45;
        QTest::newRow("no reply") << "kind=noreply" << "TIMEOUT!" << 1.45;
        QTest::newRow("garbage prefix") << "kind=garbage,count=5" << "ATTENTION! RECEIVED HEADER FRAME IS INCORRECT!"
                                        << 0.0;
    }
    void receiveFailures()
    {
        QFETCH(QString, fault);
        QFETCH(QString, status);
        QFETCH(double, minSeconds);
        lcxsim::Fault f;
        std::string error;
        QVERIFY(lcxsim::parseFault(("order=8,mode=once," + fault).toStdString(), f, error));
        sim()->addFault(f);
        QElapsedTimer t;
        t.start();
        QCOMPARE(Exchange(8), -1);
        const double s = t.elapsed() / 1000.0;
        QCOMPARE(QString(szStatus), status);
        // Never before the time-out; well before a second one would end.
        QVERIFY2(s >= minSeconds && s < minSeconds + 1.0, qPrintable(QString::number(s)));
        sim()->clearFaults();
        QTest::qWait(100);
        QCOMPARE(Exchange(8), 1);  // the next exchange succeeds
    }

    void changeBaudRate()
    {
        Choose(CONN_RING_BAUD, 0);
        Click(CONN_BTN_CHANGEBAUD);
        QVERIFY2(ConnLog().contains("Try to change baudrate...\nBaudrate-change OK!\n"), qPrintable(ConnLog()));
        QCOMPARE(sim()->baudIndex(), 0);
        QCOMPARE(rs232con, 1);
        // the 48 reply bytes at 9600 baud take 50 ms: slower, but it works.
        QElapsedTimer t;
        t.start();
        QCOMPARE(Exchange(8), 1);
        QVERIFY2(t.elapsed() >= 45, qPrintable(QString::number(t.elapsed())));
        Choose(CONN_RING_BAUD, 4);
        Click(CONN_BTN_CHANGEBAUD);
        QCOMPARE(sim()->baudIndex(), 4);
        QCOMPARE(Exchange(8), 1);
    }

    // A change the sensor does not confirm: the program says so and keeps
    // its port open at the old rate. Unanswered, the sensor has carried the
    // order out (it now talks at the new rate); refused, it has not.
    void changeBaudRateNotConfirmed_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("sensorRate");
        QTest::newRow("no reply") << "kind=noreply" << 0;
        QTest::newRow("refused") << "kind=error,word=3" << 4;
    }
    void changeBaudRateNotConfirmed()
    {
        QFETCH(QString, fault);
        QFETCH(int, sensorRate);
        QCOMPARE(PortSpeed(), 115200L);
        AddFault("order=190,mode=once," + fault);
        const int logBefore = ConnLog().size();
        Choose(CONN_RING_BAUD, 0);
        Click(CONN_BTN_CHANGEBAUD);
        sim()->clearFaults();
        QCOMPARE(StatusLine(), QString("Timeout: changing RS-232-baudrate..."));
        QCOMPARE(ConnLog().mid(logBefore), QString("Try to change baudrate...\nTimeout: changing RS-232-baudrate...\n"));
        QCOMPARE(rs232con, 1);
        QCOMPARE(rs232openport, 7);
        QCOMPARE(PortSpeed(), 115200L);
        QCOMPARE(sim()->baudIndex(), sensorRate);
        // Choosing the old rate again and changing brings both sides together.
        Choose(CONN_RING_BAUD, 4);
        Click(CONN_BTN_CHANGEBAUD);
        QCOMPARE(sim()->baudIndex(), 4);
        QCOMPARE(PortSpeed(), 115200L);
        QCOMPARE(Exchange(8), 1);
    }

    // The sensor confirms, but the port cannot be opened again at the new
    // rate (the device has gone meanwhile): the open error is shown and
    // logged, the port is closed, the sensor stays at the new rate; CONNECT
    // at that rate brings the link back.
    void changeBaudRateReopenFails()
    {
        const QString device = QFile::symLinkTarget(pty);
        QVERIFY(!device.isEmpty());
        AddFault("order=190,mode=once,kind=late,delay=800");  // answered inside the 1.5 s time-out
        QTimer::singleShot(150, [this] { QFile::remove(pty); });
        const int logBefore = ConnLog().size();
        Choose(CONN_RING_BAUD, 0);
        Click(CONN_BTN_CHANGEBAUD);
        sim()->clearFaults();
        QVERIFY(QFile::link(device, pty));
        QVERIFY2(ConnLog().mid(logBefore).startsWith("Try to change baudrate...\nBaudrate-change OK!\nCannot open port\n"),
                 qPrintable(ConnLog().mid(logBefore)));
        QVERIFY2(StatusLine().startsWith("Cannot open port"), qPrintable(StatusLine()));
        QVERIFY(rs232con <= 0);
        QCOMPARE(rs232openport, 0);
        QCOMPARE(sim()->baudIndex(), 0);
        QCOMPARE(Exchange(8), -1);  // no port

        Click(CONN_BTN_CONNECT);  // the ring still says 9600
        QCOMPARE(rs232con, 1);
        QCOMPARE(err_flag, 0);
        QCOMPARE(PortSpeed(), 9600L);
        Choose(CONN_RING_BAUD, 4);
        Click(CONN_BTN_CHANGEBAUD);
        QCOMPARE(sim()->baudIndex(), 4);
        QCOMPARE(PortSpeed(), 115200L);
        QCOMPARE(Exchange(8), 1);
    }

    void connectClosesThePortActuallyOpen()
    {
        // The number in the COM port box changes; CONNECT still closes port 7 and opens the new one.
        Type(CONN_NUM_COMPORT, "9");
        Click(CONN_BTN_CONNECT);
        QVERIFY(rs232con <= 0);  // the open routine's error code
        QCOMPARE(rs232openport, 0);
        QVERIFY(StatusLine() == "Invalid port number" || StatusLine() == "Cannot open port");
        Type(CONN_NUM_COMPORT, "7");
        Click(CONN_BTN_CONNECT);
        QCOMPARE(rs232con, 1);
        QCOMPARE(err_flag, 0);
    }

    void cleanupTestCase() { Finish(); }
};

QTEST_APPLESS_MAIN(TestSerial)
#include "tst_serial.moc"
