// The few services whose form depends on the system, for the other platform
// files: system_posix.cpp on Linux, system_win.cpp on Windows.
#pragma once

#include <QString>
#include <QtGlobal>

#include <string>

namespace lcxsys {

// The folder under which a user's own settings go (~/.config, $XDG_CONFIG_HOME;
// %APPDATA% on Windows); empty when there is none.
QString UserConfigBase();

// The folder of the running program's file without a QCoreApplication (as
// QCoreApplication::applicationDirPath() gives it, local 8-bit); empty when
// the system does not tell.
std::string ProgramFileDir();

// Keep-alive probes after 5 idle seconds, every 2 s, 3 unanswered ones end
// the connection; data left unacknowledged for 12 s ends it too.
void TuneKeepAlive(qintptr socket);

// Called right after a blocking pass of the event loop
// (processEvents(WaitForMoreEvents)). Under Windows (measured under Wine) a
// timer that comes due can end that pass without its handler having run,
// and the next blocking pass then sleeps to the following deadline: there
// one more pass that does not block runs it. Elsewhere nothing.
void AfterEventWait();

// Sleeps the thread for at least `seconds`, however short (MinGW's
// std::this_thread::sleep_for returns at once below a millisecond).
void SleepFor(double seconds);

// Appends n bytes (a recorded line) to the file, created when missing, whole
// or not at all: after a short write the file is cut back to its old length.
// 0 or -1. On Windows straight over Win32 (see system_win.cpp).
int AppendWholeFile(const QString &path, const char *bytes, int n);

// Sends n bytes on a connected, non-blocking socket without waiting and
// without a signal for a closed peer: the count sent (0 when the send buffer
// is full), -1 on an error, which the caller leaves to QTcpSocket to report.
qint64 SendNow(qintptr socket, const char *bytes, qint64 n);

}  // namespace lcxsys
