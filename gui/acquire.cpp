// Acquisition loops: RUN (measurement records into the bar graph and strip
// chart), VIDEO (measurement record and video signal), STOP, and the service
// of the requests other handlers raise while a loop owns the link.
#include <cstring>

#include "globals.h"
#include "reconnect.h"
#include "gui/geometry.h"
#include "gui/gui.h"
#include "link/com232.h"
#include "popup/popup.h"
#include "status.h"
#include "ui.h"
#include "uir.h"
#include "util.h"

static const unsigned int kErrorColor = 0xFF0000;
static const char kRunTimeoutSerial[] = "Timeout RS232-Line!";
static const char kRunTimeoutTcp[] = "Timeout TCP-Server-error!";

// The loops show which way the last reply went, so a running link is visibly alive.
static void ShowArrowStatus(void)
{
    if (arrow_flag == 0) {
        SetStatus("Transmission successful  ---> Line Ok!");
        arrow_flag = 1;
    } else {
        SetStatus("Transmission successful <---  Line Ok!");
        arrow_flag = 0;
    }
    ShowStatusText();
}

static void DimForLoop(void)
{
    SetCtrlAttribute(pPA, PANEL_BTN_STOP, ATTR_DIMMED, 0);
    SetCtrlAttribute(pPA, PANEL_BTN_RUN, ATTR_DIMMED, 1);
    SetCtrlAttribute(pPA, PANEL_BTN_VIDEO, ATTR_DIMMED, 1);
    SetCtrlAttribute(pPA, PANEL_BTN_GET, ATTR_DIMMED, 1);
    SetCtrlAttribute(pPara2, PARA2_BTN_SAVEVTHD, ATTR_DIMMED, 1);
    SetCtrlAttribute(pCal1, CAL1_BTN_FACTORY, ATTR_DIMMED, 1);
}

static void ShowRunGraphs(int run)
{
    SetCtrlAttribute(pPA, PANEL_STRIPCHART, ATTR_VISIBLE, run);
    SetCtrlAttribute(pPA, PANEL_TOGG_ZOOM, ATTR_VISIBLE, run);
    SetCtrlAttribute(pPA, PANEL_VIDEOGRAPH, ATTR_VISIBLE, !run);
    SetCtrlAttribute(pPA, PANEL_VIDEO_XCAPTION, ATTR_VISIBLE, !run);
    SetCtrlAttribute(pPA, PANEL_TOGG_RAW, ATTR_VISIBLE, !run);
}

// A failed exchange of the loop: the connection page comes to the front in red.
static void ShowLoopTimeout(const char *text)
{
    SetActiveTabPage(pPA, PANEL_TAB_MAIN, 5);
    SetStatusColors(kErrorColor);
    ShowStatus(text);
    stop_flag = -1;
}

// The loops ask for replies far more often than a screen can show them: a
// cycle takes in its record (the strip chart keeps every sample) and the
// displays show the newest one once per frame, from the event loop.
static const int kLoopFrameSlot = 0;
static const void *g_videoThreshold;  // what the newest video cycle thresholds with

static void ShowRunCycle(void *)
{
    PlotVIDEOBarGraph();
    ShowStripChart();
}

static void ShowVideoCycle(void *)
{
    PlotVIDEOBarGraph();
    DeleteGraphPlot(pPA, PANEL_VIDEOGRAPH, -1, VAL_DELAYED_DRAW);
    SetCtrlAttribute(pPA, PANEL_VIDEOGRAPH, ATTR_REFRESH_GRAPH, 0);
    PlotVIDEOCurve(adbuf, g_videoThreshold, xARRAY);
}

static int RequestPending(void)
{
    return send_flag == 1 || get_flag == 1 || teach_flag == 1 || reset_flag == 1 || cal_start_flag == 1 ||
           cal_save_flag == 1 || cal_exit_flag == 1;
}

// Requests raised by handlers that ran nested inside the cycle, in their fixed order.
static void ServeRequests(void)
{
    // A request may take what the displays show (SEND, the calibration's
    // value): they show the newest record first.
    if (RequestPending()) FlushFrameCall(kLoopFrameSlot);
    if (send_flag == 1) {
        PushSEND((unsigned short)target);
        send_flag = 0;
    }
    if (get_flag == 1) {
        PushGET((unsigned short)target);
        get_flag = 0;
    }
    if (teach_flag == 1) {
        PushTEACH();
        teach_flag = 0;
    }
    if (reset_flag == 1) {
        PushRESET();
        reset_flag = 0;
    }
    if (cal_start_flag == 1) {
        ActivateCalibration(1);
        cal_start_flag = 0;
    }
    if (cal_save_flag == 1) {
        ActivateCalibration(2);
        cal_save_flag = 0;
    }
    if (cal_exit_flag == 1) {
        ActivateCalibration(0);
        cal_exit_flag = 0;
        stop_flag = 1;
    }
}

