// The lcx-sensor-sim program: its help, its refusal of bad input, and runs
// over a pty and over TCP ended by a signal.
#include "layout.h"
#include "simclient.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace simtest;

namespace {

// The build has to define the macro as a string literal with the program's path.
const QString kExe = QStringLiteral(LCX_SIM_EXE);

// Waits until the program has printed a line matching `pattern`; returns the match.
QRegularExpressionMatch waitForLine(QProcess &p, const QString &pattern, int timeoutMs = 5000)
{
    const QRegularExpression re(pattern);
    // Output is collected across reads, because a line can arrive in pieces.
    QByteArray seen;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        // Short waits let the loop notice the deadline and a program that has ended.
        p.waitForReadyRead(100);
        seen += p.readAllStandardOutput();
        const auto m = re.match(QString::fromUtf8(seen));
        if (m.hasMatch())
            return m;
        // Checked only after reading, so a line printed just before the exit is still found.
        if (p.state() == QProcess::NotRunning)
            break;
    }
    // An empty match, for which hasMatch() is false.
    return {};
}

} // namespace

// Runs the built program as a separate process in each test and judges it by exit code, output and
// the frames it exchanges. The exit codes expected are 0 for help and for an end by signal, 1 for
// a runtime failure and 2 for bad arguments.
class TestSimCli : public QObject {
    Q_OBJECT

private slots:
    void help();
    void badArguments_data();
    void badArguments();
    void runOverPty();
    void runOverTcp();
    void portInUse();
};

void TestSimCli::help()
{
    QProcess p;
    p.start(kExe, {"--help"});
    QVERIFY(p.waitForFinished(5000));
    QCOMPARE(p.exitCode(), 0);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    // Looks for fragments only, so the help text can be reworded as long as the options stay
    // listed.
    for (const char *s : {"--tcp PORT", "--pty PATH", "--baud-pacing", "--baud INDEX", "--state-dir", "--log FILE",
                          "--fault order=N|any,kind=KIND", "noreply", "every:N", "--service-code", "--trigger-ms",
                          "--motion", "--firmware", "--fw-version", "--sensor-type", "--hw-type", "--pixels",
                          "--adc", "--serial", "--still", "Exit status"})
        QVERIFY2(out.contains(QLatin1String(s)), s);
    QVERIFY(p.readAllStandardError().isEmpty());
}

// Each row holds a command line and a part of the message it must provoke.
void TestSimCli::badArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("port not a number") << QStringList{"--tcp", "abc"} << "--tcp: 'abc'";
    // One past 65535 would do as well; the value does not fit a 16-bit port.
    QTest::newRow("port too big") << QStringList{"--tcp=70000"} << "--tcp: '70000'";
    QTest::newRow("baud index 5") << QStringList{"--baud", "5"} << "from 0 to 4";
    QTest::newRow("no pixels") << QStringList{"--pixels", "0"} << "--pixels";
    QTest::newRow("serial negative") << QStringList{"--serial", "-1"} << "--serial";
    QTest::newRow("trigger 0 ms") << QStringList{"--trigger-ms", "0"} << "--trigger-ms";
    QTest::newRow("motion") << QStringList{"--motion", "wobble"} << "static or sweep";
    QTest::newRow("fault kind") << QStringList{"--fault", "kind=bogus"} << "unknown fault kind";
    QTest::newRow("fault without kind") << QStringList{"--fault", "order=8"} << "names no kind";
    QTest::newRow("unknown option") << QStringList{"--bogus"} << "unknown option '--bogus'";
    QTest::newRow("missing value") << QStringList{"--tcp"} << "needs a value";
    // 73 characters, one more than the limit named in the message.
    QTest::newRow("firmware too long") << QStringList{"--firmware", QString(73, 'F')} << "at most 72";
    // TCP is switched off and no pty is given, so no transport remains.
    QTest::newRow("nothing to listen on") << QStringList{"--no-tcp"} << "no way";
}

