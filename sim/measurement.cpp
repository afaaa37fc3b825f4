/*
 * Produces a synthetic line scan and measures it. update() derives power, exposure and scan period
 * from the parameters, and when a new scan is due, synthesize() fills video_ with illumination,
 * object shadow and noise, then evaluate() finds the edges and feeds the averaged value into
 * scan_. The fill functions copy that state into reply bytes without advancing it, so update()
 * must run before them. Threshold curves have 256 points and are stretched over the pixels by
 * integer scaling.
 */
#include "measurement.h"

#include "frame.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lcxsim {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kNominalLevel = 0.78; // peak of the line at full power and nominal exposure
constexpr double kNominalExposureUs = 1400.0;
constexpr double kShadow = 0.05;       // light left behind the object
constexpr double kEdgeBlur = 1.5;      // pixels over which an edge goes from bright to dark
constexpr size_t kNoiseLen = 4096;     // power of two
constexpr double kNoiseSigma = 0.006;  // of full scale

// A linear congruential generator modulo 2^32. The low 8 bits are dropped because they repeat with
// short periods, which leaves 24 usable bits.
uint32_t nextRandom(uint32_t &s)
{
    s = s * 1664525u + 1013904223u;
    return s >> 8;
}

struct Light {
    uint16_t actPower;
    uint16_t actExposure;
    uint32_t periodUs;
    double gain; // full-scale fraction of the illumination peak
};

// What the sensor's light control does with the parameters at time t: the
// LED drifts a little with temperature, and the dynamic modes regulate it out.
Light lightControl(double t, const ParamSet &p, uint16_t pixels)
{
    const uint16_t ccd = p.get(CcdOpMode);
    // The CCD mode sets the shortest exposure allowed. An exposure parameter of 0 selects that
    // minimum, and other values are clamped between it and 10000.
    const double minExposure = ccd == 2 ? 400.0 : ccd == 1 ? 700.0 : kNominalExposureUs;
    double exposure = p.get(ExposureTime);
    exposure = exposure == 0 ? minExposure : std::clamp(exposure, minExposure, 10000.0);
    // With LED source 3 the power is only on or off: 501 gives 1000, 500 gives 0.
    double power = p.get(LedSource) == 3 ? (p.get(Power) > 500 ? 1000.0 : 0.0) : std::min<double>(p.get(Power), 1000.0);
    const double drift = 1.0 + 0.06 * std::sin(kTwoPi * t / 37.0);

    // Mode 1 keeps the exposure and solves for power, mode 2 the reverse, so that power times
    // exposure times drift stays at the nominal product. With no drift and 2800 us, mode 1 gives
    // power 500. Zero power in mode 2 takes the longest exposure and so avoids a division by zero.
    // At the clamp limits the level is no longer held.
    const uint16_t mode = p.get(PowerMode);
    if (mode == 1 && p.get(LedSource) != 3)
        power = std::clamp(std::round(1000.0 * kNominalExposureUs / (exposure * drift)), 0.0, 1000.0);
    else if (mode == 2)
        exposure = power <= 0 ? 10000.0
                              : std::clamp(std::round(kNominalExposureUs * 1000.0 / (power * drift)), minExposure, 10000.0);

    const double readoutUs = pixels * (ccd == 1 ? 0.5 : 1.0);
    Light l;
    l.actPower = uint16_t(power);
    l.actExposure = uint16_t(exposure);
    // A scan cannot be shorter than its readout: 1024 pixels at 1 us need 1024 us, so an exposure
    // of 1400 us decides and the period is 1440 us.
    l.periodUs = uint32_t(std::max(exposure, readoutUs) + 40.0);
    l.gain = kNominalLevel * (power / 1000.0) * (exposure / kNominalExposureUs) * drift;
    return l;
}

} // namespace

