// Main panel handlers of the measurement controls: RUN, STOP, VIDEO, RESET,
// the mm/pixel switch, the graph toggles, the evaluation limits, the graphs,
// the decorations and the main tab control.
#include <cmath>

#include "Q-VOR-LCX-PilotV40.h"
#include "globals.h"
#include "gui/geometry.h"
#include "gui/gui.h"
#include "gui/video.h"
#include "link/com232.h"
#include "ui.h"
#include "uir.h"

static const char kHelpRun[] =
    "RUN-BUTTON:\nStart the continuosly serial RS232-data-transfer\nbetween PC and sensor...\n"
    "A frame of 16 meas.-values is transferred!";
static const char kHelpStop[] = "STOP-BUTTON:\nStop the serial RS232-data-transfer\nbetween PC and sensor.";
static const char kHelpVideo[] =
    "VIDEO-BUTTON:\nTransfer video-signal (pixel information) = intensity\n"
    "profile of the linear-image sensor via the serial communication interface to PC.";
static const char kHelpReset[] =
    "RESET-BUTTON:\nReset the actual maxima und minima\nvalues at the analog output /PIN8/ of the sensor.\n"
    "No software/hardware reset is done !";
static const char kHelpMmSwitch[] =
    "MM/PIXEL SWITCH:\nWith this switch, the scaling of the Y-axis can be \nswitched between [mm] or [pixel]";
static const char kHelpZoom[] =
    "ZOOM-TOGGLE-BUTTON:\nActivate / Deactivate automatic zoom function for y-axis.   "
    "The y-axis is scaled automatically to the measurement-values";
static const char kHelpEdgeLeft[] = "E-BEG:\nSet evaluation begin at the sensor\nEvaluation starts with this pixel ...";
static const char kHelpEdgeRight[] = "E-END:\nSet evaluation end at the sensor\nEvaluation ends with this pixel ...";
// \xb4 is a single byte, the acute accent in Latin-1. The escape ends before "roll" because r is
// no hex digit; a letter from a to f in that place would be taken into the number.
static const char kHelpStripChart[] =
    "ROLL-GRAPH-WINDOW:\nVisualizes the actual meas. value in \xb4roll-mode\xb4. \n"
    " The latest value is rolling from the left (index=100) to the right.";
static const char kHelpVideoGraph[] =
    "VIDEO-GRAPH-WINDOW:\nVisualizes the actual video signal of the line-sensor.\n"
    "The video signal represents the analog-value over each pixel.";

// Help beside a main-panel control; the offsets differ per control.
enum HelpPlace { kBesideRight, kOverRightEdge, kFarLeft };

// Places the help text relative to the control's current rectangle, so it follows a moved control.
// For top 100, left 600 and width 80, kBesideRight gives 125/685, kOverRightEdge 100/655 and
// kFarLeft 100/320.
static void ShowMainHelp(int control, HelpPlace place, const char *text)
{
    int top = 0, left = 0, height = 0, width = 0;
    GetCtrlBoundingRect(pPA, control, &top, &left, &height, &width);
    switch (place) {
    case kBesideRight: ShowHelpAt(top + 25, left + width + 5, text); break;
    case kOverRightEdge: ShowHelpAt(top, left + width - 25, text); break;
    case kFarLeft: ShowHelpAt(top, left - width - 200, text); break;
    }
}

static void SetStatusTextsBlack(void)
{
    SetStatusColors(0x000000);
}

int CC_BTNRun(int, int, int event, void *, int, int)
{
    switch (event) {
    case EVENT_COMMIT:
        PushRUN();
        break;
    // The mouse-down comes before the commit, so the chart has its traces and grid before PushRUN
    // starts. 101 points per screen cover the indices 0 to 100.
    case EVENT_LEFT_CLICK:
        SetCtrlAttribute(pPA, PANEL_STRIPCHART, ATTR_NUM_TRACES, 6);
        SetCtrlAttribute(pPA, PANEL_STRIPCHART, ATTR_POINTS_PER_SCREEN, 101);
        SetCtrlAttribute(pPA, PANEL_STRIPCHART, ATTR_GRID_VISIBLE, 1);
        SetStatusTextsBlack();
        break;
    case EVENT_RIGHT_CLICK:
        ShowMainHelp(PANEL_BTN_RUN, kBesideRight, kHelpRun);
        break;
    }
    return 0;
}

int CC_BTNStop(int, int, int event, void *, int, int)
{
    switch (event) {
    case EVENT_COMMIT:
        // Set here too, for a commit that no click or key press came before, and ahead of PushSTOP
        // so that the flag already stands when it runs.
        stop_flag = 1;
        PushSTOP();
        break;
    // Already on mouse-down, so the loop ends after its current exchange.
    case EVENT_LEFT_CLICK:
    case EVENT_KEYPRESS:
        stop_flag = 1;
        break;
    case EVENT_RIGHT_CLICK:
        ShowMainHelp(PANEL_BTN_STOP, kBesideRight, kHelpStop);
        break;
    }
    return 0;
}

