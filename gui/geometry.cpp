// Plain arithmetic of the live display (bar graph, strip chart, displays).
#include "gui/geometry.h"
#include "gui/gui.h"

#include <cmath>
#include <cstdio>

double PixelToMm(uint32_t umSlope, double pixels)
{
    // The slope carries a factor of 16384 and is in micrometres, so dividing by 16384 * 1000 gives
    // millimetres: slope 16384 and 500 pixels make 0.5 mm. The cast makes the product a double,
    // which keeps it from wrapping at 32 bits.
    return (double)umSlope * pixels / 16384000.0;
}

void ScanRateText(uint32_t scanPeriodUs, char *out, int size)
{
    // snprintf takes an unsigned size, so a negative one would turn into a huge limit; out stays
    // untouched here.
    if (size <= 0) return;
    if (scanPeriodUs == 0) {
        snprintf(out, size, "-");
        return;
    }
    const double r = 1000000.0 / scanPeriodUs;
    // floor(r + 0.5) rounds halves up, where "%.0f" alone would round an exact half to even: 80000
    // us is 12.5 and shows "13". Exactly 10 still takes the other branch and shows "10.0".
    if (r > 10.0)
        snprintf(out, size, "%.0f", floor(r + 0.5));
    else
        snprintf(out, size, "%.1f", r);
}

int AnalogOutputValue(int analogMode, int mValue, int maxValue, int minValue)
{
    switch (analogMode) {
    case 1: return maxValue;
    case 2: return minValue;
    case 3: return maxValue - minValue;
    default: return mValue;
    }
}

bool InputLedState(int inputState, int hardwareMode, int *in0, int *in1, const char **in1Label)
{
    static const struct {
        int in0, in1;
    } kStates[7] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 1}, {0, 0}, {0, 1}};
    // Nothing is written through the pointers on this path, so the caller must not read them after
    // false.
    if (inputState == 4 && hardwareMode == 0) return false;
    // Guards the table index; an unknown state switches both LEDs off and still returns true.
    const bool known = inputState >= 0 && inputState <= 6;
    *in0 = known ? kStates[inputState].in0 : 0;
    *in1 = known ? kStates[inputState].in1 : 0;
    *in1Label = inputState == 4 ? "BTN" : "IN1";
    return true;
}

// ---- bar graph ------------------------------------------------------------------------------

int ClampTeachPixel(int s, int n)
{
    if (s < 1) s = 1;
    if (s > n - 1) s = n;
    return s;
}

int ClampBarTolerance(int d, int n)
{
    if (d < 1) d = 0;
    if (d > n - 1) d = n;
    return d;
}

bool MValueInWindow(int mValue, int s, int tu, int tl, int n)
{
    // Both ends belong to the window: s = 100, tu = 10, tl = 5 accepts 95 to 110.
    int ul = s + tu, ll = s - tl;
    if (ul > n - 1) ul = n - 1;
    if (ll < 1) ll = 1;
    return !(mValue > ul || mValue < ll);
}

int EvaluatedPosition(int evalMode, int leftEdge, int rightEdge)
{
    if (evalMode == 0) return leftEdge;
    if (evalMode == 1) return rightEdge;
    // An edge of 0 means missing; averaging it in would give half of the other edge's position.
    if (leftEdge == 0 || rightEdge == 0) return 1;
    return (leftEdge + rightEdge) / 2;
}

// The sensor line is applied last, so it wins even where pixB or pixE lies outside it. A missing
// edge (0) ends up at pixB or 1, whichever is higher.
int LimitEvaluatedPosition(int e, int pixB, int pixE, int n)
{
    if (e < pixB) e = pixB;
    if (e > pixE) e = pixE;
    if (e < 1) e = 1;
    if (e > n) e = n;
    return e;
}

bool ObjectBar(int edgeCount, int sideA, int sideB, int leftEdge, int rightEdge, int pixE, Span *bar)
{
    if (edgeCount <= 0) return false;
    if (edgeCount == 1) {
        // A single edge: the sensor tells on which side of it the object lies.
        if (sideA < sideB)
            *bar = {leftEdge, pixE};
        else
            *bar = {1, leftEdge};
    } else {
        *bar = {leftEdge, rightEdge};
    }
    return true;
}

int ToleranceWindows(int evalMode, int edgeCount, int e, int s, int tu, int tl, int n, Span out[2])
{
    if (evalMode == 2) {
        if (edgeCount <= 0) return 0;
        // Half of each tolerance goes to each edge, the upper one outwards and the lower one
        // inwards: e = 100, s = 40, tu = 10, tl = 6 give 75..83 and 117..125. Each halving drops
        // an odd pixel.
        out[0] = {e - s / 2 - tu / 2, e - s / 2 + tl / 2};
        out[1] = {e + s / 2 - tl / 2, e + s / 2 + tu / 2};
        if (out[0].x1 < 0) out[0].x1 = 1;
        if (out[0].x2 > n - 1) out[0].x2 = n;
        return 2;
    }
    out[0] = {s - tl, s + tu};
    if (out[0].x1 < 0) out[0].x1 = 1;
    if (out[0].x2 > n - 1) out[0].x2 = n;
    return 1;
}

// ---- strip chart ---------------------------------------------------------------------------------

