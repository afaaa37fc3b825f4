// Callbacks of the three parameter pages: the help popup of every control and
// the immediate reactions to an edit. They leave the parameter set alone
// (SAVE V-THD and TEACH excepted); it is taken from the controls at SEND.
#include <cstring>

#include "globals.h"
#include "gui/gui.h"
#include "gui/pset_panel.h"
#include "gui/shown.h"
#include "gui/pset_rules.h"
#include "helppanel.h"
#include "link/com232.h"
#include "popup/popup.h"
#include "ui.h"
#include "uir.h"
#include "util.h"

// The result of GetCtrlVal is not checked. v starts as the fallback, so a read that stores nothing
// returns the fallback instead of an undefined number. TakeHeaderFromPage relies on this by
// passing the current cal field, which then keeps its value. The control must hold an int, because
// GetCtrlVal writes through the pointer in the control's own data type.
int IntVal(int panel, int control, int fallback)
{
    int v = fallback;
    GetCtrlVal(panel, control, &v);
    return v;
}

// Counterpart of IntVal for controls of type double. There is no fallback to choose: a read that
// stores nothing gives 0.0, which a caller cannot tell from a real zero.
double RealVal(int panel, int control)
{
    double v = 0.0;
    GetCtrlVal(panel, control, &v);
    return v;
}

// Help popup beside the main tab control, at the control's height.
static void Help(int event, int page, int control, const char *text)
{
    // Callbacks call this before they filter their own events, so the right click is served first
    // and the early return that follows ends the call. Any other event passes through without
    // effect.
    if (event == EVENT_RIGHT_CLICK) ShowHelpForPageCtrl(page, control, text);
}

// Swaps the strip chart for the video graph. The threshold code calls it before it draws or asks
// for confirmation, so that the curves concerned are in view.
static void ShowVideoGraph(void)
{
    SetCtrlAttribute(pPA, PANEL_VIDEOGRAPH, ATTR_VISIBLE, 1);
    SetCtrlAttribute(pPA, PANEL_STRIPCHART, ATTR_VISIBLE, 0);
}

// ---- page 1 ------------------------------------------------------------------------------------

int CC_DROPevalmode(int, int, int event, void *, int, int)
{
    // Controls that offer only help have no reaction to an edit: the choice stays in the control
    // until SEND collects it.
    Help(event, pPara1, PARA1_RING_EVALMODE,
         "EVALUATION-MODE:\nDrop-down element to select an evaluation mode at the sensor.");
    // In the CVI user interface library a return of 0 lets the event go on to its normal handling,
    // while a nonzero value would swallow it.
    return 0;
}

int CC_DROPtolMode(int, int, int event, void *, int, int)
{
    Help(event, pPara1, PARA1_RING_TOLMODE,
         "TOLERANCE-MODE:\nWith this drop-down list the mode for the tolerance-window-calculation can be set.");
    if (event != EVENT_COMMIT) return 0;
    // Any mode above 0 dims the tolerance fields. Going back to mode 0 also refills both from
    // pset, so numbers left there by the other mode or by an unsent edit are dropped.
    if (IntVal(pPara1, PARA1_RING_TOLMODE) > 0) {
        DimTolerances(1);
    } else {
        DimTolerances(0);
        // SetCtrlVal takes its value as a variable argument and cannot convert it, so the cast
        // must match the int type that IntVal reads from the same control.
        SetCtrlVal(pPara1, PARA1_NUM_TOLHIGH, (int)pset.UpperTolerance);
        SetCtrlVal(pPara1, PARA1_NUM_TOLLOW, (int)pset.LowerTolerance);
    }
    return 0;
}

int CC_DROPpolarity(int, int, int event, void *, int, int)
{
    Help(event, pPara1, PARA1_RING_POLARITY,
         "POLARITY:\nDrop-down element to change the polarity (0V,+24VDC) of the digital outputs OUTx of the "
         "sensor.");
    return 0;
}

