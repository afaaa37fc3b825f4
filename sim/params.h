// The sensor's parameter set: 60 bytes, 28 little-endian 16-bit fields and
// the 32-bit um-Slope, kept once in RAM and once in EEPROM.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace lcxsim {

constexpr size_t kParamSize = 60;

// Byte offsets of the fields, named after their parameter-file keys.
enum Field : uint8_t {
    Power = 0,
    PowerMode = 2,
    BackgroundMode = 4,
    Polarity = 6,
    EvalMode = 8,
    EvalBegin = 10,
    EvalEnd = 12,
    TeachValue = 14,
    UpperTolerance = 16,
    LowerTolerance = 18,
    Average = 20,
    ExtTriggerMode = 22,
    AnalogMode = 24,
    CcdOpMode = 26,
    HardwareMode = 28,
    VideoThdMode = 30,
    VideoThdFix = 32,
    VideoThdAuto = 34,
    Rs232Mode = 36,
    Rs232Baudrate = 38,
    FilterType = 40,
    AnalogZoomMode = 42,
    IntTriggerMode = 44,
    TriggerPixel = 46,
    OutputMode = 48,
    ExposureTime = 50,
    ToleranceMode = 52,
    LedSource = 54,
    UmSlope = 56, // 32 bit
};

struct ParamSet {
    std::array<uint8_t, kParamSize> bytes{};

    uint16_t get(Field f) const { return uint16_t(bytes[f] | (bytes[f + 1] << 8)); }
    void set(Field f, uint16_t v)
    {
        bytes[f] = uint8_t(v);
        bytes[f + 1] = uint8_t(v >> 8);
    }
    uint32_t slope() const
    {
        return uint32_t(bytes[UmSlope]) | uint32_t(bytes[UmSlope + 1]) << 8 | uint32_t(bytes[UmSlope + 2]) << 16 |
               uint32_t(bytes[UmSlope + 3]) << 24;
    }
    void setSlope(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes[UmSlope + i] = uint8_t(v >> (8 * i));
    }
};

// Factory values; the evaluation window and the setpoint follow the pixel count.
ParamSet factoryParams(uint16_t pixels, uint32_t slopeQ14);

// The sensor's working copy and its power-up copy.
struct ParamStore {
    ParamSet ram;
    ParamSet eeprom;
};

} // namespace lcxsim
