// Plain arithmetic of the live display: where the bar graph puts its cursors,
// object bar and tolerance windows, what the strip chart plots and how far it
// zooms, what the numeric displays and LEDs show. Values in, values out; the
// drawing routines read the globals, call these and write the controls.
#pragma once

#include <cstdint>

// A stretch of the sensor line in pixels, [x1, x2].
struct Span {
    int x1, x2;
};

// ---- numbers shown in the displays -----------------------------------------------------
// A pixel quantity in millimetres by the parameter set's slope (um per pixel x 16384).
double PixelToMm(uint32_t umSlope, double pixels);
// Scans per second from the scan period in microseconds, formatted as the
// display shows it: above 10 as a rounded integer, otherwise with one
// decimal; a period of 0 has no rate and shows "-".
void ScanRateText(uint32_t scanPeriodUs, char *out, int size);
// Analog-output display by Analog-Mode: 1 max, 2 min, 3 max - min (signed), else the measured value.
int AnalogOutputValue(int analogMode, int mValue, int maxValue, int minValue);

// Input LEDs from the sensor's input state. Returns false when the state
// leaves LEDs and label as they are (the housing button while Hardware-Mode is 0).
bool InputLedState(int inputState, int hardwareMode, int *in0, int *in1, const char **in1Label);

// ---- bar graph ---------------------------------------------------------------------------
// Teach value for drawing: below 1 -> 1, above N - 1 -> N.
int ClampTeachPixel(int s, int n);
// Sensor tolerance for the bar graph: below 1 -> 0, above N - 1 -> N.
int ClampBarTolerance(int d, int n);
// The measured value inside the tolerance window around the teach pixel s
// (the switching output; the window is limited to 1 .. n - 1).
bool MValueInWindow(int mValue, int s, int tu, int tl, int n);
// Position the sensor evaluates, by Eval-Mode: 0 left edge, 1 right edge,
// otherwise the centre (1 while an edge is missing).
int EvaluatedPosition(int evalMode, int leftEdge, int rightEdge);
// The evaluated position limited to pixB..pixE, then to 1..N.
int LimitEvaluatedPosition(int e, int pixB, int pixE, int n);
// The object's red bar; false when no edge was found.
bool ObjectBar(int edgeCount, int sideA, int sideB, int leftEdge, int rightEdge, int pixE, Span *bar);
// Tolerance windows of the bar graph (0, 1 or 2 written to out). Eval-Mode 2
// with an object: one window around each edge of an object of nominal size s
// centred at e; otherwise one window around the teach value.
int ToleranceWindows(int evalMode, int edgeCount, int e, int s, int tu, int tl, int n, Span out[2]);

// ---- strip chart -----------------------------------------------------------------------------
// Teach value and sensor tolerance for the strip chart: below 1 -> 1, above N - 1 -> N.
int ClampStripPixel(int v, int n);
// Analog companions by Analog-Mode (traces 6 and 5).
void AnalogCompanions(int analogMode, int m, int maxValue, int minValue, int n, int *a, int *b);

// One strip-chart sample in pixels and the zoomed y range around it.
struct StripSample {
    int ul, ll, s, m, b, a;
    int zlow, zhigh;
};
// Limits of the window and the zoom range, before the unit conversion and the
// limiting to the sensor line. toleranceMode not 0: the sensor's tolerance d
// on both sides; 0: the parameter set's upper and lower tolerance.
StripSample StripGeometry(int toleranceMode, int s, int d, int upper, int lower, int m, int a, int b);
// UL at most N - 1, LL at least 1, zoom high at most N - 1, zoom low at least 1.
StripSample LimitStripSample(StripSample v, int n);

// The six values in the order of the traces (UL, LL, S, M, B, A), in pixels
// or millimetres, and the y ranges.
struct StripPoint {
    double values[6];
    double fullHigh;  // full range 0 .. fullHigh
    double zlow, zhigh;
};
StripPoint StripPointForUnit(const StripSample &v, int mmFlag, double yscaleFac, double maxRangeMm, int n);

// ---- evaluation window inputs --------------------------------------------------------------------
// The evaluation begin limited to pixB .. pixE - 1; *limited tells whether it changed.
unsigned short LimitEvalBegin(unsigned short v, int pixB, int pixE, bool *limited);
// The evaluation end limited to pixB + 1 .. pixE; *limited tells whether it changed.
unsigned short LimitEvalEnd(unsigned short v, int pixB, int pixE, bool *limited);

// ---- video -------------------------------------------------------------------------------------------
// RAW form in place: a sample above its threshold becomes adcMax - sample, any other 0.
void RawTransform(short *video, const unsigned short *threshold, unsigned short adcMax, int count);
