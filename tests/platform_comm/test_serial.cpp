// Serial ports against pseudo-terminals mapped through serial-ports.ini in an
// overridden program directory: port numbers and device names, open errors,
// bytes both ways, queue lengths, flushing, the read time-out, overrun, and
// the test seam.
#include "tries.h"
#include "rs232.h"
#include "testing.h"
#include "util.h"

#include <QtTest>

#include <deque>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

namespace {

// A pseudo-terminal; the test holds the master side, the port opens the
// slave. The slave fd stays open so the pair survives the port's close.
struct Pty {
    // Both stay -1 and name stays empty when openpty fails; initTestCase checks the empty name
    // before a test uses the pair.
    int master = -1, slave = -1;
    std::string name;
    Pty()
    {
        char buf[128];
        if (openpty(&master, &slave, buf, nullptr, nullptr) == 0) name = buf;
    }
    ~Pty()
    {
        // After deviceGone has closed the master itself, this is -1 and the call fails without
        // touching another descriptor.
        close(master);
        close(slave);
    }
    void send(const QByteArray &b) const { QCOMPARE(write(master, b.constData(), size_t(b.size())), ssize_t(b.size())); }
    QByteArray receive(int count, int timeoutMs = 2000) const
    {
        QByteArray got;
        QElapsedTimer t;
        t.start();
        // Polls in slices of 50 ms so that the time limit is looked at again between them. Returns
        // what has come by then, which may be fewer than count bytes, or more if one read brings
        // extra. No Qt events run while it waits.
        while (got.size() < count && t.elapsed() < timeoutMs) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            char buf[512];
            const ssize_t n = read(master, buf, sizeof buf);
            if (n > 0) got.append(buf, int(n));
        }
        return got;
    }
};

// Each byte value once, in order, so a byte that a terminal setting swallows or translates shows
// up as a difference at its own index.
QByteArray AllBytes()
{
    QByteArray b;
    for (int i = 0; i < 256; ++i) b.append(char(i));
    return b;
}

// Settings that openErrors shows to be acceptable; only the port and the size of the input queue
// vary. overrunIsReported asks for a queue of 16.
int Open(int port, int inputQueue = 4096) { return OpenComConfig(port, "", 115200, 0, 8, 1, inputQueue, 4096); }

// In-memory byte source and sink for the seam.
struct FakeLine {
    std::deque<char> rx;
    QByteArray tx;
};
// ctx is the FakeLine whose address testSeam puts in the seam, so the line must live as long as
// the seam is set.
int FakeAvailable(void *ctx) { return int(static_cast<FakeLine *>(ctx)->rx.size()); }
int FakeRead(void *ctx, char *buf, int count)
{
    auto &rx = static_cast<FakeLine *>(ctx)->rx;
    int n = 0;
    // Hands out what is there and stops when rx runs dry, without waiting. Any waiting seen in
    // testSeam is therefore done by the port code.
    for (; n < count && !rx.empty(); ++n) {
        buf[n] = rx.front();
        rx.pop_front();
    }
    return n;
}
int FakeWrite(void *ctx, const char *buf, int count)
{
    static_cast<FakeLine *>(ctx)->tx.append(buf, count);
    return count;
}

}  // namespace

class SerialTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    Pty a, b;
    // Replaces the whole map. An entry {5, "/dev/pts/3"} becomes the line COM5 = "/dev/pts/3" with
    // a CR LF ending. The stream closes on return, so the text is complete on disk before the test
    // opens a port.
    void writeMap(const std::map<int, std::string> &entries)
    {
        std::ofstream f(dir.filePath("serial-ports.ini").toStdString(), std::ios::binary | std::ios::trunc);
        f << "[PORTS]\r\n";
        for (const auto &e : entries) f << "COM" << e.first << " = \"" << e.second << "\"\r\n";
    }
private slots:
    void initTestCase();
    void cleanup();
    void deviceNames_data();
    void deviceNames();
    void openErrors_data();
    void openErrors();
    void closedPortCalls();
    void bytesBothWays();
    void queueLengthAndFlush();
    void readTimeOut();
    void readWaitsForLateBytes();
    void overrunIsReported();
    void twoPortsAtOnce();
    void deviceGone();
    void testSeam();
};

void SerialTest::initTestCase()
{
    QVERIFY(dir.isValid());
    QVERIFY2(!a.name.empty() && !b.name.empty(), "no pseudo-terminals");
    SetProjectDirOverride(dir.path().toLocal8Bit());
}

