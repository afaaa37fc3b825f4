// Comparing a picture of a view with its reference.
#pragma once

#include <QImage>

namespace look {

// A pixel counts as changed when one of its colour channels differs by more
// than this: enough for a box filled white instead of the window grey
// (0xFF against 0xEF), small enough to pass the last bit of anti-aliasing.
constexpr int kChannelTolerance = 10;
// A view passes with at most this share of changed pixels (1 in 2000: about
// 200 pixels of a 780 x 548 window, less than one word of text).
constexpr double kChangedShare = 1.0 / 2000.0;

struct Difference {
    bool sameSize = false;
    long changed = 0;  // pixels beyond kChannelTolerance
    long total = 0;
    QImage map;        // changed pixels red on a faded copy of the reference
};

Difference Compare(const QImage &picture, const QImage &reference);
inline bool Passes(const Difference &d)
{
    return d.sameSize && d.changed <= long(d.total * kChangedShare);
}

}  // namespace look
