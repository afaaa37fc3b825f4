// The serial side: the pseudo-terminal behind its symlink, and byte pacing
// at the line rate.
#include <QElapsedTimer>
#include "rig.h"

#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace simtest;

namespace {

constexpr int kRates[] = {9600, 19200, 38400, 57600, 115200};

lcxsim::Options ptyOptions(const QTemporaryDir &dir, bool pacing, int baud)
{
    lcxsim::Options o = Rig::staticOptions();
    o.tcpPort = -1;
    o.ptyPath = dir.filePath("ttyLCX").toStdString();
    o.baudPacing = pacing;
    o.baudIndex = baud;
    return o;
}

// Bytes per second the line ran at. A reader that wakes late sees a bunch
// of bytes at once, later than they were sent, so the rate is taken between
// the most punctual bytes (earliest against the nominal schedule) of the
// first and of the last fifth of the transfer.
double measuredRate(const Client &c, int baud)
{
    const auto &t = c.arrivals();
    const double byteUs = 1e7 / baud;
    const size_t n = t.size(), fifth = n / 5;
    size_t a = 0, b = n - 1;
    for (size_t i = 0; i < fifth; ++i)
        if (t[i] - i * byteUs < t[a] - a * byteUs)
            a = i;
    for (size_t i = n - fifth; i < n; ++i)
        if (t[i] - i * byteUs < t[b] - b * byteUs)
            b = i;
    return double(b - a) * 1e6 / double(t[b] - t[a]);
}

} // namespace

class TestSimSerial : public QObject {
    Q_OBJECT

private slots:
    void ptyLink();
    void pacing_data();
    void pacing();
    void requestTakesItsLineTime();
    void rateChangeAfterReply();
    void unpaced();
    void triggeredWithoutListener();
};

void TestSimSerial::ptyLink()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string path = dir.filePath("ttyLCX").toStdString();
    QVERIFY(symlink("/nonexistent/stale", path.c_str()) == 0); // left over from a killed run
    {
        lcxsim::Simulator sim;
        std::string error;
        QVERIFY2(sim.start(ptyOptions(dir, false, 4), &error), error.c_str());
        QCOMPARE(sim.tcpPort(), uint16_t(0));
        char target[256] = {};
        QVERIFY(readlink(path.c_str(), target, sizeof target - 1) > 0);
        QCOMPARE(std::string(target), sim.ptyDevice());
        QVERIFY(sim.ptyDevice().rfind("/dev/pts/", 0) == 0);

        for (int session = 0; session < 2; ++session) {
            Client c;
            QVERIFY(c.openSerial(path));
            const Reply echo = c.exchange(5);
            QVERIFY2(echo.ok, echo.error.c_str());
            QCOMPARE(int(echo.word), 1234);
            const Reply rec = c.exchange(8);
            QVERIFY2(rec.ok, rec.error.c_str());
            QCOMPARE(int(u16(rec.data, R_EdgeCount)), 2);
        }
        QCOMPARE(sim.framesReceived(5), uint64_t(2));
    }
    QVERIFY(access(path.c_str(), F_OK) != 0);
    struct stat st;
    QVERIFY(lstat(path.c_str(), &st) != 0);
}

void TestSimSerial::pacing_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("order");
    QTest::addColumn<int>("requests");
    QTest::newRow("115200, video") << 4 << 9 << 5;
    QTest::newRow("57600, video") << 3 << 9 << 3;
    QTest::newRow("38400, video") << 2 << 9 << 2;
    QTest::newRow("9600, record") << 0 << 8 << 5;
}

// 10 bit times per byte, within 2 %. Several requests in one go keep the
// line busy for a quarter of a second, so that a late wake-up of either
// side (a busy machine) does not pass for a slow line.
void TestSimSerial::pacing()
{
    QFETCH(int, baud);
    QFETCH(int, order);
    QFETCH(int, requests);
    QTemporaryDir dir;
    lcxsim::Simulator sim;
    std::string error;
    QVERIFY2(sim.start(ptyOptions(dir, true, baud), &error), error.c_str());
    Client c;
    QVERIFY(c.openSerial(dir.filePath("ttyLCX").toStdString()));
    QVERIFY(c.exchange(5).ok);
    const size_t replySize = order == 9 ? 520 : 48;
    Bytes burst;
    for (int i = 0; i < requests; ++i) {
        const Bytes f = frame(uint8_t(order));
        burst.insert(burst.end(), f.begin(), f.end());
    }
    QVERIFY(c.send(burst));
    const Bytes all = c.read(replySize * size_t(requests), 3000);
    QCOMPARE(all.size(), replySize * size_t(requests));
    const double rate = measuredRate(c, kRates[baud]), line = kRates[baud] / 10.0;
    const double deviation = (rate - line) / line * 100.0;
    qInfo("%d baud, %zu bytes: %.1f bytes/s against %.1f (%+.2f %%)", kRates[baud], all.size(), rate, line,
          deviation);
    QVERIFY2(std::abs(deviation) < 2.0, std::to_string(deviation).c_str());
    QCOMPARE(sim.framesReceived(uint8_t(order)), uint64_t(requests));
}

