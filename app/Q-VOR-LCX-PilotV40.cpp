// Program start, start values, alignment of the controls with the state,
// main window events, shutdown.
#include "Q-VOR-LCX-PilotV40.h"
#include "winmain.h"

#include <clocale>
#include <cstdio>
#include <cstring>

#include "globals.h"
#include "gui/gui.h"
#include "link/com232.h"
#include "logo/logo.h"
#include "mainmenu.h"
#include "marks.h"
#include "reconnect.h"
#include "rs232.h"
#include "tcp.h"
#include "ui.h"
#include "uir.h"
#include "util.h"

void RegisterAllCallbacks(void);

static const char kPanelFile[] = "Q-VOR-LCX-PilotV40.uir";

// ---- help panel ----------------------------------------------------------------------

int CC_PANELpopup(int panel, int event, void *, int, int)
{
    switch (event) {
    case EVENT_LEFT_CLICK:
    case EVENT_RIGHT_CLICK:
    case EVENT_LOST_FOCUS:
    case EVENT_CLOSE:
        HidePanel(panel);
        break;
    }
    return 0;
}

// The help panel's text control fills it: clicks there count as clicks on the panel.
int CC_TEXThelp(int, int, int event, void *, int e1, int e2)
{
    if (event == EVENT_LEFT_CLICK || event == EVENT_RIGHT_CLICK || event == EVENT_LOST_FOCUS)
        return CC_PANELpopup(pPH, event, nullptr, e1, e2);
    return 0;
}

// ---- strip chart ---------------------------------------------------------------------------

// Limits dark green, teach value black, M, B and A red: the strip chart's
// six traces, set at start-up and again on every resize.
static void SetupStripChartTraces(void)
{
    static const unsigned int kColors[6] = {0x008000, 0x008000, 0x000000, 0xFF0000, 0xFF0000, 0xFF0000};
    // Traces count from 1 and the colour table from 0, so trace 3 takes kColors[2], the black of
    // the teach value.
    for (int trace = 1; trace <= 6; trace++) {
        SetTraceAttribute(pPA, PANEL_STRIPCHART, trace, ATTR_TRACE_VISIBLE, 1);
        SetTraceAttribute(pPA, PANEL_STRIPCHART, trace, ATTR_TRACE_COLOR, (int)kColors[trace - 1]);
    }
    SetCtrlAttribute(pPA, PANEL_STRIPCHART, ATTR_NUM_TRACES, 6);
}

// ---- start values ----------------------------------------------------------------------

static void SetRecordStartValues(void)
{
    // The parameter set comes first, because the fixed threshold curve further down is computed
    // from pset.VideoThdFix.
    pset = DefaultParaSet();

    memset(&cal, 0, sizeof cal);
    cal.hwType = 472917;
    cal.xfSize = 2048;
    cal.umSlope = 2048000;
    cal.umObjectDist = 1000000;
    cal.umFieldSize = 500000;

    memset(&hwinfo, 0, sizeof hwinfo);
    hwinfo.sensorType = 361206;
    hwinfo.hwType = 472742;
    hwinfo.field16 = 1024;
    hwinfo.pixelCount = 4096;
    hwinfo.field20 = 1;
    hwinfo.field22 = 1024;

    ADCMAX = 255;
    PRECISION = 1;
    HWTYPE = 3;
    MAXRANGE_MM = 520.0;
    // Needs MAXRANGE_MM and pixelCount from the lines above: 520.0 / 4096 gives about 0.127 mm per
    // pixel.
    YSCALE_FAC = MAXRANGE_MM / hwinfo.pixelCount;
    // The 256 samples stand for every fourth pixel position, so the x axis runs from 0 to 1020.
    for (int i = 0; i < 256; i++) xArray_pi[i] = 4.0 * i;
    xARRAY = xArray_pi;
    mm_flag = 0;

    FillFixedThreshold(thdArray, ADCMAX, pset.VideoThdFix);
    memcpy(thdArrayEE, thdArray, sizeof thdArrayEE);

    stop_flag = 1;
    teach_flag = 0;
    target = RAM;
    cal_start_flag = cal_save_flag = cal_exit_flag = cal_file_flag = 0;
    hide_flag = 1;
    deco_flag = 0;
    err_flag = 0;

    head = FrameHeader{0x55, 1, 0, 0, 0, 0};

    // These link values are set before InitVars calls ReadIniFile, so they cannot overwrite
    // anything taken from the settings file.
    comtype = 0;
    rs232port = 1;
    rs232baudrate = 4;
    tcpport = 5000;
    rs232con = 0;
    tcpcon = 0;
    tcp_hconversation = 0;
    dataSizeRec = 0;

    service_code_hwinfo = 19523;
    service_unlock_code = 8276;
}

