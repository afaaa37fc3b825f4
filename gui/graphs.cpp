// Measurement graphs: the numeric displays, LEDs and bar graph of one
// measurement record, and the strip chart of the last 100 records.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "globals.h"
#include "gui/geometry.h"
#include "gui/gui.h"
#include "gui/shown.h"
#include "ui.h"
#include "uir.h"
#include "util.h"

static const unsigned int kObjectColor = 0xFF0000;
static const unsigned int kWindowColor = 0x00FF00;
static const unsigned int kInWindowColor = 0x008000;
static const unsigned int kOutOfWindowColor = 0xFF0000;
static const unsigned int kTriggeredColor = 0xC0C0C0;
static const unsigned int kUntriggeredColor = 0xE0E0E0;

// Background colours and texts that rarely change are compared before they
// are set: setting them costs the widget a palette or text layout pass even
// when nothing changes, in every cycle of a loop that runs unpaced.
static void ShowBackground(int panel, int control, unsigned int color)
{
    int now = -1;
    if (GetCtrlAttribute(panel, control, ATTR_TEXT_BGCOLOR, &now) == 0 && (unsigned int)now == color) return;
    SetCtrlAttribute(panel, control, ATTR_TEXT_BGCOLOR, (int)color);
}

static void ShowText(int panel, int control, const char *text)
{
    char now[32];
    if (GetCtrlVal(panel, control, now, sizeof now) == 0 && strcmp(now, text) == 0) return;
    SetCtrlVal(panel, control, text);
}

// Numeric displays get the same values in most cycles, as the sensor scans
// slower than the loop asks; a value the display already shows (as it rounds
// it) is not written again, so the widget is neither laid out nor repainted.
static void ShowNumber(int panel, int control, double value)
{
    double now = 0;
    int decimals = 0;
    if (GetCtrlVal(panel, control, &now) == 0 && GetCtrlAttribute(panel, control, ATTR_PRECISION, &decimals) == 0) {
        char text[64];
        snprintf(text, sizeof text, "%.*f", decimals < 0 ? 6 : decimals, value);
        if (strtod(text, nullptr) == now) return;
    }
    SetCtrlVal(panel, control, value);
}

static double ToMm(double pixels)
{
    return PixelToMm(pset.umSlope, pixels);
}

// Pixels, or millimetres by the parameter set's slope in mm display.
static double InUnit(double pixels)
{
    return mm_flag == 1 ? ToMm(pixels) : pixels;
}

static void ShowInputLeds(void)
{
    int in0, in1;
    const char *label;
    if (!InputLedState(raw.inputState, pset.HardwareMode, &in0, &in1, &label)) return;
    SetCtrlVal(pPA, PANEL_LED_IN0, in0);
    SetCtrlVal(pPA, PANEL_LED_IN1, in1);
    SetCtrlAttribute(pPA, PANEL_LED_IN1, ATTR_LABEL_TEXT, label);
}

static void ShowInternalTrigger(void)
{
    if (pset.IntTriggerMode == 0) return;
    const bool triggered = raw.darkPixels > pset.TriggerPixel;
    ShowBackground(pPA, PANEL_NUM_DARKPIX, triggered ? kTriggeredColor : kUntriggeredColor);
    SetCtrlVal(pPA, PANEL_LED_INTTRIG, triggered ? 1 : 0);
}

static void DrawBarGraph(int n, int s, int tu, int tl)
{
    SetAxisScalingMode(pPA, PANEL_BARGRAPH, VAL_XAXIS, VAL_MANUAL, 1.0, n);
    SetGraphCursor(pPA, PANEL_BARGRAPH, 2, pset.EvalBegin, 0.5);
    SetGraphCursor(pPA, PANEL_BARGRAPH, 3, pset.EvalEnd, 0.5);
    DeleteGraphPlot(pPA, PANEL_BARGRAPH, -1, VAL_DELAYED_DRAW);

    int e = EvaluatedPosition(pset.EvalMode, raw.leftEdge, raw.rightEdge);
    e = LimitEvaluatedPosition(e, pixB, pixE, n);
    SetGraphCursor(pPA, PANEL_BARGRAPH, 1, e, 0.5);

    Span bar;
    if (ObjectBar(raw.edgeCount, raw.sideA, raw.sideB, raw.leftEdge, raw.rightEdge, pixE, &bar))
        PlotRectangle(pPA, PANEL_BARGRAPH, bar.x1, 0.5, bar.x2, 1.0, kObjectColor, kObjectColor);

    Span windows[2];
    const int count = ToleranceWindows(pset.EvalMode, raw.edgeCount, e, s, tu, tl, n, windows);
    for (int i = 0; i < count; i++)
        PlotRectangle(pPA, PANEL_BARGRAPH, windows[i].x1, 0.0, windows[i].x2, 0.5, kWindowColor, kWindowColor);
}

