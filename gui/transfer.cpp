// Parameter transfer: the parameter set to and from the sensor's RAM or
// EEPROM or a parameter file; the SEND and GET buttons and the target radio
// buttons of the main panel.
#include <cstdio>
#include <cstring>

#include "globals.h"
#include "gui/gui.h"
#include "helppanel.h"
#include "journal.h"
#include "marks.h"
#include "link/com232.h"
#include "status.h"
#include "ui.h"
#include "uir.h"
#include "util.h"

static const char kParaFileTitle[] = "Q-VOR-LCX-Series Parameter-File";
static const char kParaFileName[] = "Q-VOR-LCXpara.ini";
static const char kParaFileFilter[] = "*.ini";
static const char kWriteFailedText[] = "Parameter file could not be written!";
static const char kReadFailedText[] = "Parameter file could not be read!";
static const char kNoParaText[] = "No parameters found in file!";
static const char kShortReplyText[] = "Parameter-frame incomplete - not taken!";
static const char kEepromDeclinedText[] = "Parameter not sent to EEPROM!";

// ---- sensor side -------------------------------------------------------------------------

int ReadParaFromSensor(unsigned short tgt, ParaSet *out)
{
    // A shorter reply is no parameter set: zeros in its place would be
    // shown as read and written back by the next SEND.
    const int r = RequestReply(tgt == EEPROM ? ORD_READ_PARA_EE : ORD_READ_PARA_RAM, 0, nullptr, 0, sizeof(ParaSet));
    // The record starts behind the 8-byte frame header. On failure out is not written, so the
    // caller's copy survives.
    if (r == LCX_OK) memcpy(out, szReadBuf + 8, sizeof *out);
    return r;
}

int WriteParaToSensor(unsigned short tgt, const ParaSet *p)
{
    return RequestReply(tgt == EEPROM ? ORD_WRITE_PARA_EE : ORD_WRITE_PARA_RAM, 0, p, sizeof *p, 0);
}

// Sends pset as it stands; a caller that wants the current panel entries sent must run
// GetPanelValues first, as CC_BTNSend does.
int SendParaToSensor(unsigned short tgt)
{
    // A nested request must leave the outstanding exchange and its status alone.
    if (RefuseIfLinkBusy()) return LCX_BUSY;
    JournalBeforeParaWrite(tgt);
    const int r = WriteParaToSensor(tgt, &pset);
    SetStatus(r == LCX_OK ? "Transmission successful - Line Ok!" : "Transmission error [SEND]!");
    ShowStatusText();
    if (r == LCX_OK) MarksTakeRecord();
    // The journal is called after a failed write too, so that each call before a write has its
    // counterpart; the marks take the record only on success.
    JournalAfterParaWrite(tgt, r == LCX_OK);
    return r;
}

void PushSEND(unsigned short tgt)
{
    SendParaToSensor(tgt);
}

// In AUTO threshold mode the stored curve belongs to the record just read.
static int ReadStoredThresholdCurve(void)
{
    SetCtrlAttribute(pPA, PANEL_VIDEOGRAPH, ATTR_VISIBLE, 1);
    SetCtrlAttribute(pPA, PANEL_STRIPCHART, ATTR_VISIBLE, 0);
    const int r = ExchangeResult(GetDATA(1));
    if (r != LCX_OK) return r;
    // Reached only after a good exchange, so a failed read leaves both arrays with their former
    // curves. The stored and the preview curve start out identical.
    memcpy(thdArrayEE, vtbuf, sizeof thdArrayEE);
    memcpy(thdArrayDYN, thdArrayEE, sizeof thdArrayDYN);
    return LCX_OK;
}

