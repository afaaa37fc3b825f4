// Calibration page: service mode, the calibration switch with accept, save
// and discard, the factory reload, the hand-edited slope and the objective
// texts of the flash header page.
#include <cstring>

#include "globals.h"
#include "gui/shown.h"
#include "gui/gui.h"
#include "gui/pset_panel.h"
#include "hwdefines/hwdefines.h"
#include "link/flash.h"
#include "popup/calib.h"
#include "popup/popup.h"
#include "status.h"
#include "ui.h"
#include "uir.h"
#include "util.h"

namespace {

// Fields of the flash header page, enabled only in service mode.
const int kHeaderPageFields[] = {CAL2_NUM_SERNO, CAL2_RING_HW,     CAL2_RING_OBJ,      CAL2_NUM_XFSIZE, CAL2_NUM_SLOPE,
                                 CAL2_NUM_OBJDIST, CAL2_NUM_FIELD, CAL2_STR_CALFILE, CAL2_PICBTN_CALFILE};

// Shown only in service mode.
const int kServiceControls[] = {CALIB_BTN_WRITEXF, CALIB_BTN_READXF, CALIB_RBT_HEADER, CALIB_RBT_LOOKUP};

void Dim(int panel, int control, int dim)
{
    SetCtrlAttribute(panel, control, ATTR_DIMMED, dim ? 1 : 0);
}

// ACCEPT and SAVE only make sense while the sensor is in calibration mode;
// DISCARD stays usable once calibration has been switched on.
void DimCalibrationPair(int dim)
{
    Dim(pCal1, CAL1_BTN_ACCEPT, dim);
    Dim(pCal1, CAL1_BTN_SAVE, dim);
}

void SwitchCalibrationOff(void)
{
    DimCalibrationPair(1);
    Dim(pCal1, CAL1_CHK_ACTIVATE, 0);
    SetCtrlVal(pCal1, CAL1_CHK_ACTIVATE, 0);
}

// A calibration command goes out at once while idle, else through the loop.
void RequestCalibration(unsigned short mode, int *flag)
{
    if (stop_flag == 1)
        ActivateCalibration(mode);
    else
        *flag = 1;
}

void SetServiceMode(int on)
{
    hide_flag = on ? 0 : 1;
    SetActiveTabPage(pCalib, CALIB_TAB, 1);
    for (int c : kServiceControls) SetCtrlAttribute(pCalib, c, ATTR_VISIBLE, on);
    SetCtrlAttribute(pCalib, CALIB_INFOBOX, ATTR_VISIBLE, !on);
    for (int c : kHeaderPageFields) Dim(pCal2, c, !on);
    if (on) Dim(pCalib, CALIB_RBT_LOOKUP, 0);
    // Parameter transfer stays off while the header is being edited.
    Dim(pPA, PANEL_BTN_SEND, on);
    Dim(pPA, PANEL_BTN_GET, on);
}

}  // namespace

void ShowCalHeaderFields(double slopeUm)
{
    SetCtrlVal(pCal2, CAL2_NUM_SERNO, (int)cal.serNo);
    NoteShownValue(pCal2, CAL2_NUM_SERNO, cal.serNo);
    SetCtrlVal(pCal2, CAL2_RING_HW, (int)cal.hwType);
    NoteShownValue(pCal2, CAL2_RING_HW, cal.hwType);
    SetCtrlVal(pCal2, CAL2_RING_OBJ, (int)cal.objType);
    NoteShownValue(pCal2, CAL2_RING_OBJ, cal.objType);
    SetCtrlVal(pCal2, CAL2_NUM_XFSIZE, (int)cal.xfSize);
    NoteShownValue(pCal2, CAL2_NUM_XFSIZE, cal.xfSize);
    ShowSlopeExactly(pCal2, CAL2_NUM_SLOPE, slopeUm);
    // Micrometres shown as millimetres come back exactly only while untouched.
    SetCtrlVal(pCal2, CAL2_NUM_OBJDIST, UmToMm(cal.umObjectDist));
    NoteShownValue(pCal2, CAL2_NUM_OBJDIST, cal.umObjectDist);
    SetCtrlVal(pCal2, CAL2_NUM_FIELD, UmToMm(cal.umFieldSize));
    NoteShownValue(pCal2, CAL2_NUM_FIELD, cal.umFieldSize);
}

int RefuseWhileAcquiring(void)
{
    if (stop_flag != 0) return 0;
    SetStatus("XFLASH access not possible while data-transfer runs: press STOP!");
    ShowStatusText();
    return 1;
}

int CC_TEXTcalibration(int, int, int event, void *, int, int)
{
    if (event == EVENT_RIGHT_DOUBLE_CLICK) SetServiceMode(hide_flag == 1);
    return 0;
}

