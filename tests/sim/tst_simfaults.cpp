// Every fault kind and mode, seen by a bare client over TCP.
#include "rig.h"

#include <QtTest>

using namespace simtest;

namespace {

// 0x55 opens every frame, so its absence means that no frame can start within these bytes.
bool hasSync(const Bytes &b) { return std::find(b.begin(), b.end(), 0x55) != b.end(); }

lcxsim::Fault fault(const char *rule)
{
    lcxsim::Fault f;
    std::string error;
    // A mistyped rule ends the run at once; otherwise the test would go on with a fault that was
    // never set.
    if (!lcxsim::parseFault(rule, f, error))
        qFatal("bad fault in test: %s", error.c_str());
    return f;
}

// The caller owns the result. A Rig cannot be copied because its Client cannot, so it is handed
// out by pointer.
Rig *rigWith(const char *rule)
{
    lcxsim::Options o = Rig::staticOptions();
    o.faults.push_back(fault(rule));
    return new Rig(o);
}

} // namespace

// Sets one fault rule, sends requests and compares the bytes that come back with what the rule
// should do to them. The tests that need a simulator start their own, so the request counts behind
// `once` and `every:N` begin afresh. Several also look into the simulator directly, to tell a
// request that was carried out from one that was merely answered.
class TestSimFaults : public QObject {
    Q_OBJECT

private slots:
    void specs_data();
    void specs();
    void noReply();
    void late();
    void crcFaults_data();
    void crcFaults();
    void shortData();
    void errorReply();
    void garbage();
    void closeMidFrame();
    void flood();
    void unasked();
    void alter();
    void modes_data();
    void modes();
    void inProcessApi();
    void triggeredFrames();
};

void TestSimFaults::specs_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("result"); // canonical form, or "!" + part of the error
    // The canonical text has the order order, kind, mode, value, with `any` and `always` filled in
    // where the rule leaves them out.
    QTest::newRow("example") << "order=8,kind=datacrc,mode=every:3" << "order=8,kind=datacrc,mode=every:3";
    QTest::newRow("defaults") << "kind=noreply" << "order=any,kind=noreply,mode=always";
    QTest::newRow("late with delay") << "kind=late,order=7,delay=100,mode=once"
                                     << "order=7,kind=late,mode=once,delay=100";
    QTest::newRow("unasked count") << "order=9,kind=unasked,count=2" << "order=9,kind=unasked,mode=always,count=2";
    QTest::newRow("error word") << "order=any,kind=error,word=1" << "order=any,kind=error,mode=always,word=1";
    QTest::newRow("no kind") << "order=8" << "!names no kind";
    QTest::newRow("unknown kind") << "order=8,kind=bogus" << "!unknown fault kind";
    // An order is one byte in the frame, so 256 is the first value that does not fit.
    QTest::newRow("order too big") << "order=256,kind=late" << "!order";
    QTest::newRow("every 0") << "kind=late,mode=every:0" << "!mode";
    QTest::newRow("value of another kind") << "kind=late,count=3" << "!takes delay=N";
    QTest::newRow("value without kind value") << "kind=hdrcrc,keep=3" << "!takes no value";
    QTest::newRow("not key=value") << "kind=late,fast" << "!not key=value";
    QTest::newRow("unknown key") << "kind=late,speed=3" << "!unknown fault key";
    // Without a field in the rule, none is printed either.
    QTest::newRow("alter default") << "order=3,kind=alter" << "order=3,kind=alter,mode=always";
    QTest::newRow("alter field") << "order=1,kind=alter,field=14" << "order=1,kind=alter,mode=always,field=14";
    // Parameters are 16-bit words at even offsets, so 15 would straddle two of them.
    QTest::newRow("alter odd field") << "order=1,kind=alter,field=15" << "!field";
    // 56 is even, so this row can only fail on the upper limit.
    QTest::newRow("alter past the set") << "order=1,kind=alter,field=56" << "!field";
}

void TestSimFaults::specs()
{
    QFETCH(QString, rule);
    QFETCH(QString, result);
    lcxsim::Fault f;
    std::string error;
    const bool ok = lcxsim::parseFault(rule.toStdString(), f, error);
    // A leading `!` marks a rule that must be refused; the rest is looked for in the error text.
    if (result.startsWith('!')) {
        QVERIFY(!ok);
        QVERIFY2(QString::fromStdString(error).contains(result.mid(1)), error.c_str());
    } else {
        QVERIFY2(ok, error.c_str());
        QCOMPARE(QString::fromStdString(lcxsim::faultText(f)), result);
    }
}

