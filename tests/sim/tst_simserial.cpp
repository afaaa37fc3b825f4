// The serial side: the pseudo-terminal behind its symlink, and byte pacing
// at the line rate.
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

// Bytes per second between the first and the last byte of a reply.
double measuredRate(const Client &c)
{
    const auto &t = c.arrivals();
    return double(t.size() - 1) * 1e6 / double(t.back() - t.front());
}

} // namespace

class TestSimSerial : public QObject {
    Q_OBJECT

private slots:
    void ptyLink();
    void pacing_data();
    void pacing();
    void rateChangeAfterReply();
    void unpaced();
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
    QTest::newRow("115200, video") << 4 << 9;
    QTest::newRow("57600, video") << 3 << 9;
    QTest::newRow("38400, video") << 2 << 9;
    QTest::newRow("9600, record") << 0 << 8;
}

// 10 bit times per byte, within 2 %.
void TestSimSerial::pacing()
{
    QFETCH(int, baud);
    QFETCH(int, order);
    QTemporaryDir dir;
    lcxsim::Simulator sim;
    std::string error;
    QVERIFY2(sim.start(ptyOptions(dir, true, baud), &error), error.c_str());
    Client c;
    QVERIFY(c.openSerial(dir.filePath("ttyLCX").toStdString()));
    for (int i = 0; i < 2; ++i) {
        const Reply r = c.exchange(uint8_t(order));
        QVERIFY2(r.ok, r.error.c_str());
        const double rate = measuredRate(c), line = kRates[baud] / 10.0;
        const double deviation = (rate - line) / line * 100.0;
        qInfo("%d baud, %zu bytes: %.1f bytes/s against %.1f (%+.2f %%)", kRates[baud], r.raw.size(), rate, line,
              deviation);
        QVERIFY2(std::abs(deviation) < 2.0, std::to_string(deviation).c_str());
    }
}

// Order 190 is answered at the old rate; the next reply comes at the new one.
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
    const double oldRate = measuredRate(c);
    QVERIFY2(oldRate > 11520 * 0.9, std::to_string(oldRate).c_str());
    QCOMPARE(sim.baudIndex(), 1);
    const Reply r = c.exchange(9);
    QVERIFY2(r.ok, r.error.c_str());
    const double deviation = (measuredRate(c) - 1920.0) / 1920.0 * 100.0;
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
    QVERIFY(c.arrivals().back() - t0 < 20000); // 9600 baud would take 540 ms
}

QTEST_GUILESS_MAIN(TestSimSerial)
#include "tst_simserial.moc"
