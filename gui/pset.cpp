// The parameter set and its controls: controls -> record before a send or a
// save, record -> controls (with repairs and every dependent state) after a
// receive or a load; the scale and axis update; the exchange buttons.

#include "globals.h"
#include "gui/gui.h"
#include "gui/pset_panel.h"
#include "gui/pset_rules.h"
#include "gui/shown.h"
#include "link/com232.h"
#include "popup/popup.h"
#include "status.h"
#include "ui.h"
#include "uir.h"

static const unsigned int kBarGraphGrey = MakeColor(160, 160, 160);

// Controls are read as int; a field keeps the low 16 bits.
static uint16_t Val16(int panel, int control)
{
    int v = 0;
    GetCtrlVal(panel, control, &v);
    return (uint16_t)v;
}

static void Show(int panel, int control, unsigned int value)
{
    SetCtrlVal(panel, control, (int)value);
}

static void Dim(int panel, int control, int dim)
{
    SetCtrlAttribute(panel, control, ATTR_DIMMED, dim ? 1 : 0);
}

static void SetVisible(int panel, int control, int visible)
{
    SetCtrlAttribute(panel, control, ATTR_VISIBLE, visible ? 1 : 0);
}

// ---- dependent states shared with the parameter controls -----------------------------------

int ApplyLedSource(int ledSource)
{
    int withDynPower;
    if (ledSource == 0 || ledSource == 3) {
        Dim(pPara2, PARA2_RING_BGMODE, 1);
        SetCtrlVal(pPara2, PARA2_RING_BGMODE, 0);
        withDynPower = 0;
    } else if (ledSource == 1 || ledSource == 2) {
        Dim(pPara2, PARA2_RING_BGMODE, 0);
        withDynPower = 1;
    } else {
        return 0;
    }
    ClearListCtrl(pPara2, PARA2_RING_POWERMODE);
    InsertListItem(pPara2, PARA2_RING_POWERMODE, -1, "STATIC", 0);
    if (withDynPower) InsertListItem(pPara2, PARA2_RING_POWERMODE, -1, "DYN POWER", 1);
    InsertListItem(pPara2, PARA2_RING_POWERMODE, -1, "DYN EXPOSE", 2);
    return 1;
}

void ApplyPowerMode(int powerMode)
{
    Dim(pPara2, PARA2_SLIDE_POWER, powerMode == 1);
    Dim(pPara2, PARA2_SLIDE_EXPOSURE, powerMode == 2);
}

void ApplyIntTrigger(int on)
{
    Dim(pPara3, PARA3_NUM_TRGPIX, !on);
    SetVisible(pPA, PANEL_NUM_DARKPIX, on);
    SetVisible(pPA, PANEL_LED_INTTRIG, on);
    SetVisible(pPA, PANEL_INTTRIG_TEXT, on);
}

void DimTolerances(int dim)
{
    Dim(pPara1, PARA1_NUM_TOLHIGH, dim);
    Dim(pPara1, PARA1_NUM_TOLLOW, dim);
}

void ShowUpperToleranceMm(double mm)
{
    SetCtrlVal(pPA, PANEL_NUM_TOLUP_MM, mm);
    SetCtrlVal(pPara1, PARA1_NUM_TOLHIGH_MM, mm);
}

void ShowLowerToleranceMm(double mm)
{
    SetCtrlVal(pPA, PANEL_NUM_TOLLO_MM, mm);
    SetCtrlVal(pPara1, PARA1_NUM_TOLLOW_MM, mm);
}

// ---- scale and axis ------------------------------------------------------------------------

void UpdateScaleAndAxis(void)
{
    YSCALE_FAC = pset.umSlope / 16384000.0;
    SetPositionAxis(false);
}

static void ShowEvalModeLabel(void)
{
    char label[256] = "";
    GetLabelFromIndex(pPara1, PARA1_RING_EVALMODE, pset.EvalMode, label, sizeof label);
    SetCtrlVal(pPA, PANEL_EVALMODE_TEXT, label);
}

// ---- the mapped controls --------------------------------------------------------------------

// Fields that a control shows as they are. The V-THD slider (two fields, one
// shown), the exposure (ms) and the slope (um per pixel) are mapped apart.

