/*
 * Estimates how far a scanned page is skewed and provides two clean-up filters, despeckling and
 * auto-contrast, all on QImage. estimateSkew thresholds a reduced grey copy, collects its ink
 * pixels, then tries angles with profileScore: first coarsely, then finely around the best coarse
 * angle. despeckled picks a path by format. Bitonal pages lose small connected ink specks through
 * despeckleMono. Grey and colour pages have isolated outlier pixels replaced by their neighbours'
 * median through despeckleIsolated, and the result is brought back to the input's format.
 * autoContrasted stretches the grey histogram between two 0.5 % clip points. No state is kept
 * between calls.
 */
#include "platform/view/RasterOps.h"

#include "platform/codec/Conversions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace rasterops {
namespace {

bool isMono(const QImage &image)
{
    return image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB;
}


// Position of one ink pixel in the reduced grey copy that the skew search works on.
struct InkPoint {
    float x;
    float y;
};

// How concentrated the ink is in rows when the page is sheared back by angle: text lines
// collapse onto few rows at the page's true skew.
double profileScore(const std::vector<InkPoint> &points, double degrees, int width, int height)
{
    // Each point is sheared back along this slope; every row of ink that slopes at exactly this
    // angle then falls into a single bin.
    const double slope = std::tan(degrees * M_PI / 180.0);
    // Shearing shifts y by up to |slope| times width, so the bins get that much margin on both
    // sides. For example, width 1000 at 1° gives slope 0.01746 and spread ceil(17.46)+2 = 20.
    const int spread = int(std::ceil(std::abs(slope) * width)) + 2;
    std::vector<int> bins(size_t(height + 2 * spread + 2), 0);
    for (const InkPoint &p : points) {
        // The key is the sheared row, offset by spread+1 so that negative rows land in the margin.
        // In the 1° example, a point at x=1000, y=0 gives round(-17.46)+21 = 4.
        const int key = int(std::lround(p.y - p.x * slope)) + spread + 1;
        if (key >= 0 && key < int(bins.size()))
            ++bins[size_t(key)];
    }
    // Summing squared counts rewards concentration: 100 points in one bin score 10000, while the
    // same points spread one per bin over 100 bins score 100.
    double score = 0;
    for (int count : bins)
        score += double(count) * double(count);
    return score;
}

// Isolated pixels far darker or lighter than all eight neighbours take the neighbours'
// median. ImageMagick's despeckle (a Crimmins filter) only nudges such a pixel a few
// levels per pass, which leaves scanner specks on a page plainly visible.
template <typename Pixel, typename Luma>
QImage despeckleIsolated(const QImage &image, Luma luma)
{
    // The luma margin by which the centre must lie below every neighbour, or above every
    // neighbour, before it is replaced.
    constexpr int kContrast = 48;
    const int w = image.width();
    const int h = image.height();
    QImage out = image.copy();
    // Images narrower or shorter than 3 pixels are returned as an unchanged copy.
    if (out.isNull() || w < 3 || h < 3)
        return out;
    struct Neighbour {
        int luma;
        Pixel value;
    };
    // Rows past the top and bottom edge are clamped, and so are columns past the sides, so an edge
    // pixel counts itself among its neighbours. Its luma then lies inside lo..hi, so edge pixels
    // are never replaced.
    for (int y = 0; y < h; ++y) {
        const Pixel *rows[3] = {reinterpret_cast<const Pixel *>(image.constScanLine(std::max(0, y - 1))),
                                reinterpret_cast<const Pixel *>(image.constScanLine(y)),
                                reinterpret_cast<const Pixel *>(image.constScanLine(std::min(h - 1, y + 1)))};
        // Neighbours are read from the input and results are written to the copy, so a replacement
        // made in this pass never affects the test of a later pixel.
        Pixel *dst = reinterpret_cast<Pixel *>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int centre = luma(rows[1][x]);
            std::array<Neighbour, 8> around;
            int n = 0;
            int lo = 255;
            int hi = 0;
            for (int dy = 0; dy < 3; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    if (dy == 1 && dx == 0)
                        continue;
                    const Pixel value = rows[dy][std::clamp(x + dx, 0, w - 1)];
                    const int l = luma(value);
                    lo = std::min(lo, l);
                    hi = std::max(hi, l);
                    around[size_t(n++)] = {l, value};
                }
            }
            // For example, a centre of 20 among neighbours all at 70 or above is replaced, because
            // 20+48 = 68 < 70. With a neighbour at 68 it is kept.
            if (centre + kContrast < lo || centre > hi + kContrast) {
                // nth_element puts the fifth-smallest of the eight neighbours at index 4. The
                // whole pixel value of that neighbour is copied, colour included, not just its
                // luma.
                std::nth_element(around.begin(), around.begin() + 4, around.end(),
                                 [](const Neighbour &a, const Neighbour &b) { return a.luma < b.luma; });
                dst[x] = around[4].value;
            }
        }
    }
    return out;
}

