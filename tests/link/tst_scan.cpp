// The frame scanner on replies captured from the simulator's firmware:
// each reply, and a stream of replies, noise, triggered frames and a frame
// whose data fail their check, split at every byte position.
#include <QtTest>

#include <cstring>
#include <string>
#include <vector>

#include "device.h"
#include "frame.h"
#include "link/com232.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct Captured {
    const char *name;
    Bytes bytes;
};

// Replies of the sensor's firmware (factory state) to the requests the program makes.
std::vector<Captured> CaptureReplies()
{
    lcxsim::Options o;
    o.tcpPort = -1;
    lcxsim::Device dev(o);
    std::string error;
    if (!dev.init(error)) qFatal("simulated device: %s", error.c_str());
    struct Request {
        const char *name;
        uint8_t order;
        uint16_t word;
    };
    const Request requests[] = {{"echo", 5, 0},   {"version", 7, 0},       {"raw", 8, 0},
                                {"video", 9, 0},  {"parameters RAM", 2, 0}, {"hardware information", 10, 0},
                                {"unknown order", 99, 0}};
    std::vector<Captured> out;
    for (const Request &r : requests) {
        lcxsim::RxFrame req;
        req.order = r.order;
        req.word = r.word;
        lcxsim::Reply reply;
        dev.handle(req, 1000000, reply);
        Bytes b(lcxsim::kMaxFrame);
        b.resize(lcxsim::buildFrame(b.data(), reply.order, reply.word, reply.data, reply.len));
        out.push_back({r.name, b});
    }
    uint8_t record[12];
    dev.shortRecord(2000000, record);
    Bytes t(lcxsim::kMaxFrame);
    t.resize(lcxsim::buildFrame(t.data(), lcxsim::kOrderTriggered, 0, record, sizeof record));
    out.push_back({"triggered", t});
    return out;
}

FrameScan Scan(const Bytes &b, size_t n, unsigned char requested)
{
    return ScanFrame(b.data(), int(n), requested);
}

// What a receiver built on the scanner makes of a stream arriving in pieces.
struct Received {
    std::vector<Bytes> frames;
    long skipped = 0;      // bytes before headers and headers of frames that failed a check
    int unasked = 0;
};

Received Receive(const Bytes &stream, const std::vector<size_t> &cuts, unsigned char requested)
{
    Received r;
    Bytes held;
    size_t from = 0;
    std::vector<size_t> ends = cuts;
    ends.push_back(stream.size());
    for (size_t end : ends) {
        held.insert(held.end(), stream.begin() + long(from), stream.begin() + long(end));
        from = end;
        for (;;) {
            const FrameScan s = Scan(held, held.size(), requested);
            if (s.kind == SCAN_NEED) break;
            if (s.kind == SCAN_FRAME) r.frames.emplace_back(held.begin(), held.begin() + s.bytes);
            if (s.kind == SCAN_SKIP && s.reason == SKIP_UNASKED) r.unasked++;
            else if (s.kind == SCAN_SKIP) r.skipped += s.bytes;
            held.erase(held.begin(), held.begin() + s.bytes);
        }
    }
    return r;
}

}  // namespace

class TestScan : public QObject {
    Q_OBJECT
    std::vector<Captured> replies = CaptureReplies();

private slots:
    // Every prefix of a reply asks for what is missing, the whole reply is
    // one frame; a triggered frame in place of a reply is skipped whole.
    void eachReplyAtEveryLength()
    {
        for (const Captured &c : replies) {
            const Bytes &b = c.bytes;
            const bool triggered = b[1] == ORD_TRIGGERED;
            for (size_t n = 1; n < b.size(); n++) {
                const FrameScan s = Scan(b, n, 8);
                QVERIFY2(s.kind == SCAN_NEED, c.name);
                QCOMPARE(s.bytes, n < 8 ? 8 : int(b.size()));
            }
            const FrameScan whole = Scan(b, b.size(), 8);
            QCOMPARE(whole.bytes, int(b.size()));
            QCOMPARE(whole.kind, triggered ? int(SCAN_SKIP) : int(SCAN_FRAME));
            if (triggered) QCOMPARE(whole.reason, int(SKIP_UNASKED));
            const FrameScan hunted = Scan(b, b.size(), ORD_TRIGGERED);
            QCOMPARE(hunted.kind, triggered ? int(SCAN_FRAME) : int(SCAN_SKIP));
            QCOMPARE(hunted.bytes, triggered ? int(b.size()) : 8);  // another order: its header
        }
    }

