// Connect handshake: echo, firmware, model check, hardware information,
// firmware range, calibration record and parameter set.
#include <cstdio>
#include <cstring>

#include "globals.h"
#include "journal.h"
#include "gui/gui.h"
#include "hwdefines/hwdefines.h"
#include "link/com232.h"
#include "link/flash.h"
#include "popup/calib.h"
#include "status.h"
#include "ui.h"
#include "uir.h"
#include "util.h"

namespace {

// Takes a link through a fixed chain of checks and loads what the sensor reports into shared
// state. Before each step InitDataExchange sets g_handshake to the result that applies if that
// step fails, so an early jump to finish leaves the right code for LastHandshakeResult. The model
// is checked before the hardware record is read, and that record has to be there before the
// firmware range can be tested.
struct ForeignModel {
    const char *name;
    unsigned short dim;
    const char *popup;
    const char *status;
};

// Checked in this order after this system's own model.
const ForeignModel kForeignModels[] = {
    {"Q-VOR-MS", 1, "Incompatible hardware detected!\nPlease use Q-VOR-MS-Pilot software version!",
     "Please use Q-VOR-MS-Pilot software version!"},
    {"Q-VOR-PX", 1, "Incompatible hardware detected!\nPlease use Q-VOR-PX-Pilot software version!",
     "Please use Q-VOR-PX-Pilot software version!"},
    {"Q-VOR-DK", 1, "Incompatible hardware detected!\nPlease use Q-VOR-DK-Pilot software version!",
     "Please use Q-VOR-DK-Pilot software version!"},
    {"WXT12", 0, "Orbelec WXT-TOOL firmware-version detected!\nPlease use WXT-TOOL-V4.x software!",
     "Please use WXT-TOOL-V4.x software!"},
    {"KELVARO", 1, "Incompatible hardware detected!\nPlease use KELVARO-Pilot software version!",
     "Please use KELVARO-Pilot software version!"},
};

const char kOwnModel[] = "Q-VOR-LCX";

bool StartsWith(const char *text, const char *prefix)
{
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

void AppendBounded(char *dst, size_t size, const char *text)
{
    size_t n = strlen(dst);
    // If n were larger than size, size - n would wrap to a huge unsigned value. Text that does not
    // fit is cut, and dst still ends with a zero.
    if (n < size) snprintf(dst + n, size - n, "%s", text);
}

int g_handshake;
int g_handshakePara;

}  // namespace

int LastHandshakeResult(void)
{
    return g_handshake;
}

int LastHandshakeParaRead(void)
{
    return g_handshakePara;
}

int InitDataExchange(void)
{
    char logLine[72] = "";
    int result;
    g_handshake = HANDSHAKE_NO_ECHO;
    g_handshakePara = 0;

    ForgetKnownSets();  // a new connection may be another sensor
    if (CheckComLine() != 1) {
        SetActiveTabPage(pPA, PANEL_TAB_MAIN, 5);
        snprintf(logLine, sizeof logLine, "%s", szStatus);
        SetCtrlAttribute(pConn, CONN_BTN_ACCEPT, ATTR_DIMMED, 1);
        DimmButtons(1);
        err_flag = 1;
        result = 0;
        goto finish;
    }
    result = 1;
    g_handshake = HANDSHAKE_NO_FIRMWARE;

    DelayWithEventProcessing(0.05);

    if (GetVERSIONInfo() < 72) {
        SetStatus("Timeout/Error reading firmware-info!");
        result = 0;
        goto finish;
    }

    if (StartsWith(szVersion, kOwnModel)) {
        DimmButtons(0);
        err_flag = 0;
    } else {
        DimmButtons(1);
        err_flag = 1;
    }
    for (const auto &m : kForeignModels) {
        // No name in the table is the start of another, so at most one row matches. A model that
        // is neither listed nor our own gets no popup and ends at the err_flag test.
        if (!StartsWith(szVersion, m.name)) continue;
        // Overrides the dimming set above: WXT12 has dim 0 and does not dim the buttons, yet
        // err_flag stays 1 and ends the handshake.
        DimmButtons(m.dim);
        MessagePopup("Attention !!!", m.popup);
        SetStatus(m.status);
        AppendBounded(szVersion, sizeof szVersion, "\n");
        snprintf(logLine, sizeof logLine, "%s", szVersion);
        AppendStatus("\n");
        AppendConnLog(szStatus);
    }
    g_handshake = HANDSHAKE_FOREIGN;
    // result is still 1 here, so the return value alone does not tell a foreign model from a full
    // handshake; HANDSHAKE_FOREIGN does.
    if (err_flag == 1) goto finish;
    g_handshake = HANDSHAKE_NO_HWINFO;

    if (GetHARDWAREInfo() == 0) {
        SetStatus("Error reading HARDWARE-info!");
        err_flag = 1;
        result = 0;
        goto finish;
    }

    g_handshake = HANDSHAKE_FIRMWARE;
    // 400 to 409 pass: 399 is referred to the 3.xx program, 410 to V4.1 or higher.
    if (hwinfo.fwVersion < 400 || hwinfo.fwVersion > 409) {
        if (hwinfo.fwVersion < 400) {
            MessagePopup("Attention !!!",
                         "Incompatible firmware detected!\nPlease use Q-VOR-MS-Pilot software version 3.xx !");
            SetStatus("Please use Q-VOR-MS-Pilot Version 3.xx !");
        } else {
            MessagePopup("Attention !!!", "Incompatible or newer firmware detected!\nPlease use "
                                          "Q-VOR-LCX-Pilot software version V4.1 or higher !");
            SetStatus("Please use Q-VOR-LCX-Pilot Version V4.1 or higher !");
        }
        AppendBounded(szVersion, sizeof szVersion, "\n");
        snprintf(logLine, sizeof logLine, "%s", szVersion);
        DimmButtons(1);
        err_flag = 1;
        result = 0;
        goto finish;
    }

    g_handshake = HANDSHAKE_NO_CALIB;
    {
        // r sits in its own block because C++ does not let the earlier gotos jump past its
        // initialisation into its scope. datbuf takes the record first, so a failed read leaves
        // cal as it was.
        int r = ReadCalibDataFromXF(datbuf, 28);
        if (r <= 0) {
            SetStatus("Error reading Xflash-Data");
            result = r;
            goto finish;
        }
    }
    memcpy(&cal, datbuf, sizeof cal);
    // umSlope is a fixed-point number in which 16384 stands for 1.0: 8192 gives 0.5.
    DSLOPE_UM = cal.umSlope / 16384.0;
    ShowCalHeaderFields(DSLOPE_UM);
    selectHARDWARE(cal.hwType, cal.objType, DSLOPE_UM, cal.umFieldSize / 1000.0, cal.umObjectDist / 1000.0);

    // A failed read leaves the start values in place: the status line says
    // so, as after a failed GET, instead of the firmware text.
    g_handshakePara = GetParaFromSensor(RAM, nullptr, nullptr);
    // Set whatever the parameter read returned; LastHandshakeParaRead has to be asked for that
    // result.
    g_handshake = HANDSHAKE_OK;

    if (g_handshakePara == LCX_OK) SetStatus(szVersion);
    snprintf(logLine, sizeof logLine, "%s\nSerial-No:%d\n", szVersion, (int)hwinfo.serialNo);
    result = 1;
    err_flag = 0;

finish:
    ShowStatusText();
    // Every exit passes here, so a failure that left logLine empty still puts a line break into
    // the log.
    AppendBounded(logLine, sizeof logLine, "\n");
    AppendConnLog(logLine);
    return result;
}
