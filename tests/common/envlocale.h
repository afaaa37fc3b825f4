// The tests of the program's files also run under LC_ALL=de_DE.UTF-8, a
// locale with a decimal comma (the ctest names ending in ".de_DE"): the files
// must keep the decimal point there. These helpers make sure such a run
// really has that locale, instead of passing quietly in "C" when it is not
// installed (scripts/setup generates it).
#pragma once

#include <QByteArray>
#include <QString>

#include <clocale>

namespace envlocale {

// What the toolkit does when the program starts: every category from the
// environment. For tests of plain functions, which start no program.
inline void Take() { setlocale(LC_ALL, ""); }

// Empty when the environment's LC_ALL, if set, is in effect; otherwise why
// not. Looks at LC_MONETARY, which the program leaves as the toolkit set it.
inline QString Problem()
{
    const QByteArray want = qgetenv("LC_ALL");
    if (want.isEmpty()) return {};
    const char *now = setlocale(LC_MONETARY, nullptr);
    if (now && want == now) return {};
    return QString("LC_ALL=%1, but the locale in effect is %2 (scripts/setup generates de_DE.UTF-8)")
        .arg(QString(want), QString(now ? now : "?"));
}

}  // namespace envlocale