Measurement::Measurement(uint16_t pixels, uint16_t adc, Motion motion, uint32_t seed)
    : pixels_(pixels), adc_(adc), motion_(motion), rng_(seed | 1u), shape_(pixels), noise_(kNoiseLen),
      video_(pixels), work_(pixels)
{
    // Fall-off towards the ends of the line (cos^4 of the field angle) with
    // the faint ripple of the LED segments.
    for (uint16_t j = 0; j < pixels_; ++j) {
        // u runs from -0.5 to 0.5 along the line; at the ends cos^4 comes to 0.64, so they get
        // about 64 percent of the centre's light.
        const double u = (j + 0.5) / pixels_ - 0.5;
        const double c = std::cos(std::atan(u));
        shape_[j] = float(c * c * c * c * (1.0 + 0.015 * std::sin(kTwoPi * 7.0 * (j + 0.5) / pixels_)));
    }
    // Roughly Gaussian noise: the sum of three uniform values.
    uint32_t s = rng_;
    for (auto &n : noise_) {
        double sum = 0;
        for (int k = 0; k < 3; ++k)
            sum += (nextRandom(s) & 0xFFFF) / 65535.0 - 0.5;
        // Three uniform values of width 1 have a standard deviation of 0.5 in sum; the factor 2
        // brings it to 1 before scaling.
        n = float(sum * 2.0 * kNoiseSigma);
    }
    resetMaxMin();
    // Needs shape_ filled above, since the factory curve follows the illumination profile.
    ramCurve_ = eepromCurve_ = factoryCurve(70);
}

void Measurement::resetMaxMin()
{
    // Each extreme starts at the opposite end, so the next scan with an edge can move both.
    maxValue_ = 0;
    minValue_ = uint16_t(pixels_ - 1);
    dirty_ = true; // the next record already shows a fresh scan against the reset values
}

// The ends may come in either order. While pinned_ is set, synthesize() ignores the motion;
// setMotion() releases the pin.
void Measurement::setObject(double left, double right)
{
    pinnedLeft_ = std::min(left, right);
    pinnedRight_ = std::max(left, right);
    pinned_ = true;
    motion_ = Motion::Static;
    dirty_ = true;
}

void Measurement::setMotion(Motion m)
{
    motion_ = m;
    pinned_ = false;
    dirty_ = true;
}

void Measurement::update(int64_t nowUs, const ParamSet &p)
{
    const Light l = lightControl(nowUs / 1e6, p, pixels_);
    // Scans are numbered by whole periods since time zero: at 1440 us, time 2879 is scan 1 and
    // time 2880 is scan 2. Calls within the same period reuse the old scan, so repeated requests
    // do not feed the average twice.
    const int64_t index = nowUs / l.periodUs;
    if (!dirty_ && index == lastScanIndex_ && p.bytes == lastParams_.bytes)
        return;
    dirty_ = false;
    lastScanIndex_ = index;
    // Must be stored before evaluate(), because average() takes its length from lastParams_ and
    // the input state is computed from nowUs_.
    lastParams_ = p;
    nowUs_ = nowUs;
    scan_.actPower = l.actPower;
    scan_.actExposure = l.actExposure;
    scan_.scanPeriod = l.periodUs;
    synthesize(nowUs, p, l.gain);
    evaluate(p);
}

void Measurement::synthesize(int64_t nowUs, const ParamSet &p, double level)
{
    const double t = nowUs / 1e6;
    const double full = adc_ - 1;
    const double gain = level * full;

    double a, b;
    if (pinned_) {
        a = pinnedLeft_;
        b = pinnedRight_;
    } else {
        double c = 0.47 * pixels_, w = 0.2 * pixels_;
        if (motion_ == Motion::Sweep) {
            c = pixels_ * (0.5 + 0.28 * std::sin(kTwoPi * t / 24.0));
            w = 0.18 * pixels_ * (1.0 + 0.03 * std::sin(kTwoPi * t / 7.0));
        }
        a = c - w / 2;
        b = c + w / 2;
    }

    // Starting the fixed noise table at a random place gives each scan different noise cheaply.
    // The mask replaces a modulo and requires kNoiseLen to be a power of two.
    const size_t off = nextRandom(rng_) & (kNoiseLen - 1);
    const int jA = std::max(0, int(std::floor(a - kEdgeBlur)));
    const int jB = std::min(int(pixels_), int(std::ceil(b + kEdgeBlur)) + 1);
    for (int j = 0; j < pixels_; ++j) {
        double v = gain * shape_[j];
        if (j >= jA && j < jB) {
            const double x = j + 0.5;
            // Each factor ramps from 0 to 1 over kEdgeBlur pixels centred on its edge. Exactly at
            // an edge d is 0.5, which leaves 52.5 percent of the light; well inside the object 5
            // percent remains.
            const double d = std::clamp((x - a) / kEdgeBlur + 0.5, 0.0, 1.0) *
                             std::clamp((b - x) / kEdgeBlur + 0.5, 0.0, 1.0);
            v *= 1.0 - (1.0 - kShadow) * d;
        }
        v += noise_[(j + off) & (kNoiseLen - 1)] * full;
        video_[j] = int32_t(std::clamp(std::lround(v), 0L, long(full)));
    }

    // Smoothing: a centred moving average of Filter-Type pixels.
    const int n = std::min<int>(p.get(FilterType), 64);
    if (n >= 2) {
        // The window covers j - lo to j + hi. For an even length it reaches one pixel further
        // left: length 4 averages j-2 to j+1.
        const int lo = n / 2, hi = n - lo - 1;
        int64_t sum = 0;
        int count = 0;
        for (int j = 0; j < std::min<int>(hi, pixels_); ++j, ++count)
            sum += video_[j];
        for (int j = 0; j < pixels_; ++j) {
            // The running sum gains the pixel entering and loses the one leaving. Near the ends of
            // the line the window shrinks, and dividing by count rather than n keeps the level
            // from sagging there.
            if (j + hi < pixels_) { sum += video_[j + hi]; ++count; }
            if (j - lo - 1 >= 0) { sum -= video_[j - lo - 1]; --count; }
            work_[j] = int32_t(sum / count);
        }
        video_.swap(work_);
    }
}

