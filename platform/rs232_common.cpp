// The serial services both layers share: port-number map, line-error
// arithmetic, test seams.
#include "rs232_internal.h"
#include "ini.h"
#include "util.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

namespace lcxcom {
namespace {

// Turns a port number into the device path to open and lets tests put simulated ports and error
// counters in place of hardware. A path comes from the user's map file, then the program's, then a
// built-in numbering. Seams are kept in file-level variables: the setters at the end fill them,
// and the serial layers look them up per port and go through the helpers here.
constexpr const char *kPortMapFile = "serial-ports.ini";

std::map<int, SerialTestSeam> g_seams;
CounterSeam g_counterSeam = nullptr;

// Port 33 gives /dev/ttyUSB0 (33 - 33). Past 96 on Linux the name stays empty, which means no
// device; the range itself is checked by callers.
std::string DefaultDevice(int port)
{
    char name[32] = "";
#ifdef _WIN32
    std::snprintf(name, sizeof name, "COM%d", port);
#else
    if (port <= 32)
        std::snprintf(name, sizeof name, "/dev/ttyS%d", port - 1);
    else if (port <= 64)
        std::snprintf(name, sizeof name, "/dev/ttyUSB%d", port - 33);
    else if (port <= 96)
        std::snprintf(name, sizeof name, "/dev/ttyACM%d", port - 65);
#endif
    return name;
}

}  // namespace

// Read on every open, so that an edited map applies without a restart.
std::string MappedDevice(int port)
{
    char dir[512], path[512], tag[16], device[512];
    std::string result = DefaultDevice(port);
    // The user's own map first, then one installed beside the program.
    if (GetSettingsDir(dir) < 0 || MakePathname(dir, kPortMapFile, path) < 0) return result;
    // With no file in the settings directory, dir and path are refilled for the program directory.
    if (!GetFileInfo(path, nullptr) && (GetProjectDir(dir) < 0 || MakePathname(dir, kPortMapFile, path) < 0))
        return result;
    IniText ini = Ini_New(0);
    std::snprintf(tag, sizeof tag, "COM%d", port);
    // An empty entry counts as none, so the default stands.
    if (Ini_ReadFromFile(ini, path) == 0 && Ini_GetStringIntoBuffer(ini, "PORTS", tag, device, sizeof device) == 1 &&
        device[0])
        result = device;
    Ini_Dispose(ini);
    return result;
}

std::string DeviceFor(int port, const char *deviceName)
{
    char own[16];
    std::snprintf(own, sizeof own, "COM%d", port);
    // For port 3, "com3" goes through the map, while "COM4" is taken literally as a device name.
    if (!deviceName || !*deviceName || QString::fromLatin1(deviceName).compare(QLatin1String(own), Qt::CaseInsensitive) == 0)
        return MappedDevice(port);
    return deviceName;
}

// The pointer refers into the map and dies when that port's seam is removed.
const SerialTestSeam *SeamFor(int port)
{
    const auto it = g_seams.find(port);
    return it == g_seams.end() ? nullptr : &it->second;
}

CounterSeam CounterSeamFn() { return g_counterSeam; }

// Negative answers become 0, so a failing seam looks like a quiet line.
int SeamAvailable(const SerialTestSeam &s) { return s.available ? std::max(0, s.available(s.ctx)) : 0; }

int SeamRead(const SerialTestSeam &s, char *buf, int count)
{
    return s.read ? std::max(0, s.read(s.ctx, buf, count)) : 0;
}

// A seam answers at once or, when its bytes come from a simulated peer, a
// little later: poll it gently until the port time-out.
int SeamComRd(const SerialTestSeam &s, double timeout, char *buffer, int count)
{
    const double deadline = Timer() + timeout;
    // Reading before the deadline test lets a zero time-out still collect waiting bytes.
    int got = SeamRead(s, buffer, count);
    while (got < count && Timer() < deadline) {
        if (SeamAvailable(s) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        got += SeamRead(s, buffer + got, count - got);
    }
    return got;
}

}  // namespace lcxcom

using namespace lcxcom;

// Compares for difference, not size: parity 3 then 5 with the rest equal gives 0x0010.
int ComStatFromCounts(const LineErrorCounts *before, const LineErrorCounts *now)
{
    if (!before || !now) return 0;
    int bits = 0;
    if (now->parity != before->parity) bits |= COMSTAT_PARITY;
    if (now->framing != before->framing) bits |= COMSTAT_FRAMING;
    if (now->overrun != before->overrun) bits |= COMSTAT_OVERRUN;
    if (now->brk != before->brk) bits |= COMSTAT_BREAK;
    return bits;
}

void SetLineErrorCounterSeam(int (*read)(int port, LineErrorCounts *out)) { g_counterSeam = read; }

void SetSerialTestSeam(int port, const SerialTestSeam *seam)
{
    if (!seam)
        g_seams.erase(port);
    else
        g_seams[port] = *seam;
}

const char *ComDeviceName(int port)
{
    // Static storage keeps the returned pointer usable until the next call, which overwrites the
    // text.
    static std::string name;
    name = ValidPort(port) ? MappedDevice(port) : std::string();
    return name.c_str();
}