void SerialTest::cleanup()
{
    // Runs after a failed test too, where an early return has skipped the test's own CloseCom.
    // Results are ignored because closing a port that is not open gives an error code. Removing
    // the map brings back the default device names for the next test.
    for (int port = 1; port <= 256; ++port) CloseCom(port);
    QFile::remove(dir.filePath("serial-ports.ini"));
}

void SerialTest::deviceNames_data()
{
    QTest::addColumn<bool>("withMap");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("device");
    // Defaults come in three blocks of 32 ports, each counting its devices from 0: port 64 is 64 -
    // 33 = 31 in the second block, hence ttyUSB31. The rows sit on the block edges, where an
    // off-by-one would show.
    QTest::newRow("1") << false << 1 << "/dev/ttyS0";
    QTest::newRow("32") << false << 32 << "/dev/ttyS31";
    QTest::newRow("33") << false << 33 << "/dev/ttyUSB0";
    QTest::newRow("64") << false << 64 << "/dev/ttyUSB31";
    QTest::newRow("65") << false << 65 << "/dev/ttyACM0";
    QTest::newRow("96") << false << 96 << "/dev/ttyACM31";
    QTest::newRow("97 has none") << false << 97 << "";
    QTest::newRow("0 is no port") << false << 0 << "";
    QTest::newRow("257 is no port") << false << 257 << "";
    QTest::newRow("mapped 1") << true << 1 << "/dev/custom";
    QTest::newRow("mapped 256") << true << 256 << "/dev/serial/by-id/usb-x";
    QTest::newRow("unmapped keeps default") << true << 2 << "/dev/ttyS1";
    QTest::newRow("map has no 257") << true << 257 << "";
}

void SerialTest::deviceNames()
{
    QFETCH(bool, withMap);
    QFETCH(int, port);
    QFETCH(QString, device);
    // The entry for 257 is there to prove that the map cannot add a port beyond 256.
    if (withMap) writeMap({{1, "/dev/custom"}, {256, "/dev/serial/by-id/usb-x"}, {257, "/dev/nope"}});
    QCOMPARE(QString(ComDeviceName(port)), device);
}

void SerialTest::openErrors_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<int>("expected");
    // -2 stands for a port number out of range or without a device, -7 for a device that cannot be
    // opened, -13 for a rejected setting. The last two rows use port 5, which is mapped to a
    // working pseudo-terminal, so only the setting can be at fault.
    QTest::newRow("port 0") << 0 << 0 << 8 << -2;
    QTest::newRow("port 257") << 257 << 0 << 8 << -2;
    QTest::newRow("unmapped 200") << 200 << 0 << 8 << -2;
    QTest::newRow("missing device") << 7 << 0 << 8 << -7;
    QTest::newRow("parity 5") << 5 << 5 << 8 << -13;
    QTest::newRow("9 data bits") << 5 << 0 << 9 << -13;
}

void SerialTest::openErrors()
{
    QFETCH(int, port);
    QFETCH(int, parity);
    QFETCH(int, dataBits);
    QFETCH(int, expected);
    writeMap({{5, a.name}, {7, "/nonexistent/ttyLCX"}});
    QCOMPARE(OpenComConfig(port, "", 115200, parity, dataBits, 1, 4096, 4096), expected);
    // Port numbers out of range are left out because they answer -2 here, not -3.
    if (port >= 1 && port <= 256) QCOMPARE(GetInQLen(port), -3);  // stays closed
}

void SerialTest::closedPortCalls()
{
    char buf[4];
    // No test opens port 9, so each call must answer -3, "not open". The last two calls use
    // numbers outside 1 to 256, and there -2 takes precedence.
    QCOMPARE(CloseCom(9), -3);
    QCOMPARE(ComWrt(9, "x", 1), -3);
    QCOMPARE(ComRd(9, buf, 1), -3);
    QCOMPARE(GetInQLen(9), -3);
    QCOMPARE(GetOutQLen(9), -3);
    QCOMPARE(FlushInQ(9), -3);
    QCOMPARE(FlushOutQ(9), -3);
    QCOMPARE(GetComStat(9), -3);
    QCOMPARE(SetComTime(9, 1.0), -3);
    QCOMPARE(SetCTSMode(9, 0), -3);
    QCOMPARE(GetInQLen(0), -2);
    QCOMPARE(CloseCom(300), -2);
}