void Measurement::evaluate(const ParamSet &p)
{
    const bool autoMode = p.get(VideoThdMode) != 0;
    const int32_t fixedThd = int32_t(uint32_t(adc_) * p.get(VideoThdFix) / 100);
    // Pixel numbers are 1-based, so 0 is free to mean "no edge" in first and last, and an end of 0
    // means the last pixel. If begin lies beyond end, no pixel is examined and the results are 0.
    int begin = std::max<int>(1, p.get(EvalBegin));
    int end = p.get(EvalEnd) == 0 ? pixels_ : std::min<int>(pixels_, p.get(EvalEnd));

    int first = 0, last = 0, transitions = 0, dark = 0, before = 0;
    bool prevDark = false;
    for (int px = begin; px <= end; ++px) {
        const int j = px - 1;
        const int32_t thd = autoMode ? ramCurve_[size_t(j) * kVideoSamples / pixels_] : fixedThd;
        const bool isDark = video_[j] < thd;
        dark += isDark;
        // An edge is the first pixel of the new state. Dark pixels 380 to 583 give edges 380 and
        // 584, hence a width of 204. The first pixel examined only sets the state and never counts
        // as an edge.
        if (px > begin && isDark != prevDark) {
            if (!first) {
                first = px;
                // dark already includes this pixel, so it is taken out again to leave the dark
                // pixels before the first edge.
                before = dark - isDark;
            }
            last = px;
            ++transitions;
        }
        prevDark = isDark;
    }

    ScanResult &s = scan_;
    s.edgeCount = uint16_t(transitions);
    s.leftEdge = uint16_t(first);
    s.rightEdge = uint16_t(last);
    s.darkPixels = uint16_t(dark);
    s.sideA = uint16_t(before);
    s.sideB = uint16_t(dark - before);

    uint16_t value = 0;
    switch (p.get(EvalMode)) {
    case 0: value = s.leftEdge; break;
    case 1: value = s.rightEdge; break;
    case 2: value = transitions >= 2 ? uint16_t(last - first) : 0; break;
    case 3: value = uint16_t((first + last) / 2); break;
    default: value = s.darkPixels; break;
    }
    average(value);
    // A scan without edges still enters the average but leaves the extremes alone, so an empty or
    // fully covered line does not distort them.
    if (transitions > 0) {
        maxValue_ = std::max(maxValue_, s.mValue);
        minValue_ = std::min(minValue_, s.mValue);
    }

    // IN0 closes for 0.3 s every 2.7 s, like a part passing a light barrier.
    s.inputState = nowUs_ % 2700000 < 300000 ? 1 : 0;
}

// Ring buffer of the last Average values.
void Measurement::average(uint16_t value)
{
    const uint16_t n = uint16_t(std::clamp<int>(lastParams_.get(Average), 1, 256));
    // A changed length restarts the average, since the old ring positions and sum no longer fit.
    if (n != ringSize_) {
        ringSize_ = n;
        ringLen_ = ringPos_ = 0;
        ringSum_ = 0;
    }
    if (ringLen_ == ringSize_)
        ringSum_ -= ring_[ringPos_];
    else
        ++ringLen_;
    ring_[ringPos_] = value;
    ringSum_ += value;
    ringPos_ = uint16_t((ringPos_ + 1) % ringSize_);
    // Divides by the values held so far, so the mean is right while the ring fills: 100 and 102
    // give 101 even with a length of 4.
    scan_.mValue = uint16_t(ringSum_ / ringLen_);
}

