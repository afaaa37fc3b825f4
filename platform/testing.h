// Hooks for tests and tools only; the program itself never includes this:
// widgets behind ids, directory overrides, seams of the serial and TCP layers.
#pragma once

class QWidget;

// The Qt widget behind a control id (nullptr when unresolved) and behind a
// panel handle, so tests can drive them with real mouse and key events.
QWidget *PlatformCtrlWidget(int panel, int control);
QWidget *PlatformPanelWidget(int panel);

// Makes GetProjectDir return dir instead of the executable's directory.
void SetProjectDirOverride(const char *dir);

// Read-only displays written faster than a refresh interval keep the newer
// value pending until the interval is over (see ui_pacing.cpp). Tests that
// watch every single change of a display widget switch that off.
void SetDisplayPacing(bool on);

// Serial byte source/sink replacement (fuzzing without devices): when set, the
// serial functions of a port talk to these instead of a device.
struct SerialTestSeam {
    int (*available)(void *ctx);                    // bytes waiting
    int (*read)(void *ctx, char *buf, int count);   // take up to count bytes
    int (*write)(void *ctx, const char *buf, int count);
    void *ctx;
};
void SetSerialTestSeam(int port, const SerialTestSeam *seam);  // nullptr removes

// TCP byte source/sink replacement for a conversation handle (fuzzing
// without a peer): reads and writes on that handle talk to these instead of
// a socket. The caller delivers data-ready events to its callback itself.
struct TcpTestSeam {
    int (*read)(void *ctx, char *buf, int count);  // take up to count bytes; 0 = nothing waiting
    int (*write)(void *ctx, const char *buf, int count);
    void *ctx;
};
void SetTcpTestSeam(unsigned int handle, const TcpTestSeam *seam);  // nullptr removes

// Line-error counters of the serial driver (TIOCGICOUNT on Linux). Pseudo-
// terminals keep none, so tests stand in for the driver: read fills out and
// returns 0, or returns -1 when the port has no counters. nullptr: the driver.
struct LineErrorCounts;
void SetLineErrorCounterSeam(int (*read)(int port, LineErrorCounts *out));