void TestSimCli::badArguments()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QProcess p;
    p.start(kExe, args);
    QVERIFY(p.waitForFinished(5000));
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 2);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(err.startsWith("lcx-sensor-sim: "), qPrintable(err));
    QVERIFY2(err.contains(message), qPrintable(err));
    // Complaints belong on stderr alone; a refused start prints nothing on stdout.
    QVERIFY(p.readAllStandardOutput().isEmpty());
}

void TestSimCli::runOverPty()
{
    QTemporaryDir dir;
    const QString link = dir.filePath("ttyS-lcx"), log = dir.filePath("frames.log");
    QProcess p;
    p.start(kExe, {"--no-tcp", "--pty", link, "--log", log, "--serial", "4321", "--baud-pacing"});
    // The link can be opened only once the program has made it, so the test waits for the line
    // that announces the device.
    QVERIFY(waitForLine(p, " -> /dev/pts/\\d+").hasMatch());
    {
        // The block closes the client before the program is told to stop.
        Client c;
        QVERIFY(c.openSerial(link.toStdString()));
        const Reply echo = c.exchange(5);
        QVERIFY2(echo.ok, echo.error.c_str());
        // The reply to order 5 carries the serial number in its header word.
        QCOMPARE(int(echo.word), 4321);
    }
    ::kill(pid_t(p.processId()), SIGTERM);
    QVERIFY(p.waitForFinished(5000));
    // A normal exit shows that the program handled SIGTERM itself and was not killed by it.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    struct stat st;
    // lstat looks at the link itself; stat would also fail on a link left behind that points to a
    // vanished pty.
    QVERIFY(lstat(link.toLocal8Bit().constData(), &st) != 0);

    QFile f(log);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // The leading line break in the pattern requires an earlier line in the log.
    QVERIFY2(QRegularExpression("\\n\\d+ pty RX frame 55 05 00 00 00 00 AA 3C\\n").match(text).hasMatch(), qPrintable(text));
    // E1 10 is 4321 with the low byte first. The header CRC is left open here, since the client
    // has already checked it.
    QVERIFY2(QRegularExpression("\\n\\d+ pty TX frame 55 05 E1 10 00 00 AA [0-9A-F]{2}\\n").match(text).hasMatch(),
             qPrintable(text));
}

void TestSimCli::runOverTcp()
{
    QProcess p;
    // Port 0 lets the system pick a free port, which is then taken from the printed line.
    p.start(kExe, {"--tcp", "0", "--fault", "order=5,kind=error,word=9,mode=once", "--pixels", "2048"});
    const auto m = waitForLine(p, "TCP 127\\.0\\.0\\.1:(\\d+)");
    QVERIFY(m.hasMatch());
    Client c;
    QVERIFY(c.connectTcp(uint16_t(m.captured(1).toUInt())));
    const Reply refused = c.exchange(5);
    // The refusal is a well-formed frame, so `ok` holds; order 0 marks it as an error reply.
    QVERIFY2(refused.ok, refused.error.c_str());
    QCOMPARE(int(refused.order), 0);
    QCOMPARE(int(refused.word), 9);
    QCOMPARE(int(u16(c.exchange(10).data, H_PixelCount)), 2048);
    // The fault was used up by the first request, so this one gets the serial number 1234, set by
    // no option here and thus the default.
    QCOMPARE(int(c.exchange(5).word), 1234);
    ::kill(pid_t(p.processId()), SIGINT);
    QVERIFY(p.waitForFinished(5000));
    QCOMPARE(p.exitCode(), 0);
}

// A runtime failure is not a usage error: exit code 1.
void TestSimCli::portInUse()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding with port 0 takes a free port, and listening on it keeps the program from getting
    // it.
    QVERIFY(::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(fd, 1) == 0);
    socklen_t len = sizeof a;
    // Reads back which port the system chose.
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    QProcess p;
    p.start(kExe, {"--tcp", QString::number(ntohs(a.sin_port))});
    QVERIFY(p.waitForFinished(5000));
    ::close(fd);
    QCOMPARE(p.exitCode(), 1);
    QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains("cannot listen"));
}

// Runs without a GUI application object, so no display is needed.
QTEST_GUILESS_MAIN(TestSimCli)
#include "tst_simcli.moc"