int ClampStripPixel(int v, int n)
{
    // Unlike ClampBarTolerance, a tolerance of 0 becomes 1 here.
    if (v < 1) v = 1;
    if (v > n - 1) v = n;
    return v;
}

void AnalogCompanions(int analogMode, int m, int maxValue, int minValue, int n, int *a, int *b)
{
    switch (analogMode) {
    case 0: *a = m; *b = m; break;
    case 1: *a = maxValue; *b = m; break;
    case 2:
        *a = m;
        // The sensor holds its minimum at N - 1 until a value has been seen.
        *b = minValue == n - 1 ? 1 : minValue;
        break;
    // The chart draws both extremes, while AnalogOutputValue shows their difference for this mode.
    case 3: *a = maxValue; *b = minValue; break;
    default: *a = 1; *b = n - 1; break;
    }
}

// Zoom bound on one side of the teach value for a tolerance t: narrow
// tolerances get a fixed margin, wide ones twice the tolerance; a measured
// value outside is followed with a margin of its own.
static int ZoomLow(int s, int t, int m)
{
    // With s = 500, t = 50 the bound is 400; m = 390 moves it to 290. The result may be below 1
    // until LimitStripSample raises it.
    int z = t < 40 ? s - 40 : s - 2 * t;
    if (m < z) z = t < 40 ? m - 60 : m - 100;
    return z;
}

static int ZoomHigh(int s, int t, int m)
{
    int z = t < 40 ? s + 40 : s + 2 * t;
    if (m > z) z = t < 40 ? m + 60 : m + 100;
    return z;
}

StripSample StripGeometry(int toleranceMode, int s, int d, int upper, int lower, int m, int a, int b)
{
    const int tu = toleranceMode != 0 ? d : upper;
    const int tl = toleranceMode != 0 ? d : lower;
    StripSample v;
    v.ul = s + tu;
    v.ll = s - tl;
    v.s = s;
    v.m = m;
    v.a = a;
    v.b = b;
    // Each side zooms by its own tolerance, so the range can be lopsided around s.
    v.zlow = ZoomLow(s, tl, m);
    v.zhigh = ZoomHigh(s, tu, m);
    return v;
}

StripSample LimitStripSample(StripSample v, int n)
{
    // Only the bounds are limited; s, m, a and b pass through as they came.
    if (v.ul > n - 1) v.ul = n - 1;
    if (v.ll < 1) v.ll = 1;
    if (v.zhigh > n - 1) v.zhigh = n - 1;
    if (v.zlow < 1) v.zlow = 1;
    return v;
}

StripPoint StripPointForUnit(const StripSample &v, int mmFlag, double yscaleFac, double maxRangeMm, int n)
{
    StripPoint p;
    // TakeStripSample copies these six straight into the chart history, so their order decides
    // which trace gets which value.
    const int px[6] = {v.ul, v.ll, v.s, v.m, v.b, v.a};
    const double f = mmFlag == 1 ? yscaleFac : 1.0;
    for (int i = 0; i < 6; i++) p.values[i] = px[i] * f;
    if (mmFlag == 1) {
        p.fullHigh = ceil(maxRangeMm);
        // The zoom range widens to whole millimetres: at 0.05 mm per pixel, 90..215 is 4.5..10.75
        // and becomes 4..11. Truncation rounds down here because LimitStripSample keeps zlow at 1
        // or more.
        p.zlow = (double)(int)(yscaleFac * v.zlow);
        p.zhigh = ceil(yscaleFac * v.zhigh);
    } else {
        p.fullHigh = n;
        p.zlow = v.zlow;
        p.zhigh = v.zhigh;
    }
    return p;
}

// ---- evaluation window inputs ----------------------------------------------------------------------

unsigned short LimitEvalBegin(unsigned short v, int pixB, int pixE, bool *limited)
{
    *limited = false;
    if (v < pixB) {
        v = (unsigned short)pixB;
        *limited = true;
    }
    // Stops one short of pixE to leave room for the end: within 10..200, 230 becomes 199 and 5
    // becomes 10.
    if (v > pixE) {
        v = (unsigned short)(pixE - 1);
        *limited = true;
    }
    return v;
}

unsigned short LimitEvalEnd(unsigned short v, int pixB, int pixE, bool *limited)
{
    *limited = false;
    if (v > pixE) {
        v = (unsigned short)pixE;
        *limited = true;
    }
    // The lower bound is checked last, so it has the final say: within 10..200, 5 becomes 11.
    if (v < pixB) {
        v = (unsigned short)(pixB + 1);
        *limited = true;
    }
    return v;
}

// ---- video ---------------------------------------------------------------------------------------------

void RawTransform(short *video, const unsigned short *threshold, unsigned short adcMax, int count)
{
    // A sample equal to its threshold becomes 0. With adcMax 1023 and threshold 500, 800 becomes
    // 223 and 400 becomes 0. The input is overwritten, so a second call would transform the result
    // again.
    for (int i = 0; i < count; i++) video[i] = video[i] > threshold[i] ? (short)(adcMax - video[i]) : (short)0;
}

void FillFixedThreshold(unsigned short *arr, unsigned short adcMax, unsigned short percent)
{
    // Multiplying before dividing keeps the fraction: 1023 at 50 percent is 511. The array must
    // hold at least 256 elements.
    for (int i = 0; i < 256; i++) arr[i] = (unsigned short)(adcMax * percent / 100);
}
