#include "flash.h"

#include "frame.h"

#include <cmath>
#include <cstring>

namespace lcxsim {

bool Flash::erasePage(uint16_t a)
{
    if (!isPageAddress(a))
        return false;
    std::memset(mem_.data() + size_t(a - kFlashBase) * 2, 0xFF, kPageBytes);
    return true;
}

// Writes overwrite what is there; the program always erases first, so the
// bit-clearing behaviour of real flash cells is not modelled.
bool Flash::write(uint16_t a, const uint8_t *src, size_t n)
{
    if (!rangeValid(a, n))
        return false;
    std::memcpy(mem_.data() + size_t(a - kFlashBase) * 2, src, n);
    return true;
}

bool Flash::read(uint16_t a, uint8_t *dst, size_t n) const
{
    if (!rangeValid(a, n))
        return false;
    std::memcpy(dst, mem_.data() + size_t(a - kFlashBase) * 2, n);
    return true;
}

void encodeCalibHeader(const CalibHeader &h, uint8_t *out)
{
    std::memset(out, 0, kCalibSize);
    putU32(out + 0, uint32_t(h.hwType));
    putU32(out + 4, uint32_t(h.objType));
    putU16(out + 8, h.serNo);
    putU16(out + 10, h.xfSize);
    putU32(out + 16, h.umSlope);
    putU32(out + 20, h.umObjectDist);
    putU32(out + 24, h.umFieldSize);
}

uint32_t calibSlope(const uint8_t *rec) { return getU32(rec + 16); }

void writeFactoryFlash(Flash &f, const CalibHeader &h, uint16_t pixels)
{
    f.bytes().fill(0xFF);
    uint8_t rec[kCalibSize];
    encodeCalibHeader(h, rec);
    f.write(kCalibPage, rec, sizeof rec);

    // Lookup table: object position in 1/100 mm for 2048 evenly spaced points
    // along the line, with the slight barrel distortion of a short objective.
    const double umPerPixel = h.umSlope / 16384.0;
    uint8_t page[kPageBytes];
    for (int pg = 0; pg < 8; ++pg) {
        for (int k = 0; k < 256; ++k) {
            const int i = pg * 256 + k;
            const double px = (i + 0.5) * pixels / 2048.0;
            const double u = px / pixels - 0.5;
            const double mm = px * umPerPixel / 1000.0 * (1.0 + 0.004 * (u * u * 4.0 - 1.0 / 3.0));
            putU16(page + 2 * k, uint16_t(std::lround(mm * 100.0) & 0xFFFF));
        }
        f.write(uint16_t(0x1200 + pg * 0x100), page, sizeof page);
    }
}

} // namespace lcxsim