QImage despeckleMono(const QImage &image, double dpi)
{
    const int w = image.width();
    const int h = image.height();
    // Ink is judged from the displayed grey of each pixel, so it does not depend on which
    // colour-table entry is black.
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    // A speck fits in a square of about a third of a millimetre: 2 px at 200 dpi, 3 at 300.
    const int maxSide = dpi > 0 ? std::clamp(int(std::lround(dpi / 100.0)), 1, 4) : 2;

    enum : uchar { Paper = 0, Ink = 1, Seen = 2 };
    // State per pixel, row-major: Paper, Ink not yet visited, or Seen once a flood fill has
    // reached it.
    std::vector<uchar> state(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const uchar *line = grey.constScanLine(y);
        for (int x = 0; x < w; ++x)
            state[size_t(y) * size_t(w) + size_t(x)] = line[x] < 128 ? Ink : Paper;
    }

    QImage out = image.copy();
    const QList<QRgb> table = out.colorTable();
    // Paper is the lighter of the first two table entries. With fewer than two entries, index 1 is
    // assumed.
    const int paperIndex = table.size() >= 2 && qGray(table[0]) > qGray(table[1]) ? 0 : 1;
    const bool lsb = out.format() == QImage::Format_MonoLSB;
    std::vector<int> stack;
    std::vector<int> component;
    // Each unvisited ink pixel starts an 8-connected flood fill that marks its whole component
    // Seen.
    for (int start = 0; start < w * h; ++start) {
        if (state[size_t(start)] != Ink)
            continue;
        stack.assign(1, start);
        state[size_t(start)] = Seen;
        component.clear();
        // The bounding box starts at the seed pixel and grows while the component is still small
        // enough to be a speck.
        int left = start % w, right = left, top = start / w, bottom = top;
        bool small = true;
        while (!stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            const int x = at % w;
            const int y = at / w;
            // After the box exceeds maxSide, no more pixels are collected, but the fill goes on.
            // This marks the rest of the large component Seen, so it is not restarted later as a
            // set of smaller components. With maxSide 3, a box spanning x from 10 to 13 stops
            // being small.
            if (small) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                small = right - left < maxSide && bottom - top < maxSide;
                if (small)
                    component.push_back(at);
            }
            for (int dy = -1; dy <= 1; ++dy) {
                const int ny = y + dy;
                if (ny < 0 || ny >= h)
                    continue;
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx;
                    if (nx < 0 || nx >= w)
                        continue;
                    const int n = ny * w + nx;
                    if (state[size_t(n)] == Ink) {
                        state[size_t(n)] = Seen;
                        stack.push_back(n);
                    }
                }
            }
        }
        // Only components whose box stayed within maxSide pixels in both directions are erased.
        if (!small)
            continue;
        for (int at : component) {
            uchar *line = out.scanLine(at / w);
            const int x = at % w;
            // The bit mask follows the byte's bit order: in MSB-first format, pixel 0 of a byte is
            // bit 7; in LSB-first format it is bit 0.
            const uchar mask = lsb ? uchar(1u << (x & 7)) : uchar(0x80u >> (x & 7));
            // Writing the paper index sets the bit when paper is entry 1 and clears it when paper
            // is entry 0.
            if (paperIndex == 1)
                line[x >> 3] |= mask;
            else
                line[x >> 3] &= uchar(~mask);
        }
    }
    return out;
}

} // namespace

