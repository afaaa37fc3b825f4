// What both serial layers share (rs232.cpp over QSerialPort, rs232_win.cpp
// over Win32): result codes, the port-number map, the test seams.
#pragma once

#include "rs232.h"
#include "testing.h"

#include <string>

namespace lcxcom {

enum {
    kComUnknownSystem = -1,
    kComInvalidPort = -2,
    kComNotOpen = -3,
    kComIoError = -4,
    kComCannotOpen = -7,
    kComInvalidParameter = -13,
};

constexpr int kFirstPort = 1;
constexpr int kLastPort = 256;
constexpr double kDefaultTimeout = 5.0;  // until SetComTime says otherwise

inline bool ValidPort(int port) { return port >= kFirstPort && port <= kLastPort; }

// The device port n opens: serial-ports.ini's entry, else the system's own.
std::string MappedDevice(int port);
// "" and "COMn" name the port's own device; anything else is a device name.
std::string DeviceFor(int port, const char *deviceName);

// The seam set for a port (SetSerialTestSeam), or nullptr.
const SerialTestSeam *SeamFor(int port);
// The line-error counter stand-in (SetLineErrorCounterSeam), or nullptr.
using CounterSeam = int (*)(int port, LineErrorCounts *out);
CounterSeam CounterSeamFn();

int SeamAvailable(const SerialTestSeam &s);
int SeamRead(const SerialTestSeam &s, char *buf, int count);
// Polls the seam gently until count bytes or the time-out.
int SeamComRd(const SerialTestSeam &s, double timeout, char *buffer, int count);

}  // namespace lcxcom
