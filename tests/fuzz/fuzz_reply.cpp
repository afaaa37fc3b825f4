// The reply receiver (DataExchange with its header and data stages) fed
// arbitrary byte streams in arbitrary chunks, over the serial seam or over
// the TCP seam and the program's data-ready callback (FUZZ_LINK_TCP).
//   byte 0: bits 0-2 chunk size class, bit 3 stale bytes before the request,
//           bits 4-5 mend the header (and data) CRC, bits 6-7 the request's order
//   byte 1: chunk sizes; byte 2: count of stale bytes; the rest: the stream
// Oracle: the outcome, status text and receive buffer a model of the frame
// protocol predicts from the reply bytes alone (frames of order 18 the
// sensor sends unasked are skipped); the request on the wire; the
// bounds of the byte count.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "check.h"
#include "fuzzlink.h"
#include "globals.h"
#include "link/com232.h"
#include "Q-VOR-LCX-PilotV40.h"

#ifdef FUZZ_LINK_TCP
static const fuzzlink::Link kLink = fuzzlink::kTcp;
#else
static const fuzzlink::Link kLink = fuzzlink::kSerial;
#endif

namespace {

const char kMarker[] = "(status before the exchange)";
const uint8_t kOrders[4] = {5, 8, 9, 184};

struct Expected {
    int result;
    const char *status;
    size_t offset;  // where in the reply the frame the exchange ended on begins
    size_t bytes;   // reply bytes from there the receiver must have taken into szReadBuf
};

// The frame at the front of r: its outcome, and whether the exchange skips it
// and reads on (a triggered frame the sensor sent by itself).
Expected PredictFrame(const uint8_t *h, size_t at, bool *skipped)
{
    *skipped = false;
    if (h[0] != 0x55 || fuzzlink::Crc8(h, 8) != 0)
        return {-1, "ATTENTION! RECEIVED HEADER FRAME IS INCORRECT!", at, 8};
    const unsigned word = h[2] | (h[3] << 8);
    const size_t length = std::min<size_t>(h[4] | (h[5] << 8), sizeof szReadBuf - 8);
    if (h[1] == 0) {
        if (word == 1) return {-1, "INVALIDE ORDER NUMBER!", at, 8};
        if (word == 2) return {-1, "COMM ERROR! YOU MAY REDUCE BAUDRATE!", at, 8};
        return {-1, kMarker, at, 8};
    }
    if (length > 0 && fuzzlink::Crc8(h + 8, length) != h[6])
        return {-1, "ATTENTION! RECEIVED DATA FRAME IS INCORRECT!", at, 8 + length};
    *skipped = h[1] == ORD_TRIGGERED;  // sent unasked in the triggered output mode
    return {1, kMarker, at, 8 + length};
}

// r: the reply with at least the padding the stream gets behind it.
Expected Predict(const std::vector<uint8_t> &r)
{
    size_t at = 0;
    for (;;) {
        bool skipped = false;
        const Expected e = PredictFrame(r.data() + at, at, &skipped);
        if (!skipped) return e;
        at += e.bytes;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzlink::Init(kLink);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    uint8_t mode = 0;
    fuzzlink::Stream s = fuzzlink::StreamFromInput(data, size, &mode);
    const uint8_t order = kOrders[mode >> 6];
    // Mode bits 4-5 mend the CRCs of the reply, so that most inputs also
    // reach the stages after the header test (a failed check on the serial
    // line costs the quiet time the receiver then waits for).
    std::vector<uint8_t> &r = s.reply;
    if ((mode & 0x30) && r.size() >= 8) {
        const size_t length = std::min<size_t>(r[4] | (r[5] << 8), sizeof szReadBuf - 8);
        if ((mode & 0x20) && length > 0 && r.size() >= 8 + length) r[6] = fuzzlink::Crc8(r.data() + 8, length);
        r[0] = 0x55;
        r[7] = fuzzlink::Crc8(r.data(), 7);
    }
    std::vector<uint8_t> padded = s.reply;
    padded.resize(padded.size() + 3 * sizeof szReadBuf, 0);  // the stream's padding, and room to compare
    const Expected e = Predict(padded);
    const uint8_t *reply = padded.data() + e.offset;  // the frame the exchange ended on

    SetStatus(kMarker);
    FillTxBuf(order, 0, nullptr, 0);
    fuzzlink::Arm(s);
    const int result = DataExchange(8);

    FUZZ_CHECK(result == e.result);
    FUZZ_CHECK(std::strcmp(szStatus, e.status) == 0);
    FUZZ_CHECK(!LinkBusy());
    FUZZ_CHECK(dataSizeRec >= 0 && dataSizeRec <= int(sizeof szReadBuf));
    // The reply's bytes in arrival order, none of the stale ones.
    FUZZ_CHECK(std::memcmp(szReadBuf, reply, e.bytes) == 0);
    if (kLink == fuzzlink::kTcp) FUZZ_CHECK(std::memcmp(szReadBuf, reply, size_t(dataSizeRec)) == 0);
    if (result == 1) {
        FUZZ_CHECK(head.order == reply[1] && head.length == (reply[4] | (reply[5] << 8)));
    }
    // Exactly the request went out.
    const std::vector<uint8_t> request = fuzzlink::Frame(order, 0, nullptr, 0);
    FUZZ_CHECK(fuzzlink::Written() == request);
    fuzzlink::Disarm();
    return 0;
}
