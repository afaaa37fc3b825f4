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

}  // namespace lcxsys
