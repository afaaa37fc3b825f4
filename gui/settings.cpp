// The application settings file "LCX-Pilot.ini": link settings, address
// history, window geometry, millimetre mode.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "globals.h"
#include "reconnect.h"
#include "gui/gui.h"
#include "link/com232.h"
#include "ini.h"
#include "ui.h"
#include "uir.h"
#include "util.h"

// Service settings are not part of the file a first run writes; they are
// written back only when someone has changed them from their defaults.
static const int kDefaultHwInfoCode = 19523;
static const int kDefaultUnlockCode = 8276;

// The link settings come from the pConn controls and overwrite the globals first, so that file and
// globals both hold what was last entered. Both pConn and pPA must be loaded before the call.
void WriteIniFile(const char *path)
{
    int v = 0;
    GetCtrlVal(pConn, CONN_RING_COMTYPE, &v);
    comtype = (unsigned short)v;
    GetCtrlVal(pConn, CONN_NUM_COMPORT, &v);
    rs232port = (unsigned short)v;
    GetCtrlVal(pConn, CONN_RING_BAUD, &v);
    rs232baudrate = (unsigned short)v;
    GetCtrlVal(pConn, CONN_STR_IPADDR, szIPhostName, sizeof szIPhostName);
    GetCtrlVal(pConn, CONN_STR_TCPPORT, szPortNum, sizeof szPortNum);

    // The text is built from nothing and the old file is not merged in, so an entry that is not
    // put below is missing from the new file.
    IniText ini = Ini_New(0);
    Ini_PutInt(ini, "CONNECTION", "COMM TYPE", comtype);
    Ini_PutInt(ini, "CONNECTION", "RS232 PORT", rs232port);
    Ini_PutInt(ini, "CONNECTION", "RS232 BAUDRATE", rs232baudrate);
    Ini_PutString(ini, "CONNECTION", "IP ADDRESS", szIPhostName);
    Ini_PutString(ini, "CONNECTION", "PORT NUMBER", szPortNum);
    // Written only when on, so that a file of the old form stays as it was.
    if (reconnect_auto) Ini_PutInt(ini, "CONNECTION", "RECONNECT AUTOMATICALLY", 1);

    int n = 0;
    Combo_GetItemCount(pConn, CONN_STR_IPADDR, &n);
    // ReadIniFile applies the same limit of ten: with 14 addresses in the box, LIST ITEMS becomes
    // 10 and only the first ten are kept.
    if (n > 10) n = 10;
    if (n < 0) n = 0;
    Ini_PutInt(ini, "IP ADDRESSES", "LIST ITEMS", n);
    for (int i = 1; i <= n; i++) {
        char tag[32], item[1024];
        snprintf(tag, sizeof tag, "IP ADDR %d", i);
        item[0] = 0;
        // Tags count from 1 but combo indexes from 0, so "IP ADDR 1" comes from index 0. Emptying
        // item beforehand means a failed lookup cannot store the previous address or stack
        // contents.
        Combo_GetValueFromIndex(pConn, CONN_STR_IPADDR, i - 1, item, sizeof item);
        Ini_PutString(ini, "IP ADDRESSES", tag, item);
    }

    int zoom = 0, x = 0, y = 0, w = 0, h = 0;
    GetPanelAttribute(pPA, ATTR_WINDOW_ZOOM, &zoom);
    GetPanelAttribute(pPA, ATTR_LEFT, &x);
    GetPanelAttribute(pPA, ATTR_TOP, &y);
    GetPanelAttribute(pPA, ATTR_WIDTH, &w);
    GetPanelAttribute(pPA, ATTR_HEIGHT, &h);
    // Position and size are written for a maximized window too, but ReadIniFile ignores them when
    // this entry is 1.
    Ini_PutInt(ini, "APPLICATION", "Panel max", zoom == VAL_MAXIMIZE ? 1 : 0);
    Ini_PutInt(ini, "APPLICATION", "Panel pos. x", x);
    Ini_PutInt(ini, "APPLICATION", "Panel pos. y", y);
    Ini_PutInt(ini, "APPLICATION", "Panel width ", w);
    Ini_PutInt(ini, "APPLICATION", "Panel height", h);
    int mm = 0;
    GetCtrlVal(pPA, PANEL_MMSWITCH, &mm);
    Ini_PutInt(ini, "APPLICATION", "GUI mmButtonState", mm);

    Ini_PutInt(ini, "HARDWAREINFO", "Hardware-Type", (HWTYPE >= 1 && HWTYPE <= 3) ? HWTYPE : 0);

    // Both codes are written as soon as either differs from its default. Without the section,
    // ReadIniFile leaves both globals as they are.
    if (service_code_hwinfo != kDefaultHwInfoCode || service_unlock_code != kDefaultUnlockCode) {
        Ini_PutInt(ini, "SERVICE", "HW-INFO CODE", service_code_hwinfo);
        Ini_PutInt(ini, "SERVICE", "UNLOCK CODE", service_unlock_code);
    }

    if (Ini_WriteToFile(ini, path) == 0) SetFileAttrs(path, 0, 0, 1, 0);
    Ini_Dispose(ini);
}

// Zero and negative results both count as absent. The value may be used only after a true result,
// which is why callers test it behind &&.
static bool GetPresentInt(IniText ini, const char *section, const char *tag, int *value)
{
    return Ini_GetInt(ini, section, tag, value) > 0;
}