// The request is carried out; only the reply is lost.
void TestSimFaults::noReply()
{
    std::unique_ptr<Rig> rig(rigWith("order=1,kind=noreply"));
    QVERIFY2(rig->ok, rig->error.c_str());
    // Order 2 is not covered by the rule, so the current set can be fetched and sent back with one
    // field changed.
    Bytes p = rig->client.exchange(2).data;
    put16(p, P_TeachValue, 777);
    QVERIFY(rig->client.send(frame(1, 0, p)));
    // The silence also gives the simulator time to carry out the write before its memory is read.
    QVERIFY(rig->client.drain(300).empty());
    // Asked of the simulator itself, as the wire has no reply to show this.
    QCOMPARE(int(rig->sim.ramField(P_TeachValue)), 777);
    QCOMPARE(rig->sim.framesReceived(1), uint64_t(1));
}

// The write is carried out and answered, but the memory keeps one field +1;
// other orders are left alone.
void TestSimFaults::alter()
{
    // The rule names any order, yet the reads with order 2 below must come back unharmed.
    std::unique_ptr<Rig> rig(rigWith("order=any,kind=alter,field=14"));
    QVERIFY2(rig->ok, rig->error.c_str());
    Bytes p = rig->client.exchange(2).data;
    QCOMPARE(int(p.size()), 60);
    put16(p, P_TeachValue, 777);
    const Reply r = rig->client.exchange(1, 0, p);
    QVERIFY2(r.ok, r.error.c_str());
    QCOMPARE(int(r.order), 1);
    QCOMPARE(int(rig->sim.ramField(P_TeachValue)), 778);
    // 778 is 0x030A and 777 is 0x0309, so the low byte is enough to tell them apart.
    QCOMPARE(int(rig->client.exchange(2).data[P_TeachValue]), 778 & 0xFF);
    // The set sent still holds 777, so the EEPROM ends up at 778 as well, not 779.
    const Reply e = rig->client.exchange(3, 0, p);
    QVERIFY2(e.ok, e.error.c_str());
    // The shift binds tighter than the `|`, which joins the low byte with the high byte moved up
    // by 8.
    QCOMPARE(int(rig->sim.eepromParams()[P_TeachValue] | rig->sim.eepromParams()[P_TeachValue + 1] << 8), 778);
}

// Late replies hold back the ones behind them, as a busy sensor would.
void TestSimFaults::late()
{
    std::unique_ptr<Rig> rig(rigWith("order=8,kind=late,delay=300"));
    QVERIFY2(rig->ok, rig->error.c_str());
    // Both requests go out in one write, so the second is already waiting while the first reply is
    // held back.
    Bytes both = frame(8);
    const Bytes echo = frame(5);
    both.insert(both.end(), echo.begin(), echo.end());
    const int64_t t0 = nowUs();
    QVERIFY(rig->client.send(both));
    const Reply a = rig->client.readReply(1000);
    // The first entry is the first header byte, as readReply keeps the header's times in front of
    // those of the data.
    const int64_t elapsedMs = (rig->client.arrivals().front() - t0) / 1000;
    QVERIFY2(a.ok, a.error.c_str());
    QCOMPARE(int(a.order), 8);
    // Not before the delay; far from the default 2500 ms (room for a busy machine).
    QVERIFY2(elapsedMs >= 295 && elapsedMs < 1500, std::to_string(elapsedMs).c_str());
    // 100 ms is well below the delay: the second reply must follow directly and not wait another
    // 300 ms of its own.
    const Reply b = rig->client.readReply(100);
    QVERIFY2(b.ok, b.error.c_str());
    QCOMPARE(int(b.order), 5);
}

void TestSimFaults::crcFaults_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<int>("order");
    QTest::addColumn<bool>("headerOk");
    // Header plus data: 8 + 40 = 48 for a record, 8 + 512 = 520 for a page, and 8 alone for order
    // 5.
    QTest::addColumn<int>("total");
    QTest::newRow("header CRC") << "order=8,kind=hdrcrc" << 8 << false << 48;
    QTest::newRow("header CRC, no data") << "order=5,kind=hdrcrc" << 5 << false << 8;
    QTest::newRow("data CRC") << "order=8,kind=datacrc" << 8 << true << 48;
    QTest::newRow("data CRC of a page") << "order=9,kind=datacrc" << 9 << true << 520;
}

