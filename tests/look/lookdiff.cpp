/*
 * Holds a picture against its reference pixel by pixel, counting those that differ and painting
 * them on a map; the verdict is left to Passes, which reads the counts.
 */
#include "lookdiff.h"

#include <cstdlib>

namespace look {

Difference Compare(const QImage &picture, const QImage &reference)
{
    Difference d;
    const QImage a = picture.convertToFormat(QImage::Format_RGB32);
    const QImage b = reference.convertToFormat(QImage::Format_RGB32);
    d.total = long(b.width()) * b.height();
    // A null reference gives total 0, and 0 changed of 0 would pass, so sameSize has to stay false
    // for it.
    d.sameSize = a.size() == b.size() && !b.isNull();
    if (!d.sameSize) {
        d.changed = d.total;
        return d;
    }
    d.map = QImage(b.size(), QImage::Format_RGB32);
    for (int y = 0; y < b.height(); ++y) {
        const QRgb *pa = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const QRgb *pb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        QRgb *pm = reinterpret_cast<QRgb *>(d.map.scanLine(y));
        for (int x = 0; x < b.width(); ++x) {
            const int dr = std::abs(qRed(pa[x]) - qRed(pb[x]));
            const int dg = std::abs(qGreen(pa[x]) - qGreen(pb[x]));
            const int db = std::abs(qBlue(pa[x]) - qBlue(pb[x]));
            if (dr > kChannelTolerance || dg > kChannelTolerance || db > kChannelTolerance) {
                ++d.changed;
                pm[x] = qRgb(255, 0, 0);
            } else {
                // Squeezes grey into 192 to 255 so red stands out: black gives 192, 0xEF gives 192
                // + 59 = 251.
                const int g = 192 + qGray(pb[x]) / 4;
                pm[x] = qRgb(g, g, g);
            }
        }
    }
    return d;
}

}  // namespace look
