/*
 * Maps a page onto a given palette by hand. paletteSample shrinks a page to a size from which a
 * palette can be chosen, and mapToPalette then gives each pixel of the full page an entry of that
 * palette. NearestEntry works out in advance the nearest entry, by squared RGB distance, for every
 * colour cut to 6 bits a channel, so each pixel costs one look-up. Without dither, rows are mapped
 * in parallel. With dither, error is carried from pixel to pixel and row to row, so the rows run
 * in order on one thread. Last, the table is cut down to the entries in use and the indices are
 * rewritten.
 */
#include "platform/effects/PaletteMapping.h"

#include "platform/codec/MagickImages.h"
#include "platform/effects/EffectsInternal.h"
#include "platform/effects/Parallel.h"
#include "platform/effects/PixelLoops.h"
#include "platform/effects/Resample.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace effects::detail {
namespace {

// A sample of at most 2048 x 2048 holds about 4.2 million pixels.
constexpr int kSampleSide = 2048;

// The nearest entry for every colour, in cells of 6 bits a channel (each cell takes the
// entry nearest its middle).
class NearestEntry {
public:
    // 2^18 = 262144 cells of one byte each. The 64 red slices are filled in parallel, one slice a
    // grain. Cell 10 of a channel covers levels 40..43 and is judged at level 42.
    explicit NearestEntry(const QList<QRgb> &palette) : m_cells(size_t(1) << 18)
    {
        inParallel(64, [&](int first, int last) {
            for (int r = first; r < last; ++r)
                for (int g = 0; g < 64; ++g)
                    for (int b = 0; b < 64; ++b)
                        m_cells[size_t((r << 12) | (g << 6) | b)] = nearest(palette, r * 4 + 2, g * 4 + 2, b * 4 + 2);
        }, 1);
    }
    // Only the top six bits of each level count. For example, 200, 100, 50 falls in cells 50, 25,
    // 12.
    uchar operator()(int r, int g, int b) const { return m_cells[size_t(((r >> 2) << 12) | ((g >> 2) << 6) | (b >> 2))]; }

    // An entry replaces the best only when strictly nearer, so on a tie the earlier entry wins.
    static uchar nearest(const QList<QRgb> &palette, int r, int g, int b)
    {
        int best = 0, bestDistance = INT_MAX;
        for (int i = 0; i < palette.size(); ++i) {
            const int dr = qRed(palette[i]) - r, dg = qGreen(palette[i]) - g, db = qBlue(palette[i]) - b;
            const int d = dr * dr + dg * dg + db * db;
            if (d < bestDistance) {
                best = i;
                bestDistance = d;
            }
        }
        return uchar(best);
    }

private:
    std::vector<uchar> m_cells;
};

} // namespace

// Returns working itself when it already fits. Otherwise it keeps the aspect and keeps at least
// one pixel a side. For example, 6000 x 3000 within 2048 x 2048 gives 2048 x 1024.
QImage paletteSample(const QImage &working)
{
    const QSize limit = imaging::formats::magick::pageLimit().boundedTo(QSize(kSampleSide, kSampleSide));
    if (working.width() <= limit.width() && working.height() <= limit.height())
        return working;
    const QSize size = working.size().scaled(limit, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    return resampled(working, size.width(), size.height(), ScaleFilter::Triangle);
}

// An empty palette throws std::bad_alloc, the same as a failed allocation.
QImage mapToPalette(const QImage &working, const QList<QRgb> &palette, bool dither)
{
    const bool grey = working.format() == QImage::Format_Grayscale8;
    const int width = working.width(), height = working.height();
    QImage out(working.size(), QImage::Format_Indexed8);
    if (out.isNull() || palette.isEmpty())
        throw std::bad_alloc();
    const NearestEntry nearest(palette);
    // RGB32 lies blue, green, red, alpha in memory, so red sits at byte 2. A grey image gives the
    // same byte for all three channels.
    auto colourAt = [&](const uchar *line, int x, int c) {
        return grey ? line[x] : line[x * 4 + 2 - c];   // c: 0 red, 1 green, 2 blue
    };
    if (!dither) {
        inParallel(height, [&](int first, int last) {
            for (int y = first; y < last; ++y) {
                const uchar *line = working.constScanLine(y);
                uchar *target = rowOf(out, y);
                for (int x = 0; x < width; ++x)
                    target[x] = nearest(colourAt(line, x, 0), colourAt(line, x, 1), colourAt(line, x, 2));
            }
        }, 32);
    } else {
        // Each row's error goes to the next pixel and to three on the row below (7, 3, 5, 1 sixteenths).
        std::vector<int> here(size_t(width + 2) * 3, 0), below(size_t(width + 2) * 3, 0);
        for (int y = 0; y < height; ++y) {
            const uchar *line = working.constScanLine(y);
            uchar *target = rowOf(out, y);
            // After the swap, below holds the row just finished, which has already been used.
            std::fill(below.begin(), below.end(), 0);
            for (int x = 0; x < width; ++x) {
                int want[3];
                for (int c = 0; c < 3; ++c)
                    want[c] = std::clamp(colourAt(line, x, c) + here[size_t(x + 1) * 3 + c] / 16, 0, 255);
                const uchar index = nearest(want[0], want[1], want[2]);
                target[x] = index;
                const QRgb got = palette[index];
                const int error[3] = {want[0] - qRed(got), want[1] - qGreen(got), want[2] - qBlue(got)};
                for (int c = 0; c < 3; ++c) {
                    here[size_t(x + 2) * 3 + c] += error[c] * 7;
                    below[size_t(x) * 3 + c] += error[c] * 3;
                    below[size_t(x + 1) * 3 + c] += error[c] * 5;
                    below[size_t(x + 2) * 3 + c] += error[c];
                }
            }
            here.swap(below);
        }
    }
    // Only the entries in use stay in the table.
    std::vector<int> remap(size_t(palette.size()), -1);
    QList<QRgb> used;
    for (int y = 0; y < height; ++y) {
        const uchar *line = out.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            if (remap[line[x]] < 0) {
                remap[line[x]] = int(used.size());
                used.append(palette[line[x]] | 0xff000000u);
            }
        }
    }
    // The indices are rewritten in parallel, since rows no longer depend on one another.
    inParallel(height, [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            uchar *line = rowOf(out, y);
            for (int x = 0; x < width; ++x)
                line[x] = uchar(remap[line[x]]);
        }
    }, 64);
    out.setColorTable(used);
    return out;
}

} // namespace effects::detail
