// The parameter set's start values and repairs, and the plain rules the
// parameter controls share.
#include "gui/pset_rules.h"

#include <climits>
#include <cmath>
#include <cstdio>

#include "gui/gui.h"
#include "util.h"

ParaSet DefaultParaSet(void)
{
    ParaSet p{};
    p.Power = 1000; p.Polarity = 1; p.EvalMode = 1; p.EvalBegin = 1; p.EvalEnd = 1024; p.TeachValue = 512;
    p.UpperTolerance = 100; p.LowerTolerance = 100; p.Average = 1; p.HardwareMode = 1; p.VideoThdFix = 40;
    p.VideoThdAuto = 70; p.RS232Baudrate = 4; p.LEDSource = 3; p.umSlope = 2048000;
    return p;
}

void RepairParaSet(ParaSet *p, short pixelCount)
{
    // Each rule looks at its own field only: a value above `max` becomes
    // `aboveTo`, a value below `min` becomes `belowTo`. The pixel count is
    // compared as the signed number the sensor reports.
    const int pc = pixelCount;
    const struct {
        uint16_t ParaSet::*field;
        int max, aboveTo, min, belowTo;
    } kRules[] = {
        {&ParaSet::Power, 1000, 1000, 0, 0},
        {&ParaSet::PowerMode, 2, 0, 0, 0},
        {&ParaSet::BackgroundMode, 1, 0, 0, 0},
        {&ParaSet::Polarity, 1, 1, 0, 0},
        {&ParaSet::EvalMode, 4, 4, 0, 0},
        {&ParaSet::EvalBegin, pc, 1, 0, 0},
        {&ParaSet::EvalEnd, pc, pc, 1, 256},
        {&ParaSet::UpperTolerance, pc, pc, 1, 1},
        {&ParaSet::LowerTolerance, INT_MAX, 0, 1, 1},
        {&ParaSet::Average, 256, 256, 0, 0},
        {&ParaSet::ExtTriggerMode, 5, 0, 0, 0},
        {&ParaSet::AnalogMode, 7, 0, 0, 0},
        {&ParaSet::HardwareMode, 3, 3, 0, 0},
        {&ParaSet::VideoThdMode, 1, 0, 0, 0},
        {&ParaSet::VideoThdFix, 950, 950, 10, 10},
        {&ParaSet::VideoThdAuto, 950, 950, 10, 10},
        {&ParaSet::RS232Mode, 4, 0, 0, 0},
        {&ParaSet::RS232Baudrate, 4, 4, 0, 0},
        {&ParaSet::FilterType, 64, 2, 0, 0},
        {&ParaSet::IntTriggerMode, 2, 0, 0, 0},
        {&ParaSet::TriggerPixel, pc, pc, 0, 0},
        {&ParaSet::OutputMode, 1, 0, 0, 0},
        {&ParaSet::ExposureTime, 10000, 10000, 0, 0},
        {&ParaSet::ToleranceMode, 60, 0, 0, 0},
        {&ParaSet::LEDSource, 3, 3, 0, 0},
    };
    for (const auto &r : kRules) {
        const int v = p->*r.field;
        if (v > r.max)
            p->*r.field = (uint16_t)r.aboveTo;
        else if (v < r.min)
            p->*r.field = (uint16_t)r.belowTo;
    }
}

uint16_t ExposureMsToField(double ms)
{
    const unsigned int us = (unsigned int)(RoundRealToNearestInteger(ms * 10.0) * 100);
    return (uint16_t)(us & 0xFFFF);
}

double ExposureMinimumMs(int ccdMode, double minItime)
{
    if (ccdMode == 2) return minItime / 4;
    if (ccdMode == 1) return minItime / 2;
    return minItime;
}

ExposureLimit RecordExposureLimit(int ccdMode, double minItime, double exposureMs)
{
    ExposureLimit l{};
    if (ccdMode == 2) {
        l.minimum = 0.4;
        l.shown = exposureMs < 0.4 ? 0.4 : exposureMs;
    } else if (ccdMode == 1) {
        l.minimum = minItime / 2;
        l.shown = exposureMs < l.minimum ? floor(10 * minItime / 2) / 10 : exposureMs;
    } else {
        l.minimum = minItime;
        l.shown = exposureMs < minItime ? minItime : exposureMs;
    }
    return l;
}

int LimitUpperTolerance(int upper, int teachValue, int pixels)
{
    if (teachValue + upper > pixels) upper = pixels - teachValue - 1;
    return upper;
}

int LimitLowerTolerance(int lower, int teachValue)
{
    if (lower > teachValue) lower = teachValue - 1;
    return lower;
}

int LimitTeachValue(int teach, int pixels)
{
    if (teach > pixels) teach = pixels - 1;
    if (teach < 1) teach = 1;
    return teach;
}

int OnOffPower(int power)
{
    return power > 500 ? 1000 : 0;
}

double PixelsToMm(uint32_t slopeQ14, double pixels)
{
    return (double)slopeQ14 * pixels / 16384000.0;
}

int ResolutionMicrometres(int hwType, int ccdMode)
{
    // Micrometres at normal speed, double speed (mode 1) and mode 2.
    static const struct {
        int hwType;
        int um[3];
    } kResolution[] = {
        {472604, {10, 15, 20}}, {472651, {10, 15, 20}}, {472687, {14, 20, 28}},
        {472713, {20, 30, 40}}, {472742, {20, 30, 40}}, {472768, {30, 45, 60}},
        {472795, {30, 45, 60}}, {472829, {40, 60, 80}}, {472856, {40, 60, 80}},
    };
    const int column = (ccdMode == 1 || ccdMode == 2) ? ccdMode : 0;
    for (const auto &r : kResolution)
        if (r.hwType == hwType) return r.um[column];
    return 0;
}

int FormatResolutionLine(int hwType, int ccdMode, char *out, size_t outSize)
{
    const int um = ResolutionMicrometres(hwType, ccdMode);
    if (um == 0) return 0;
    snprintf(out, outSize, "resolution\t\t\t\t= +/- %d\xb5m", um);
    return 1;
}

void FillDynThreshold(unsigned short *out, const short *video, int percent)
{
    for (int i = 0; i < 256; i++) out[i] = (unsigned short)((int)video[i] * percent / 100);
}