const FieldControl kFieldControls[] = {
    {&pPA, PANEL_NUM_EBEG, &ParaSet::EvalBegin},
    {&pPA, PANEL_NUM_EEND, &ParaSet::EvalEnd},
    {&pPara1, PARA1_RING_POLARITY, &ParaSet::Polarity},
    {&pPara1, PARA1_RING_EVALMODE, &ParaSet::EvalMode},
    {&pPara1, PARA1_RING_TOLMODE, &ParaSet::ToleranceMode},
    {&pPara1, PARA1_NUM_TOLHIGH, &ParaSet::UpperTolerance},
    {&pPara1, PARA1_NUM_TOLLOW, &ParaSet::LowerTolerance},
    {&pPara1, PARA1_NUM_TEACH, &ParaSet::TeachValue},
    {&pPara1, PARA1_RING_AVERAGE, &ParaSet::Average},
    {&pPara1, PARA1_RING_ANAMODE, &ParaSet::AnalogMode},
    {&pPara1, PARA1_BINSW_OUTMODE, &ParaSet::OutputMode},
    {&pPara1, PARA1_RING_ZOOMMODE, &ParaSet::AnalogZoomMode},
    {&pPara2, PARA2_SLIDE_POWER, &ParaSet::Power},
    {&pPara2, PARA2_RING_POWERMODE, &ParaSet::PowerMode},
    {&pPara2, PARA2_RING_BGMODE, &ParaSet::BackgroundMode},
    {&pPara2, PARA2_RING_LEDSOURCE, &ParaSet::LEDSource},
    {&pPara2, PARA2_RING_VTHDMODE, &ParaSet::VideoThdMode},
    {&pPara2, PARA2_RING_FILTER, &ParaSet::FilterType},
    {&pPara3, PARA3_RING_INTTRIG, &ParaSet::IntTriggerMode},
    {&pPara3, PARA3_NUM_TRGPIX, &ParaSet::TriggerPixel},
    {&pPara3, PARA3_RING_TRIGMODE, &ParaSet::ExtTriggerMode},
    {&pPara3, PARA3_RING_HARDWARE, &ParaSet::HardwareMode},
    {&pPara3, PARA3_RING_CCDMODE, &ParaSet::CCDOPMode},
    {&pRec, REC_RING_RS232MODE, &ParaSet::RS232Mode},
    {&pConn, CONN_RING_BAUD, &ParaSet::RS232Baudrate},
};

// A control nobody touched since the record was shown gives the record's own
// value back, so that showing a record and reading it is the identity.
static uint16_t Field16(int panel, int control)
{
    uint32_t kept = 0;
    if (UntouchedShownValue(panel, control, &kept)) return (uint16_t)kept;
    return Val16(panel, control);
}

// ---- controls -> record ----------------------------------------------------------------------

void ReadPanelValues(ParaSet *p)
{
    ParaSet &pset = *p;  // the same reading as GetPanelValues, into any record
    for (const FieldControl &fc : kFieldControls) pset.*fc.field = Field16(*fc.panel, fc.control);

    uint32_t kept = 0;
    if (UntouchedShownValue(pPara2, PARA2_SLIDE_EXPOSURE, &kept)) {
        pset.ExposureTime = (uint16_t)kept;
    } else {
        double exposureMs = 0.0;
        GetCtrlVal(pPara2, PARA2_SLIDE_EXPOSURE, &exposureMs);
        pset.ExposureTime = ExposureMsToField(exposureMs);
    }

    // One slider serves both thresholds; the mode says which one it shows.
    const uint16_t vthd = Val16(pPara2, PARA2_SLIDE_VTHD);
    if (pset.VideoThdMode == 0)
        pset.VideoThdFix = vthd;
    else
        pset.VideoThdAuto = vthd;

    if (UntouchedShownValue(pCal1, CAL1_NUM_SLOPE, &kept)) {
        pset.umSlope = kept;
    } else {
        double slope = 0.0;
        GetCtrlVal(pCal1, CAL1_NUM_SLOPE, &slope);
        pset.umSlope = SlopeToQ14(slope);
    }
}

void GetPanelValues(void)
{
    ReadPanelValues(&pset);
    FillFixedThreshold(thdArray, ADCMAX, pset.VideoThdFix);
    UpdateScaleAndAxis();
    ShowEvalModeLabel();
}

// ---- record -> controls ----------------------------------------------------------------------

static void ShowRecordInControls(void)
{
    for (const FieldControl &fc : kFieldControls) {
        Show(*fc.panel, fc.control, pset.*fc.field);
        NoteShownValue(*fc.panel, fc.control, pset.*fc.field);
    }
    // The slider is corrected by the threshold mode below.
    Show(pPara2, PARA2_SLIDE_VTHD, pset.VideoThdFix);

    const double slope = Q14ToSlope(pset.umSlope);
    ShowSlopeExactly(pCal1, CAL1_NUM_SLOPE, slope);
    SetCtrlVal(pCal1, CAL1_NUM_NEWSLOPE, slope);
}

static void ShowThresholdMode(void)
{
    if (pset.VideoThdMode == 0) {
        Show(pPara2, PARA2_SLIDE_VTHD, pset.VideoThdFix);
        Dim(pPara2, PARA2_BTN_SAVEVTHD, 1);
        FillFixedThreshold(thdArray, ADCMAX, pset.VideoThdFix);
        PlotVIDEOCurve(adbuf, thdArray, xARRAY);
    } else {
        Show(pPara2, PARA2_SLIDE_VTHD, pset.VideoThdAuto);
        Dim(pPara2, PARA2_BTN_SAVEVTHD, 0);
        PlotVIDEOCurve(adbuf, thdArrayEE, xARRAY);
    }
}