int CC_BTNVideo(int, int, int event, void *, int, int)
{
    switch (event) {
    case EVENT_COMMIT:
        // PushVIDEO runs with the RAM as target, whatever was selected before.
        SelectRamTarget();
        PushVIDEO();
        break;
    // Prepares the graph on mouse-down, ahead of the transfer that the commit starts. The unit is
    // read from the switch itself, so the axes match what the user sees there.
    case EVENT_LEFT_CLICK: {
        int mm = 0;
        GetCtrlVal(pPA, PANEL_MMSWITCH, &mm);
        SetupVideoGraph(mm);
        SetStatusTextsBlack();
        break;
    }
    case EVENT_RIGHT_CLICK:
        ShowMainHelp(PANEL_BTN_VIDEO, kBesideRight, kHelpVideo);
        break;
    }
    return 0;
}

int CC_ButtonReset(int, int, int event, void *, int, int)
{
    switch (event) {
    case EVENT_COMMIT:
        // Sends the reset at once only when no loop is running. Otherwise reset_flag just notes
        // the request, so this handler does not start an exchange of its own in the middle of the
        // loop's. The direct way also clears a request still noted.
        if (stop_flag == 1) {
            PushRESET();
            reset_flag = 0;
        } else {
            reset_flag = 1;
        }
        break;
    case EVENT_RIGHT_CLICK:
        ShowMainHelp(PANEL_BTN_RESET, kBesideRight, kHelpReset);
        break;
    }
    return 0;
}

// Changes the unit everywhere at once: mm_flag, the x values in xARRAY, both axes, the caption and
// the decimals of the three displays. They have to change together, or curves would be drawn in
// one unit against an axis in the other. Any value but 1 selects pixels.
static void SwitchUnit(int millimetres)
{
    const int displays[3] = {PANEL_NUM_ANALOG, PANEL_NUM_MAX, PANEL_NUM_MIN};
    if (millimetres == 1) {
        mm_flag = 1;
        xARRAY = xArray_mm;
        // ceil puts the axis end on the next whole millimetre, so the top of the range still fits:
        // a range of 28.6 would give an axis up to 29.
        SetAxisScalingMode(pPA, PANEL_STRIPCHART, VAL_LEFT_YAXIS, VAL_MANUAL, 1.0, ceil(MAXRANGE_MM));
        SetAxisScalingMode(pPA, PANEL_VIDEOGRAPH, VAL_XAXIS, VAL_MANUAL, 0.0, ceil(MAXRANGE_MM));
        SetCtrlAttribute(pPA, PANEL_VIDEOGRAPH, ATTR_XPRECISION, 1);
        SetCtrlVal(pPA, PANEL_VIDEO_XCAPTION, "Linear Image Sensor [mm]");
        for (int c : displays) SetCtrlAttribute(pPA, c, ATTR_PRECISION, (int)PRECISION);
    } else {
        mm_flag = 0;
        xARRAY = xArray_pi;
        SetAxisScalingMode(pPA, PANEL_STRIPCHART, VAL_LEFT_YAXIS, VAL_MANUAL, 1.0, ADCMAX);
        // The pixel axis ends at the pixel count in hwinfo, while the strip chart above goes up to
        // ADCMAX.
        SetAxisScalingMode(pPA, PANEL_VIDEOGRAPH, VAL_XAXIS, VAL_MANUAL, 1.0, hwinfo.pixelCount);
        SetCtrlAttribute(pPA, PANEL_VIDEOGRAPH, ATTR_XPRECISION, 0);
        SetCtrlVal(pPA, PANEL_VIDEO_XCAPTION, "Linear Image Sensor [pixel]");
        for (int c : displays) SetCtrlAttribute(pPA, c, ATTR_PRECISION, 0);
    }
    // While a loop runs its next cycle redraws in the new unit.
    if (stop_flag == 1) {
        int thdMode = 0;
        GetCtrlVal(pPara2, PARA2_RING_VTHDMODE, &thdMode);
        // Mode 0 is the fixed threshold, drawn from thdArray; in the other modes the threshold
        // curve comes from vtbuf.
        if (thdMode == 0)
            PlotVIDEOCurve(adbuf, thdArray, xARRAY);
        else
            PlotVIDEOCurve(adbuf, vtbuf, xARRAY);
    }
}

