// The parameter set's start values and repairs, and the plain rules the
// parameter controls share.
#include "gui/pset_rules.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "gui/gui.h"
#include "util.h"

// Supplies start values for a parameter set, forces a set into range, and holds the arithmetic and
// texts that go with its fields. The functions keep no state: they work on their arguments and on
// constant tables, so they can be called in any order. RepairParaSet changes the record it is
// given, while the limit functions return a corrected number and leave storing it to the caller.
// Resolution and list texts come from table searches that report an unknown entry to the caller.
ParaSet DefaultParaSet(void)
{
    ParaSet p{};
    p.Power = 1000; p.Polarity = 1; p.EvalMode = 1; p.EvalBegin = 1; p.EvalEnd = 1024; p.TeachValue = 512;
    p.UpperTolerance = 100; p.LowerTolerance = 100; p.Average = 1; p.HardwareMode = 1; p.VideoThdFix = 40;
    // The slope is in 1/16384 micrometre per pixel: 2048000 / 16384 = 125 micrometres. Fields not
    // assigned here stay 0 through the empty initializer.
    p.VideoThdAuto = 70; p.RS232Baudrate = 4; p.LEDSource = 3; p.umSlope = 2048000;
    return p;
}

// Fields without a rule, such as TeachValue, CCDOPMode and umSlope, pass unchanged. SetPanelValues
// runs this before showing the record, so the controls receive the repaired values.
void RepairParaSet(ParaSet *p, short pixelCount)
{
    // Each rule looks at its own field only: a value above `max` becomes
    // `aboveTo`, a value below `min` becomes `belowTo`. The pixel count is
    // compared as the signed number the sensor reports.
    const int pc = pixelCount;
    // The replacement need not be the nearest limit: a FilterType of 65 becomes 2, and an EvalEnd
    // of 0 becomes 256. With 512 pixels, an EvalEnd of 1024 becomes 512. Fields are unsigned, so a
    // minimum of 0 never triggers, nor does a maximum of INT_MAX.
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

// Rounds to 0.1 ms and stores microseconds: 2.34 ms gives 23 steps, stored as 2300. Only the low
// 16 bits are kept, so 65.5 ms is the longest exposure that fits.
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

// Gives the slider's lower limit and the value to display for a recorded exposure. Mode 2 uses a
// fixed 0.4 ms here, unlike the quarter of minItime in ExposureMinimumMs. The record itself is not
// touched.
ExposureLimit RecordExposureLimit(int ccdMode, double minItime, double exposureMs)
{
    ExposureLimit l{};
    if (ccdMode == 2) {
        l.minimum = 0.4;
        l.shown = exposureMs < 0.4 ? 0.4 : exposureMs;
    } else if (ccdMode == 1) {
        l.minimum = minItime / 2;
        // A too short exposure is shown as half of minItime, cut down to a tenth: a minItime of
        // 1.5 gives a limit of 0.75 and a display of 0.7.
        l.shown = exposureMs < l.minimum ? floor(10 * minItime / 2) / 10 : exposureMs;
    } else {
        l.minimum = minItime;
        l.shown = exposureMs < minItime ? minItime : exposureMs;
    }
    return l;
}

// The sum may reach the pixel count exactly. Beyond it the tolerance shrinks to end one pixel
// short: teach value 1000, tolerance 100 and 1024 pixels give 23.
int LimitUpperTolerance(int upper, int teachValue, int pixels)
{
    if (teachValue + upper > pixels) upper = pixels - teachValue - 1;
    return upper;
}

// A tolerance equal to the teach value is accepted; a larger one becomes one less than it, so 600
// at teach value 512 gives 511.
int LimitLowerTolerance(int lower, int teachValue)
{
    if (lower > teachValue) lower = teachValue - 1;
    return lower;
}

int LimitTeachValue(int teach, int pixels)
{
    if (teach > pixels) teach = pixels - 1;
    // Tested last so that it also catches a 0 from the line above, which a pixel count of 1 would
    // give.
    if (teach < 1) teach = 1;
    return teach;
}

// The switch point itself counts as off: 500 gives 0, 501 gives 1000.
int OnOffPower(int power)
{
    return power > 500 ? 1000 : 0;
}

double PixelsToMm(uint32_t slopeQ14, double pixels)
{
    // The divisor is 16384 * 1000, from Q14 micrometres to millimetres: slope 2048000 over 100
    // pixels is 12.5 mm. UpdateScaleAndAxis uses the same divisor, so change both together.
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
    // Any mode other than 1 or 2 falls back to the normal-speed column, which also keeps the index
    // within the three entries.
    const int column = (ccdMode == 1 || ccdMode == 2) ? ccdMode : 0;
    for (const auto &r : kResolution)
        if (r.hwType == hwType) return r.um[column];
    return 0;
}

// For an unknown hardware type it returns 0 and leaves out unwritten, so the caller must test the
// result before using the text.
int FormatResolutionLine(int hwType, int ccdMode, char *out, size_t outSize)
{
    const int um = ResolutionMicrometres(hwType, ccdMode);
    if (um == 0) return 0;
    snprintf(out, outSize, "resolution\t\t\t\t= +/- %d\xb5m", um);
    return 1;
}

// Both arrays need at least 256 entries. Multiplying before dividing keeps the precision, and the
// division truncates: 333 at 50 percent gives 166.
void FillDynThreshold(unsigned short *out, const short *video, int percent)
{
    for (int i = 0; i < 256; i++) out[i] = (unsigned short)((int)video[i] * percent / 100);
}

namespace {

// The value is stored with its text because some lists have gaps, such as the averages 1, 2, 4, 8;
// a position in the list is not the value.
struct ListItem {
    unsigned long value;
    const char *text;
};
struct ParaList {
    const char *key;
    const ListItem *items;
    int count;
};

const ListItem kPowerMode[] = {{0, "STATIC"}, {1, "DYN POWER"}, {2, "DYN EXPOSE"}};
const ListItem kOffOn[] = {{0, "OFF"}, {1, "ON"}};
const ListItem kPolarity[] = {{0, "0V"}, {1, "+24VDC"}};
const ListItem kEvalMode[] = {{0, "0: LEFT EDGE"}, {1, "1: RIGHT EDGE"}, {2, "2: WIDTH"}, {3, "3: CENTER"}, {4, "4: GAP"}};
const ListItem kAverage[] = {{1, "1"},   {2, "2"},   {4, "4"},    {8, "8"},  {16, "16"},
                             {32, "32"}, {64, "64"}, {128, "128"}, {256, "256"}};
const ListItem kModes4[] = {{0, "MODE 0"}, {1, "MODE 1"}, {2, "MODE 2"}, {3, "MODE 3"}};
const ListItem kModes6[] = {{0, "MODE 0"}, {1, "MODE 1"}, {2, "MODE 2"}, {3, "MODE 3"}, {4, "MODE 4"}, {5, "MODE 5"}};
const ListItem kAnalogMode[] = {{0, "0: M-VALUE"}, {1, "1: MAX"}, {2, "2: MIN"}, {3, "3: MAX-MIN"},
                                {4, "MODE 4"},     {5, "MODE 5"}, {6, "MODE 6"}, {7, "MODE 7"}};
const ListItem kCcdMode[] = {{0, "NORMAL-SPEED"}, {1, "DOUBLE-SPEED"}, {2, "QUAD-SPEED"}};
const ListItem kThdMode[] = {{0, "FIXED"}, {1, "AUTO"}};
const ListItem kRs232Mode[] = {{0, "STATIC(REC)"}, {1, "EXT-IN0-L/H"}, {2, "EXT-IN0-L/H(3-BYTE)"}, {3, "CONTINUOUS"}};
const ListItem kBaud[] = {{0, "9600"}, {1, "19200"}, {2, "38400"}, {3, "57600"}, {4, "115200"}};
const ListItem kFilter[] = {{0, "OFF"}, {2, "2"}, {4, "4"}, {8, "8"}, {16, "16"}, {32, "32"}, {64, "64"}};
const ListItem kIntTrigger[] = {{0, "OFF"}, {1, "MODE 1"}, {2, "MODE 2"}};
const ListItem kOutputMode[] = {{0, "0-10V"}, {1, "4-20mA"}};
const ListItem kToleranceMode[] = {
    {0, "0: MANUAL"}, {1, "MODE 1"}, {2, "MODE 2"}, {3, "MODE 3"}, {4, "MODE 4"}, {5, "MODE 5"},
    {6, "MODE 6"}, {7, "MODE 7"}, {8, "MODE 8"}, {9, "MODE 9"}, {10, "MODE 10"}, {11, "MODE 11"},
    {12, "MODE 12"}, {13, "MODE 13"}, {14, "MODE 14"}, {15, "MODE 15"}, {16, "MODE 16"}, {17, "MODE 17"},
    {18, "MODE 18"}, {19, "MODE 19"}, {20, "MODE 20"}, {21, "MODE 21"}, {22, "MODE 22"}, {23, "MODE 23"},
    {24, "MODE 24"}, {25, "MODE 25"}, {26, "MODE 26"}, {27, "MODE 27"}, {28, "MODE 28"}, {29, "MODE 29"},
    {30, "MODE 30"}, {31, "MODE 31"}, {32, "MODE 32"}, {33, "MODE 33"}, {34, "MODE 34"}, {35, "MODE 35"},
    {36, "MODE 36"}, {37, "MODE 37"}, {38, "MODE 38"}, {39, "MODE 39"}, {40, "MODE 40"}, {41, "MODE 41"},
    {42, "MODE 42"}, {43, "MODE 43"}, {44, "MODE 44"}, {45, "MODE 45"}, {46, "MODE 46"}, {47, "MODE 47"},
    {48, "MODE 48"}, {49, "MODE 49"}, {50, "MODE 50"}, {51, "MODE 51"}, {52, "MODE 52"}, {53, "MODE 53"},
    {54, "MODE 54"}, {55, "MODE 55"}, {56, "MODE 56"}, {57, "MODE 57"}, {58, "MODE 58"}, {59, "MODE 59"},
    {60, "MODE 60"},
};
const ListItem kLedSource[] = {{0, "0: RED"}, {1, "1: IR"}, {2, "2: WHITE"}, {3, "3: ON/OFF"}};

// Takes the count from the array itself, so items must be a real array and not a pointer. The keys
// are spelled as in the parameter file's written keys.
#define LIST(key, items) {key, items, int(sizeof items / sizeof items[0])}
const ParaList kParaLists[] = {
    LIST("Power-Mode", kPowerMode),   LIST("Background-Mode", kOffOn),  LIST("Polarity", kPolarity),
    LIST("Eval-Mode", kEvalMode),     LIST("Average", kAverage),         LIST("Ext-Trigger-Mode", kModes6),
    LIST("Analog-Mode", kAnalogMode), LIST("CCD-OP-Mode", kCcdMode),     LIST("Hardware-Mode", kModes4),
    LIST("Video-Thd-Mode", kThdMode), LIST("RS-232-Mode", kRs232Mode),   LIST("RS-232-Baudrate", kBaud),
    LIST("Filter-Type", kFilter),     LIST("Analog-Zoom-Mode", kModes4), LIST("Int-Trigger-Mode", kIntTrigger),
    LIST("Output-Mode", kOutputMode), LIST("LED-Source", kLedSource),     LIST("Tolerance-Mode", kToleranceMode),
};
#undef LIST

}  // namespace

// The key comparison is case-sensitive. A null key, an unknown key or an unlisted value gives
// nullptr: "RS-232-Baudrate" with 4 gives "115200", "Filter-Type" with 3 gives nullptr. The text
// is static and must not be freed.
const char *ParaListText(const char *key, unsigned long value)
{
    if (!key) return nullptr;
    for (const ParaList &l : kParaLists) {
        if (std::strcmp(l.key, key) != 0) continue;
        for (int i = 0; i < l.count; i++)
            if (l.items[i].value == value) return l.items[i].text;
        return nullptr;
    }
    return nullptr;
}