void SerialTest::bytesBothWays()
{
    writeMap({{5, a.name}});
    QCOMPARE(Open(5), 0);
    QCOMPARE(SetComTime(5, 1.0), 0);
    QCOMPARE(SetCTSMode(5, 0), 0);
    QCOMPARE(FlushInQ(5), 0);
    QCOMPARE(FlushOutQ(5), 0);
    const QByteArray all = AllBytes();  // CR, LF, NUL, XON/XOFF, DEL, 0xFF...

    a.send(all);
    // The wait runs the event loop, which is what moves bytes from the driver into the port's
    // queue; a plain sleep would not do.
    QTRY_COMPARE_WITH_TIMEOUT(GetInQLen(5), 256, 2000);
    QByteArray in(256, 0);
    QCOMPARE(ComRd(5, in.data(), 256), 256);
    QCOMPARE(in, all);
    QCOMPARE(GetInQLen(5), 0);

    QCOMPARE(ComWrt(5, all.constData(), 256), 256);
    QCOMPARE(GetOutQLen(5), 0);  // already on its way
    QCOMPARE(a.receive(256), all);

    // Opening an open port again reopens it.
    QCOMPARE(Open(5), 0);
    QCOMPARE(ComWrt(5, "again", 5), 5);
    QCOMPARE(a.receive(5), QByteArray("again"));
    QCOMPARE(CloseCom(5), 0);
    QCOMPARE(GetInQLen(5), -3);
}

void SerialTest::queueLengthAndFlush()
{
    writeMap({{5, a.name}});
    QCOMPARE(Open(5), 0);
    a.send("0123456789");
    QTRY_COMPARE_WITH_TIMEOUT(GetInQLen(5), 10, 2000);
    QCOMPARE(FlushInQ(5), 0);
    QCOMPARE(GetInQLen(5), 0);

    // Bytes still in the driver, not yet seen by the event loop, go too.
    a.send("abcdef");
    // A plain sleep, not DelayWithEventProcessing: the bytes must reach the driver while the event
    // loop stands still.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    QCOMPARE(FlushInQ(5), 0);
    // Runs events so that a byte the flush had missed would now be counted.
    DelayWithEventProcessing(0.1);
    QCOMPARE(GetInQLen(5), 0);

    a.send("xyz");
    QTRY_COMPARE_WITH_TIMEOUT(GetInQLen(5), 3, 2000);
    char buf[8] = {};
    QCOMPARE(ComRd(5, buf, 3), 3);
    QCOMPARE(QByteArray(buf), QByteArray("xyz"));
}

void SerialTest::readTimeOut()
{
    writeMap({{5, a.name}});
    QCOMPARE(Open(5), 0);
    QCOMPARE(SetComTime(5, 0.3), 0);
    // Never before the time-out, in every try; within 150 ms after it in
    // one of five (tries.h).
    bool early = false, wrong = false;
    QString seen;
    const bool ok = tries::OneOf(5, [&](QString &what) {
        // Each try needs its own five bytes, since the read of the try before has emptied the
        // queue. Ten are asked for, so the read has to sit out the full 0.3 s.
        a.send("12345");
        char buf[16] = {};
        QElapsedTimer t;
        t.start();
        const int n = ComRd(5, buf, 10);
        const qint64 ms = t.elapsed();
        // Results gather in flags because a failing QCOMPARE does a bare return, which a lambda
        // returning bool cannot contain. The status must also be 0: a short read is not reported
        // as an error there.
        wrong = wrong || n != 5 || QByteArray(buf) != "12345" || GetComStat(5) != 0;
        early = early || ms < 290;
        what = QString("%1 ms").arg(ms);
        return ms < 450;
    }, &seen);
    QVERIFY(!wrong);
    QVERIFY(!early);
    QVERIFY2(ok, qPrintable(seen));
}

void SerialTest::readWaitsForLateBytes()
{
    writeMap({{5, a.name}});
    QCOMPARE(Open(5), 0);
    QCOMPARE(SetComTime(5, 2.0), 0);
    a.send("head");
    std::thread late([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        a.send("tail");
    });
    // Eight bytes plus a terminating zero, so that buf can be compared as a string.
    char buf[9] = {};
    QElapsedTimer t;
    t.start();
    const int n = ComRd(5, buf, 8);
    const qint64 ms = t.elapsed();
    // Joined before the first check: a failing check returns from the test, and destroying a
    // thread that is still joinable ends the program.
    late.join();
    QCOMPARE(n, 8);
    QCOMPARE(QByteArray(buf), QByteArray("headtail"));
    // The lower bound shows that the read waited for "tail", sent after 100 ms; the upper one that
    // it returned with the eighth byte and did not sit out its 2 s.
    QVERIFY2(ms >= 90 && ms < 1000, qPrintable(QString::number(ms)));
}