// Takes the new position from the control that sent the event. The change is accepted during a
// running loop too; SwitchUnit then leaves the redrawing to that loop.
int CC_BINSWmillimeter(int panel, int control, int event, void *, int, int)
{
    switch (event) {
    case EVENT_VAL_CHANGED: {
        int mm = 0;
        GetCtrlVal(panel, control, &mm);
        SwitchUnit(mm);
        break;
    }
    case EVENT_RIGHT_CLICK:
        ShowMainHelp(PANEL_MMSWITCH, kBesideRight, kHelpMmSwitch);
        break;
    }
    return 0;
}

// Only the help is handled here; a change of the toggle triggers no action in this handler.
int CC_TOGGButtonZoom(int, int, int event, void *, int, int)
{
    if (event == EVENT_RIGHT_CLICK) ShowMainHelp(PANEL_TOGG_ZOOM, kBesideRight, kHelpZoom);
    return 0;
}

int CC_TOGGButtonRaw(int panel, int control, int event, void *, int, int)
{
    if (event == EVENT_VAL_CHANGED) {
        int on = 0;
        GetCtrlVal(panel, control, &on);
        // Only switching on acts: the thresholds are set flat. Switching off leaves them as they
        // are.
        if (on) SetFlatThresholds();
    }
    return 0;
}

int CC_NEDITEdgeLeft(int panel, int control, int event, void *, int, int)
{
    switch (event) {
    case EVENT_COMMIT: {
        unsigned short v = 0;
        bool limited = false;
        GetCtrlVal(panel, control, &v);
        // The entered pixel is checked against pixB and pixE, and limited reports whether it had
        // to be changed.
        v = LimitEvalBegin(v, pixB, pixE, &limited);
        // Only a corrected value goes into pset here. The control and the cursor get v in either
        // case, so both show the same pixel.
        if (limited) pset.EvalBegin = v;
        SetCtrlVal(panel, control, (int)v);
        // Cursor 2 of the bar graph marks the evaluation begin; cursor 3 marks the end and is
        // moved by CC_NEDITEdgeRight.
        SetGraphCursor(pPA, PANEL_BARGRAPH, 2, v, 1.0);
        break;
    }
    case EVENT_RIGHT_CLICK:
        ShowMainHelp(PANEL_NUM_EBEG, kOverRightEdge, kHelpEdgeLeft);
        break;
    }
    return 0;
}

int CC_NEDITEdgeRight(int panel, int control, int event, void *, int, int)
{
    switch (event) {
    case EVENT_COMMIT: {
        unsigned short v = 0;
        bool limited = false;
        GetCtrlVal(panel, control, &v);
        // Same sequence as for the begin, with the limit rule for the end; pset.EvalEnd is written
        // only when the entry was corrected.
        v = LimitEvalEnd(v, pixB, pixE, &limited);
        if (limited) pset.EvalEnd = v;
        SetCtrlVal(panel, control, (int)v);
        SetGraphCursor(pPA, PANEL_BARGRAPH, 3, v, 1.0);
        break;
    }
    case EVENT_RIGHT_CLICK:
        ShowMainHelp(PANEL_NUM_EEND, kFarLeft, kHelpEdgeRight);
        break;
    }
    return 0;
}

int CC_GRAPHRaw(int, int, int event, void *, int, int)
{
    if (event == EVENT_RIGHT_CLICK) ShowMainHelp(PANEL_STRIPCHART, kBesideRight, kHelpStripChart);
    return 0;
}

int CC_GRAPHVideo(int, int, int event, void *, int, int)
{
    if (event == EVENT_RIGHT_CLICK) ShowMainHelp(PANEL_VIDEOGRAPH, kBesideRight, kHelpVideoGraph);
    return 0;
}

int CC_DECOmaxmin1(int, int, int event, void *, int, int)
{
    if (event != EVENT_LEFT_DOUBLE_CLICK) return 0;
    // deco_flag holds whether the group is visible now. From 1, a double click hides the three
    // displays and the RESET button and stores 0; the next one shows them again.
    const int show = deco_flag == 0 ? 1 : 0;
    const int group[4] = {PANEL_NUM_ANALOG, PANEL_NUM_MAX, PANEL_NUM_MIN, PANEL_BTN_RESET};
    for (int c : group) SetCtrlAttribute(pPA, c, ATTR_VISIBLE, show);
    // The text is no part of the group and stays visible in both states.
    SetCtrlAttribute(pPA, PANEL_MAXMIN_TEXT, ATTR_VISIBLE, 1);
    deco_flag = show;
    return 0;
}

int CC_DECOrunstop(int, int, int, void *, int, int)
{
    return 0;
}

int CC_TABmain(int panel, int control, int event, void *, int, int)
{
    if (event == EVENT_ACTIVE_TAB_CHANGE) {
        int page = 0, pageHandle = 0;
        GetActiveTabPage(panel, control, &page);
        GetPanelHandleFromTabPage(panel, control, page, &pageHandle);
    }
    return 0;
}
