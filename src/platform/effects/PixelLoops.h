#pragma once

#include <QImage>

#include <array>
#include <functional>
#include <utility>

// The pixel loops behind the filters, on 8-bit working images (Grayscale8, RGB32 or
// ARGB32, see EffectsInternal.h), each spread over every core. Neighbourhoods reach past
// the page's edges by repeating the edge pixels. A loop writes every colour byte of out
// (an image of in's size and format) and keeps in's alpha.
namespace effects::detail {

// 1 for grey working images, 4 for the 32-bit ones (blue, green, red, alpha in memory).
int bytesPerPixel(const QImage &working);

// Row y of an image that the calling code made and alone holds, to write from several
// threads at once (QImage::scanLine checks the image's sharing, from each thread).
inline uchar *rowOf(QImage &image, int y) { return const_cast<uchar *>(std::as_const(image).constScanLine(y)); }

// Copies in's alpha bytes into out (32-bit images; nothing for grey).
void keepAlpha(const QImage &in, QImage &out, int firstRow, int lastRow);

// A Gaussian of sigma, with the kernel cut off where it no longer moves a level.
// sharpening > 0 gives the unsharp mask in + sharpening * (in - blurred) instead.
void gaussian(const QImage &in, QImage &out, double sigma, double sharpening = 0);

// The lowest, the median or the highest level of each channel in the 3 x 3 neighbourhood.
enum class Rank { Lowest, Median, Highest };
void rank3x3(const QImage &in, QImage &out, Rank rank);

// Each colour channel through its own table of 256 levels (red, green, blue; grey uses red).
using Levels = std::array<uchar, 256>;
struct ChannelLevels {
    Levels red, green, blue;
};
void mapLevels(const QImage &in, QImage &out, const ChannelLevels &levels);

// 64 random bits for a pixel's place and a seed (a SplitMix64 step): random effects drawn
// this way repeat exactly for the same page, however its rows are shared among the cores.
inline quint64 placeHash(int x, int y, quint64 seed)
{
    quint64 v = ((quint64(quint32(y)) << 32) | quint32(x)) ^ seed;
    v += 0x9E3779B97F4A7C15ull;
    v = (v ^ (v >> 30)) * 0xBF58476D1CE4E5B9ull;
    v = (v ^ (v >> 27)) * 0x94D049BB133111EBull;
    return v ^ (v >> 31);
}

// For every byte of out's rows first..last, value(a, b, c, l, m, r): a, b and c the rows
// of in above, at and below the row (the edge rows standing in beyond the page), l, m and r
// the byte's offsets in them for the pixels to the left, at and to the right (the edge
// pixels likewise).
template <typename Value>
void eachNeighbourhood(const QImage &in, QImage &out, int first, int last, Value value)
{
    const int bpp = bytesPerPixel(in), width = in.width(), height = in.height();
    const int rowBytes = width * bpp;
    for (int y = first; y < last; ++y) {
        const uchar *a = in.constScanLine(y > 0 ? y - 1 : 0);
        const uchar *b = in.constScanLine(y);
        const uchar *c = in.constScanLine(y + 1 < height ? y + 1 : height - 1);
        uchar *o = rowOf(out, y);
        for (int x : {0, width - 1}) {
            const int l = (x > 0 ? x - 1 : 0) * bpp, m = x * bpp, r = (x + 1 < width ? x + 1 : width - 1) * bpp;
            for (int k = 0; k < bpp; ++k)
                o[m + k] = value(a, b, c, l + k, m + k, r + k);
        }
        for (int i = bpp; i < rowBytes - bpp; ++i)
            o[i] = value(a, b, c, i - bpp, i, i + bpp);
    }
}

// Runs row(y, in, out) for every row on every core, then keeps the alpha: for loops that
// need nothing more than whole rows of their own.
void eachRow(const QImage &in, QImage &out, const std::function<void(int y, const uchar *inRow, uchar *outRow)> &row);

} // namespace effects::detail