    // One failed check in a reply: a header bit is never a frame, a data
    // bit drops the header only.
    void eachReplyWithOneBitWrong()
    {
        for (const Captured &c : replies) {
            for (size_t i = 0; i < c.bytes.size(); i++) {
                Bytes b = c.bytes;
                b[i] ^= 0x10;
                const FrameScan s = Scan(b, b.size(), 8);
                QVERIFY2(s.kind == SCAN_SKIP, c.name);
                if (i < 8) {
                    QCOMPARE(s.reason, int(SKIP_NO_HEADER));
                    QVERIFY(s.bytes >= 1);
                } else {
                    QCOMPARE(s.reason, int(SKIP_BAD_DATA));
                    QCOMPARE(s.bytes, 8);
                }
            }
        }
    }

    // A stream as a sensor in its triggered mode sends it while a reply is
    // awaited, cut in two at every position and also byte by byte: the same
    // frames, the same skipped bytes.
    void streamSplitAtEveryPosition()
    {
        const Bytes noise = {0x00, 0x13, 0xAA, 0x55, 0x12, 0xFF};  // a sync byte that starts no header
        Bytes broken = replies[2].bytes;  // raw with one data byte wrong
        broken[20] ^= 0x01;
        Bytes stream, triggered;
        for (const Captured &c : replies)
            if (c.bytes[1] == ORD_TRIGGERED) triggered = c.bytes;
        std::vector<Bytes> expected;
        long skipped = 0;
        int unasked = 0;
        auto add = [&](const Bytes &b) { stream.insert(stream.end(), b.begin(), b.end()); };
        for (const Captured &c : replies) {
            add(triggered);
            unasked++;
            if (c.bytes[1] == ORD_TRIGGERED) continue;
            add(c.bytes);
            expected.push_back(c.bytes);
        }
        add(noise);
        skipped += long(noise.size());
        add(broken);  // its header is dropped; its data bytes hold no header and are skipped too
        skipped += long(broken.size());
        add(replies[1].bytes);
        expected.push_back(replies[1].bytes);

        auto check = [&](const Received &r, const QString &how) {
            QVERIFY2(r.frames == expected, qPrintable(how));
            QVERIFY2(r.skipped == skipped, qPrintable(how + QString(": %1 skipped").arg(r.skipped)));
            QVERIFY2(r.unasked == unasked, qPrintable(how));
        };
        check(Receive(stream, {}, 8), "whole");
        for (size_t cut = 1; cut < stream.size(); cut++) check(Receive(stream, {cut}, 8), QString("cut at %1").arg(cut));
        std::vector<size_t> every;
        for (size_t cut = 1; cut < stream.size(); cut++) every.push_back(cut);
        check(Receive(stream, every, 8), "byte by byte");
    }

    // Hunting for triggered frames, the replies in between are dropped by
    // their headers and their data hunted through: only triggered frames
    // come out, whatever the cuts.
    void huntSplitAtEveryPosition()
    {
        Bytes stream, triggered;
        for (const Captured &c : replies)
            if (c.bytes[1] == ORD_TRIGGERED) triggered = c.bytes;
        int count = 0;
        for (const Captured &c : replies) {
            stream.insert(stream.end(), triggered.begin(), triggered.end());
            count++;
            if (c.bytes[1] != ORD_TRIGGERED && c.bytes.size() <= 20) stream.insert(stream.end(), c.bytes.begin(), c.bytes.end());
        }
        for (size_t cut = 0; cut < stream.size(); cut++) {
            const Received r = Receive(stream, cut ? std::vector<size_t>{cut} : std::vector<size_t>{}, ORD_TRIGGERED);
            QCOMPARE(int(r.frames.size()), count);
            for (const Bytes &f : r.frames) QVERIFY(f == triggered);
        }
    }
};

QTEST_APPLESS_MAIN(TestScan)
#include "tst_scan.moc"
