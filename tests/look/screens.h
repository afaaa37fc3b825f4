// The main views of the program as a user sees them: the real program in a
// program directory of its own, connected to the in-process simulator,
// driven with real clicks and keys, its window grabbed as it is drawn. The
// README's pictures (tools/screenshots) and the look check (tst_screens)
// both take them from here.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>

namespace screens {

// The views in the order they are taken.
QStringList Names();

// Starts the program, takes every view and hands it to `take`, ends the
// program. still: a scene that does not change with time (static object,
// the simulator's still clock, fixed texts where the views show the date,
// the time, a port or a temporary path), so that two runs give the same
// pictures; else the object moves as in a demonstration. Returns false
// when the program did not connect to the simulator.
bool Take(bool still, const std::function<void(const QString &name, const QImage &picture)> &take);

}  // namespace screens
