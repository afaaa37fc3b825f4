// Timing on a busy machine: a rule about how soon a wait ends holds when one
// of a few tries meets it. Other work on the machine can delay any single
// wake-up, but hardly every one of several in a row, while a wait that is
// wrong by design (a coarse timer, a busy loop, a doubled time-out) fails
// every try. Rules that no load can break (a wait never ends early) belong
// in every try, not here.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace tries {

// Runs attempt up to n times until one returns true; *seen gets what each
// failed try measured.
inline bool OneOf(int n, const std::function<bool(QString &what)> &attempt, QString *seen)
{
    QStringList failed;
    for (int i = 0; i < n; i++) {
        QString what;
        if (attempt(what)) return true;
        failed << what;
    }
    if (seen) *seen = "every try failed: " + failed.join("; ");
    return false;
}

}  // namespace tries
