// Hardware information and firmware text: GetHARDWAREInfo, GetVERSIONInfo
// and CheckComLine fed well-framed replies with arbitrary contents through
// the serial seam, and ShortVersionText on arbitrary text.
//   byte 0: bits 0-1 routine (hardware info, firmware, echo, short text)
//   byte 1: bit 7 set: reply order = bits 0-6 (0 is an error reply, 18 a
//           frame the sensor sends unasked, so the reply is missing), else
//           the request's own; for the short text: output size - 1
//   bytes 2-3: the reply's word; the rest: its data
// Oracle: the records a reading of the reply predicts; records unchanged on
// failure; a version text equal to the one a standard tokenizer gives.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "check.h"
#include "fuzzlink.h"
#include "globals.h"
#include "link/com232.h"
#include "ui.h"
#include "uir.h"

namespace {

// The supported pixel counts with the step of the 256-sample position axis,
// as the device profile's table lists them; 0 for any other count.
int ExpectedStep(int count)
{
    static const int kTable[][2] = {{256, 1},   {512, 2},   {768, 3},   {1024, 4},  {1280, 5},
                                    {1536, 6},  {2048, 8},  {2560, 10}, {3072, 12}, {4096, 16},
                                    {6144, 24}, {8192, 32}, {16384, 64}};
    for (const auto &row : kTable)
        if (row[0] == count) return row[1];
    return 0;
}

// The tokens of the firmware text as strtok splits them.
std::string ReferenceShortText(const char *firmware, size_t outSize)
{
    std::vector<char> copy(firmware, firmware + std::strlen(firmware) + 1);
    const char *t1 = strtok(copy.data(), ".");
    const char *t2 = strtok(nullptr, ".");
    strtok(nullptr, " ");
    const char *t4 = strtok(nullptr, " ");
    std::vector<char> out(outSize + 1);
    std::snprintf(out.data(), outSize, "%s.%s   %s", t1 ? t1 : "", t2 ? t2 : "", t4 ? t4 : "");
    return out.data();
}

// Order 0 is the sensor's error reply; a frame of order 18 is skipped and
// nothing follows it: both fail the request.
bool Fails(uint8_t order) { return order == 0 || order == ORD_TRIGGERED; }

void Exchange(uint8_t order, uint16_t word, const uint8_t *data, size_t length)
{
    fuzzlink::Stream s;
    s.reply = fuzzlink::Frame(order, word, data, uint16_t(length));
    fuzzlink::Arm(s);
}

void HardwareInfo(uint8_t order, uint16_t word, const std::vector<uint8_t> &payload)
{
    const HwInfo before = hwinfo;
    Exchange(order, word, payload.data(), payload.size());
    const int result = GetHARDWAREInfo();
    if (Fails(order)) {
        FUZZ_CHECK(result == 0);
        FUZZ_CHECK(std::memcmp(&before, &hwinfo, sizeof hwinfo) == 0);
        return;
    }
    FUZZ_CHECK(result == 1);
    HwInfo expect{};
    if (!payload.empty()) std::memcpy(&expect, payload.data(), std::min(payload.size(), sizeof expect));
    if (expect.pixelCount < 256) expect.pixelCount = 256;
    if (order == ORD_HWINFO) {
        int k = ExpectedStep(expect.pixelCount);
        if (k == 0) {
            k = 4;
            expect.pixelCount = 1024;
        }
        for (int i = 0; i < 256; i++) FUZZ_CHECK(xArray_pi[i] == double(i * k));
        FUZZ_CHECK(ADCMAX == 256 || ADCMAX == 1024);
        FUZZ_CHECK(pixB == 1 && pixE == expect.pixelCount);
        FUZZ_CHECK(YSCALE_FAC == cal.umSlope / 16384000.0);
    }
    FUZZ_CHECK(std::memcmp(&expect, &hwinfo, sizeof hwinfo) == 0);
}

void Firmware(uint8_t order, uint16_t word, const std::vector<uint8_t> &payload)
{
    char fwBefore[sizeof szFirmwareVersion];
    std::memcpy(fwBefore, szFirmwareVersion, sizeof fwBefore);
    const short serialBefore = hwinfo.serialNo;
    Exchange(order, word, payload.data(), payload.size());
    const int result = GetVERSIONInfo();
    ResetTextBox(pConn, CONN_LOG, "");  // the log grows by a line per request
    if (Fails(order)) {
        FUZZ_CHECK(result == -1);
        FUZZ_CHECK(std::strcmp(szStatus, "Timeout - reading firmware info!") == 0);
        FUZZ_CHECK(std::memcmp(fwBefore, szFirmwareVersion, sizeof fwBefore) == 0);
        FUZZ_CHECK(hwinfo.serialNo == serialBefore);
        return;
    }
    FUZZ_CHECK(result == int(payload.size()));
    std::vector<uint8_t> text(payload.begin(), payload.begin() + std::min<size_t>(payload.size(), 72));
    text.resize(73, 0);
    FUZZ_CHECK(std::strcmp(szFirmwareVersion, reinterpret_cast<const char *>(text.data())) == 0);
    FUZZ_CHECK(hwinfo.serialNo == short(word));
    FUZZ_CHECK(ReferenceShortText(szFirmwareVersion, sizeof szVersion) == szVersion);
    FUZZ_CHECK(std::strcmp(szStatus, szVersion) == 0);
}

void Echo(uint8_t order, uint16_t word, const std::vector<uint8_t> &payload)
{
    const short serialBefore = hwinfo.serialNo;
    Exchange(order, word, payload.data(), payload.size());
    const int result = CheckComLine();
    ResetTextBox(pConn, CONN_LOG, "");
    if (Fails(order)) {
        FUZZ_CHECK(result == 0 && hwinfo.serialNo == serialBefore);
        FUZZ_CHECK(std::strcmp(szStatus, "read error - not sync byte 0x55!\n") == 0);
        return;
    }
    FUZZ_CHECK(result == 1 && hwinfo.serialNo == short(word));
    FUZZ_CHECK(std::strcmp(szStatus, "Echo Check - Line Ok!\n") == 0);
}

void ShortText(size_t outSize, const std::vector<uint8_t> &payload)
{
    std::string text(payload.begin(), payload.end());
    text = text.c_str();  // up to the first zero byte
    std::vector<char> out(outSize + 16, '#');
    ShortVersionText(text.c_str(), out.data(), int(outSize));
    FUZZ_CHECK(std::memchr(out.data(), 0, outSize) != nullptr);
    FUZZ_CHECK(out[outSize] == '#');
    // Tokens longer than its buffers are cut by ShortVersionText only.
    if (text.size() < 80) FUZZ_CHECK(ReferenceShortText(text.c_str(), outSize) == out.data());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzlink::Init(fuzzlink::kSerial);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4) return 0;
    const int routine = data[0] & 3;
    const uint8_t flags = data[1];
    const uint16_t word = uint16_t(data[2] | (data[3] << 8));
    std::vector<uint8_t> payload(data + 4, data + std::min<size_t>(size, 4 + sizeof szReadBuf - 8));
    static const uint8_t kOwnOrder[3] = {ORD_HWINFO, ORD_VERSION, ORD_ECHO};
    if (routine == 3) {
        ShortText(size_t(flags) + 1, payload);
        return 0;
    }
    const uint8_t order = (flags & 0x80) ? uint8_t(flags & 0x7F) : kOwnOrder[routine];
    if (routine == 0) HardwareInfo(order, word, payload);
    if (routine == 1) Firmware(order, word, payload);
    if (routine == 2) Echo(order, word, payload);
    fuzzlink::Disarm();
    return 0;
}