// Either flash switch on enables the flash write.
static int FlashSwitchChanged(int event)
{
    if (event != EVENT_COMMIT) return 0;
    const int any = IntVal(pCalib, CALIB_RBT_HEADER) || IntVal(pCalib, CALIB_RBT_LOOKUP);
    Dim(pCalib, CALIB_BTN_WRITEXF, !any);
    return 0;
}

int CC_RBTHeader(int, int, int event, void *, int, int)
{
    return FlashSwitchChanged(event);
}

int CC_RBTLookup(int, int, int event, void *, int, int)
{
    return FlashSwitchChanged(event);
}

int CC_CheckActivateCalib(int, int, int event, void *, int, int)
{
    if (event != EVENT_VAL_CHANGED) return 0;
    if (IntVal(pCal1, CAL1_CHK_ACTIVATE)) {
        DimCalibrationPair(0);
        Dim(pCal1, CAL1_BTN_DISCARD, 0);
        if (stop_flag == 1) {
            ActivateCalibration(1);
            // A plain wait: nothing else may start between START and RUN.
            Delay(0.1);
            PushRUN();
        } else {
            cal_start_flag = 1;
        }
    } else {
        DimCalibrationPair(1);
        RequestCalibration(0, &cal_exit_flag);
        Dim(pCal1, CAL1_CHK_ACTIVATE, 0);
        SetCtrlVal(pCal1, CAL1_CHK_ACTIVATE, 0);
    }
    return 0;
}

int CC_ButtonAcceptCalib(int, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    double slope;
    if (OnePointSlope(RealVal(pCal1, CAL1_NUM_REFLEN), raw.mValue, &slope)) {
        slopeval = slope;
        SetCtrlVal(pCal1, CAL1_NUM_NEWSLOPE, slopeval);
    }
    return 0;
}

int CC_ButtonRefreshCalib(int, int, int event, void *, int, int)
{
    switch (event) {
    case EVENT_LEFT_CLICK:
        ShowStatus("SAVE new calibration value to RAM ...");
        ShowSlopeExactly(pCal1, CAL1_NUM_SLOPE, slopeval);
        DSLOPE_UM = slopeval;
        pset.umSlope = SlopeToQ14(DSLOPE_UM);
        break;
    case EVENT_COMMIT:
        // A keyboard commit has no press: it saves the slope already in the set.
        UpdateScaleAndAxis();
        ShowUpperToleranceMm(YSCALE_FAC * pset.UpperTolerance);
        ShowLowerToleranceMm(YSCALE_FAC * pset.LowerTolerance);
        SetCtrlVal(pPara1, PARA1_NUM_TEACH_MM, YSCALE_FAC * pset.TeachValue);
        RequestCalibration(2, &cal_save_flag);
        SwitchCalibrationOff();
        break;
    }
    return 0;
}

int CC_ButtonDiscardCalib(int, int, int event, void *, int, int)
{
    switch (event) {
    case EVENT_LEFT_CLICK:
        ShowStatus("STOP calibration...");
        break;
    case EVENT_COMMIT:
        RequestCalibration(0, &cal_exit_flag);
        SwitchCalibrationOff();
        break;
    }
    return 0;
}

int CC_ButtonGetFactorySettings(int, int, int event, void *, int, int)
{
    switch (event) {
    case EVENT_LEFT_CLICK:
        ShowStatus("READ factory-setting from EEPROM ...");
        break;
    case EVENT_COMMIT: {
        unsigned char record[512];
        if (ReadCalibDataFromXF(record, sizeof cal) != 1) break;
        memcpy(&cal, record, sizeof cal);
        slopeval = Q14ToSlope(cal.umSlope);
        SetCtrlVal(pCal1, CAL1_NUM_NEWSLOPE, slopeval);
        // The sensor keeps its slope until SAVE; the reference slope stays.
        ShowCalHeaderFields(DSLOPE_UM);
        break;
    }
    }
    return 0;
}

int CC_NUMslope(int, int, int event, void *, int, int)
{
    if (event != EVENT_VAL_CHANGED) return 0;
    slopeval = DSLOPE_UM = RealVal(pCal1, CAL1_NUM_SLOPE);
    SetCtrlVal(pCal1, CAL1_NUM_NEWSLOPE, slopeval);
    return 0;
}

int CC_DROPhwchange(int, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    selectHARDWARE(IntVal(pCal2, CAL2_RING_HW), IntVal(pCal2, CAL2_RING_OBJ), RealVal(pCal2, CAL2_NUM_SLOPE),
                   RealVal(pCal2, CAL2_NUM_FIELD), RealVal(pCal2, CAL2_NUM_OBJDIST));
    return 0;
}
