// Service controls of the calibration page: write the calibration header
// and the lookup table into the sensor's flash, read the header back.
#include <cstring>

#include "globals.h"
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

int IntVal(int panel, int control, int fallback)
{
    int v = fallback;
    GetCtrlVal(panel, control, &v);
    return v;
}

double RealVal(int panel, int control)
{
    double v = 0.0;
    GetCtrlVal(panel, control, &v);
    return v;
}

// The header as edited on the flash header page; the reserved words stay.
void TakeHeaderFromPage(void)
{
    cal.serNo = (uint16_t)IntVal(pCal2, CAL2_NUM_SERNO, cal.serNo);
    cal.hwType = IntVal(pCal2, CAL2_RING_HW, cal.hwType);
    cal.objType = IntVal(pCal2, CAL2_RING_OBJ, cal.objType);
    cal.xfSize = (uint16_t)IntVal(pCal2, CAL2_NUM_XFSIZE, cal.xfSize);
    DSLOPE_UM = RealVal(pCal2, CAL2_NUM_SLOPE);
    cal.umSlope = SlopeToQ14(DSLOPE_UM);
    cal.umObjectDist = MmToUm(RealVal(pCal2, CAL2_NUM_OBJDIST));
    cal.umFieldSize = MmToUm(RealVal(pCal2, CAL2_NUM_FIELD));
}

// 1 when page 1 was erased and the header written.
int WriteHeader(void)
{
    const int erased = ClearXFLASHpage(kHeaderPage);
    Delay(kFlashSettle);
    if (erased != 0) return 0;
    TakeHeaderFromPage();
    const int written = WriteCalibDataToXF(&cal, sizeof cal);
    SetCtrlVal(pCal1, CAL1_NUM_SLOPE, DSLOPE_UM);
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
    return ok;
}

}  // namespace

int CC_WriteXFLASH(int, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    if (RefuseWhileAcquiring() || RefuseIfLinkBusy()) return 0;

    const int header = IntVal(pCalib, CALIB_RBT_HEADER, 0);
    const int lookup = IntVal(pCalib, CALIB_RBT_LOOKUP, 0);
    int headerFailed = 0, lookupFailed = 0;

    if (header) headerFailed = !WriteHeader();
    if (lookup) {
        if (cal_file_flag != 1)
            MessagePopup("Info", "No valid calibration file selected!");
        else
            lookupFailed = !WriteLookupTable();
    }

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