int CC_DROPaverage(int, int, int event, void *, int, int)
{
    Help(event, pPara1, PARA1_RING_AVERAGE,
         "AVERAGE:\nNumber N of line-scans which are stored\nin a ring-buffer. On each main-loop-cycle\na "
         "mean-value is calculated out of the ring-buffer.\nThe switching frequency is reduced by 1/N .\n");
    return 0;
}

int CC_DROPanaMode(int, int, int event, void *, int, int)
{
    Help(event, pPara1, PARA1_RING_ANAMODE,
         "ANALOG-OUT:\nDrop-down element to preset the mode\nof the analog output. The analog-output is "
         "connected to /pin8/red/8-pole socket.");
    if (event != EVENT_COMMIT) return 0;
    // Reduced to exactly 1 or 0 because it serves directly as the visibility attribute: mode 0
    // hides the analog displays and their reset button, while modes 1, 2 and so on show them.
    const int visible = IntVal(pPara1, PARA1_RING_ANAMODE) > 0 ? 1 : 0;
    for (int c : {PANEL_NUM_ANALOG, PANEL_NUM_MAX, PANEL_NUM_MIN, PANEL_BTN_RESET})
        SetCtrlAttribute(pPA, c, ATTR_VISIBLE, visible);
    return 0;
}

int CC_BINSWoutMode(int, int, int event, void *, int, int)
{
    Help(event, pPara1, PARA1_BINSW_OUTMODE,
         "ANALOG-OUT-MODE:\nBinary-Switch to set the mode U[0...10V] or I[4...20mA] \nof the analog output. The "
         "analog-output is connected to /pin8/red/8-pole socket.");
    return 0;
}

int CC_DROPzoomMode(int, int, int event, void *, int, int)
{
    Help(event, pPara1, PARA1_RING_ZOOMMODE, "ZOOM-MODE:\nDrop-down element to preset the zoom mode of the analog output.");
    return 0;
}

int CC_NEDITToleranceUP(int, int, int event, void *, int, int)
{
    Help(event, pPara1, PARA1_NUM_TOLHIGH,
         "TOLERANCE-HIGH:\nNumerical input field to preset the upper\ntolerance limit in [pixel] at the hardware.");
    // Reacts to each change of value rather than to the final commit, so the limit and the
    // millimetre display follow while the number is still being edited.
    if (event != EVENT_VAL_CHANGED) return 0;
    const int typed = IntVal(pPara1, PARA1_NUM_TOLHIGH);
    // The limits come from the teach value in the parameter set, not from the teach field on the
    // page. A teach value that was typed but not yet sent therefore does not move them.
    const int u = LimitUpperTolerance(typed, pset.TeachValue, hwinfo.pixelCount);
    // Written back only when the limit changed the number, which leaves a valid entry undisturbed.
    // Setting a control from code raises no event, so the millimetre display has to be updated
    // separately with the limited value u.
    if (u != typed) SetCtrlVal(pPara1, PARA1_NUM_TOLHIGH, u);
    ShowUpperToleranceMm(PixelsToMm(pset.umSlope, u));
    return 0;
}

int CC_NEDITToleranceLO(int, int, int event, void *, int, int)
{
    Help(event, pPara1, PARA1_NUM_TOLLOW,
         "TOLERANCE-LOW:\nNumerical input field to preset the lower tolerance limit in [pixel] at the sensor.");
    if (event != EVENT_VAL_CHANGED) return 0;
    const int typed = IntVal(pPara1, PARA1_NUM_TOLLOW);
    // Unlike the upper limit, this one needs no pixel count: the teach value is the only outside
    // bound handed over.
    const int l = LimitLowerTolerance(typed, pset.TeachValue);
    if (l != typed) SetCtrlVal(pPara1, PARA1_NUM_TOLLOW, l);
    ShowLowerToleranceMm(PixelsToMm(pset.umSlope, l));
    return 0;
}