// Needs the panels and tab pages loaded, since it writes to pPA, pConn and pRec. The order
// matters: start values, then the paths, then the settings file, and only then the drawing that
// depends on pset.
void InitVars(void)
{
    SetRecordStartValues();

    snprintf(szSoftName, sizeof szSoftName, "Q-VOR-LCX-Pilot");
    snprintf(szSoftBuildDate, sizeof szSoftBuildDate, "Build: V4.0.0  17/Mar/2016");
    snprintf(szVersion, sizeof szVersion, "V4.0");
    SetPanelAttribute(pPA, ATTR_TITLE, "Q-VOR-LCX-Series CONTROL-PANEL");

    ShowLogo(1);

    // Settings, records and the file dialogs go where the user may write:
    // the program directory, or a directory of his own when it is installed
    // read-only.
    GetProjectDir(dir_name);
    // When no settings directory can be had, the program directory takes its place, so proj_dir is
    // filled before the path names below are built from it.
    if (GetSettingsDir(proj_dir) < 0) snprintf(proj_dir, sizeof proj_dir, "%s", dir_name);
    MakePathname(proj_dir, "LCX-Pilot.ini", appini_pathname);

    // AppFinish gives this combo box back before it discards the panels.
    Combo_NewComboBox(pConn, CONN_STR_IPADDR);
    SetCtrlAttribute(pConn, CONN_STR_IPADDR, ATTR_TEXT_BGCOLOR, 0xE0E0E0);

    // Must come after appini_pathname is built and before the cursors and the tolerance band are
    // drawn from pset.
    ReadIniFile(appini_pathname);

    MakePathname(proj_dir, "RECORD.DAT", rec_fname);
    SetCtrlVal(pRec, REC_STR_FILE, rec_fname);
    SetCtrlVal(pRec, REC_DATE, DateStr());

    // Plot handle -1 stands for all plots of the graph.
    DeleteGraphPlot(pPA, PANEL_BARGRAPH, -1, VAL_IMMEDIATE_DRAW);
    SetGraphCursor(pPA, PANEL_BARGRAPH, 1, pset.TeachValue, 1.0);
    SetGraphCursor(pPA, PANEL_BARGRAPH, 2, pset.EvalBegin, 1.0);
    SetGraphCursor(pPA, PANEL_BARGRAPH, 3, pset.EvalEnd, 1.0);
    // The green band spans the tolerance around the teach value: teach 2000, lower 30 and upper 50
    // give 1970 to 2050. It is drawn up to 0.25, below the cursors at 1.0.
    PlotRectangle(pPA, PANEL_BARGRAPH, (double)pset.TeachValue - pset.LowerTolerance, 0.0,
                  (double)pset.TeachValue + pset.UpperTolerance, 0.25, VAL_GREEN, VAL_GREEN);
    RefreshGraph(pPA, PANEL_BARGRAPH);
    // The traces have their colours from the start, not only after the first resize.
    SetupStripChartTraces();

    SetStatusColors(VAL_BLACK);

    // Repeats the fill from SetRecordStartValues now that the settings file has been read, so that
    // the curves follow the present values of ADCMAX and pset.VideoThdFix.
    for (int i = 0; i < 256; i++) xArray_pi[i] = 4.0 * i;
    FillFixedThreshold(thdArray, ADCMAX, pset.VideoThdFix);
    memcpy(thdArrayEE, thdArray, sizeof thdArrayEE);
    xARRAY = xArray_pi;
}

// ---- aligning the controls with the state ------------------------------------------------