void PushRUN(void)
{
    // Started from a handler nested inside another exchange's wait: the
    // buffers are taken, so the loop must not begin.
    if (RefuseIfLinkBusy()) return;

    ShowRunGraphs(1);
    DimForLoop();
    SelectRamTarget();
    stop_flag = 0;
    arrow_flag = 0;
    running_loop = LOOP_RUN;

    while (stop_flag == 0) {
        FillTxBuf(ORD_RAW, 0, nullptr, 0);
        if (DataExchange(8) != 1) {
            ShowLoopTimeout(LinkText(kRunTimeoutSerial, kRunTimeoutTcp));
            break;
        }
        ShowArrowStatus();
        memcpy(&raw, szReadBuf + 8, sizeof raw);
        TakeStripSample();
        PostFrameCall(kLoopFrameSlot, ShowRunCycle, nullptr);

        ServeRequests();
        if (exit_flag == 1) {
            stop_flag = 1;
            break;
        }
    }
    FlushFrameCall(kLoopFrameSlot);  // the last record is shown, whatever ended the loop
    PushSTOP();
}

void PushVIDEO(void)
{
    if (RefuseIfLinkBusy()) return;

    ShowRunGraphs(0);
    DimForLoop();
    arrow_flag = 0;
    stop_flag = 0;
    running_loop = LOOP_VIDEO;
    int thdMode = 0;  // the mode of the previous cycle thresholds the RAW form
    static const double kOwnPassSeconds = 0.005;
    double lastPass = Timer();

    while (stop_flag == 0) {
        if (GetRAW() < 0) {
            ShowStatus(kRunTimeoutSerial);
            stop_flag = -1;
            break;
        }
        FillTxBuf(ORD_VIDEO, 0, nullptr, 0);
        if (DataExchange(8) != 1) {
            ShowLoopTimeout(kRunTimeoutSerial);
            break;
        }
        ShowArrowStatus();
        memcpy(adbuf, szReadBuf + 8, sizeof adbuf);

        int rawOn = 0;
        GetCtrlVal(pPA, PANEL_TOGG_RAW, &rawOn);
        if (rawOn) RawTransform(adbuf, thdMode == 0 ? thdArray : thdArrayEE, ADCMAX, 256);
        GetCtrlVal(pPara2, PARA2_RING_VTHDMODE, &thdMode);
        if (thdMode == 0)
            g_videoThreshold = thdArray;
        else if (rawOn)
            g_videoThreshold = thdArrayDYN;
        else
            g_videoThreshold = vtbuf;
        PostFrameCall(kLoopFrameSlot, ShowVideoCycle, nullptr);

        ServeRequests();
        // The exchanges' waits run the event loop already; a pass of the
        // cycle's own costs a system call, so over a fast link it is made
        // at most every few milliseconds.
        if (Timer() - lastPass >= kOwnPassSeconds) {
            ProcessSystemEvents();
            lastPass = Timer();
        }
    }
    FlushFrameCall(kLoopFrameSlot);  // the last record is shown, whatever ended the loop
    PushSTOP();
}

void PushSTOP(void)
{
    running_loop = LOOP_NONE;
    SetCtrlAttribute(pPA, PANEL_BTN_STOP, ATTR_DIMMED, 0);
    SetCtrlAttribute(pPA, PANEL_BTN_VIDEO, ATTR_DIMMED, 0);
    SetCtrlAttribute(pPA, PANEL_BTN_RUN, ATTR_DIMMED, 0);
    SetCtrlAttribute(pPA, PANEL_BTN_SEND, ATTR_DIMMED, 0);
    SetCtrlAttribute(pPA, PANEL_BTN_GET, ATTR_DIMMED, 0);
    SetCtrlAttribute(pPara1, PARA1_BTN_TEACH, ATTR_DIMMED, 0);
    SetCtrlAttribute(pCal1, CAL1_BTN_FACTORY, ATTR_DIMMED, 0);

    if (stop_flag == 0 || stop_flag == 1)
        ShowStatus("Data-Transfer Stopped!");
    else if (stop_flag == -1)
        ShowStatus("Timeout RS232 Line!");

    int thdMode = 0;
    GetCtrlVal(pPara2, PARA2_RING_VTHDMODE, &thdMode);
    SetCtrlAttribute(pPara2, PARA2_BTN_SAVEVTHD, ATTR_DIMMED, thdMode == 0 ? 1 : 0);

    if (stop_flag == 0) stop_flag = 1;
}