void SerialTest::overrunIsReported()
{
    writeMap({{6, b.name}});
    QCOMPARE(Open(6, 16), 0);
    a.send("ignored");  // the other pty: no effect on port 6
    // 16 letters and 24 dashes against a queue of 16: the letters stay and the dashes are lost, so
    // an overrun drops the newest bytes and keeps the oldest.
    b.send(QByteArray("ABCDEFGHIJKLMNOP") + QByteArray(24, '-'));
    // All 40 bytes come in one read: the queue is full when the loss is noted.
    QTRY_COMPARE_WITH_TIMEOUT(GetInQLen(6), 16, 5000);
    QCOMPARE(GetComStat(6), int(COMSTAT_INPUT_LOST));
    QCOMPARE(GetComStat(6), 0);  // collected since the last call only
    char buf[17] = {};
    QCOMPARE(ComRd(6, buf, 16), 16);
    QCOMPARE(QByteArray(buf), QByteArray("ABCDEFGHIJKLMNOP"));
}

void SerialTest::twoPortsAtOnce()
{
    writeMap({{5, a.name}, {6, b.name}});
    QCOMPARE(Open(5), 0);
    QCOMPARE(Open(6), 0);
    // The pseudo-terminals are shared by the tests, and "ignored" from overrunIsReported may still
    // be waiting in the first one.
    FlushInQ(5);
    FlushInQ(6);
    a.send("to five");
    b.send("to six!!");
    QTRY_COMPARE_WITH_TIMEOUT(GetInQLen(5), 7, 2000);
    QTRY_COMPARE_WITH_TIMEOUT(GetInQLen(6), 8, 2000);
    QCOMPARE(ComWrt(6, "from six", 8), 8);
    QCOMPARE(b.receive(8), QByteArray("from six"));
    QCOMPARE(CloseCom(5), 0);
    QCOMPARE(GetInQLen(6), 8);  // closing one leaves the other alone
}

void SerialTest::deviceGone()
{
    // The far end hangs up (like an adapter pulled out): writes fail, reads
    // hand out what had arrived without sitting out the time-out.
    Pty c;
    // Uses a pair of its own, because a hang-up would spoil a or b for other tests.
    writeMap({{8, c.name}});
    QCOMPARE(Open(8), 0);
    QCOMPARE(SetComTime(8, 3.0), 0);
    c.send("abc");
    // The bytes must be in the port's queue before the hang-up, or the result would depend on what
    // the driver keeps.
    QTRY_COMPARE_WITH_TIMEOUT(GetInQLen(8), 3, 2000);
    close(c.master);
    // Keeps the destructor from closing this number again, which might by then belong to another
    // descriptor.
    c.master = -1;
    DelayWithEventProcessing(0.05);
    QCOMPARE(ComWrt(8, "xyz", 3), -4);
    char buf[8] = {};
    QElapsedTimer t;
    t.start();
    QCOMPARE(ComRd(8, buf, 8), 3);
    QVERIFY2(t.elapsed() < 1500, qPrintable(QString::number(t.elapsed())));  // half the time-out
    QCOMPARE(QByteArray(buf), QByteArray("abc"));
    QCOMPARE(CloseCom(8), 0);
}

void SerialTest::testSeam()
{
    FakeLine line;
    line.rx = {'h', 'e', 'l', 'l', 'o'};
    const SerialTestSeam seam{FakeAvailable, FakeRead, FakeWrite, &line};
    SetSerialTestSeam(150, &seam);  // port 150 has no device at all
    QCOMPARE(Open(150), 0);
    QCOMPARE(SetComTime(150, 0.1), 0);
    QCOMPARE(GetInQLen(150), 5);
    char buf[8] = {};
    // Takes "hel" and leaves "lo", so the next read, which asks for 4, gets 2 and has to wait for
    // its time-out of 0.1 s.
    QCOMPARE(ComRd(150, buf, 3), 3);
    QCOMPARE(QByteArray(buf), QByteArray("hel"));
    QElapsedTimer t;
    t.start();
    QCOMPARE(ComRd(150, buf, 4), 2);  // the rest, after the port time-out
    QVERIFY(t.elapsed() >= 90);
    QCOMPARE(ComWrt(150, "req", 3), 3);
    QCOMPARE(line.tx, QByteArray("req"));
    line.rx = {'x', 'y'};
    // The seam is given no flush function, so the two new bytes can only be discarded by reading
    // them.
    QCOMPARE(FlushInQ(150), 0);
    QCOMPARE(GetInQLen(150), 0);
    QCOMPARE(GetComStat(150), 0);
    QCOMPARE(CloseCom(150), 0);
    // Removed while line still exists. The same Open that worked above then fails with -2, which
    // shows that the seam alone made port 150 usable.
    SetSerialTestSeam(150, nullptr);
    QCOMPARE(Open(150), -2);
}

// Gives the tests a QCoreApplication, and so an event loop, without needing a display. The moc
// include below is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(SerialTest)
#include "test_serial.moc"
