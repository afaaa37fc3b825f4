// The few services whose form depends on the system, for the other platform
// files: system_posix.cpp on Linux, system_win.cpp on Windows.
#pragma once

#include <QString>
#include <QtGlobal>

namespace lcxsys {

// The folder under which a user's own settings go (~/.config, $XDG_CONFIG_HOME;
// %APPDATA% on Windows); empty when there is none.
QString UserConfigBase();

// Keep-alive probes after 5 idle seconds, every 2 s, 3 unanswered ones end
// the connection; data left unacknowledged for 12 s ends it too.
void TuneKeepAlive(qintptr socket);

// Called right after a blocking pass of the event loop
// (processEvents(WaitForMoreEvents)). Under Windows (measured under Wine) a
// timer that comes due can end that pass without its handler having run,
// and the next blocking pass then sleeps to the following deadline: there
// one more pass that does not block runs it. Elsewhere nothing.
void AfterEventWait();

}  // namespace lcxsys
