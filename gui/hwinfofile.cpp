// Hardware information file: versions, the sensor's service block, the
// parameter set and the calibration header, written as a settings file.
#include "gui/hwinfofile.h"

#include <cstdio>
#include <cstring>

#include "globals.h"
#include "gui/gui.h"
#include "ini.h"
#include "link/com232.h"
#include "popup/popup.h"
#include "status.h"
#include "ui.h"

// Fetches a 512-byte service block from the sensor and saves it as hexadecimal text beside the
// version strings, the global parameter set and the calibration values. The exchange comes first
// and the file dialog second, so a failed transfer ends before a path is asked for. The block
// passes from the shared receive buffer through a local copy and the text conversion into the
// settings object. Progress and errors go to the status line.
void HexWordsText(const unsigned char *block, char *out)
{
    static const char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 256; i++) {
        // The low byte comes first in the block, the high digit first in the text: bytes 34 12
        // become the word 0x1234 and the text "1234".
        const unsigned word = block[2 * i] | (block[2 * i + 1] << 8);
        for (int d = 0; d < 4; d++) out[4 * i + d] = kHex[(word >> (12 - 4 * d)) & 0xF];
    }
    out[1024] = 0;
}

// Takes the version strings, pset and cal from globals, so they must be up to date before the
// call. A negative result means the file was not written; the settings object is disposed of
// either way.
static int WriteHardwareInfo(const char *path, const char *dataText)
{
    IniText ini = Ini_New(0);
    Ini_PutString(ini, "GENERAL INFO", "FILE TYPE:    ", "Hardware Initial File");
    Ini_PutString(ini, "GENERAL INFO", "PILOT VERSION:", szSoftwareVersion);
    Ini_PutString(ini, "GENERAL INFO", "FIRMWARE VERSION:", szFirmwareVersion);
    Ini_PutString(ini, "HARDWARE INFO", "DATA", dataText);
    PutIniParaTags(ini);
    Ini_PutInt(ini, "CALIBDATA", "HW-TYPE:", cal.hwType);
    Ini_PutInt(ini, "CALIBDATA", "SER-NO:", cal.serNo);
    Ini_PutInt(ini, "CALIBDATA", "XF-SIZE: ", cal.xfSize);
    Ini_PutDouble(ini, "CALIBDATA", "UM-SLOPE:", Q14ToSlope(cal.umSlope));
    Ini_PutDouble(ini, "CALIBDATA", "MM-OBJECTDIST:", UmToMm(cal.umObjectDist));
    Ini_PutDouble(ini, "CALIBDATA", "MM-FIELDSIZE:", UmToMm(cal.umFieldSize));
    const int r = Ini_WriteToFile(ini, path);
    Ini_Dispose(ini);
    return r;
}

int MakeHardwareInfoFile(void)
{
    // Committed from the keyboard there was no press to stop a loop that is
    // still waiting for its reply.
    if (RefuseIfLinkBusy()) return LCX_BUSY;

    const int r = RequestReply(ORD_HWINFO_DUMP, (unsigned short)service_code_hwinfo, nullptr, 0, 0);
    if (r != LCX_OK) {
        SetStatus("Transmission error [GENERATE HW-INFO-FILE]!");
        ShowStatusText();
        return r;
    }
    SetStatus("Transmission [HW-INFO-FILE] successful!");
    unsigned char block[512];
    // The data starts 8 bytes into the receive buffer. The local copy keeps the text independent
    // of that shared buffer while the dialog is open.
    memcpy(block, szReadBuf + 8, sizeof block);
    char dataText[1025];
    HexWordsText(block, dataText);

    // Stays the result when the dialog is left without a choice; the status line then still
    // reports the successful transmission.
    int result = LCX_NO_FILE;
    if (FileSelectPopup(proj_dir, "HardwareInfoFile.ini", "*.ini", "Generate Hardware Info File", VAL_OK_BUTTON, 0, 0,
                        1, 1, hwini_pathname) > 0) {
        // Must precede WriteHardwareInfo, which writes this global as the pilot version.
        snprintf(szSoftwareVersion, sizeof szSoftwareVersion, "%s %s", "Q-VOR-LCX-Pilot", "Build: V4.0.0  17/Mar/2016");
        result = LCX_OK;
        if (WriteHardwareInfo(hwini_pathname, dataText) < 0) {
            SetStatus("Write error [HW-INFO-FILE]: file not written!");
            result = LCX_FILE_ERROR;
        }
    }
    ShowStatusText();
    return result;
}

void GenerateHardwareInfoFile(void)
{
    MakeHardwareInfoFile();
}
