/*
 * Compares two images of the same size by turning both into 32-bit ARGB and keeping the widest gap
 * any single channel shows at any pixel.
 */
#include "support/ImageComparison.h"

#include <algorithm>
#include <cstdlib>

int largestDifference(const QImage &ours, const QImage &theirs, int rows)
{
    if (ours.size() != theirs.size())
        return -1;
    const QImage a = ours.convertToFormat(QImage::Format_ARGB32);
    const QImage b = theirs.convertToFormat(QImage::Format_ARGB32);
    int largest = 0;
    for (int y = 0; y < (rows < 0 ? a.height() : rows); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // Pixels invisible in both count as equal whatever their colour, so different RGB
            // values under zero alpha add nothing.
            if (qAlpha(p) == 0 && qAlpha(q) == 0)
                continue;
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}
