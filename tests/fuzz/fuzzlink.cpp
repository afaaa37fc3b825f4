#include "fuzzlink.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "apphost.h"
#include "globals.h"
#include "link/com232.h"
#include "tcp.h"
#include "testing.h"

namespace fuzzlink {

namespace {

const int kPort = 200;                     // a port number no device stands behind
const int kBaudIndex = 4;
const unsigned int kHandle = 0x7FFF0001u;  // far above any handle the TCP layer hands out
// Two full receive buffers behind the reply: every wait is satisfied, also
// the header wait behind a skipped frame that reached into the padding.
const size_t kPadTo = 2 * sizeof szReadBuf;

struct State {
    Link link = kSerial;
    std::vector<uint8_t> bytes;  // stale, then reply, then padding
    size_t staleEnd = 0, replyEnd = 0;
    size_t released = 0;         // arrived so far
    size_t taken = 0;            // read by the program
    bool started = false;        // the request has been written
    std::chrono::steady_clock::time_point startTime;
    int maxChunk = 1;
    uint32_t rng = 1;
    unsigned generation = 0;
    std::vector<uint8_t> written;
} g;

uint32_t NextRandom()
{
    g.rng ^= g.rng << 13;
    g.rng ^= g.rng >> 17;
    g.rng ^= g.rng << 5;
    return g.rng;
}

size_t Unread() { return g.released - g.taken; }

// A serial line goes on delivering while the program sleeps through the
// line time of the bytes it misses: at least as many bytes as the line
// carries since the request have arrived, however few event passes ran.
void ReleaseByLineTime()
{
    if (g.link != kSerial || !g.started) return;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - g.startTime).count();
    const size_t carried = g.staleEnd + size_t(seconds * double(BaudFromIndex(kBaudIndex)) / 10.0);
    g.released = std::max(g.released, std::min(carried, g.bytes.size()));
}

int SeamAvailable(void *)
{
    ReleaseByLineTime();
    return int(Unread());
}

int SeamRead(void *, char *buf, int count)
{
    ReleaseByLineTime();
    const size_t n = std::min(size_t(count > 0 ? count : 0), Unread());
    if (n) std::memcpy(buf, g.bytes.data() + g.taken, n);
    g.taken += n;
    return int(n);
}

void Post(unsigned generation);

// One arrival: the next chunk becomes readable and, on TCP, the program's
// data-ready callback runs as the socket layer would run it.
void Deliver(unsigned generation)
{
    if (generation != g.generation) return;
    if (g.released < g.bytes.size()) {
        size_t chunk = g.bytes.size() - g.released;  // the padding arrives at once
        if (g.released < g.replyEnd)
            chunk = std::min<size_t>(g.replyEnd - g.released, 1 + NextRandom() % unsigned(g.maxChunk));
        g.released += chunk;
    }
    const size_t before = Unread();
    if (g.link == kTcp && before > 0) CC_ClientTCP(kHandle, TCP_DATAREADY, 0, nullptr);
    if (generation != g.generation) return;
    const size_t after = Unread();
    if (g.released < g.bytes.size() || (after > 0 && after < before)) Post(generation);
}

void Post(unsigned generation)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [generation] { Deliver(generation); }, Qt::QueuedConnection);
}

int SeamWrite(void *, const char *buf, int count)
{
    g.written.insert(g.written.end(), buf, buf + count);
    if (!g.started && !g.bytes.empty()) {
        g.started = true;
        g.startTime = std::chrono::steady_clock::now();
        Post(g.generation);
    }
    return count;
}

}  // namespace

void Init(Link link)
{
    static bool done = false;
    if (done) return;
    done = true;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!apphost::Start({"--motion", "static"}, {}, /*connect=*/false)) {
        std::fprintf(stderr, "fuzzlink: the program did not start\n");
        std::abort();
    }
    // Fonts, styles and the first paint load their caches now, not in the
    // middle of the first input.
    for (int i = 0; i < 20; i++) QCoreApplication::processEvents();
    g.link = link;
    if (link == kSerial) {
        static const SerialTestSeam seam{SeamAvailable, SeamRead, SeamWrite, nullptr};
        SetSerialTestSeam(kPort, &seam);
        comtype = 0;
        rs232con = InitRS232(kPort, kBaudIndex);
        if (rs232con != 1) std::abort();
    } else {
        static const TcpTestSeam seam{SeamRead, SeamWrite, nullptr};
        SetTcpTestSeam(kHandle, &seam);
        comtype = 1;
        tcp_hconversation = kHandle;
        tcpcon = 1;
    }
}

void Arm(const Stream &s)
{
    Disarm();
    g.bytes = s.stale;
    g.bytes.insert(g.bytes.end(), s.reply.begin(), s.reply.end());
    g.staleEnd = s.stale.size();
    g.replyEnd = g.bytes.size();
    g.bytes.resize(g.replyEnd + kPadTo, 0);
    g.maxChunk = std::max(1, s.maxChunk);
    g.rng = s.seed ? s.seed : 1;
    // Stale bytes: on TCP the first half has already gone through the
    // callback into the receive buffer, the rest still waits in the socket.
    if (g.link == kTcp && g.staleEnd > 0) {
        g.released = g.staleEnd / 2;
        if (g.released) CC_ClientTCP(kHandle, TCP_DATAREADY, 0, nullptr);
    }
    g.released = g.staleEnd;
}

void Disarm()
{
    ++g.generation;
    g.bytes.clear();
    g.written.clear();
    g.released = g.taken = g.staleEnd = g.replyEnd = 0;
    g.started = false;
    QCoreApplication::processEvents();  // the queued deliveries of the last stream, now void
}

const std::vector<uint8_t> &Written() { return g.written; }

Stream StreamFromInput(const uint8_t *data, size_t size, uint8_t *modeOut)
{
    static const int kChunks[8] = {1, 2, 3, 8, 16, 64, 512, 1 << 30};
    Stream s;
    const uint8_t mode = size > 0 ? data[0] : 0;
    const uint8_t seed = size > 1 ? data[1] : 0;
    const uint8_t staleLen = (mode & 0x08) && size > 2 ? data[2] : 0;
    const size_t start = std::min<size_t>(size, 3);
    const size_t staleEnd = std::min(size, start + staleLen);
    s.maxChunk = kChunks[mode & 7];
    s.seed = 0x9E3779B9u ^ (uint32_t(seed) * 2654435761u);
    s.stale.assign(data + start, data + staleEnd);
    s.reply.assign(data + staleEnd, data + size);
    if (modeOut) *modeOut = mode;
    return s;
}

uint8_t Crc8(const uint8_t *p, size_t n)
{
    uint8_t crc = 0xAA;  // Dallas/Maxim CRC-8, reflected 0x8C, bit by bit
    for (size_t i = 0; i < n; i++) {
        crc ^= p[i];
        for (int b = 0; b < 8; b++) crc = (crc & 1) ? uint8_t((crc >> 1) ^ 0x8C) : uint8_t(crc >> 1);
    }
    return crc;
}

std::vector<uint8_t> Frame(uint8_t order, uint16_t word, const uint8_t *data, uint16_t length)
{
    std::vector<uint8_t> f(8 + size_t(length));
    const uint8_t head[8] = {0x55, order, uint8_t(word), uint8_t(word >> 8), uint8_t(length), uint8_t(length >> 8),
                             0xAA, 0};
    std::memcpy(f.data(), head, sizeof head);
    if (length) {
        std::memcpy(f.data() + 8, data, length);
        f[6] = Crc8(data, length);
    }
    f[7] = Crc8(f.data(), 7);
    return f;
}

}  // namespace fuzzlink