double estimateSkew(const QImage &image)
{
    if (image.isNull())
        return 0;
    // A reduced grey copy is plenty for a tenth of a degree and keeps the search quick.
    const QImage grey = imaging::convert::scaleToFit(image, QSize(1600, 1600)).convertToFormat(QImage::Format_Grayscale8);
    const int w = grey.width();
    const int h = grey.height();
    // Reduced copies under 8 pixels on a side give no angle.
    if (w < 8 || h < 8)
        return 0;
    std::array<quint64, 256> histogram{};
    for (int y = 0; y < h; ++y) {
        const uchar *line = grey.constScanLine(y);
        for (int x = 0; x < w; ++x)
            ++histogram[line[x]];
    }
    // Pixels at or below this threshold, taken from the grey histogram, count as ink.
    const int threshold = imaging::convert::otsuThreshold(histogram);
    std::vector<InkPoint> points;
    for (int y = 0; y < h; ++y) {
        const uchar *line = grey.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            if (line[x] <= threshold)
                points.push_back({float(x), float(y)});
        }
    }
    // Ink covering most of the page (a photo, an inverted page) tells nothing about lines.
    if (points.size() < 50 || points.size() > size_t(w) * size_t(h) / 2)
        return 0;
    // Large point sets are thinned by keeping every stride-th point. For example, 450000 points
    // give a stride of 3, which keeps 150000 points.
    if (points.size() > 200000) {
        const size_t stride = points.size() / 200000 + 1;
        std::vector<InkPoint> thinned;
        thinned.reserve(points.size() / stride + 1);
        for (size_t i = 0; i < points.size(); i += stride)
            thinned.push_back(points[i]);
        points.swap(thinned);
    }

    // Tries every angle from from to to inclusive; the 1e-9 absorbs floating-point drift in the
    // last step. A strictly greater score wins, so ties keep the earliest angle. If nothing is
    // tried, best is returned unchanged.
    auto search = [&](double from, double to, double step, double best) {
        double bestScore = -1;
        for (double a = from; a <= to + 1e-9; a += step) {
            const double score = profileScore(points, a, w, h);
            if (score > bestScore) {
                bestScore = score;
                best = a;
            }
        }
        return best;
    };
    // The coarse pass tries 101 angles between -10° and 10°. The fine pass tries 21 angles within
    // ±0.2° of the coarse winner, in steps of 0.02°.
    const double coarse = search(-10.0, 10.0, 0.2, 0.0);
    const double fine = search(coarse - 0.2, coarse + 0.2, 0.02, coarse);
    // Accumulated steps can leave a value such as 1e-15 where 0 was meant, so near-zero results
    // are snapped to exactly 0.
    return std::abs(fine) < 1e-6 ? 0.0 : fine;
}

// Returns a failure Status for a null image. Otherwise the result has the input's format.
Result<QImage> despeckled(const QImage &image, double dpi)
{
    if (image.isNull())
        return Status::failure(QStringLiteral("There is no image to despeckle."));
    // Bitonal pages use component removal, since a speck there is a small cluster of ink bits
    // rather than one outlying level.
    if (isMono(image))
        return despeckleMono(image, dpi);
    // Grey pages are filtered in place, with each byte serving as its own luma.
    if (image.format() == QImage::Format_Grayscale8)
        return despeckleIsolated<uchar>(image, [](uchar v) { return int(v); });
    const bool alpha = image.hasAlphaChannel();
    // Every other format is filtered as 32-bit colour, with ARGB kept when the image has alpha.
    const QImage rgb = image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const QImage out = despeckleIsolated<QRgb>(rgb, [](QRgb c) { return qGray(c); });
    // Palette pages are mapped back onto their own colour table, each pixel taking the nearest
    // entry.
    if (image.format() == QImage::Format_Indexed8)
        return matchFormat(out, image);
    return out.format() == image.format() ? out : out.convertToFormat(image.format());
}