int CC_ButtonTeach(int, int, int event, void *, int, int)
{
    Help(event, pPara1, PARA1_BTN_TEACH,
         "TEACH-BUTTON:\nStart teach procedure at sensor.\nThe actual pixel-position == teach value");
    // Only a completed click teaches: a press released beside the button
    // must leave nothing pending for the next RUN or VIDEO.
    if (event != EVENT_COMMIT) return 0;
    // With no loop running the teach command goes out at once. Otherwise only the flag is set and
    // the request stays pending for the running loop, so this callback starts no exchange of its
    // own in the middle of it.
    if (stop_flag == 1) {
        PushTEACH();
        // Clears a request that may still be pending from earlier, so that one click does not lead
        // to a second teach when a loop is next started.
        teach_flag = 0;
    } else {
        teach_flag = 1;
    }
    return 0;
}

int CC_NEDITTeach(int, int, int event, void *, int, int)
{
    Help(event, pPara1, PARA1_NUM_TEACH,
         "TEACH-VALUE [Pixel]:\nEdit-field to preset the pixel-position of the setpoint value == teach value.");
    if (event != EVENT_COMMIT) return 0;
    // The limited value is shown again in the field but not stored in pset. Until pset takes it
    // over, the tolerance callbacks go on limiting against the old teach value.
    const int t = LimitTeachValue(IntVal(pPara1, PARA1_NUM_TEACH), hwinfo.pixelCount);
    SetCtrlVal(pPara1, PARA1_NUM_TEACH, t);
    SetCtrlVal(pPara1, PARA1_NUM_TEACH_MM, PixelsToMm(cal.umSlope, t));
    return 0;
}

// ---- page 2 ------------------------------------------------------------------------------------

int CC_SLIDEpower(int, int, int event, void *, int, int)
{
    Help(event, pPara2, PARA2_SLIDE_POWER,
         "POWER:\nWith this slider, the power of the light-\nsource at the sensor can be set.");
    if (event != EVENT_COMMIT) return 0;
    // Light source 3 knows only off and on, so the slider position is replaced by the value
    // OnOffPower gives for it. Other sources keep the position as set.
    if (IntVal(pPara2, PARA2_RING_LEDSOURCE) == 3)
        SetCtrlVal(pPara2, PARA2_SLIDE_POWER, OnOffPower(IntVal(pPara2, PARA2_SLIDE_POWER)));
    return 0;
}

int CC_SLIDEIntegrationTime(int, int, int event, void *, int, int)
{
    Help(event, pPara2, PARA2_SLIDE_EXPOSURE,
         "EXPOSURE-TIME [ms]:\nWith this slider, the exposure time of the\nccd-receiver can be set.");
    if (event != EVENT_VAL_CHANGED) return 0;
    // The lower bound depends on the CCD mode chosen on page 3, so it is worked out anew at each
    // change. Only values below it are corrected, and larger ones are left alone.
    const double minimum = ExposureMinimumMs(IntVal(pPara3, PARA3_RING_CCDMODE), MIN_ITIME);
    if (RealVal(pPara2, PARA2_SLIDE_EXPOSURE) < minimum) SetCtrlVal(pPara2, PARA2_SLIDE_EXPOSURE, minimum);
    return 0;
}

