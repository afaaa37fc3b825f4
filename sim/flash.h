// The sensor's data flash: 16 pages of 256 16-bit words. Addresses count
// words; page n starts at 0x1000 + n * 0x100.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace lcxsim {

constexpr int kFlashPages = 16;
constexpr size_t kPageBytes = 512;
constexpr size_t kFlashBytes = kFlashPages * kPageBytes;
constexpr uint16_t kFlashBase = 0x1000;
constexpr uint16_t kFlashEnd = 0x2000; // first word address past the flash
constexpr uint16_t kCalibPage = 0x1100;
constexpr size_t kCalibSize = 28;

struct CalibHeader {
    int32_t hwType;
    int32_t objType;
    uint16_t serNo;
    uint16_t xfSize;
    uint32_t umSlope;
    uint32_t umObjectDist;
    uint32_t umFieldSize;
};

class Flash {
public:
    // Erased flash reads 0xFF.
    Flash() { mem_.fill(0xFF); }

    static bool isPageAddress(uint16_t a) { return a >= kFlashBase && a < kFlashEnd && (a & 0xFF) == 0; }
    // A transfer of n bytes starting at word address a stays inside the flash.
    static bool rangeValid(uint16_t a, size_t n)
    {
        return a >= kFlashBase && n <= kPageBytes && size_t(a - kFlashBase) * 2 + n <= kFlashBytes;
    }

    bool erasePage(uint16_t a);
    bool write(uint16_t a, const uint8_t *src, size_t n);
    bool read(uint16_t a, uint8_t *dst, size_t n) const;

    std::array<uint8_t, kFlashBytes> &bytes() { return mem_; }
    const std::array<uint8_t, kFlashBytes> &bytes() const { return mem_; }

private:
    std::array<uint8_t, kFlashBytes> mem_;
};

// The 28 bytes of a calibration header as stored on page 1.
void encodeCalibHeader(const CalibHeader &h, uint8_t *out28);
uint32_t calibSlope(const uint8_t *rec28);

// Factory content: calibration header on page 1, lookup table on pages 2..9.
void writeFactoryFlash(Flash &f, const CalibHeader &h, uint16_t pixels);

} // namespace lcxsim