static double ToMm(unsigned short value)
{
    // With a slope of 2048000 one pixel is 0.125 mm, so 800 gives 100 mm. The cast comes first
    // because 2048000 * 4095 would overflow a 32-bit integer.
    return (double)pset.umSlope * value / 16384000.0;
}

// Takes the modes from the ring controls, not from pset, and dims, hides or fills the dependent
// controls to match. It may also talk to the sensor, because a threshold mode other than 0 fetches
// the curve with GetDATA.
void InitGUI(void)
{
    ApplyLinkLayout(comtype);
    SetCtrlVal(pPA, PANEL_COMPORT, (int)rs232port);
    SetCtrlVal(pPA, PANEL_IPADDRESS, szIPhostName);

    int t = 0;
    GetCtrlVal(pPara1, PARA1_RING_TOLMODE, &t);
    // These two carry the tolerances that are really in force down to the millimetre displays at
    // the end. They start with pset and are replaced when the tolerance mode supplies its own
    // value.
    unsigned short tolUp = pset.UpperTolerance, tolLo = pset.LowerTolerance;
    if (t > 0) {
        SetCtrlAttribute(pPara1, PARA1_NUM_TOLHIGH, ATTR_DIMMED, 1);
        SetCtrlAttribute(pPara1, PARA1_NUM_TOLLOW, ATTR_DIMMED, 1);
        SetCtrlAttribute(pPara1, PARA1_RING_TOLMODE, ATTR_DIMMED, 0);
        // A zero tolPix is not shown: the fields keep their contents and the millimetre values
        // still come from pset.
        if (raw.tolPix != 0) {
            SetCtrlVal(pPara1, PARA1_NUM_TOLHIGH, (int)raw.tolPix);
            SetCtrlVal(pPara1, PARA1_NUM_TOLLOW, (int)raw.tolPix);
            tolUp = tolLo = raw.tolPix;
        }
    } else {
        SetCtrlAttribute(pPara1, PARA1_NUM_TOLHIGH, ATTR_DIMMED, 0);
        SetCtrlAttribute(pPara1, PARA1_NUM_TOLLOW, ATTR_DIMMED, 0);
        SetCtrlAttribute(pPara1, PARA1_RING_TOLMODE, ATTR_DIMMED, 0);
        SetCtrlVal(pPara1, PARA1_NUM_TOLHIGH, (int)pset.UpperTolerance);
        SetCtrlVal(pPara1, PARA1_NUM_TOLLOW, (int)pset.LowerTolerance);
    }

    int hwMode = 0;
    GetCtrlVal(pPara3, PARA3_RING_HARDWARE, &hwMode);
    // Has the last word on both tolerance fields. With t = 0 the branch above enables them, but
    // hardware mode 1 or 3 dims them again here.
    int dimTol = (hwMode == 1 || hwMode == 3 || t > 0) ? 1 : 0;
    SetCtrlAttribute(pPara1, PARA1_NUM_TOLHIGH, ATTR_DIMMED, dimTol);
    SetCtrlAttribute(pPara1, PARA1_NUM_TOLLOW, ATTR_DIMMED, dimTol);

    int powerMode = 0;
    GetCtrlVal(pPara2, PARA2_RING_POWERMODE, &powerMode);
    // Mode 1 locks the power slider, mode 2 the exposure slider, and any other mode leaves both
    // usable.
    SetCtrlAttribute(pPara2, PARA2_SLIDE_POWER, ATTR_DIMMED, powerMode == 1 ? 1 : 0);
    SetCtrlAttribute(pPara2, PARA2_SLIDE_EXPOSURE, ATTR_DIMMED, powerMode == 2 ? 1 : 0);

    int intTrig = 0;
    GetCtrlVal(pPara3, PARA3_RING_INTTRIG, &intTrig);
    // At 0 the trigger pixel field is dimmed and the three main panel displays vanish, which also
    // keeps the dark-pixel value out of MainPanelValuesText.
    SetCtrlAttribute(pPara3, PARA3_NUM_TRGPIX, ATTR_DIMMED, intTrig > 0 ? 0 : 1);
    SetCtrlAttribute(pPA, PANEL_NUM_DARKPIX, ATTR_VISIBLE, intTrig > 0 ? 1 : 0);
    SetCtrlAttribute(pPA, PANEL_LED_INTTRIG, ATTR_VISIBLE, intTrig > 0 ? 1 : 0);
    SetCtrlAttribute(pPA, PANEL_INTTRIG_TEXT, ATTR_VISIBLE, intTrig > 0 ? 1 : 0);

    int vthdMode = 0;
    GetCtrlVal(pPara2, PARA2_RING_VTHDMODE, &vthdMode);
    // Mode 0 draws the locally computed curve, so there is nothing to save and the button is
    // dimmed. The other modes need the curve from the sensor.
    if (vthdMode == 0) {
        SetCtrlAttribute(pPara2, PARA2_BTN_SAVEVTHD, ATTR_DIMMED, 1);
        PlotVIDEOCurve(adbuf, thdArray, xARRAY);
    } else {
        SetCtrlAttribute(pPara2, PARA2_BTN_SAVEVTHD, ATTR_DIMMED, 0);
        // Unless the reply is 1, the stored curves and the graph stay as they were.
        if (GetDATA(1) == 1) {
            // vtbuf is signed and the targets are unsigned. memcpy carries the 16 bits over
            // unchanged, so what reads as -25536 in vtbuf becomes 40000.
            memcpy(thdArrayEE, vtbuf, sizeof thdArrayEE);
            memcpy(thdArrayDYN, thdArrayEE, sizeof thdArrayDYN);
            ShowStatus(szVersion);
            PlotVIDEOCurve(adbuf, vtbuf, xARRAY);
        }
    }

    int m = 0;
    GetCtrlVal(pRec, REC_RING_RS232MODE, &m);
    // Modes 2 and 3 lock the whole recorder page. Mode 1 locks only the interval, and the
    // remaining modes lock nothing.
    if (m == 2 || m == 3) {
        for (int c : {REC_NUM_INTERVAL, REC_NUM_SAMPLES, REC_BTN_START, REC_PICBTN_FILE, REC_BTN_STOP})
            SetCtrlAttribute(pRec, c, ATTR_DIMMED, 1);
    } else {
        SetCtrlAttribute(pRec, REC_NUM_INTERVAL, ATTR_DIMMED, m == 1 ? 1 : 0);
        for (int c : {REC_NUM_SAMPLES, REC_BTN_START, REC_PICBTN_FILE, REC_BTN_STOP})
            SetCtrlAttribute(pRec, c, ATTR_DIMMED, 0);
    }

    SetCtrlVal(pPA, PANEL_NUM_TOLUP_MM, ToMm(tolUp));
    SetCtrlVal(pPara1, PARA1_NUM_TOLHIGH_MM, ToMm(tolUp));
    SetCtrlVal(pPA, PANEL_NUM_TOLLO_MM, ToMm(tolLo));
    SetCtrlVal(pPara1, PARA1_NUM_TOLLOW_MM, ToMm(tolLo));
    SetCtrlVal(pPara1, PARA1_NUM_TEACH_MM, ToMm(pset.TeachValue));

    // AppStart chooses a tab page before it calls InitGUI, so a link error overrides that choice
    // and brings up page 5, the connection page.
    if (err_flag == 1) {
        DimmButtons(1);
        SetActiveTabPage(pPA, PANEL_TAB_MAIN, 5);
    }
}