// The preview of a new AUTO threshold: the last video curve, the stored
// curve and the preview, drawn in one refresh.
static void PlotAutoThresholdPreview(void)
{
    // The -1 removes all plots, and the delayed draw keeps the emptied graph from being painted.
    // With refreshing switched off next, the three new plots appear together at RefreshGraph,
    // without flicker.
    DeleteGraphPlot(pPA, PANEL_VIDEOGRAPH, -1, VAL_DELAYED_DRAW);
    SetCtrlAttribute(pPA, PANEL_VIDEOGRAPH, ATTR_REFRESH_GRAPH, 0);
    PlotXY(pPA, PANEL_VIDEOGRAPH, xARRAY, adbuf, 256, VAL_SHORT_INTEGER, VAL_FAT_LINE, MakeColor(255, 0, 0));
    // The type constant must match the array: adbuf is plotted as signed and the thresholds as
    // unsigned 16-bit values. The stored curve and its preview share one colour and differ only in
    // line width, fat for stored and thin for preview.
    PlotXY(pPA, PANEL_VIDEOGRAPH, xARRAY, thdArrayEE, 256, VAL_UNSIGNED_SHORT_INTEGER, VAL_FAT_LINE,
           MakeColor(0, 128, 0));
    PlotXY(pPA, PANEL_VIDEOGRAPH, xARRAY, thdArrayDYN, 256, VAL_UNSIGNED_SHORT_INTEGER, VAL_THIN_LINE,
           MakeColor(0, 128, 0));
    RefreshGraph(pPA, PANEL_VIDEOGRAPH);
}

int CC_SLIDEVideoThreshold(int, int, int event, void *, int, int)
{
    Help(event, pPara2, PARA2_SLIDE_VTHD,
         "V-THD:\nWith this slider, the video-threshold for the calculation of the edges can be set. It is "
         "displayed by the green horiz. line!");
    switch (event) {
    case EVENT_LEFT_CLICK:
        // An AUTO preview needs a still video curve: end a running loop.
        if (IntVal(pPara2, PARA2_RING_VTHDMODE) == 1) stop_flag = 1;
        break;
    case EVENT_COMMIT: {
        ShowVideoGraph();
        const int v = IntVal(pPara2, PARA2_SLIDE_VTHD);
        // FIXED mode fills thdArray with the slider value. AUTO computes into thdArrayDYN from the
        // curve in adbuf and leaves thdArrayEE as it is, so old and new can be compared. Neither
        // branch changes pset.
        if (IntVal(pPara2, PARA2_RING_VTHDMODE) == 0) {
            FillFixedThreshold(thdArray, ADCMAX, (unsigned short)v);
            PlotVIDEOCurve(adbuf, thdArray, xARRAY);
        } else {
            FillDynThreshold(thdArrayDYN, adbuf, v);
            PlotAutoThresholdPreview();
        }
        break;
    }
    }
    return 0;
}

int CC_DROPvthdmode(int, int, int event, void *, int, int)
{
    Help(event, pPara2, PARA2_RING_VTHDMODE,
         "VIDEO-THD-MODE:\nFIXED: Horizontal video-threshold is used. \nAUTO:  Video-threshold is calculated "
         "from\nthe intensity profile.");
    if (event != EVENT_COMMIT) return 0;
    const int mode = IntVal(pPara2, PARA2_RING_VTHDMODE);
    const int rawOn = IntVal(pPA, PANEL_TOGG_RAW);
    // Saving is offered for AUTO only, hence the dimmed button in FIXED mode. Both branches put
    // the slider back to the parameter set's value for the chosen mode, which discards a position
    // that was moved but not sent or saved.
    if (mode == 0) {
        SetCtrlAttribute(pPara2, PARA2_BTN_SAVEVTHD, ATTR_DIMMED, 1);
        FillFixedThreshold(thdArray, ADCMAX, pset.VideoThdFix);
        SetCtrlVal(pPara2, PARA2_SLIDE_VTHD, (int)pset.VideoThdFix);
        PlotVIDEOCurve(adbuf, thdArray, xARRAY);
    } else {
        SetCtrlAttribute(pPara2, PARA2_BTN_SAVEVTHD, ATTR_DIMMED, 0);
        SetCtrlVal(pPara2, PARA2_SLIDE_VTHD, (int)pset.VideoThdAuto);
        // The raw toggle on the main panel selects which AUTO curve is drawn: 1 shows the one
        // computed here on the PC, anything else the stored one.
        PlotVIDEOCurve(adbuf, rawOn == 1 ? thdArrayDYN : thdArrayEE, xARRAY);
    }
    return 0;
}