// The client writes its request into the pty at once; on a real line the
// 8 bytes take 8 byte times to come in, and the sensor answers after that.
// A byte is there when its stop bit is. So the first reply byte comes 9 byte
// times after the request, and a whole exchange at 9600 baud takes 56.
void TestSimSerial::requestTakesItsLineTime()
{
    QTemporaryDir dir;
    lcxsim::Simulator sim;
    std::string error;
    QVERIFY2(sim.start(ptyOptions(dir, true, 0), &error), error.c_str());
    Client c;
    QVERIFY(c.openSerial(dir.filePath("ttyLCX").toStdString()));
    QVERIFY(c.exchange(5).ok);
    const double byteMs = 10.0 / kRates[0] * 1000.0;
    QElapsedTimer t;
    t.start();
    QVERIFY(c.send(frame(8)));
    QCOMPARE(c.read(1, 2000).size(), size_t(1));
    const double firstMs = t.nsecsElapsed() / 1e6;
    QCOMPARE(c.read(47, 2000).size(), size_t(47));
    const double allMs = t.nsecsElapsed() / 1e6;
    qInfo("first reply byte after %.2f ms, whole exchange %.2f ms (line: %.2f and %.2f)", firstMs, allMs,
          9 * byteMs, 56 * byteMs);
    QVERIFY(firstMs >= 9 * byteMs * 0.99);
    QVERIFY(allMs >= 56 * byteMs * 0.99);
}

// After order 190 the replies come at the new rate.
void TestSimSerial::rateChangeAfterReply()
{
    QTemporaryDir dir;
    lcxsim::Simulator sim;
    std::string error;
    QVERIFY2(sim.start(ptyOptions(dir, true, 4), &error), error.c_str());
    Client c;
    QVERIFY(c.openSerial(dir.filePath("ttyLCX").toStdString()));
    const Bytes video = c.exchange(9).raw;
    QCOMPARE(int(video.size()), 520);
    const Reply change = c.exchange(190, 1);
    QVERIFY2(change.ok, change.error.c_str());
    QCOMPARE(int(change.order), 190);
    // The simulator's thread switches right after writing the last byte; the
    // client may have read that byte a moment earlier.
    QTRY_COMPARE_WITH_TIMEOUT(sim.baudIndex(), 1, 1000);
    const Reply r = c.exchange(9); // 270 ms at the new rate
    QVERIFY2(r.ok, r.error.c_str());
    const double deviation = (measuredRate(c, 19200) - 1920.0) / 1920.0 * 100.0;
    qInfo("after order 190: 19200 baud, %+.2f %%", deviation);
    QVERIFY2(std::abs(deviation) < 2.0, std::to_string(deviation).c_str());
}

void TestSimSerial::unpaced()
{
    QTemporaryDir dir;
    lcxsim::Simulator sim;
    std::string error;
    QVERIFY2(sim.start(ptyOptions(dir, false, 0), &error), error.c_str());
    Client c;
    QVERIFY(c.openSerial(dir.filePath("ttyLCX").toStdString()));
    const int64_t t0 = nowUs();
    const Reply r = c.exchange(9);
    QVERIFY2(r.ok, r.error.c_str());
    // 9600 baud would take 540 ms; half of it leaves room for a busy machine.
    QVERIFY2(c.arrivals().back() - t0 < 270000, std::to_string(c.arrivals().back() - t0).c_str());
}

// Frames sent while no client had the line open are not waiting for the next one.
void TestSimSerial::triggeredWithoutListener()
{
    QTemporaryDir dir;
    lcxsim::Options o = ptyOptions(dir, false, 4);
    o.triggerMs = 50;
    lcxsim::Simulator sim;
    std::string error;
    QVERIFY2(sim.start(o, &error), error.c_str());
    sim.setTriggered(true);
    QTest::qWait(600); // a dozen frames
    Client c;
    QVERIFY(c.openSerial(dir.filePath("ttyLCX").toStdString(), false));
    const Bytes waiting = c.read(1000, 5);
    QVERIFY2(waiting.size() <= 40, std::to_string(waiting.size()).c_str()); // the last one or two
    c.drain(10);
    for (int i = 0; i < 3; ++i) {
        const Reply r = c.readReply(300);
        QVERIFY2(r.ok, r.error.c_str());
        QCOMPARE(int(r.order), 18);
    }
    QVERIFY(sim.counters().triggeredFrames >= 10);
}

QTEST_GUILESS_MAIN(TestSimSerial)
#include "tst_simserial.moc"
