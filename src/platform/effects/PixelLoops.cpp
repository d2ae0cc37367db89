/*
 * Holds the shared pixel loops of the filters. Every loop hands rows to inParallel, and every loop
 * writes only rows inside its own chunk, through rowOf. The separable Gaussian filters each needed
 * row across into a per-chunk ring of float rows, then sums the ring down. The 3 x 3 rank filters
 * pick min, median or max through eachNeighbourhood, with the choice fixed at compile time.
 * mapLevels and eachRow treat each pixel alone. After the colour work, keepAlpha puts the input's
 * alpha back.
 */
#include "platform/effects/PixelLoops.h"

#include "platform/effects/Parallel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace effects::detail {
namespace {

// Rows of a chunk: a neighbourhood filter recomputes its reach at every chunk's edges,
// so chunks are kept long enough for that to cost little.
constexpr int kRowGrain = 16;

// Floats of a row worked at a time by the multi-pass loops.
constexpr int kBlock = 1024;

// Clamps to 0..255 and rounds half up, so 254.6 becomes 255 and -3 becomes 0.
inline uchar toByte(float v)
{
    v = v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
    return uchar(int(v + 0.5f));
}

// For example, sigma 1 gives radius ceil(3.5) = 4, which is 9 taps. The weights are divided by
// their sum, so they add to 1 and flat areas keep their level.
std::vector<float> gaussianKernel(double sigma)
{
    // Beyond 3.5 sigma the weights together move a level by less than a tenth.
    const int radius = std::max(1, int(std::ceil(3.5 * sigma)));
    std::vector<float> kernel(size_t(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += std::exp(-double(i) * i / (2 * sigma * sigma));
    for (int i = -radius; i <= radius; ++i)
        kernel[size_t(i + radius)] = float(std::exp(-double(i) * i / (2 * sigma * sigma)) / sum);
    return kernel;
}

// The median of nine by a fixed network of nineteen exchanges (no branches, so the
// compiler runs it on many bytes at once).
inline void order(uchar &a, uchar &b)
{
    // After the call, a holds the smaller value and b the larger.
    const uchar low = std::min(a, b);
    b = std::max(a, b);
    a = low;
}

// The middle value of the nine, for example 5 for the values 1 to 9 in any order.
inline uchar median9(uchar p0, uchar p1, uchar p2, uchar p3, uchar p4, uchar p5, uchar p6, uchar p7, uchar p8)
{
    order(p1, p2); order(p4, p5); order(p7, p8);
    order(p0, p1); order(p3, p4); order(p6, p7);
    order(p1, p2); order(p4, p5); order(p7, p8);
    order(p0, p3); order(p5, p8); order(p4, p7);
    order(p3, p6); order(p1, p4); order(p2, p5);
    order(p4, p7); order(p4, p2); order(p6, p4);
    order(p4, p2);
    return p4;
}

// if constexpr leaves a single rank in each instance, so the inner loop has no test on rank.
template <Rank rank>
inline uchar pick(uchar p0, uchar p1, uchar p2, uchar p3, uchar p4, uchar p5, uchar p6, uchar p7, uchar p8)
{
    if constexpr (rank == Rank::Median)
        return median9(p0, p1, p2, p3, p4, p5, p6, p7, p8);
    else if constexpr (rank == Rank::Lowest)
        return std::min(std::min(std::min(p0, p1), std::min(p2, p3)), std::min(std::min(p4, p5), std::min(std::min(p6, p7), p8)));
    else
        return std::max(std::max(std::max(p0, p1), std::max(p2, p3)), std::max(std::max(p4, p5), std::max(std::max(p6, p7), p8)));
}

template <Rank rank>
void rankRows(const QImage &in, QImage &out, int first, int last)
{
    eachNeighbourhood(in, out, first, last, [](const uchar *a, const uchar *b, const uchar *c, int l, int m, int r) {
        return pick<rank>(a[l], a[m], a[r], b[l], b[m], b[r], c[l], c[m], c[r]);
    });
}

} // namespace

// Any format other than Grayscale8 counts as four bytes a pixel.
int bytesPerPixel(const QImage &working) { return working.format() == QImage::Format_Grayscale8 ? 1 : 4; }

// Alpha is byte 3 of each pixel, so x steps 3, 7, 11 and so on.
void keepAlpha(const QImage &in, QImage &out, int firstRow, int lastRow)
{
    if (bytesPerPixel(in) != 4)
        return;
    const int rowBytes = in.width() * 4;
    for (int y = firstRow; y < lastRow; ++y) {
        const uchar *from = in.constScanLine(y);
        uchar *to = rowOf(out, y);
        for (int x = 3; x < rowBytes; x += 4)
            to[x] = from[x];
    }
}

// The filter runs across each row into floats, then down over taps of those rows. Each chunk works
// out its own rows across, including 2 x radius rows beyond its top.
void gaussian(const QImage &in, QImage &out, double sigma, double sharpening)
{
    const std::vector<float> kernel = gaussianKernel(sigma);
    const int radius = int(kernel.size() / 2), taps = int(kernel.size());
    const int bpp = bytesPerPixel(in), width = in.width(), height = in.height();
    const int rowBytes = width * bpp;
    const float amount = float(sharpening);
    inParallel(height, [&](int first, int last) {
        // Rows filtered across, kept in a ring of as many rows as the kernel reaches down.
        std::vector<float> padded(size_t(width + 2 * radius) * bpp);
        std::vector<float> ring(size_t(taps) * rowBytes);
        std::vector<float> sum(static_cast<size_t>(rowBytes));
        // Row y lives in slot y mod taps, kept non-negative. For example, y = -2 with 9 taps gives
        // slot 7.
        auto slot = [&](int y) { return ring.data() + size_t(((y % taps) + taps) % taps) * rowBytes; };
        auto across = [&](int y) {
            // Rows beyond the page repeat the first or last row.
            const uchar *line = in.constScanLine(std::clamp(y, 0, height - 1));
            float *p = padded.data();
            // The row is padded with radius copies of its first and last pixel, so tap t reads
            // padded from pixel offset t.
            for (int e = 0; e < radius; ++e)
                for (int k = 0; k < bpp; ++k)
                    *p++ = line[k];
            for (int i = 0; i < rowBytes; ++i)
                *p++ = line[i];
            for (int e = 0; e < radius; ++e)
                for (int k = 0; k < bpp; ++k)
                    *p++ = line[rowBytes - bpp + k];
            float *target = slot(y);
            // In blocks that stay in the first-level cache while every tap passes over them.
            for (int block = 0; block < rowBytes; block += kBlock) {
                const int end = std::min(rowBytes, block + kBlock);
                std::fill(target + block, target + end, 0.0f);
                for (int t = 0; t < taps; ++t) {
                    const float w = kernel[size_t(t)];
                    const float *source = padded.data() + size_t(t) * bpp;
                    for (int i = block; i < end; ++i)
                        target[i] += w * source[i];
                }
            }
        };
        // Fills the ring with rows first - radius up to first + radius - 1. Each step then adds
        // row y + radius into the slot of y - radius - 1, which is no longer needed.
        for (int y = first - radius; y < first + radius; ++y)
            across(y);
        for (int y = first; y < last; ++y) {
            across(y + radius);
            const uchar *source = in.constScanLine(y);
            uchar *target = rowOf(out, y);
            float *total = sum.data();
            for (int block = 0; block < rowBytes; block += kBlock) {
                const int end = std::min(rowBytes, block + kBlock);
                std::fill(total + block, total + end, 0.0f);
                for (int t = 0; t < taps; ++t) {
                    const float w = kernel[size_t(t)];
                    const float *row = slot(y - radius + t);
                    for (int i = block; i < end; ++i)
                        total[i] += w * row[i];
                }
                // The unsharp mask pushes a level away from its blurred value. For example, source
                // 100, blurred 90 and sharpening 1.5 give 115.
                if (amount > 0) {
                    for (int i = block; i < end; ++i)
                        target[i] = toByte(float(source[i]) + amount * (float(source[i]) - total[i]));
                } else {
                    for (int i = block; i < end; ++i)
                        target[i] = toByte(total[i]);
                }
            }
        }
        // The alpha bytes were filtered with the colours, so the input's alpha is copied back over
        // them.
        keepAlpha(in, out, first, last);
    }, kRowGrain);
}

void rank3x3(const QImage &in, QImage &out, Rank rank)
{
    // Each chunk chooses its template instance once. The per-pixel loop has no switch.
    inParallel(in.height(), [&](int first, int last) {
        switch (rank) {
        case Rank::Lowest: rankRows<Rank::Lowest>(in, out, first, last); break;
        case Rank::Median: rankRows<Rank::Median>(in, out, first, last); break;
        case Rank::Highest: rankRows<Rank::Highest>(in, out, first, last); break;
        }
        keepAlpha(in, out, first, last);
    }, kRowGrain);
}

void mapLevels(const QImage &in, QImage &out, const ChannelLevels &levels)
{
    const bool grey = bytesPerPixel(in) == 1;
    const int width = in.width();
    // Grey images use the red table only.
    inParallel(in.height(), [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            const uchar *source = in.constScanLine(y);
            uchar *target = rowOf(out, y);
            if (grey) {
                for (int x = 0; x < width; ++x)
                    target[x] = levels.red[source[x]];
                continue;
            }
            // A pixel at a time as one word: blue in the low byte, alpha kept.
            const quint32 *from = reinterpret_cast<const quint32 *>(source);
            quint32 *to = reinterpret_cast<quint32 *>(target);
            for (int x = 0; x < width; ++x) {
                const quint32 p = from[x];
                // p is 0xAARRGGBB, so red is bits 16..23 and blue is the low byte. The top byte
                // passes through unchanged.
                to[x] = (p & 0xff000000u) | (quint32(levels.red[(p >> 16) & 0xff]) << 16) | (quint32(levels.green[(p >> 8) & 0xff]) << 8)
                        | levels.blue[p & 0xff];
            }
        }
    }, kRowGrain);
}

// Each call to row gets the matching rows of in and out. Alpha is restored after every chunk, so
// row may write all four bytes of a pixel.
void eachRow(const QImage &in, QImage &out, const std::function<void(int y, const uchar *inRow, uchar *outRow)> &row)
{
    inParallel(in.height(), [&](int first, int last) {
        for (int y = first; y < last; ++y)
            row(y, in.constScanLine(y), rowOf(out, y));
        keepAlpha(in, out, first, last);
    }, kRowGrain);
}

} // namespace effects::detail