// For DATFILE nothing is requested: pset must already hold the loaded record, asRead stays
// unwritten, and the call only refreshes panel and marks. curve receives the result of the
// threshold curve read, or 0 when none was made.
int GetParaFromSensor(unsigned short tgt, ParaSet *asRead, int *curve)
{
    const bool fromSensor = tgt != DATFILE;
    if (curve) *curve = 0;
    if (fromSensor) {
        if (RefuseIfLinkBusy()) return LCX_BUSY;
        // The reply goes into a local record first, so pset and the panel keep their old contents
        // when the read fails.
        ParaSet got;
        const int r = ReadParaFromSensor(tgt, &got);
        if (r != LCX_OK) {
            // An error reply from the sensor may be short as well, so it is not reported as an
            // incomplete record; it shares the time-out text with the remaining failures.
            SetStatus(r == LCX_SHORT && head.order != ORD_ERROR ? kShortReplyText : "Timeout-RS-232...");
            ShowStatusText();
            return r;
        }
        if (asRead) *asRead = got;
        pset = got;
        JournalParaRead(tgt);
        SetStatus("Parameter-frame received! - Line Ok!");
    }
    // The curve needs a second exchange, made only while stop_flag is 1 and no teach is running.
    // Its failure is reported through curve alone; the record is still shown and the function
    // returns LCX_OK.
    if (pset.VideoThdMode == 1 && fromSensor && stop_flag == 1 && teach_flag == 0) {
        const int c = ReadStoredThresholdCurve();
        if (curve) *curve = c;
    }
    SetPanelValues();
    MarksTakeRecord();
    // After a file load the text set by LoadParaFile stays on display.
    if (fromSensor) ShowStatusText();
    return LCX_OK;
}

void PushGET(unsigned short tgt)
{
    GetParaFromSensor(tgt, nullptr, nullptr);
}

// ---- buttons --------------------------------------------------------------------------------

// The dialog writes into a scratch buffer so that a cancelled dialog keeps
// the last chosen path.
static int ChooseParaFile(int buttonLabel)
{
    char path[260] = "";
    int r = FileSelectPopup(proj_dir, kParaFileName, kParaFileFilter, kParaFileTitle, buttonLabel, 0, 1, 1, 1, path);
    if (r > 0) snprintf(para_pathname, sizeof para_pathname, "%s", path);
    return r;
}

static void SaveParaFile(void)
{
    if (ChooseParaFile(VAL_OK_BUTTON) <= 0) {
        ShowStatus("Parameter saving to file failed!");
        return;
    }
    long size = 0;
    // The question appears only when the file exists. Declining leaves the file alone, though
    // para_pathname already names it.
    if (GetFileInfo(para_pathname, &size) == 1 &&
        !ConfirmPopup("ATTENTION!", "Parameter-File already exists - overwrite ?")) {
        ShowStatus("Parameter not saved to file!");
        return;
    }
    ShowStatus(WriteParaToIniFile(&pset, para_pathname) < 0 ? kWriteFailedText : "Parameter saved to file!");
}

// 1 when a record was loaded into pset.
static int LoadParaFile(void)
{
    if (ChooseParaFile(VAL_LOAD_BUTTON) <= 0) {
        ShowStatus("Parameter not read from file!");
        return 0;
    }
    const int r = ReadParaFromIniFile(&pset, para_pathname);
    // A result of -2 means the file held no parameters; other negative results are shown as a read
    // failure.
    if (r < 0) {
        ShowStatus(r == -2 ? kNoParaText : kReadFailedText);
        return 0;
    }
    ShowStatus("Parameter read from file!");
    return 1;
}