// ---- main window events -----------------------------------------------------------------

static void CloseSequence(void)
{
    // Both flags are raised before the half-second delay below, so that code run by its event
    // processing already sees the shutdown.
    stop_flag = 1;
    exit_flag = 1;
    CancelReconnect();  // a wait for the sensor to come back would hold the program open
    WriteIniFile(appini_pathname);
    DelayWithEventProcessing(0.5);
    // The queues are touched only while the port is open; zero or a negative rs232con means it is
    // not. The port itself is closed later, by AppFinish.
    if (rs232con > 0) {
        if (GetOutQLen(rs232openport) > 0) FlushOutQ(rs232openport);
        if (GetInQLen(rs232openport) > 0) FlushInQ(rs232openport);
    }
    // Lets RunUserInterface in WinMain return, after which AppFinish releases the link and the
    // panels.
    QuitUserInterface(0);
}

int CC_PANEL(int panel, int event, void *, int, int)
{
    switch (event) {
    case EVENT_CLOSE:
        CloseSequence();
        break;
    case EVENT_PANEL_SIZE:
        SetupStripChartTraces();
        break;
    case EVENT_RIGHT_DOUBLE_CLICK:
        // Zoom off, then height 548 and width 780, then centring, because the centred position
        // depends on the final size.
        SetPanelAttribute(panel, ATTR_WINDOW_ZOOM, VAL_NO_ZOOM);
        SetPanelSize(panel, 548, 780);
        CenterPanel(panel);
        break;
    default:
        break;
    }
    return 0;
}