void TestSimFaults::crcFaults()
{
    QFETCH(QString, rule);
    QFETCH(int, order);
    QFETCH(bool, headerOk);
    QFETCH(int, total);
    std::unique_ptr<Rig> rig(rigWith(rule.toLatin1().constData()));
    QVERIFY2(rig->ok, rig->error.c_str());
    QVERIFY(rig->client.send(frame(uint8_t(order))));
    // Asks for one byte more than expected, so that a surplus byte would show up in the size; a
    // correct reply therefore runs into the timeout.
    const Bytes raw = rig->client.read(size_t(total) + 1, 300);
    QCOMPARE(int(raw.size()), total);
    QCOMPARE(int(raw[0]), 0x55);
    QCOMPARE(int(raw[1]), order);
    QCOMPARE(crc8(raw.data(), 8) == 0, headerOk);
    // Only one of the two CRCs may be wrong, so the other one is checked as well where there is
    // data.
    if (headerOk)
        QVERIFY(crc8(raw.data() + 8, raw.size() - 8) != raw[6]);
    else if (total > 8)
        QCOMPARE(crc8(raw.data() + 8, raw.size() - 8), raw[6]); // only the header is spoiled
}

void TestSimFaults::shortData()
{
    std::unique_ptr<Rig> rig(rigWith("order=8,kind=short,keep=10"));
    QVERIFY2(rig->ok, rig->error.c_str());
    QVERIFY(rig->client.send(frame(8)));
    const Bytes raw = rig->client.drain(300);
    // The 8 header bytes and the 10 data bytes kept.
    QCOMPARE(int(raw.size()), 18);
    QCOMPARE(crc8(raw.data(), 8), uint8_t(0));
    // The header still announces the full 40 bytes and its CRC is valid, so a reader finds the
    // loss only by waiting.
    QCOMPARE(int(u16(raw, 4)), 40);
}

// The refused request is not carried out.
void TestSimFaults::errorReply()
{
    std::unique_ptr<Rig> rig(rigWith("order=1,kind=error,word=7"));
    QVERIFY2(rig->ok, rig->error.c_str());
    Bytes p = rig->client.exchange(2).data;
    put16(p, P_TeachValue, 777);
    const Reply r = rig->client.exchange(1, 0, p);
    QVERIFY2(r.ok, r.error.c_str());
    QCOMPARE(int(r.order), 0);
    QCOMPARE(int(r.word), 7);
    // Still the value from before the request, not 777.
    QCOMPARE(int(rig->sim.ramField(P_TeachValue)), 512);
}

void TestSimFaults::garbage()
{
    std::unique_ptr<Rig> rig(rigWith("order=5,kind=garbage,count=5"));
    QVERIFY2(rig->ok, rig->error.c_str());
    QVERIFY(rig->client.send(frame(5)));
    // Reads exactly the garbage and leaves the genuine reply in the buffer for readReply.
    const Bytes lead = rig->client.read(5, 300);
    QCOMPARE(int(lead.size()), 5);
    // A sync byte among the garbage would make a reader that searches for 0x55 start in the wrong
    // place.
    QVERIFY(!hasSync(lead));
    const Reply r = rig->client.readReply(300);
    QVERIFY2(r.ok, r.error.c_str());
    QCOMPARE(int(r.order), 5);
    QCOMPARE(int(r.word), 1234);
}

// TCP: part of the reply, then the connection closes; the next client is served.
void TestSimFaults::closeMidFrame()
{
    std::unique_ptr<Rig> rig(rigWith("order=8,kind=close,keep=20,mode=once"));
    // `once` leaves the request after the reconnect unspoiled.
    QVERIFY2(rig->ok, rig->error.c_str());
    QVERIFY(rig->client.send(frame(8)));
    // Asks for the whole 48-byte reply and gets the 8 header bytes and 12 of the data.
    const Bytes part = rig->client.read(48, 300);
    QCOMPARE(int(part.size()), 20);
    QVERIFY(rig->client.peerClosed(1000));
    QVERIFY(rig->client.connectTcp(rig->sim.tcpPort()));
    const Reply r = rig->client.exchange(8);
    QVERIFY2(r.ok, r.error.c_str());
    // The first connection was made by the Rig's constructor, the second just above.
    QCOMPARE(rig->sim.counters().connections, uint64_t(2));
}

void TestSimFaults::flood()
{
    std::unique_ptr<Rig> rig(rigWith("order=5,kind=flood,count=3000"));
    QVERIFY2(rig->ok, rig->error.c_str());
    QVERIFY(rig->client.send(frame(5)));
    const Bytes raw = rig->client.drain(300);
    // Exactly the flood: a genuine reply behind it would make 3008 bytes and bring a 0x55 along.
    QCOMPARE(int(raw.size()), 3000);
    QVERIFY(!hasSync(raw));
}