QImage autoContrasted(const QImage &image, bool *changed)
{
    // changed is cleared first, so every early return reports that nothing changed.
    if (changed)
        *changed = false;
    if (image.isNull() || isMono(image))
        return image;

    std::array<qint64, 256> histogram{};
    qint64 total = 0;
    if (image.format() == QImage::Format_Grayscale8) {
        for (int y = 0; y < image.height(); ++y) {
            const uchar *line = image.constScanLine(y);
            for (int x = 0; x < image.width(); ++x)
                ++histogram[line[x]];
        }
    } else if (image.format() == QImage::Format_Indexed8) {
        const QList<QRgb> table = image.colorTable();
        for (int y = 0; y < image.height(); ++y) {
            const uchar *line = image.constScanLine(y);
            for (int x = 0; x < image.width(); ++x) {
                // Indices beyond the colour table are not counted.
                if (line[x] < table.size())
                    ++histogram[size_t(qGray(table[line[x]]))];
            }
        }
    } else {
        const QImage rgb = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < rgb.height(); ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
            for (int x = 0; x < rgb.width(); ++x)
                ++histogram[size_t(qGray(line[x]))];
        }
    }
    for (qint64 count : histogram)
        total += count;
    // For example, 1,000,000 pixels give a clip of 5000 pixels at each end.
    const qint64 clip = total / 200;   // 0.5 %
    int lo = 0;
    // lo is the first level at which the count from the dark end exceeds the clip. hi, found
    // below, is the same from the bright end.
    for (qint64 below = 0; lo < 255; ++lo) {
        below += histogram[size_t(lo)];
        if (below > clip)
            break;
    }
    int hi = 255;
    for (qint64 above = 0; hi > 0; --hi) {
        above += histogram[size_t(hi)];
        if (above > clip)
            break;
    }
    // The image is returned untouched if it already spans 0..255 or if the clip points meet or
    // cross.
    if (hi <= lo || (lo == 0 && hi == 255))
        return image;

    std::array<uchar, 256> lut{};
    for (int v = 0; v < 256; ++v)
        lut[size_t(v)] = uchar(std::clamp((v - lo) * 255 / (hi - lo), 0, 255));
    // The same grey-derived table is applied to red, green and blue separately. Alpha is kept.
    auto mapRgb = [&](QRgb c) {
        return qRgba(lut[size_t(qRed(c))], lut[size_t(qGreen(c))], lut[size_t(qBlue(c))], qAlpha(c));
    };

    QImage out = image.copy();
    if (out.format() == QImage::Format_Grayscale8) {
        for (int y = 0; y < out.height(); ++y) {
            uchar *line = out.scanLine(y);
            for (int x = 0; x < out.width(); ++x)
                line[x] = lut[line[x]];
        }
    } else if (out.format() == QImage::Format_Indexed8) {
        // A palette page changes only its palette.
        QList<QRgb> table = out.colorTable();
        for (QRgb &entry : table)
            entry = mapRgb(entry);
        out.setColorTable(table);
    } else {
        // Other formats are stretched in 32-bit form and then converted back to their own format.
        const QImage::Format original = out.format();
        out = out.convertToFormat(out.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        for (int y = 0; y < out.height(); ++y) {
            QRgb *line = reinterpret_cast<QRgb *>(out.scanLine(y));
            for (int x = 0; x < out.width(); ++x)
                line[x] = mapRgb(line[x]);
        }
        if (out.format() != original)
            out = out.convertToFormat(original);
    }
    if (changed)
        *changed = true;
    return out;
}

} // namespace rasterops
