// The frame scanner fed arbitrary received bytes.
//   byte 0: bits 0-2 the order asked for (one of kOrders), bits 3-4 mend the
//           CRCs of the first frame; byte 1: seed of the cuts; the rest: the bytes
// Oracle: a model of the frame protocol with a bit-by-bit CRC predicts the
// scanner's answer for the whole bytes; and a receiver built on the scanner
// takes the same frames and skips the same bytes whether the bytes come
// whole or cut into pieces anywhere.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "check.h"
#include "link/com232.h"

namespace {

const uint8_t kOrders[8] = {5, 8, 9, 184, ORD_TRIGGERED, 2, 7, 0};
const int kRoom = 4096;  // the receive buffer

uint8_t Crc8(const uint8_t *p, size_t n)
{
    uint8_t crc = 0xAA;
    for (size_t i = 0; i < n; i++) {
        crc ^= p[i];
        for (int b = 0; b < 8; b++) crc = (crc & 1) ? uint8_t((crc >> 1) ^ 0x8C) : uint8_t(crc >> 1);
    }
    return crc;
}

FrameScan Model(const uint8_t *b, int n, uint8_t requested)
{
    int at = 0;
    while (at < n && !(b[at] == 0x55 && (n - at < 8 || Crc8(b + at, 8) == 0))) at++;
    if (at > 0) return {SCAN_SKIP, at, SKIP_NO_HEADER};
    if (n < 8) return {SCAN_NEED, 8, SKIP_NONE};
    const int frame = 8 + std::min(b[4] | (b[5] << 8), kRoom - 8);
    if (requested == ORD_TRIGGERED && b[1] != ORD_TRIGGERED) return {SCAN_SKIP, 8, SKIP_OTHER_ORDER};
    if (n < frame) return {SCAN_NEED, frame, SKIP_NONE};
    if (frame > 8 && Crc8(b + 8, size_t(frame - 8)) != b[6]) return {SCAN_SKIP, 8, SKIP_BAD_DATA};
    if (b[1] == ORD_TRIGGERED && requested != ORD_TRIGGERED) return {SCAN_SKIP, frame, SKIP_UNASKED};
    return {SCAN_FRAME, frame, SKIP_NONE};
}

// Frames taken (offset, length), bytes skipped and bytes left by a receiver
// holding at most a receive buffer, fed the bytes in pieces ending at the cuts.
struct Taken {
    std::vector<std::pair<size_t, int>> frames;
    long skipped = 0;      // in pieces that depend on the cuts (noise arriving bit by bit)
    size_t left = 0;       // held at the end, waiting for more
};

Taken Receive(const uint8_t *data, size_t size, const std::vector<size_t> &cuts, uint8_t requested)
{
    Taken t;
    std::vector<uint8_t> held;
    size_t start = 0, from = 0;  // stream offset of held[0]; next byte to deliver
    std::vector<size_t> ends = cuts;
    ends.push_back(size);
    for (size_t end : ends) {
        while (from < end) {
            const size_t take = std::min(end - from, size_t(kRoom) - held.size());
            held.insert(held.end(), data + from, data + from + take);
            from += take;
            for (;;) {
                const FrameScan s = ScanFrame(held.data(), int(held.size()), requested);
                FUZZ_CHECK(s.bytes > 0 && s.bytes <= kRoom);
                if (s.kind == SCAN_NEED) {
                    FUZZ_CHECK(s.bytes > int(held.size()));
                    break;
                }
                FUZZ_CHECK(s.bytes <= int(held.size()));
                if (s.kind == SCAN_FRAME) t.frames.push_back({start, s.bytes});
                else t.skipped += s.bytes;
                held.erase(held.begin(), held.begin() + s.bytes);
                start += size_t(s.bytes);
            }
        }
    }
    t.left = held.size();
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size)
{
    if (size < 2) return 0;
    const uint8_t mode = input[0];
    uint32_t seed = input[1] * 2654435761u + 1;
    std::vector<uint8_t> bytes(input + 2, input + size);
    if (bytes.size() > size_t(kRoom)) bytes.resize(size_t(kRoom));
    const uint8_t requested = kOrders[mode & 7];
    // Most random bytes hold no header: mending the first frame's CRCs gets
    // the scanner past the hunt.
    if ((mode & 0x18) && bytes.size() >= 8) {
        const int length = std::min(bytes[4] | (bytes[5] << 8), kRoom - 8);
        if ((mode & 0x10) && length > 0 && bytes.size() >= size_t(8 + length)) bytes[6] = Crc8(bytes.data() + 8, size_t(length));
        bytes[0] = 0x55;
        bytes[7] = Crc8(bytes.data(), 7);
    }

    const FrameScan got = ScanFrame(bytes.data(), int(bytes.size()), requested);
    const FrameScan want = Model(bytes.data(), int(bytes.size()), requested);
    FUZZ_CHECK(got.kind == want.kind && got.bytes == want.bytes && got.reason == want.reason);

    std::vector<size_t> cuts;
    for (size_t at = 0; at < bytes.size();) {
        seed = seed * 1103515245u + 12345u;
        at += 1 + (seed >> 16) % 64;
        if (at < bytes.size()) cuts.push_back(at);
    }
    const Taken whole = Receive(bytes.data(), bytes.size(), {}, requested);
    const Taken pieces = Receive(bytes.data(), bytes.size(), cuts, requested);
    FUZZ_CHECK(whole.frames == pieces.frames);
    FUZZ_CHECK(whole.skipped == pieces.skipped && whole.left == pieces.left);
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}
