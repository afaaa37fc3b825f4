// Recorder page: file selection, file header, the mode ring, the planned
// recording time, the service unlock, the recorder STOP and the help texts.
// The recording run itself is in recorder_run.cpp.
#include <cstdio>
#include <initializer_list>

#include "Q-VOR-LCX-PilotV40.h"
#include "globals.h"
#include "recorder_file.h"
#include "ui.h"
#include "uir.h"
#include "util.h"

// The handlers here prepare and steer a run whose loop is elsewhere, sharing rec_fname, stop_flag
// and the recorder page's controls with it. Picking a file sets rec_fname, and writeFileHeader
// later starts that file with values read from the page. Editing the sample count or interval
// refreshes the planned time through ReadPlan, PlannedRecSeconds and CalcRecTime; during a run the
// same four time fields show elapsed time instead. STOP ends a run by raising stop_flag, which the
// loop tests on each pass.
static const char kHelpMode[] =
    "RS-232-MODE for meas-data output:\nSTATIC(REC):= recorder activates transfer \n"
    "EXT-IN0-L/H:= trigg. transfer with recorder.\nEXT-IN0-L/H(3-BYTE):= triggerd 3-Byte trans.\n"
    "CONTINUOUS := automatic 3-Byte transfer.";
static const char kHelpSamples[] =
    "SAMPLES [MAX 32000]:\nSpecify the number of samples to \nbe recorded. \nMinimum: 1 sample \n"
    "Maximum: 32000 samples ";
static const char kHelpInterval[] =
    "TIME-INTERVAL [0.1 ..3600] sec:\nSpecify time interval between two \nsingle recording-events.\n"
    "Minimum: 0.1 sec (fastest recording)\nMaximum: 3600 sec (store once per hour) ";

int CC_PICBTNrecfile(int, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    char path[520] = "";
    const int chosen = FileSelectPopup(proj_dir, "RECORD.DAT", "*.dat", "Q-VOR-Series Recorder-File:",
                                       VAL_SAVE_BUTTON, 0, 1, 1, 1, path);
    // Leaving here keeps the previous rec_fname and the shown name, so a cancelled dialog changes
    // nothing.
    if (chosen <= VAL_NO_FILE_SELECTED || path[0] == 0) return 0;  // cancelled, or no usable path
    snprintf(rec_fname, sizeof rec_fname, "%s", path);
    if (chosen == VAL_EXISTING_FILE_SELECTED) {
        // On "no" rec_fname keeps the choice, so that START asks again.
        if (ConfirmPopup("ATTENTION!", "Output-File already exist! - Overwrite ?") != 1) return 0;
        // With the old file gone, RecordingRun finds none under this name and does not ask about
        // overwriting a second time.
        DeleteFile(rec_fname);
    }
    SetCtrlVal(pRec, REC_STR_FILE, rec_fname);
    return 0;
}

// RecordingRun calls this for a new run only; a continued run keeps the header it has and appends
// behind its samples.
void writeFileHeader(unsigned short mode)
{
    double interval = 0;
    unsigned short samples = 0;
    GetCtrlVal(pRec, REC_NUM_INTERVAL, &interval);
    GetCtrlVal(pRec, REC_NUM_SAMPLES, &samples);
    char text[1024];
    // RecHeaderText gives -1 when the text does not fit, and the test on n then keeps a partial
    // header out of the file.
    const int n = RecHeaderText(text, sizeof text, DateStr(), TimeStr(), mode, interval, samples, cal);
    // A header that cannot be written does not stop the recording.
    if (n > 0) ArrayToFile(rec_fname, text, VAL_CHAR, n, 1, VAL_BINARY);
}

void CalcRecTime(int seconds)
{
    const RecTime t = SplitRecTime(seconds);
    SetCtrlVal(pRec, REC_NUM_DAYS, t.days);
    SetCtrlVal(pRec, REC_NUM_HOURS, t.hours);
    SetCtrlVal(pRec, REC_NUM_MINUTES, t.minutes);
    SetCtrlVal(pRec, REC_NUM_SECONDS, t.seconds);
}