// Returns the tolerance window (lower, upper) the millimetre displays show.
static void ShowToleranceMode(unsigned int *lower, unsigned int *upper)
{
    *lower = pset.LowerTolerance;
    *upper = pset.UpperTolerance;
    if (pset.ToleranceMode > 0) {
        DimTolerances(1);
        Dim(pPara1, PARA1_RING_TOLMODE, 0);
        // The sensor calculates the tolerance itself in these modes.
        if (raw.tolPix != 0) {
            Show(pPara1, PARA1_NUM_TOLHIGH, raw.tolPix);
            Show(pPara1, PARA1_NUM_TOLLOW, raw.tolPix);
            *lower = *upper = raw.tolPix;
        }
    } else {
        DimTolerances(0);
        Dim(pPara1, PARA1_RING_TOLMODE, 0);
        Show(pPara1, PARA1_NUM_TOLHIGH, pset.UpperTolerance);
        Show(pPara1, PARA1_NUM_TOLLOW, pset.LowerTolerance);
    }
}

static void ShowExposureLimitAndResolution(void)
{
    const ExposureLimit l = RecordExposureLimit(pset.CCDOPMode, MIN_ITIME, pset.ExposureTime / 1000.0);
    SetCtrlAttribute(pPara2, PARA2_SLIDE_EXPOSURE, ATTR_MIN_VALUE, l.minimum);
    SetCtrlVal(pPara2, PARA2_SLIDE_EXPOSURE, l.shown);
    // The slider has 0.1 ms steps and a minimum; the record may hold any value.
    NoteShownValue(pPara2, PARA2_SLIDE_EXPOSURE, pset.ExposureTime);

    char line[80];
    if (FormatResolutionLine(hwinfo.hwType, pset.CCDOPMode, line, sizeof line))
        ReplaceTextBoxLine(pCalib, CALIB_INFOBOX, 1, line);
}

static void ShowBarGraphFrame(void)
{
    const double pixels = hwinfo.pixelCount;
    SetAxisScalingMode(pPA, PANEL_BARGRAPH, VAL_XAXIS, VAL_MANUAL, 1.0, pixels);
    SetGraphCursor(pPA, PANEL_BARGRAPH, 2, pset.EvalBegin, 0.75);
    SetGraphCursor(pPA, PANEL_BARGRAPH, 3, pset.EvalEnd, 0.75);
    PlotRectangle(pPA, PANEL_BARGRAPH, 0.0, 0.0, pixels, 1.0, kBarGraphGrey, kBarGraphGrey);
}

void SetPanelValues(void)
{
    RepairParaSet(&pset, hwinfo.pixelCount);
    ShowRecordInControls();
    ShowEvalModeLabel();

    ApplyPowerMode(pset.PowerMode);

    // What a light source hides (background compensation, the power between
    // off and on) is only shown differently: the record keeps it.
    ApplyLedSource(pset.LEDSource);
    NoteShownValue(pPara2, PARA2_RING_BGMODE, pset.BackgroundMode);
    SetCtrlVal(pPara2, PARA2_RING_POWERMODE, (int)pset.PowerMode);
    NoteShownValue(pPara2, PARA2_RING_POWERMODE, pset.PowerMode);
    if (pset.LEDSource == 0 || pset.LEDSource == 3) Dim(pPara2, PARA2_SLIDE_POWER, 0);
    if (pset.LEDSource == 3) SetCtrlVal(pPara2, PARA2_SLIDE_POWER, OnOffPower(pset.Power));
    NoteShownValue(pPara2, PARA2_SLIDE_POWER, pset.Power);

    ShowThresholdMode();

    unsigned int lower, upper;
    ShowToleranceMode(&lower, &upper);
    DimTolerances(pset.HardwareMode == 1 || pset.HardwareMode == 3 || pset.ToleranceMode > 0);

    ApplyIntTrigger(pset.IntTriggerMode > 0);
    ShowExposureLimitAndResolution();
    Dim(pRec, REC_NUM_INTERVAL, pset.RS232Mode != 0);

    FillFixedThreshold(thdArray, ADCMAX, pset.VideoThdFix);
    UpdateScaleAndAxis();

    ShowUpperToleranceMm(YSCALE_FAC * upper);
    ShowLowerToleranceMm(YSCALE_FAC * lower);
    SetCtrlVal(pPara1, PARA1_NUM_TEACH_MM, YSCALE_FAC * pset.TeachValue);

    ShowBarGraphFrame();
}

// ---- exchange buttons ----------------------------------------------------------------------------

void DimmButtons(unsigned short dim)
{
    if (dim > 1) dim = 1;
    SetStatusColors(dim ? 0xFF0000 : 0x000000);
    SetCtrlAttribute(pPA, PANEL_BTN_SEND, ATTR_DIMMED, (int)dim);
    SetCtrlAttribute(pPA, PANEL_BTN_GET, ATTR_DIMMED, (int)dim);
    SetCtrlAttribute(pPA, PANEL_BTN_VIDEO, ATTR_DIMMED, (int)dim);
    SetCtrlAttribute(pPA, PANEL_BTN_RUN, ATTR_DIMMED, (int)dim);
    SetCtrlAttribute(pPA, PANEL_BTN_RESET, ATTR_DIMMED, (int)dim);
    SetCtrlAttribute(pPara1, PARA1_BTN_TEACH, ATTR_DIMMED, (int)dim);
}
