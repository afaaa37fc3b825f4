// The files the program reads at start and on every serial open, in the
// running program: the settings file "LCX-Pilot.ini" through ReadIniFile
// (byte 0 even) and serial-ports.ini through the port-to-device mapping
// (byte 0 odd, byte 1 the port number). The rest of the input is the file.
// Oracle: every link setting stays within its range, texts within their
// buffers, the address list within ten entries; a mapped device name is
// bounded.
#include <QCoreApplication>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "apphost.h"
#include "check.h"
#include "globals.h"
#include "gui/gui.h"
#include "rs232.h"
#include "ui.h"
#include "uir.h"

namespace {

std::string g_settingsPath, g_portsPath;

void WriteFile(const std::string &path, const uint8_t *data, size_t size)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(f != nullptr);
    if (size) FUZZ_CHECK(std::fwrite(data, 1, size, f) == size);
    std::fclose(f);
}

void Settings(const uint8_t *data, size_t size)
{
    WriteFile(g_settingsPath, data, size);
    comtype = 0;
    rs232port = 1;
    rs232baudrate = 4;
    service_code_hwinfo = 19523;
    int itemsBefore = 0, items = 0, w0 = 0, h0 = 0;
    Combo_GetItemCount(pConn, CONN_STR_IPADDR, &itemsBefore);
    GetPanelAttribute(pPA, ATTR_WIDTH, &w0);
    GetPanelAttribute(pPA, ATTR_HEIGHT, &h0);

    ReadIniFile(g_settingsPath.c_str());

    FUZZ_CHECK(comtype <= 1);
    FUZZ_CHECK(rs232port >= 1 && rs232port <= 255);
    FUZZ_CHECK(rs232baudrate <= 4);
    FUZZ_CHECK(tcpport >= 0 && tcpport <= 65535);
    FUZZ_CHECK(std::memchr(szIPhostName, 0, sizeof szIPhostName) != nullptr);
    FUZZ_CHECK(std::memchr(szPortNum, 0, sizeof szPortNum) != nullptr);
    FUZZ_CHECK(service_code_hwinfo >= 0 && service_code_hwinfo <= 0xFFFF);
    Combo_GetItemCount(pConn, CONN_STR_IPADDR, &items);
    FUZZ_CHECK(items - itemsBefore <= 10);

    // The window as the file left it gets painted, as after a start.
    int w = 0, h = 0;
    GetPanelAttribute(pPA, ATTR_WIDTH, &w);
    GetPanelAttribute(pPA, ATTR_HEIGHT, &h);
    if (w != w0 || h != h0) QCoreApplication::processEvents();

    Combo_DeleteComboItem(pConn, CONN_STR_IPADDR, 0, -1);
    SetPanelAttribute(pPA, ATTR_WINDOW_ZOOM, VAL_NO_ZOOM);
    SetPanelSize(pPA, 548, 780);
    SetPanelPos(pPA, 40, 40);
}

void SerialPorts(int port, const uint8_t *data, size_t size)
{
    WriteFile(g_portsPath, data, size);
    const char *device = ComDeviceName(port);
    FUZZ_CHECK(device != nullptr && std::strlen(device) < 512);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!apphost::Start({"--motion", "static"}, {}, /*connect=*/false)) std::abort();
    const std::string dir = apphost::ProgramDir().toStdString();
    g_settingsPath = dir + "/fuzzed-settings.ini";
    g_portsPath = dir + "/serial-ports.ini";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2) return 0;
    if (data[0] & 1)
        SerialPorts(1 + data[1], data + 2, size - 2);
    else
        Settings(data + 2, size - 2);
    return 0;
}
