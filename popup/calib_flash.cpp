// Service controls of the calibration page: write the calibration header
// and the lookup table into the sensor's flash, read the header back.
#include <cstdio>
#include <cstring>

#include "globals.h"
#include "journal.h"
#include "gui/shown.h"
#include "link/com232.h"
#include "link/flash.h"
#include "popup/calib.h"
#include "popup/popup.h"
#include "status.h"
#include "ui.h"
#include "uir.h"
#include "util.h"

namespace {

const unsigned short kHeaderPage = 0x1100;
const unsigned short kTablePage = 0x1200;  // first of the lookup-table pages
const unsigned short kPageStep = 0x100;
const unsigned short kPageBytes = 512;
// The sensor is not asked whether its flash has finished: it is given time.
const double kFlashSettle = 0.1;

// The header as edited on the flash header page; the reserved words stay.
// A field nobody touched since the header was shown keeps the exact value it
// stands for; the fields round to their decimals.
void TakeHeaderFromPage(void)
{
    uint32_t v = 0;
    cal.serNo = UntouchedShownValue(pCal2, CAL2_NUM_SERNO, &v) ? (uint16_t)v
                                                                : (uint16_t)IntVal(pCal2, CAL2_NUM_SERNO, cal.serNo);
    cal.hwType = UntouchedShownValue(pCal2, CAL2_RING_HW, &v) ? v : IntVal(pCal2, CAL2_RING_HW, cal.hwType);
    cal.objType = UntouchedShownValue(pCal2, CAL2_RING_OBJ, &v) ? v : IntVal(pCal2, CAL2_RING_OBJ, cal.objType);
    cal.xfSize = UntouchedShownValue(pCal2, CAL2_NUM_XFSIZE, &v) ? (uint16_t)v
                                                                  : (uint16_t)IntVal(pCal2, CAL2_NUM_XFSIZE, cal.xfSize);
    cal.umSlope = UntouchedShownValue(pCal2, CAL2_NUM_SLOPE, &v) ? v : SlopeToQ14(RealVal(pCal2, CAL2_NUM_SLOPE));
    DSLOPE_UM = Q14ToSlope(cal.umSlope);
    cal.umObjectDist =
        UntouchedShownValue(pCal2, CAL2_NUM_OBJDIST, &v) ? v : MmToUm(RealVal(pCal2, CAL2_NUM_OBJDIST));
    cal.umFieldSize = UntouchedShownValue(pCal2, CAL2_NUM_FIELD, &v) ? v : MmToUm(RealVal(pCal2, CAL2_NUM_FIELD));
}

// 1 when page 1 was erased and the header written.
int WriteHeader(void)
{
    const int erased = ClearXFLASHpage(kHeaderPage);
    Delay(kFlashSettle);
    if (erased != 0) {
        JournalWrite({JournalMake("FLASH", "Header", "", "", JOURNAL_FAILED)});
        return 0;
    }
    const CalRecord before = cal;
    TakeHeaderFromPage();
    const int written = WriteCalibDataToXF(&cal, sizeof cal);
    JournalFlashHeader(before, cal, written == 1);
    ShowSlopeExactly(pCal1, CAL1_NUM_SLOPE, DSLOPE_UM);
    SetCtrlVal(pCal1, CAL1_NUM_NEWSLOPE, 0.0);
    return written == 1;
}

// 1 when every page of the table was erased and written. Every step is
// tried even after a failure.
int WriteLookupTable(void)
{
    const int pages = LookupWordsForSize(cal.xfSize) * 2 / kPageBytes;
    int ok = 1;
    for (int i = 0; i < pages; i++) {
        if (ClearXFLASHpage((unsigned short)(kTablePage + i * kPageStep)) != 0) ok = 0;
        Delay(kFlashSettle);
    }
    for (int i = 0; i < pages; i++) {
        if (WriteXFLASH((unsigned short)(kTablePage + i * kPageStep), linArray + i * kPageBytes, kPageBytes) != 1)
            ok = 0;
        Delay(kFlashSettle);
    }
    JournalFlashTable(linArray, pages * kPageBytes / 2, ok);
    return ok;
}

// Data from a calibration file made for another sensor is written only when
// the user confirms it, with both serial numbers in front of them.
int SerialNumbersAgree(void)
{
    if (cal_file_flag != 1) return 1;
    const unsigned short fileSerial = CalibrationFileSerial();
    const unsigned short sensorSerial = (unsigned short)hwinfo.serialNo;
    if (fileSerial == sensorSerial) return 1;
    char text[200];
    snprintf(text, sizeof text,
             "The calibration file is for the sensor with serial number %u,\n"
             "the connected sensor has serial number %u.\n\nWrite it into this sensor's XFLASH?",
             (unsigned)fileSerial, (unsigned)sensorSerial);
    return ConfirmPopup("ATTENTION!", text);
}

}  // namespace

int CC_WriteXFLASH(int, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    if (RefuseWhileAcquiring() || RefuseIfLinkBusy()) return 0;

    const int header = IntVal(pCalib, CALIB_RBT_HEADER, 0);
    int lookup = IntVal(pCalib, CALIB_RBT_LOOKUP, 0);
    int headerFailed = 0, lookupFailed = 0;

    if (lookup && cal_file_flag != 1) {
        MessagePopup("Info", "No valid calibration file selected!");
        lookup = 0;
    } else if (lookup && !CalibrationFileHasTable()) {
        // An all-zero table would replace the sensor's linearisation.
        MessagePopup("Info", "The calibration file has no lookup table - the table is not written!");
        lookup = 0;
    }
    if ((header || lookup) && !SerialNumbersAgree()) {
        SetStatus("XFLASH not written: calibration file is for another sensor!");
        ShowStatusText();
        return 0;
    }

    if (header) headerFailed = !WriteHeader();
    if (lookup) lookupFailed = !WriteLookupTable();

    // The last step's own text may read as success: say plainly what failed.
    if (headerFailed || lookupFailed) {
        SetStatus(headerFailed && lookupFailed ? "XFLASH write failed: HEADER and LOOKUP-TABLE!"
                  : headerFailed               ? "XFLASH write failed: HEADER!"
                                               : "XFLASH write failed: LOOKUP-TABLE!");
        ShowStatusText();
    }
    return 0;
}

int CC_ReadXFLASH(int, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    if (RefuseWhileAcquiring() || RefuseIfLinkBusy()) return 0;
    unsigned char record[512];
    if (ReadCalibDataFromXF(record, sizeof cal) != 1) return 0;
    memcpy(&cal, record, sizeof cal);
    DSLOPE_UM = Q14ToSlope(cal.umSlope);
    ShowCalHeaderFields(DSLOPE_UM);
    return 0;
}