// Stores the previewed AUTO threshold in the sensor and then reads the curve back. The busy check
// and the confirmation both come before the first change, so a refusal or a declined popup leaves
// pset, the curves and the sensor as they were.
static void SaveVideoThreshold(void)
{
    // Refused while another exchange waits, before anything is changed.
    if (RefuseIfLinkBusy()) return;
    ShowVideoGraph();
    if (!ConfirmPopup("ATTENTION!", "Light measureing section must be uncovered!")) return;
    // The preview counts as the stored curve from here on, until the read-back replaces it. If
    // GetDATA does not return 1, this copy remains. The byte count is that of thdArrayEE, so
    // thdArrayDYN and vtbuf must be at least as large.
    memcpy(thdArrayEE, thdArrayDYN, sizeof thdArrayEE);
    pset.VideoThdAuto = (uint16_t)IntVal(pPara2, PARA2_SLIDE_VTHD);
    // Both calls pass the same threshold, and only the storage place differs. Any switch position
    // other than RAM selects the EEPROM.
    if (IntVal(pPara2, PARA2_BINSW_TARGET) == RAM)
        WriteVideoDataToRAM(pset.VideoThdAuto);
    else
        WriteVideoDataToEE(pset.VideoThdAuto);
    Delay(0.2);  // the sensor computes and stores its curve first
    if (GetDATA(1) == 1) {
        memcpy(thdArrayEE, vtbuf, sizeof thdArrayEE);
        PlotVIDEOCurve(adbuf, thdArrayEE, xARRAY);
    }
}

int CC_CBTNSaveThreshold(int, int, int event, void *, int, int)
{
    Help(event, pPara2, PARA2_BTN_SAVEVTHD,
         "SAVE V-THD:\nWith this button the actual video-threshold\nis stored to the EEPROM of the "
         "sensor.\nATTENTION: LIGHT-MEASURING \nSECTION MUST BE FREE !");
    if (event == EVENT_COMMIT) SaveVideoThreshold();
    return 0;
}

int CC_BINSWTarget(int, int, int event, void *, int, int)
{
    Help(event, pPara2, PARA2_BINSW_TARGET,
         "TARGET SWITCH\nSelect storage location for video-threshold.\nRAM:    store in volatile RAM "
         "memory.\nEEPROM: store in nonvolatile EEPROM.");
    return 0;
}

int CC_DROP_FilterType(int, int, int event, void *, int, int)
{
    Help(event, pPara2, PARA2_RING_FILTER,
         "SMOOTH-VIDEO-SIGNAL:\nActivate/Deactivate digital filtering of the\nvideo-signal. A moving average of "
         "n-th\norder is applied to the video-data.");
    return 0;
}

int CC_DROPledSource(int, int, int event, void *, int, int)
{
    Help(event, pPara2, PARA2_RING_LEDSOURCE,
         "LED LIGHT-SOURCE:\nWith this drop-down element the type of the \nLED light source can be set.");
    if (event != EVENT_COMMIT) return 0;
    const int led = IntVal(pPara2, PARA2_RING_LEDSOURCE);
    // Comes before the values are revealed, so that the record's values are the last thing written
    // to the controls. For example, changing from source 3 to 1 reveals both background mode and
    // power, from 3 to 0 the power only, and from 1 to 3 neither.
    ApplyLedSource(led);
    // Controls that the old source showed as 0 or as off/on become live:
    // they show the record's value again, the one a SEND would write.
    if (led == 1 || led == 2) RevealShownValue(pPara2, PARA2_RING_BGMODE);
    if (led != 3) RevealShownValue(pPara2, PARA2_SLIDE_POWER);
    return 0;
}