// The recording loop runs inside the START handler, so this click is handled while that loop waits
// for events. The value 1 selects the "stopped" texts in RecEndTexts.
int CC_PICBTNStopRecord(int, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    stop_flag = 1;
    SetCtrlAttribute(pPA, PANEL_BTN_VIDEO, ATTR_DIMMED, 0);
    SetCtrlAttribute(pPA, PANEL_BTN_RUN, ATTR_DIMMED, 0);
    SetCtrlAttribute(pPara1, PARA1_BTN_TEACH, ATTR_DIMMED, 0);
    SetCtrlAttribute(pRec, REC_BTN_START, ATTR_DIMMED, 0);
    return 0;
}

int CC_DROPrs232mode(int panel, int control, int event, void *, int, int)
{
    switch (event) {
    case EVENT_VAL_CHANGED: {
        int m = 0;
        GetCtrlVal(panel, control, &m);
        // Modes 2 and 3 send 3-byte records the recorder cannot take.
        const int off = (m == 2 || m == 3) ? 1 : 0;
        // Only mode 0 is paced by the interval; in mode 1 the sensor's triggered frames set the
        // pace, so the field has no use there.
        SetCtrlAttribute(pRec, REC_NUM_INTERVAL, ATTR_DIMMED, m == 0 ? 0 : 1);
        for (int c : {REC_NUM_SAMPLES, REC_BTN_START, REC_PICBTN_FILE, REC_BTN_STOP})
            SetCtrlAttribute(pRec, c, ATTR_DIMMED, off);
        break;
    }
    case EVENT_RIGHT_CLICK:
        ShowHelpForPageCtrl(pRec, REC_RING_RS232MODE, kHelpMode);
        break;
    }
    return 0;
}

// Both inputs are fetched together because the planned time depends on both, whichever of the two
// fields was edited.
static void ReadPlan(unsigned short *samples, double *interval)
{
    *samples = 0;
    *interval = 0;
    GetCtrlVal(pRec, REC_NUM_SAMPLES, samples);
    GetCtrlVal(pRec, REC_NUM_INTERVAL, interval);
}

int CC_NUMsample(int, int, int event, void *, int, int)
{
    switch (event) {
    case EVENT_VAL_CHANGED: {
        unsigned short s;
        double i;
        ReadPlan(&s, &i);
        // For example, 100 samples at 0.5 s give 50, shown as 0 days, 0 hours, 0 minutes and 50
        // seconds.
        if (s < REC_MAX_SAMPLES) CalcRecTime(PlannedRecSeconds(s, i));
        break;
    }
    case EVENT_RIGHT_CLICK:
        ShowHelpForPageCtrl(pRec, REC_NUM_SAMPLES, kHelpSamples);
        break;
    }
    return 0;
}

int CC_NUMinctime(int, int, int event, void *, int, int)
{
    switch (event) {
    case EVENT_VAL_CHANGED: {
        unsigned short s;
        double i;
        ReadPlan(&s, &i);
        if (i < 3600) CalcRecTime(PlannedRecSeconds(s, i));
        // Service unlock, silent on purpose; lasts until the program ends.
        if (i == (double)service_unlock_code) {
            SetCtrlAttribute(pCalib, CALIB_BTN_WRITEXF, ATTR_VISIBLE, 1);
            SetCtrlAttribute(pCalib, CALIB_BTN_WRITEXF, ATTR_DIMMED, 0);
            SetCtrlAttribute(pCal1, CAL1_NUM_SLOPE, ATTR_DIMMED, 0);
        }
        break;
    }
    case EVENT_RIGHT_CLICK:
        ShowHelpForPageCtrl(pRec, REC_NUM_INTERVAL, kHelpInterval);
        break;
    }
    return 0;
}
