// The line scan: a dark object on a bright illuminated line, its video
// signal, the edges found against the video threshold, the measured value,
// and the threshold curves kept in RAM and EEPROM.
#pragma once

#include "lcxsim.h"
#include "params.h"

#include <array>
#include <cstdint>
#include <vector>

namespace lcxsim {

constexpr int kVideoSamples = 256;
constexpr size_t kRecordSize = 40;
constexpr size_t kShortRecordSize = 12;
constexpr size_t kVideoBytes = kVideoSamples * 2;

using Curve = std::array<uint16_t, kVideoSamples>;

struct ScanResult {
    uint16_t leftEdge = 0, rightEdge = 0, mValue = 0, edgeCount = 0;
    uint16_t sideA = 0, sideB = 0, darkPixels = 0;
    uint16_t actPower = 0, actExposure = 0;
    uint32_t scanPeriod = 0;
    uint16_t inputState = 0;
};

class Measurement {
public:
    Measurement(uint16_t pixels, uint16_t adc, Motion motion, uint32_t seed);

    // Brings the scan up to date: a new scan once a scan period has passed,
    // or at once when the parameters or the thresholds changed.
    void update(int64_t nowUs, const ParamSet &p);
    const ScanResult &scan() const { return scan_; }

    void fillRecord(uint8_t *out40, const ParamSet &p) const;
    void fillVideo(uint8_t *out512) const;

    const Curve &ramCurve() const { return ramCurve_; }
    const Curve &eepromCurve() const { return eepromCurve_; }
    void setRamCurve(const Curve &c) { ramCurve_ = c; dirty_ = true; }
    void setEepromCurve(const Curve &c) { eepromCurve_ = c; }
    // A threshold curve of `percent` of the current video, bridging the dark object.
    Curve curveFromVideo(uint16_t percent) const;
    // The curve of a clean line at nominal light, as delivered.
    Curve factoryCurve(uint16_t percent) const;

    void resetMaxMin();
    uint16_t maxValue() const { return maxValue_; }
    uint16_t minValue() const { return minValue_; }

    // Pins the object to [left, right] in pixel coordinates (pixel p covers
    // p-1 .. p) and stops the motion; Sweep lets it move again.
    void setObject(double left, double right);
    void setMotion(Motion m);

private:
    void synthesize(int64_t nowUs, const ParamSet &p, double level);
    void evaluate(const ParamSet &p);
    void average(uint16_t n);

    const uint16_t pixels_;
    const uint16_t adc_;
    Motion motion_;
    double pinnedLeft_ = 0, pinnedRight_ = 0;
    bool pinned_ = false;
    uint32_t rng_;

    std::vector<float> shape_;   // illumination profile, 1.0 at its peak
    std::vector<float> noise_;   // fixed noise pattern, rotated per scan
    std::vector<int32_t> video_; // current scan, one value per pixel
    std::vector<int32_t> work_;  // smoothing scratch

    Curve ramCurve_{};
    Curve eepromCurve_{};

    ScanResult scan_;
    int64_t lastScanIndex_ = -1;
    int64_t nowUs_ = 0;
    ParamSet lastParams_;
    bool dirty_ = true;

    std::array<uint16_t, 256> ring_{};
    uint32_t ringSum_ = 0;
    uint16_t ringLen_ = 0, ringPos_ = 0, ringSize_ = 0;
    uint16_t maxValue_ = 0, minValue_ = 0;
};

} // namespace lcxsim
