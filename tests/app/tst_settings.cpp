// The settings file: the file a first run without a sensor writes, byte for
// byte; what reading accepts and refuses; a failed write keeps the old file.
#include <QDir>
#include <QFile>
#include <QtTest>

#include <sys/resource.h>

#include <csignal>

#include "envlocale.h"
#include "apphost.h"
#include "globals.h"
#include "gui/gui.h"
#include "testing.h"
#include "ui.h"
#include "uir.h"

using namespace apphost;

// Feeds settings text to the reader and writer of the running program and compares the outcome
// with fixed bytes, globals and panel controls. The tests share one program started without a
// settings file. Read resets the connection globals, stores the text through Write and parses it;
// History then lists what reached the address combo box. Tests run in declaration order, and the
// last one closes the program and compares the file with this text, where blanks and CRLF line
// ends count.
static const char kFirstRunFile[] =
    "[CONNECTION]\r\nCOMM TYPE = 0\r\nRS232 PORT = 1\r\nRS232 BAUDRATE = 4\r\nIP ADDRESS = \"\"\r\n"
    "PORT NUMBER = \"5000\"\r\n\r\n[IP ADDRESSES]\r\nLIST ITEMS = 0\r\n\r\n[APPLICATION]\r\nPanel max = 0\r\n"
    "Panel pos. x = 100\r\nPanel pos. y = 50\r\nPanel width  = 780\r\nPanel height = 548\r\n"
    "GUI mmButtonState = 0\r\n\r\n[HARDWAREINFO]\r\nHardware-Type = 3\r\n\r\n";

class TestSettings : public QObject {
    Q_OBJECT

    QString Write(const QString &name, const QByteArray &text)
    {
        QString path = ProgramDir() + "/" + name;
        QFile f(path);
        // WriteOnly truncates, so case.ini can be reused row after row; the file is closed when f
        // goes out of scope, before the reader opens it.
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return path;
    }
    QStringList History()
    {
        QStringList items;
        int n = 0;
        Combo_GetItemCount(pConn, CONN_STR_IPADDR, &n);
        for (int i = 0; i < n; i++) {
            char buf[1024];
            Combo_GetValueFromIndex(pConn, CONN_STR_IPADDR, i, buf, sizeof buf);
            items << buf;
        }
        return items;
    }
    void Read(const QByteArray &text)
    {
        // Entries of an earlier row could otherwise stay in the list and be compared with this
        // row's history.
        Combo_DeleteComboItem(pConn, CONN_STR_IPADDR, 0, -1);
        // These are the first-run values. A refused key leaves its global alone, so a row
        // expecting 0, 1 and 4 shows that nothing was taken over.
        comtype = 0;
        rs232port = 1;
        rs232baudrate = 4;
        ReadIniFile(Write("case.ini", text).toLocal8Bit().constData());
    }

private slots:
    void initTestCase()
    {
        // No settings file; COM1 leads to a device that does not exist.
        AddFileBeforeStart("serial-ports.ini", "[PORTS]\r\nCOM1 = \"/nonexistent/ttyLCX\"\r\n");
        QVERIFY(StartWithIni({}, QString()));
        QVERIFY2(envlocale::Problem().isEmpty(), qPrintable(envlocale::Problem()));
    }

    void firstRunDefaults()
    {
        QCOMPARE((int)comtype, 0);
        QCOMPARE((int)rs232port, 1);
        QCOMPARE((int)rs232baudrate, 4);
        QCOMPARE(QString(szPortNum), QString("5000"));
        QCOMPARE(tcpport, 5000);
        QCOMPARE(ActivePage(), 5);
        QVERIFY(W(CONN_NUM_COMPORT)->isVisible());  // serial layout
        QVERIFY(!W(CONN_STR_IPADDR)->isVisible());
        QVERIFY(StatusLine() == "Cannot open port" || StatusLine() == "Invalid port number");
    }

