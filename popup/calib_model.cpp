// Slope forms and their conversions, the one-point calibration, and the
// calibration-mode command START / SAVE / STOP.
#include <cmath>

#include "globals.h"
#include "journal.h"
#include "link/com232.h"
#include "popup/calib.h"
#include "popup/popup.h"
#include "status.h"

// Truncation toward zero into an unsigned 32-bit field. Values the field
// cannot hold are pinned to its ends: a cast out of range would be undefined.
static uint32_t TruncateToU32(double v)
{
    if (!(v > 0.0)) return 0;  // negative, zero and NaN
    if (v >= 4294967296.0) return UINT32_MAX;
    return (uint32_t)v;
}

uint32_t SlopeToQ14(double umPerPixel)
{
    return TruncateToU32(umPerPixel * 16384.0);
}

double Q14ToSlope(uint32_t q14)
{
    return q14 / 16384.0;
}

uint32_t MmToUm(double mm)
{
    return TruncateToU32(mm * 1000.0);
}

double UmToMm(uint32_t um)
{
    return um / 1000.0;
}

double Q14ToMmPerPixel(uint32_t q14)
{
    return q14 / 16384000.0;
}

int OnePointSlope(double referenceMm, unsigned short mValue, double *slopeUm)
{
    if (!(referenceMm > 0.0) || mValue == 0) return 0;
    *slopeUm = referenceMm * 1000.0 / mValue;
    return 1;
}

namespace {

struct CalibCommand {
    const char *text;
    unsigned short word;
    int sendsSlope;  // SAVE carries the parameter set's slope
};

// Indexed by mode; any other mode is STOP.
const CalibCommand kCalibCommands[3] = {
    {"STOP calibration ...", 0, 0},
    {"START calibration ...", 1, 0},
    {"SAVE calibration ...", 2, 1},
};

}  // namespace

int ActivateCalibration(unsigned short mode)
{
    if (RefuseIfLinkBusy()) return -1;
    const CalibCommand &c = kCalibCommands[mode <= 2 ? mode : 0];
    const unsigned short length = c.sendsSlope ? 4 : 0;

    SetStatus(c.text);
    FillTxBuf(ORD_CALIBRATION, c.word, c.sendsSlope ? &pset.umSlope : nullptr, length);
    int result;
    if (DataExchange((unsigned short)(8 + length)) == 1) {
        AppendStatus(" -> Ok!");
        result = 0;
    } else {
        SetStatus(LinkText("Calib-Error:Timeout RS232-Line!", "Calib-Error:Timeout TCP-Server-error!"));
        result = -1;
    }
    if (c.sendsSlope) JournalSlopeWrite(pset.umSlope, result == 0);
    ShowStatusText();
    return result;
}