void PlotVIDEOBarGraph(void)
{
    const int n = hwinfo.pixelCount;

    ShowNumber(pPA, PANEL_NUM_LEFTEDGE, raw.leftEdge);
    ShowNumber(pPA, PANEL_NUM_RIGHTEDGE, raw.rightEdge);
    ShowNumber(pPA, PANEL_NUM_MVALUE, raw.mValue);

    ShowNumber(pPA, PANEL_NUM_MAX, InUnit(raw.maxValue));
    ShowNumber(pPA, PANEL_NUM_MIN, InUnit(raw.minValue));

    char rate[32];
    ScanRateText(raw.scanPeriod, rate, sizeof rate);
    ShowText(pPA, PANEL_NUM_SCANRATE, rate);

    ShowNumber(pPA, PANEL_NUM_DARKPIX, raw.darkPixels);
    ShowNumber(pPara1, PARA1_NUM_TEACH, raw.teachPos);

    const int s = ClampTeachPixel(raw.teachPos, n);
    const int d = ClampBarTolerance(raw.tolPix, n);

    ShowInputLeds();
    ShowInternalTrigger();

    ShowNumber(pPA, PANEL_NUM_ANALOG,
               InUnit(AnalogOutputValue(pset.AnalogMode, raw.mValue, raw.maxValue, raw.minValue)));

    int tu, tl;
    if (pset.ToleranceMode != 0) {
        tu = tl = d;
    } else {
        tu = pset.UpperTolerance;
        tl = pset.LowerTolerance;
    }
    ShowNumber(pPara1, PARA1_NUM_TOLHIGH, tu);
    ShowNumber(pPara1, PARA1_NUM_TOLLOW, tl);

    ShowNumber(pPA, PANEL_NUM_MVALUE_MM, raw.mValueUm / 1000.0);
    ShowNumber(pPA, PANEL_NUM_TOLUP_MM, ToMm(tu));
    ShowNumber(pPA, PANEL_NUM_TOLLO_MM, ToMm(tl));
    ShowNumber(pPara1, PARA1_NUM_TEACH_MM, ToMm(s));
    ShowNumber(pPara1, PARA1_NUM_TOLHIGH_MM, ToMm(tu));
    ShowNumber(pPara1, PARA1_NUM_TOLLOW_MM, ToMm(tl));

    const int inWindow = MValueInWindow(raw.mValue, s, tu, tl, n) ? 1 : 0;
    const unsigned int bg = inWindow ? kInWindowColor : kOutOfWindowColor;
    ShowBackground(pPA, PANEL_NUM_MVALUE, bg);
    ShowBackground(pPA, PANEL_NUM_MVALUE_MM, bg);

    int calibrating = 0;
    GetCtrlVal(pCal1, CAL1_CHK_ACTIVATE, &calibrating);
    if (calibrating) ShowNumber(pCal1, CAL1_NUM_MVALUE, raw.mValue);

    DrawBarGraph(n, s, tu, tl);

    if (pset.PowerMode == 1)
        ShowNumber(pPara2, PARA2_SLIDE_POWER, raw.actPower);
    else if (pset.PowerMode == 2) {
        ShowNumber(pPara2, PARA2_SLIDE_EXPOSURE, raw.actExposure / 1000.0);
        // The slider rounds to 0.1 ms; a SEND takes the sensor's exposure as it is.
        NoteShownValue(pPara2, PARA2_SLIDE_EXPOSURE, raw.actExposure);
    }
}

static StripPoint g_stripPoint;  // the newest sample's point, for the axis of the next showing

void TakeStripSample(void)
{
    const int n = hwinfo.pixelCount;
    const int m = raw.mValue;

    int a, b;
    AnalogCompanions(pset.AnalogMode, m, raw.maxValue, raw.minValue, n, &a, &b);
    const int s = ClampStripPixel(raw.teachPos, n);
    const int d = ClampStripPixel(raw.tolPix, n);
    StripSample sample =
        StripGeometry(pset.ToleranceMode, s, d, pset.UpperTolerance, pset.LowerTolerance, m, a, b);

    // The history rolls in place: the oldest sample drops out at the start.
    Shift(arrayNORM, 600, -6, arrayNORM);
    sample = LimitStripSample(sample, n);
    g_stripPoint = StripPointForUnit(sample, mm_flag, YSCALE_FAC, MAXRANGE_MM, n);
    memcpy(arrayNORM + 594, g_stripPoint.values, sizeof g_stripPoint.values);
}

void ShowStripChart(void)
{
    const int n = hwinfo.pixelCount;
    if (pset.ToleranceMode != 0) {
        const int d = ClampStripPixel(raw.tolPix, n);
        ShowNumber(pPA, PANEL_NUM_TOLUP_MM, ToMm(d));
        ShowNumber(pPA, PANEL_NUM_TOLLO_MM, ToMm(d));
    } else {
        ShowNumber(pPA, PANEL_NUM_TOLUP_MM, ToMm(pset.UpperTolerance));
        ShowNumber(pPA, PANEL_NUM_TOLLO_MM, ToMm(pset.LowerTolerance));
    }
    SetCtrlAttribute(pPA, PANEL_STRIPCHART, ATTR_POINTS_PER_SCREEN, 101);
    if (mm_flag == 1) {
        SetCtrlAttribute(pPA, PANEL_STRIPCHART, ATTR_YPRECISION, (int)PRECISION);
        SetCtrlAttribute(pPA, PANEL_STRIPCHART, ATTR_YNAME, "Measurement-Value [mm]");
    } else {
        SetCtrlAttribute(pPA, PANEL_STRIPCHART, ATTR_YPRECISION, 0);
        SetCtrlAttribute(pPA, PANEL_STRIPCHART, ATTR_YNAME, "Measurement-Value [pixel]");
    }

    int zoom = 0;
    GetCtrlVal(pPA, PANEL_TOGG_ZOOM, &zoom);
    if (zoom)
        SetAxisScalingMode(pPA, PANEL_STRIPCHART, VAL_LEFT_YAXIS, VAL_MANUAL, g_stripPoint.zlow, g_stripPoint.zhigh);
    else
        SetAxisScalingMode(pPA, PANEL_STRIPCHART, VAL_LEFT_YAXIS, VAL_MANUAL, 0.0, g_stripPoint.fullHigh);

    // The whole history every time: with 101 points per screen the chart
    // always shows exactly the last 100 samples, however many came since the
    // last showing.
    PlotStripChart(pPA, PANEL_STRIPCHART, arrayNORM, 600);
}

void PlotRAWGraph(void)
{
    TakeStripSample();
    ShowStripChart();
}
