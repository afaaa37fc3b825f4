// The serial line: the simulator on a pseudo-terminal with real line timing,
// reached through serial-ports.ini. Connect, the receive failures, the
// sensor baud-rate change.
#include <QElapsedTimer>
#include <QFile>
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
        QVERIFY2(s >= minSeconds && s < minSeconds + 0.5, qPrintable(QString::number(s)));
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
