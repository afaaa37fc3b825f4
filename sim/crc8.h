// CRC-8 of the sensor's frames: Dallas/Maxim polynomial, reflected (0x8C),
// start value 0xAA, no final XOR.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lcxsim {

constexpr uint8_t kCrcStart = 0xAA;

extern const uint8_t kCrc8Table[256];

inline uint8_t crc8(const uint8_t *p, size_t n, uint8_t crc = kCrcStart)
{
    for (size_t i = 0; i < n; ++i)
        crc = kCrc8Table[crc ^ p[i]];
    return crc;
}

} // namespace lcxsim