// Sends a termination request through the same path as closing the window, so the settings are
// saved then too.
static void OnTerminationSignal(void)
{
    CC_PANEL(pPA, EVENT_CLOSE, nullptr, 0, 0);
}

// ---- start and end --------------------------------------------------------------------------

int AppStart(int argc, char **argv)
{
    if (InitCVIRTE(argc, argv) < 0) return -1;
    // The files and texts of this program use a decimal point, whatever the
    // user's locale (the toolkit sets the numeric locale from the system).
    setlocale(LC_NUMERIC, "C");
    // Loading a panel ties the callback names in the resource file to functions, so the names must
    // be registered before LoadPanel.
    RegisterAllCallbacks();
    RegisterControlNames(kUirControlNames, UIR_CONTROL_COUNT);
    // The help panel is a child of the main panel and needs its handle, so the main panel is
    // loaded first. If that fails, the second load is not tried.
    if ((pPA = LoadPanel(0, kPanelFile, PANEL)) < 0 || (pPH = LoadPanel(pPA, kPanelFile, HELPPANEL)) < 0) {
        fprintf(stderr, "Q-VOR-LCX-Pilot: cannot load the panel resource file \"%s\" from the program directory.\n",
                kPanelFile);
        return -1;
    }
    // Page indexes count from 0. The calibration page holds a tab control of its own, so pCalib
    // must be known before its two sub-pages.
    GetPanelHandleFromTabPage(pPA, PANEL_TAB_MAIN, 0, &pPara1);
    GetPanelHandleFromTabPage(pPA, PANEL_TAB_MAIN, 1, &pPara2);
    GetPanelHandleFromTabPage(pPA, PANEL_TAB_MAIN, 2, &pPara3);
    GetPanelHandleFromTabPage(pPA, PANEL_TAB_MAIN, 3, &pCalib);
    GetPanelHandleFromTabPage(pPA, PANEL_TAB_MAIN, 4, &pRec);
    GetPanelHandleFromTabPage(pPA, PANEL_TAB_MAIN, 5, &pConn);
    GetPanelHandleFromTabPage(pCalib, CALIB_TAB, 0, &pCal1);
    GetPanelHandleFromTabPage(pCalib, CALIB_TAB, 1, &pCal2);

    InitVars();
    InstallMainMenu();
    InstallJournalMessages();
    InstallEditMarks();
    // Installed after InitVars, since the close sequence writes the settings to appini_pathname.
    InstallTerminationHandler(OnTerminationSignal);

    // Page 0 comes up only if the link opens and the first data exchange succeeds; otherwise the
    // user lands on the connection page.
    if (Link().open() == 1)
        SetActiveTabPage(pPA, PANEL_TAB_MAIN, InitDataExchange() == 1 ? 0 : 5);
    else
        SetActiveTabPage(pPA, PANEL_TAB_MAIN, 5);

    // Runs after the data exchange, so that the controls reflect what it brought, and before the
    // window is displayed.
    InitGUI();

    DisplayPanel(pPA);
    SetActivePanel(pPA);
    SetActiveCtrl(pPA, PANEL_BTN_STOP);
    return 0;
}

// Discarding pPA takes the help panel and the tab pages with it, so the combo box on the
// connection page has to go first.
void AppFinish(void)
{
    CloseLink();
    Combo_DiscardComboBox(pConn, CONN_STR_IPADDR);
    DiscardPanel(pPA);
}

// A failed start returns at once, without the event loop and without AppFinish.
int WinMain(int argc, char **argv)
{
    if (AppStart(argc, argv) < 0) return -1;
    RunUserInterface();
    AppFinish();
    return 0;
}
