// The effects no imaging library offers in this form: worked on the pixels directly.
#include "platform/effects/Effects.h"
#include "platform/effects/EffectsInternal.h"
#include "platform/effects/Parallel.h"
#include "platform/effects/PixelLoops.h"

#include <algorithm>
#include <random>
#include <vector>

namespace effects {
using detail::byHand;
using detail::Kind;

namespace {

// Bytes of one pixel and the colour channels among them (alpha is left alone).
struct Layout {
    int bytes;
    int channels;
};

Layout layoutOf(const QImage &working)
{
    return working.format() == QImage::Format_Grayscale8 ? Layout{1, 1} : Layout{4, 3};
}

uchar clampByte(int v) { return uchar(std::clamp(v, 0, 255)); }

// Random effects repeat exactly for the same image, so the preview shows what Apply does.
constexpr unsigned kSeed = 0x50C7A9Eu;

} // namespace

Result<QImage> buttonize(const QImage &image, int style, int width, int intensity)
{
    const bool raised = style == 1;
    const int bevel = std::max(0, width);
    const int strength = std::clamp(intensity, 0, 100);
    return byHand(image, Kind::Tonal, [=](QImage &w) {
        const Layout l = layoutOf(w);
        const int cols = w.width(), rows = w.height();
        const int edge = std::min(bevel, std::min(cols, rows) / 2);
        detail::inParallel(rows, [&](int first, int last) {
            for (int y = first; y < last; ++y) {
                uchar *line = detail::rowOf(w, y);
                // Only the bevels change: a row away from the top and bottom ones has two.
                const bool inBevelRow = y < edge || y >= rows - edge;
                for (int x = 0; x < cols; ++x) {
                    if (!inBevelRow && x == edge)
                        x = std::max(edge, cols - edge);
                    const int left = x, top = y, right = cols - 1 - x, bottom = rows - 1 - y;
                    const int nearest = std::min(std::min(left, top), std::min(right, bottom));
                    if (nearest >= edge)
                        continue;
                    // The top and left bevels face the light on a raised button, the others on an inset one.
                    const bool lit = (nearest == left || nearest == top) == raised;
                    for (int c = 0; c < l.channels; ++c) {
                        uchar &v = line[x * l.bytes + c];
                        v = lit ? clampByte(v + (255 - v) * strength / 100) : clampByte(v - v * strength / 100);
                    }
                }
            }
        }, 64);
    });
}

Result<QImage> mosaic(const QImage &image, int blockSize)
{
    const int block = std::max(1, blockSize);
    return byHand(image, Kind::Shape, [block](QImage &w) {
        const Layout l = layoutOf(w);
        const int width = w.width();
        detail::inParallel((w.height() + block - 1) / block, [&](int firstBand, int lastBand) {
            for (int by = firstBand * block; by < std::min(w.height(), lastBand * block); by += block) {
                const int bh = std::min(block, w.height() - by);
                for (int bx = 0; bx < width; bx += block) {
                    const int bw = std::min(block, w.width() - bx);
                    for (int c = 0; c < l.channels; ++c) {
                        qint64 sum = 0;
                        for (int y = by; y < by + bh; ++y) {
                            const uchar *line = w.constScanLine(y);
                            for (int x = bx; x < bx + bw; ++x)
                                sum += line[x * l.bytes + c];
                        }
                        const uchar mean = uchar((sum + bw * bh / 2) / (qint64(bw) * bh));
                        for (int y = by; y < by + bh; ++y) {
                            uchar *line = detail::rowOf(w, y);
                            for (int x = bx; x < bx + bw; ++x)
                                line[x * l.bytes + c] = mean;
                        }
                    }
                }
            }
        }, 1);
    });
}

Result<QImage> twist(const QImage &image, int blockSize, int angle)
{
    const int block = std::max(1, blockSize);
    return byHand(image, Kind::Shape, [block, angle](QImage &w) {
        if (block < 2)
            return;
        const Layout l = layoutOf(w);
        // Whole square blocks turn in place; a strip narrower than a block stays as it is.
        const int across = w.width() / block, down = w.height() / block;
        std::vector<uchar> quarters(size_t(across) * size_t(down), uchar(angle + 1));
        if (angle < 0 || angle > 2) {
            std::mt19937 random(kSeed);
            for (uchar &q : quarters)
                q = uchar(random() % 3 + 1);
        }
        detail::inParallel(down, [&](int firstBand, int lastBand) {
            std::vector<uchar> tile(size_t(block) * block * l.bytes);
            for (int by = firstBand * block; by < lastBand * block; by += block) {
                for (int bx = 0; bx + block <= w.width(); bx += block) {
                    const int quarter = quarters[size_t(by / block) * size_t(across) + size_t(bx / block)];
                    for (int y = 0; y < block; ++y)
                        std::copy_n(w.constScanLine(by + y) + bx * l.bytes, block * l.bytes, tile.begin() + y * block * l.bytes);
                    for (int y = 0; y < block; ++y) {
                        uchar *line = detail::rowOf(w, by + y) + bx * l.bytes;
                        for (int x = 0; x < block; ++x) {
                            // Clockwise quarter turns: (x, y) takes the tile pixel turned back.
                            int sx = x, sy = y;
                            for (int q = 0; q < quarter; ++q) {
                                const int t = sx;
                                sx = sy;
                                sy = block - 1 - t;
                            }
                            std::copy_n(tile.begin() + (sy * block + sx) * l.bytes, l.bytes, line + x * l.bytes);
                        }
                    }
                }
            }
        }, 1);
    });
}

Result<QImage> addNoise(const QImage &image, int frequency, int intensity)
{
    const int share = std::clamp(frequency, 1, 20) * 5;   // per cent of the pixels touched
    const int amount = std::clamp(intensity, 1, 128);
    return byHand(image, Kind::Tonal, [=](QImage &w) {
        const Layout l = layoutOf(w);
        const int width = w.width();
        detail::inParallel(w.height(), [&](int first, int last) {
            for (int y = first; y < last; ++y) {
                uchar *line = detail::rowOf(w, y);
                for (int x = 0; x < width; ++x) {
                    // Drawn from the pixel's place, so the noise does not depend on how the
                    // rows are shared among the cores.
                    const quint64 r = detail::placeHash(x, y, kSeed);
                    if (int((r & 0xffffffffu) % 100) >= share)
                        continue;
                    const int d = int((r >> 32) % unsigned(2 * amount + 1)) - amount;
                    for (int c = 0; c < l.channels; ++c)
                        line[x * l.bytes + c] = clampByte(line[x * l.bytes + c] + d);
                }
            }
        }, 16);
    });
}

} // namespace effects