// A missing or unreadable file sets the connection defaults. In a readable file, an absent or
// out-of-range number leaves its global unchanged, while a missing address becomes empty and a
// missing port "5000". Both paths end by filling the connection controls.
void ReadIniFile(const char *path)
{
    long size = 0;
    IniText ini = Ini_New(0);
    if (GetFileInfo(path, &size) != 1 || Ini_ReadFromFile(ini, path) < 0) {
        comtype = 0;
        rs232baudrate = 4;
        rs232port = 1;
        snprintf(szPortNum, sizeof szPortNum, "5000");
        szIPhostName[0] = 0;
    } else {
        int v;
        if (GetPresentInt(ini, "CONNECTION", "COMM TYPE", &v) && (v == 0 || v == 1)) comtype = (unsigned short)v;
        if (GetPresentInt(ini, "CONNECTION", "RS232 PORT", &v) && v >= 1 && v <= 255) rs232port = (unsigned short)v;
        if (GetPresentInt(ini, "CONNECTION", "RS232 BAUDRATE", &v) && v >= 0 && v <= 4)
            rs232baudrate = (unsigned short)v;

        if (GetPresentInt(ini, "IP ADDRESSES", "LIST ITEMS", &v)) {
            // A count of 25 is cut to 10; zero or a negative count skips the loop.
            int n = v > 10 ? 10 : v;
            for (int i = 1; i <= n; i++) {
                char tag[32], item[1024];
                snprintf(tag, sizeof tag, "IP ADDR %d", i);
                // Index -1 appends, which keeps the order of the file. A tag that yields nothing
                // is skipped without ending the loop.
                if (Ini_GetStringIntoBuffer(ini, "IP ADDRESSES", tag, item, sizeof item) > 0)
                    Combo_InsertComboItem(pConn, CONN_STR_IPADDR, -1, item);
            }
        }

        if (Ini_GetStringIntoBuffer(ini, "CONNECTION", "IP ADDRESS", szIPhostName, sizeof szIPhostName) < 1)
            szIPhostName[0] = 0;
        if (Ini_GetStringIntoBuffer(ini, "CONNECTION", "PORT NUMBER", szPortNum, sizeof szPortNum) < 1)
            snprintf(szPortNum, sizeof szPortNum, "5000");

        if (GetPresentInt(ini, "APPLICATION", "Panel max", &v)) {
            if (v == 1) {
                SetPanelAttribute(pPA, ATTR_WINDOW_ZOOM, VAL_MAXIMIZE);
            } else {
                int x, y, w, h;
                // Coordinates are applied only in pairs, so half an entry moves nothing.
                // SetPanelPos takes top before left and SetPanelSize height before width, hence
                // the swapped arguments.
                if (GetPresentInt(ini, "APPLICATION", "Panel pos. x", &x) &&
                    GetPresentInt(ini, "APPLICATION", "Panel pos. y", &y))
                    SetPanelPos(pPA, y, x);
                if (GetPresentInt(ini, "APPLICATION", "Panel width", &w) &&
                    GetPresentInt(ini, "APPLICATION", "Panel height", &h))
                    SetPanelSize(pPA, h, w);
            }
        }

        // The switch, mm_flag, xARRAY and the axis decimals must change together, or the graph
        // would plot positions in one unit and label them for the other.
        if (GetPresentInt(ini, "APPLICATION", "GUI mmButtonState", &v)) {
            SetCtrlVal(pPA, PANEL_MMSWITCH, v);
            if (v == 1) {
                mm_flag = 1;
                xARRAY = xArray_mm;
                SetCtrlAttribute(pPA, PANEL_VIDEOGRAPH, ATTR_XPRECISION, 1);
            } else {
                mm_flag = 0;
                xARRAY = xArray_pi;
                SetCtrlAttribute(pPA, PANEL_VIDEOGRAPH, ATTR_XPRECISION, 0);
            }
        }

        if (GetPresentInt(ini, "CONNECTION", "RECONNECT AUTOMATICALLY", &v)) reconnect_auto = v == 1;
        SetCtrlVal(pConn, CONN_CHK_RECONNECT, reconnect_auto);
        if (GetPresentInt(ini, "SERVICE", "HW-INFO CODE", &v) && v >= 0 && v <= 0xFFFF) service_code_hwinfo = v;
        if (GetPresentInt(ini, "SERVICE", "UNLOCK CODE", &v)) service_unlock_code = v;
    }
    Ini_Dispose(ini);

    // This runs after both paths because WriteIniFile reads these controls back: a control left
    // unfilled would replace the loaded setting at the next save.
    SetCtrlVal(pConn, CONN_RING_COMTYPE, (int)comtype);
    SetCtrlVal(pConn, CONN_NUM_COMPORT, (int)rs232port);
    SetCtrlVal(pConn, CONN_RING_BAUD, (int)rs232baudrate);
    SetCtrlVal(pConn, CONN_STR_IPADDR, szIPhostName);
    SetCtrlVal(pConn, CONN_STR_TCPPORT, szPortNum);
    // Derived last, when szPortNum holds either the text from the file or the default.
    tcpport = TcpPortFromText(szPortNum);
}
