// Serial port services, ports numbered 1..256: open, read, write, queues, line
// status, device events; the device a port number maps to.
//
// Errors are negative codes: -1 unknown system error, -2 invalid port number,
// -3 port not open, -4 unknown I/O error, -6 no serial port found, -7 cannot
// open port, -13 invalid parameter, -99 timeout.
//
// Port n opens the device named by section PORTS, tag "COMn" of the optional
// file serial-ports.ini in the settings directory (GetSettingsDir), else in
// the program directory; without such an entry it is
// "COMn" on Windows and on Linux 1..32 -> /dev/ttyS0..31,
// 33..64 -> /dev/ttyUSB0..31, 65..96 -> /dev/ttyACM0..31 (others: -2).
#pragma once

enum {
    COMSTAT_INPUT_LOST = 0x0001,
    COMSTAT_PARITY = 0x0010,
    COMSTAT_OVERRUN = 0x0020,
    COMSTAT_FRAMING = 0x0040,
    COMSTAT_BREAK = 0x0080,
};

// parity 0 none, 1 odd, 2 even; returns 0 or a negative error code.
int OpenComConfig(int port, const char *deviceName, long baudRate, int parity, int dataBits, int stopBits,
                  int inputQueueSize, int outputQueueSize);
int CloseCom(int port);
int SetComTime(int port, double timeoutSeconds);
int SetCTSMode(int port, int mode);
int FlushInQ(int port);
int FlushOutQ(int port);
int GetInQLen(int port);
int GetOutQLen(int port);
// Returns the number of bytes written or a negative error code.
int ComWrt(int port, const char *buffer, int count);
// Waits at most the port time-out (processing no user events) for count bytes;
// returns the number of bytes read.
int ComRd(int port, char *buffer, int count);
// Error bits collected since the last call: input lost from a full input
// queue, and the parity, overrun, framing and break errors that the serial
// driver counts (UARTs and most USB adapters on Linux; pseudo-terminals and
// some adapters count none, and then report none) or, on Windows, that
// ClearCommError reports.
int GetComStat(int port);

// Line errors a serial driver has counted since it was loaded.
struct LineErrorCounts {
    long parity, framing, overrun, brk;
};
// The GetComStat bits for what was counted between two readings.
int ComStatFromCounts(const LineErrorCounts *before, const LineErrorCounts *now);

// Events of an open port that come without being asked for.
enum {
    COM_EVENT_GONE = 1,  // the device went away (adapter unplugged): the port no longer works, close it
};
typedef void (*ComEventCallback)(int port, int event, void *data);
// The callback runs from the event loop; nullptr removes it. 0 or a negative
// error code.
int InstallComEventCallback(int port, ComEventCallback callback, void *data);
// The device path port n maps to ("" when none).
const char *ComDeviceName(int port);