void Measurement::fillRecord(uint8_t *out, const ParamSet &p) const
{
    const ScanResult &s = scan_;
    // Clears the buffer so that the bytes at offsets 24 and 34, which are not set below, read as
    // zero.
    std::memset(out, 0, kRecordSize);
    putU16(out + 0, s.leftEdge);
    putU16(out + 2, s.rightEdge);
    putU16(out + 4, s.mValue);
    putU16(out + 6, s.edgeCount);
    // The slope is fixed-point with 16384 as 1.0: a value of 200 with slope 8192 gives 100. The
    // product is formed in 64 bits so it cannot overflow.
    putU32(out + 8, uint32_t(uint64_t(s.mValue) * p.slope() / 16384));
    putU16(out + 12, p.get(TeachValue));
    putU16(out + 14, s.sideA);
    putU16(out + 16, s.sideB);
    putU16(out + 18, maxValue_);
    putU16(out + 20, minValue_);
    putU16(out + 22, s.inputState);
    putU16(out + 26, s.darkPixels);
    putU16(out + 28, s.actPower);
    // Tolerance-Mode n > 0: the window is n percent of the setpoint.
    const uint16_t tm = p.get(ToleranceMode);
    // Rounds down but never to an empty window: setpoint 500 at 5 percent gives 25, setpoint 10
    // gives 1 instead of 0.
    const uint16_t tol = tm ? uint16_t(std::max<uint32_t>(1, uint32_t(p.get(TeachValue)) * tm / 100)) : 0;
    putU16(out + 30, tol);
    putU16(out + 32, s.actExposure);
    putU32(out + 36, s.scanPeriod);
}

void Measurement::fillVideo(uint8_t *out) const
{
    // Takes single pixels without averaging; with 1024 pixels that is every fourth one.
    for (int i = 0; i < kVideoSamples; ++i)
        putU16(out + 2 * i, uint16_t(int16_t(video_[size_t(i) * pixels_ / kVideoSamples])));
}

Curve Measurement::curveFromVideo(uint16_t percent) const
{
    double s[kVideoSamples];
    double peak = 0;
    for (int i = 0; i < kVideoSamples; ++i) {
        s[i] = video_[size_t(i) * pixels_ / kVideoSamples];
        peak = std::max(peak, s[i]);
    }
    // The curve should follow the illumination, not the object in front of
    // it: dark runs are bridged by a straight line between their neighbours.
    for (int i = 0; i < kVideoSamples;) {
        // Samples below half the peak count as object. The peak itself always passes, so at least
        // one bright sample exists to bridge from.
        if (s[i] >= peak / 2) {
            ++i;
            continue;
        }
        int j = i;
        while (j < kVideoSamples && s[j] < peak / 2)
            ++j;
        // A run touching one end of the line has a single bright neighbour, whose level is then
        // used flat across it. Otherwise the steps are even: three samples between 400 and 440
        // become 410, 420 and 430.
        const double a = i > 0 ? s[i - 1] : (j < kVideoSamples ? s[j] : 0.0);
        const double b = j < kVideoSamples ? s[j] : a;
        for (int k = i; k < j; ++k)
            s[k] = a + (b - a) * (k - i + 1) / (j - i + 1);
        i = j;
    }
    Curve c{};
    const double full = adc_ - 1;
    for (int i = 0; i < kVideoSamples; ++i)
        c[i] = uint16_t(std::min(full, std::floor(s[i] * percent / 100.0)));
    return c;
}

Curve Measurement::factoryCurve(uint16_t percent) const
{
    Curve c{};
    const double full = adc_ - 1;
    for (int i = 0; i < kVideoSamples; ++i) {
        // Computed from the profile alone, without noise, object or drift. With adc 1024 and 70
        // percent, a point where shape_ is 1 gives 558.
        const double v = kNominalLevel * full * shape_[size_t(i) * pixels_ / kVideoSamples] * percent / 100.0;
        c[i] = uint16_t(std::min(full, std::floor(v)));
    }
    return c;
}

} // namespace lcxsim