// Triggered frames, each valid, then the real reply.
void TestSimFaults::unasked()
{
    std::unique_ptr<Rig> rig(rigWith("order=8,kind=unasked,count=3"));
    QVERIFY2(rig->ok, rig->error.c_str());
    QVERIFY(rig->client.send(frame(8)));
    for (int i = 0; i < 3; ++i) {
        const Reply t = rig->client.readReply(1000);
        QVERIFY2(t.ok, t.error.c_str());
        // Triggered frames carry order 18 and 12 data bytes, which sets them apart from the
        // 40-byte record that was asked for.
        QCOMPARE(int(t.order), 18);
        QCOMPARE(int(t.data.size()), 12);
    }
    const Reply r = rig->client.readReply(1000);
    QVERIFY2(r.ok, r.error.c_str());
    QCOMPARE(int(r.order), 8);
    QCOMPARE(int(r.data.size()), 40);
}

void TestSimFaults::modes_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("pattern"); // per request: x = spoiled, . = clean
    QTest::newRow("once") << "order=5,kind=hdrcrc,mode=once" << "x.....";
    // The count starts at 1, so every:3 hits the third and the sixth request.
    QTest::newRow("every:3") << "order=5,kind=hdrcrc,mode=every:3" << "..x..x.";
    QTest::newRow("always") << "order=5,kind=hdrcrc" << "xxxx";
    // The requests use order 5, so a rule for order 6 must leave them alone.
    QTest::newRow("other order") << "order=6,kind=hdrcrc" << "....";
}

void TestSimFaults::modes()
{
    QFETCH(QString, rule);
    QFETCH(QString, pattern);
    std::unique_ptr<Rig> rig(rigWith(rule.toLatin1().constData()));
    QVERIFY2(rig->ok, rig->error.c_str());
    for (int i = 0; i < pattern.size(); ++i) {
        // The reply to order 5 is a header without data, so a spoiled one is read completely and
        // the next exchange starts on a frame boundary.
        const Reply r = rig->client.exchange(5, 0, {}, 300);
        QVERIFY2(r.ok == (pattern[i] == '.'), qPrintable(QString("request %1: %2").arg(i + 1).arg(r.error.c_str())));
    }
}

// Faults added and cleared while the simulator runs; order=any counts every request.
void TestSimFaults::inProcessApi()
{
    Rig rig;
    QVERIFY2(rig.ok, rig.error.c_str());
    // Sent before the rule exists, so it must not count towards every:2.
    QVERIFY(rig.client.exchange(5).ok);
    rig.sim.addFault(fault("order=any,kind=datacrc,mode=every:2"));
    // The three run from left to right, making order 2 the second request the rule sees and the
    // only one spoiled.
    const Reply first = rig.client.exchange(8), second = rig.client.exchange(2), third = rig.client.exchange(4);
    QVERIFY(first.ok);
    QVERIFY(!second.ok);
    // This error can only arise after the header has passed its own check.
    QCOMPARE(second.error, std::string("bad data CRC"));
    QVERIFY(third.ok);
    rig.sim.clearFaults();
    // Two requests in a row, because a leftover every:2 rule would spoil one of them wherever its
    // count stood.
    QVERIFY(rig.client.exchange(2).ok);
    QVERIFY(rig.client.exchange(2).ok);
}

void TestSimFaults::triggeredFrames()
{
    lcxsim::Options o = Rig::staticOptions();
    o.triggerMs = 30;
    // The rule applies to frames the simulator sends by itself; no request with order 18 is made
    // here.
    o.faults.push_back(fault("order=18,kind=datacrc,mode=every:2"));
    Rig rig(o);
    QVERIFY2(rig.ok, rig.error.c_str());
    rig.sim.setTriggered(true);
    int spoiled = 0, clean = 0;
    for (int i = 0; i < 6; ++i) {
        const Reply r = rig.client.readReply(500);
        // Holds for spoiled frames too, as the order is taken from the header before the data is
        // checked.
        QCOMPARE(int(r.order), 18);
        (r.ok ? clean : spoiled)++;
    }
    // Any six frames in a row contain three hits of every:2, so it does not matter which frame is
    // read first.
    QCOMPARE(spoiled, 3);
    QCOMPARE(clean, 3);
}

QTEST_GUILESS_MAIN(TestSimFaults)
#include "tst_simfaults.moc"