// A commit takes one of three ways: saving to a file, which needs no link and ignores stop_flag;
// sending at once when stop_flag is 1; or otherwise only setting send_flag. In each case
// GetPanelValues fills pset before it is used.
int CC_BTNSend(int, int control, int event, void *, int, int)
{
    switch (event) {
    case EVENT_LEFT_CLICK:
        ShowStatus("Transmit parameter-frame ...");
        break;
    case EVENT_COMMIT:
        if (target == DATFILE) {
            GetPanelValues();
            SaveParaFile();
        } else if (stop_flag == 1) {
            // Refused before the controls are taken, so a refused SEND changes nothing.
            if (RefuseIfLinkBusy()) break;
            // Asked before GetPanelValues, so declining leaves pset unchanged.
            if (target == EEPROM && !ConfirmEepromSend()) {
                ShowStatus(kEepromDeclinedText);
                break;
            }
            GetPanelValues();
            PushSEND((unsigned short)target);
            send_flag = 0;
        } else {
            // The confirmation belongs to the click, since nothing is sent here. send_flag is
            // raised only after pset has the panel's values.
            if (target == EEPROM && !ConfirmEepromSend()) {
                ShowStatus(kEepromDeclinedText);
                break;
            }
            GetPanelValues();
            send_flag = 1;
        }
        break;
    case EVENT_RIGHT_CLICK: {
        int t, l, h, w;
        GetCtrlBoundingRect(pPA, control, &t, &l, &h, &w);
        // Places the help beside the button: with left 100 and width 80 it starts at 195, 15 to
        // the right of the edge.
        ShowHelpAt(t - 25, l + w + 15, "SEND-BUTTON:\nSend parameter-frame to EEPROM- or\nRAM-memory of the sensor!");
        break;
    }
    }
    return 0;
}

int CC_BTNGet(int, int control, int event, void *, int, int)
{
    switch (event) {
    case EVENT_LEFT_CLICK:
        ShowStatus("Waiting for parameter-frame ...");
        break;
    case EVENT_COMMIT:
        // The file must be loaded first because GetParaFromSensor does not read it. A cancelled or
        // failed load ends here, without a panel refresh or get_flag.
        if (target == DATFILE && !LoadParaFile()) break;
        if (stop_flag == 1) {
            PushGET((unsigned short)target);
            get_flag = 0;
        } else {
            // The panel is not refreshed in this branch, even for a file whose record is already
            // in pset.
            get_flag = 1;
        }
        break;
    case EVENT_RIGHT_CLICK: {
        int t, l, h, w;
        GetCtrlBoundingRect(pPA, control, &t, &l, &h, &w);
        ShowHelpAt(t - 45, l + w + 15, "GET-BUTTON:\nGet parameter-frame of sensor\nfrom EEPROM- or RAM-memory ...");
        break;
    }
    }
    return 0;
}

// ---- target radio buttons ----------------------------------------------------------------------

void SelectRamTarget(void)
{
    SetCtrlVal(pPA, PANEL_RBT_RAM, 1);
    SetCtrlVal(pPA, PANEL_RBT_EEPROM, 0);
    SetCtrlVal(pPA, PANEL_RBT_FILE, 0);
    target = RAM;
}

// Switching a button on selects its target; switching one off falls back to
// RAM, so the RAM button cannot be switched off.
static void TargetButtonChanged(int control, int value)
{
    static const int kButtons[3] = {PANEL_RBT_RAM, PANEL_RBT_EEPROM, PANEL_RBT_FILE};
    int on = 0;
    GetCtrlVal(pPA, control, &on);
    if (!on) {
        SelectRamTarget();
        return;
    }
    // Switching FILE on, for example, clears RAM and EEPROM, sets FILE and makes target DATFILE,
    // so exactly one button is lit.
    for (int b : kButtons) SetCtrlVal(pPA, b, b == control ? 1 : 0);
    target = value;
}

int CC_RBTRam(int, int, int event, void *, int, int)
{
    if (event == EVENT_VAL_CHANGED) TargetButtonChanged(PANEL_RBT_RAM, RAM);
    return 0;
}

int CC_RBTEeprom(int, int, int event, void *, int, int)
{
    if (event == EVENT_VAL_CHANGED) TargetButtonChanged(PANEL_RBT_EEPROM, EEPROM);
    return 0;
}

int CC_RBTFile(int, int, int event, void *, int, int)
{
    if (event == EVENT_VAL_CHANGED) TargetButtonChanged(PANEL_RBT_FILE, DATFILE);
    return 0;
}