int CC_DROPbgMode(int, int, int event, void *, int, int)
{
    Help(event, pPara2, PARA2_RING_BGMODE,
         "BACKGROUND-COMP-MODE:\nWith this drop-down element the background light-\ncompensation can be "
         "activated.");
    return 0;
}

int CC_DROPpowerMode(int, int, int event, void *, int, int)
{
    Help(event, pPara2, PARA2_RING_POWERMODE,
         "POWER-MODE:\nDrop-down element to enable or disable \nthe dynamic-power control at the\nlighting unit "
         "of the sensor hardware.");
    if (event == EVENT_COMMIT) ApplyPowerMode(IntVal(pPara2, PARA2_RING_POWERMODE));
    return 0;
}

// ---- page 3 ------------------------------------------------------------------------------------

int CC_DROP_TrigMode(int, int, int event, void *, int, int)
{
    Help(event, pPara3, PARA3_RING_TRIGMODE,
         "EXT-IN0-TRIG-MODE:\nSelect a working-mode at Q-VOR-sensor\nfor external IN0 digital input <pin3> wire "
         "of \n8-pole. female connector.");
    return 0;
}

int CC_DROPhardware(int, int, int event, void *, int, int)
{
    Help(event, pPara3, PARA3_RING_HARDWARE,
         "HARDWARE OPERATION-MODE:\nDrop-down element to enable or disable \nharware components e.g. the button "
         "or\npotentiometer at the sensor-housing.");
    if (event != EVENT_COMMIT) return 0;
    const int mode = IntVal(pPara3, PARA3_RING_HARDWARE);
    // Modes 1 and 3 dim the tolerance fields and every other mode frees them. The numbers in the
    // fields are not refilled here, unlike in CC_DROPtolMode.
    DimTolerances(mode == 1 || mode == 3);
    return 0;
}

int CC_NUMtrgPix(int, int, int event, void *, int, int)
{
    Help(event, pPara3, PARA3_NUM_TRGPIX,
         "MIN-TRIGGER-PIXEL:\nNumerical input to set the minimum \nnumber of dark-pixel for the internal-trigger "
         "\nevent at the sensor.");
    return 0;
}

int CC_DROPopMode(int, int, int event, void *, int, int)
{
    // Does not go through Help, since the position is worked out here, so it needs its own test
    // for the right click.
    if (event != EVENT_RIGHT_CLICK) return 0;
    // Measured from the page itself, not from the main tab control.
    int pageTop = 0, pageLeft = 0, t, l, h, w;
    GetPanelAttribute(pPara3, ATTR_TOP, &pageTop);
    GetPanelAttribute(pPara3, ATTR_LEFT, &pageLeft);
    GetCtrlBoundingRect(pPara3, PARA3_RING_CCDMODE, &t, &l, &h, &w);
    // The control's rectangle is relative to its page, so the page's own position is added. With
    // the page at top 100 and the control at 40, the popup opens at 100 + 40 + 25 = 165.
    ShowHelpAt(pageTop + t + 25, pageLeft + w + 5,
               "CCD-OPERATION-MODE:\nSet the operation mode of the linear-image sensor.\nNORMAL-SPEED -> HIGH "
               "RESOLUTION\nDOUBLE-SPEED -> HALF RESOLUTION");
    return 0;
}

int CC_DROPintrgMode(int, int, int event, void *, int, int)
{
    Help(event, pPara3, PARA3_RING_INTTRIG,
         "INTERNAL-TRIGGGER-MODE:\nDrop-down element to select an\ninternal trigger mode at the sensor.");
    if (event != EVENT_VAL_CHANGED) return 0;
    const int mode = IntVal(pPara3, PARA3_RING_INTTRIG);
    // Modes 1 and 2 are passed on as 1 and any other as 0, so ApplyIntTrigger learns only whether
    // one of these two is chosen, not which.
    ApplyIntTrigger(mode == 1 || mode == 2);
    return 0;
}