    void readingAcceptsAndRefuses_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("comtype");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("baud");
        QTest::addColumn<QStringList>("history");
        QTest::newRow("port 256 refused") << QByteArray("[CONNECTION]\r\nRS232 PORT = 256\r\n") << 0 << 1 << 4
                                          << QStringList();
        QTest::newRow("comm type 2 refused, 1 taken")
            << QByteArray("[CONNECTION]\r\nCOMM TYPE = 2\r\n") << 0 << 1 << 4 << QStringList();
        // Section and key match in lower case and with leading blanks. Baud rate 0 is accepted and
        // differs from the preset 4, so it proves that the line was read.
        QTest::newRow("comm type 1") << QByteArray("[connection]\r\n  comm type = 1\r\nRS232 BAUDRATE = 0\r\n") << 1
                                     << 1 << 0 << QStringList();
        QTest::newRow("quoted integer refused") << QByteArray("[CONNECTION]\r\nCOMM TYPE = \"1\"\r\n") << 0 << 1 << 4
                                                << QStringList();
        QByteArray twelve = "[IP ADDRESSES]\r\nLIST ITEMS = 12\r\n";
        QStringList ten;
        for (int i = 1; i <= 12; i++) {
            twelve += QString("IP ADDR %1 = \"10.0.0.%1\"\r\n").arg(i).toLatin1();
            if (i <= 10) ten << QString("10.0.0.%1").arg(i);
        }
        QTest::newRow("12 entries, 10 loaded") << twelve << 0 << 1 << 4 << ten;
        // Three entries are announced but number 2 is absent; reading goes on to number 3 and the
        // list closes up without an empty entry.
        QTest::newRow("gap keeps order")
            << QByteArray("[IP ADDRESSES]\r\nLIST ITEMS = 3\r\nIP ADDR 1 = \"a\"\r\nIP ADDR 3 = \"c\"\r\n") << 0 << 1
            << 4 << QStringList{"a", "c"};
        // The explicit length of 24 ends the data right after the N of CONNECTION, so the last
        // line has neither closing bracket nor line end.
        QTest::newRow("garbage") << QByteArray("\x01\x02[[[\xff\xfe=\r\n==\n[CONNECTION\r\n", 24) << 0 << 1 << 4
                                 << QStringList();
    }
    void readingAcceptsAndRefuses()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, comtype);
        QFETCH(int, port);
        QFETCH(int, baud);
        QFETCH(QStringList, history);
        Read(text);
        // The fetched local hides the global of the same name, hence the scope operator.
        QCOMPARE((int)::comtype, comtype);
        QCOMPARE((int)rs232port, port);
        QCOMPARE((int)rs232baudrate, baud);
        QCOMPARE(History(), history);
    }

    void sizeNoScreenCanShowIsNotRestored()
    {
        // A damaged file once asked for a window 16777215 pixels wide: gigabytes of backing store.
        SetPanelSize(pPA, 548, 780);
        Read("[APPLICATION]\r\nPanel max = 0\r\nPanel width = 16777215\r\nPanel height = 548\r\n");
        QTest::qWait(20);
        QCOMPARE(PlatformPanelWidget(pPA)->size(), QSize(780, 548));
        // A size the screen can show is restored (above the layout's minimum size).
        Read("[APPLICATION]\r\nPanel max = 0\r\nPanel width = 790\r\nPanel height = 560\r\n");
        QCOMPARE(PlatformPanelWidget(pPA)->size(), QSize(790, 560));
        // Back to the first-run size; height comes first here, unlike in QSize.
        SetPanelSize(pPA, 548, 780);
    }

    void escapedAddressAndChunkedValueRoundTrip()
    {
        const QString address = "host\"with\\quote";
        SetCtrlVal(pConn, CONN_STR_IPADDR, address.toLatin1().constData());
        QString path = ProgramDir() + "/rt.ini";
        WriteIniFile(path.toLocal8Bit().constData());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // On disk the quote and the backslash each get a backslash in front.
        QVERIFY(f.readAll().contains("IP ADDRESS = \"host\\\"with\\\\quote\"\r\n"));
        Read(QByteArray());  // reset
        ReadIniFile(path.toLocal8Bit().constData());
        QCOMPARE(QString(szIPhostName), address);
    }

    void failedWriteKeepsOldFile()
    {
#ifndef SIGXFSZ
        QSKIP("no file-size limit on this system (Windows): a full disk cannot be played");
#else
        // A file-size limit makes the write fail part-way, as a full disk would (root included).
        QString path = Write("limited.ini", "old content");
        // By default this signal ends the process; ignored, it lets the write fail with an error
        // that WriteIniFile has to handle.
        signal(SIGXFSZ, SIG_IGN);
        rlimit old{}, small{};
        getrlimit(RLIMIT_FSIZE, &old);
        small = old;
        // Only the soft limit is lowered, which an ordinary process may raise again. 64 bytes is
        // far less than a settings file needs, so the write breaks off part-way.
        small.rlim_cur = 64;
        setrlimit(RLIMIT_FSIZE, &small);
        WriteIniFile(path.toLocal8Bit().constData());
        // Lifted before the first check, because a failing check returns at once and would leave
        // the limit on for later writes.
        setrlimit(RLIMIT_FSIZE, &old);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("old content"));
        QStringList leftovers = QDir(ProgramDir()).entryList(QDir::Files);
        leftovers.removeAll("limited.ini");
        for (const QString &name : leftovers) QVERIFY2(!name.startsWith("limited.ini"), qPrintable(name));
#endif
    }

    void cleanupTestCase()
    {
        // Back to the first-run state, then the close writes the settings file.
        Read(QByteArray());
        SetCtrlVal(pConn, CONN_RING_COMTYPE, 0);
        SetCtrlVal(pConn, CONN_NUM_COMPORT, 1);
        SetCtrlVal(pConn, CONN_RING_BAUD, 4);
        SetCtrlVal(pConn, CONN_STR_IPADDR, "");
        SetCtrlVal(pConn, CONN_STR_TCPPORT, "5000");
        SetPanelSize(pPA, 548, 780);
        // Top comes before left: 50 and 100 appear in the file as Panel pos. y = 50 and Panel pos.
        // x = 100.
        SetPanelPos(pPA, 50, 100);
        Finish();
        QFile f(ProgramDir() + "/LCX-Pilot.ini");
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray(kFirstRunFile));
    }
};

// The macro creates no application object, which leaves that to the program under test.
QTEST_APPLESS_MAIN(TestSettings)
#include "tst_settings.moc"
