// The records that travel between program and sensor, byte for byte as on
// the wire (little-endian; this program runs on little-endian hosts only,
// checked below).
#pragma once

#include <cstddef>
#include <cstdint>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "records are copied byte for byte");

#pragma pack(push, 1)

// Frame header (8 bytes).
struct FrameHeader {
    uint8_t sync;
    uint8_t order;
    uint16_t word;
    uint16_t length;
    uint8_t dataCrc;
    uint8_t headerCrc;
};

// Parameter set (60 bytes). Field names follow the parameter-file keys.
struct ParaSet {
    uint16_t Power;           // "Power"
    uint16_t PowerMode;       // "Power-Mode"
    uint16_t BackgroundMode;  // "Background-Mode"
    uint16_t Polarity;        // "Polarity"
    uint16_t EvalMode;        // "Eval-Mode"
    uint16_t EvalBegin;       // "Eval-Begin"
    uint16_t EvalEnd;         // "Eval-End"
    uint16_t TeachValue;      // "Teach-Value"
    uint16_t UpperTolerance;  // "Upper-Tolerance"
    uint16_t LowerTolerance;  // "Lower-Tolerance"
    uint16_t Average;         // "Average"
    uint16_t ExtTriggerMode;  // "Ext-Trigger-Mode"
    uint16_t AnalogMode;      // "Analog-Mode"
    uint16_t CCDOPMode;       // "CCD-OP-Mode"
    uint16_t HardwareMode;    // "Hardware-Mode"
    uint16_t VideoThdMode;    // "Video-Thd-Mode"
    uint16_t VideoThdFix;     // "Video-Thd-Fix"
    uint16_t VideoThdAuto;    // "Video-Thd-Auto"
    uint16_t RS232Mode;       // "RS-232-Mode"
    uint16_t RS232Baudrate;   // "RS-232-Baudrate"
    uint16_t FilterType;      // "Filter-Type"
    uint16_t AnalogZoomMode;  // "Analog-Zoom-Mode"
    uint16_t IntTriggerMode;  // "Int-Trigger-Mode"
    uint16_t TriggerPixel;    // "Trigger-Pixel"
    uint16_t OutputMode;      // "Output-Mode"
    uint16_t ExposureTime;    // "Exposure-Time", microseconds
    uint16_t ToleranceMode;   // "Tolerance-Mode"
    uint16_t LEDSource;       // "LED-Source"
    uint32_t umSlope;         // "um-Slope", micrometres per pixel x 16384
};

// Calibration record, flash page 1 (28 bytes).
struct CalRecord {
    int32_t hwType;
    int32_t objType;
    uint16_t serNo;
    uint16_t xfSize;
    uint16_t reserved[2];
    uint32_t umSlope;
    uint32_t umObjectDist;
    uint32_t umFieldSize;
};

// Hardware information, reply to order 10 (36 bytes).
struct HwInfo {
    int32_t sensorType;
    int32_t hwType;
    uint8_t res8[4];
    int16_t serialNo;
    int16_t fwVersion;
    int16_t field16;
    int16_t pixelCount;
    int16_t field20;
    int16_t field22;
    int16_t adcRange;
    uint8_t res26[10];
};

// Measurement record, reply to order 8 (40 bytes); its first 12 bytes are the
// short record of a triggered frame.
struct RawRecord {
    uint16_t leftEdge;
    uint16_t rightEdge;
    uint16_t mValue;
    uint16_t edgeCount;
    uint32_t mValueUm;
    uint16_t teachPos;
    uint16_t sideA;
    uint16_t sideB;
    uint16_t maxValue;
    uint16_t minValue;
    uint16_t inputState;
    uint16_t res24;
    uint16_t darkPixels;
    uint16_t actPower;
    uint16_t tolPix;
    uint16_t actExposure;
    uint16_t res34;
    uint32_t scanPeriod;
};

#pragma pack(pop)

static_assert(sizeof(FrameHeader) == 8, "frame header");
static_assert(sizeof(ParaSet) == 60, "parameter set");
static_assert(offsetof(ParaSet, EvalBegin) == 10 && offsetof(ParaSet, TeachValue) == 14 &&
                  offsetof(ParaSet, Average) == 20 && offsetof(ParaSet, CCDOPMode) == 26 &&
                  offsetof(ParaSet, VideoThdFix) == 32 && offsetof(ParaSet, RS232Mode) == 36 &&
                  offsetof(ParaSet, FilterType) == 40 && offsetof(ParaSet, TriggerPixel) == 46 &&
                  offsetof(ParaSet, ExposureTime) == 50 && offsetof(ParaSet, LEDSource) == 54 &&
                  offsetof(ParaSet, umSlope) == 56,
              "parameter set offsets");
static_assert(sizeof(CalRecord) == 28 && offsetof(CalRecord, serNo) == 8 && offsetof(CalRecord, xfSize) == 10 &&
                  offsetof(CalRecord, umSlope) == 16 && offsetof(CalRecord, umObjectDist) == 20 &&
                  offsetof(CalRecord, umFieldSize) == 24,
              "calibration record");
static_assert(sizeof(HwInfo) == 36 && offsetof(HwInfo, serialNo) == 12 && offsetof(HwInfo, fwVersion) == 14 &&
                  offsetof(HwInfo, pixelCount) == 18 && offsetof(HwInfo, adcRange) == 24,
              "hardware information");
static_assert(sizeof(RawRecord) == 40 && offsetof(RawRecord, mValueUm) == 8 && offsetof(RawRecord, teachPos) == 12 &&
                  offsetof(RawRecord, inputState) == 22 && offsetof(RawRecord, darkPixels) == 26 &&
                  offsetof(RawRecord, tolPix) == 30 && offsetof(RawRecord, scanPeriod) == 36,
              "measurement record");
