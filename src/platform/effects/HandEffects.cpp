// The effects no imaging library offers in this form: worked on the pixels directly.
#include "platform/effects/Effects.h"
#include "platform/effects/EffectsInternal.h"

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

// A random-looking number fixed by a pixel's place on the page.
quint32 positionHash(int x, int y)
{
    quint32 h = quint32(x) * 0x9E3779B1u ^ (quint32(y) + kSeed) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

} // namespace

Result<QImage> diffuse(const QImage &image)
{
    // Each pixel takes the colour of a neighbour up to 3 pixels away (white paper beyond
    // the page's edges), chosen by its own position: the same page always diffuses alike.
    constexpr int kRadius = 3;
    constexpr quint32 kSide = 2 * kRadius + 1;
    return byHand(image, Kind::Shape, [](QImage &w) {
        const QImage source = w.copy();
        const Layout l = layoutOf(w);
        const uchar paper[4] = {255, 255, 255, 255};
        const int width = w.width(), height = w.height();
        for (int y = 0; y < height; ++y) {
            uchar *out = w.scanLine(y);
            for (int x = 0; x < width; ++x) {
                const quint32 h = positionHash(x, y);
                const int sx = x + int(h % kSide) - kRadius;
                const int sy = y + int(h / kSide % kSide) - kRadius;
                const bool inside = sx >= 0 && sy >= 0 && sx < width && sy < height;
                std::copy_n(inside ? source.constScanLine(sy) + sx * l.bytes : paper, l.bytes, out + x * l.bytes);
            }
        }
    });
}

Result<QImage> blend(const QImage &image, int percent)
{
    const int p = std::clamp(percent, 0, 100);
    return byHand(image, Kind::Tonal, [p](QImage &w) {
        const QImage source = w.copy();
        const Layout l = layoutOf(w);
        const int width = w.width(), height = w.height();
        for (int y = 0; y < height; ++y) {
            uchar *out = w.scanLine(y);
            for (int x = 0; x < width; ++x) {
                for (int c = 0; c < l.channels; ++c) {
                    int sum = 0, count = 0;
                    for (int dy = -1; dy <= 1; ++dy) {
                        const int yy = y + dy;
                        if (yy < 0 || yy >= height)
                            continue;
                        const uchar *row = source.constScanLine(yy);
                        for (int dx = -1; dx <= 1; ++dx) {
                            const int xx = x + dx;
                            if (xx < 0 || xx >= width)
                                continue;
                            sum += row[xx * l.bytes + c];
                            ++count;
                        }
                    }
                    uchar &v = out[x * l.bytes + c];
                    v = clampByte((v * (100 - p) * count + sum * p + 50 * count) / (100 * count));
                }
            }
        }
    });
}

Result<QImage> buttonize(const QImage &image, int style, int width, int intensity)
{
    const bool raised = style == 1;
    const int bevel = std::max(0, width);
    const int strength = std::clamp(intensity, 0, 100);
    return byHand(image, Kind::Tonal, [=](QImage &w) {
        const Layout l = layoutOf(w);
        const int cols = w.width(), rows = w.height();
        const int edge = std::min(bevel, std::min(cols, rows) / 2);
        for (int y = 0; y < rows; ++y) {
            uchar *line = w.scanLine(y);
            for (int x = 0; x < cols; ++x) {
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
    });
}

Result<QImage> mosaic(const QImage &image, int blockSize)
{
    const int block = std::max(1, blockSize);
    return byHand(image, Kind::Shape, [block](QImage &w) {
        const Layout l = layoutOf(w);
        for (int by = 0; by < w.height(); by += block) {
            const int bh = std::min(block, w.height() - by);
            for (int bx = 0; bx < w.width(); bx += block) {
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
                        uchar *line = w.scanLine(y);
                        for (int x = bx; x < bx + bw; ++x)
                            line[x * l.bytes + c] = mean;
                    }
                }
            }
        }
    });
}

Result<QImage> twist(const QImage &image, int blockSize, int angle)
{
    const int block = std::max(1, blockSize);
    return byHand(image, Kind::Shape, [block, angle](QImage &w) {
        if (block < 2)
            return;
        const Layout l = layoutOf(w);
        std::mt19937 random(kSeed);
        std::vector<uchar> tile(size_t(block) * block * l.bytes);
        // Whole square blocks turn in place; a strip narrower than a block stays as it is.
        for (int by = 0; by + block <= w.height(); by += block) {
            for (int bx = 0; bx + block <= w.width(); bx += block) {
                const int quarter = angle >= 0 && angle <= 2 ? angle + 1 : int(random() % 3) + 1;
                for (int y = 0; y < block; ++y)
                    std::copy_n(w.constScanLine(by + y) + bx * l.bytes, block * l.bytes, tile.begin() + y * block * l.bytes);
                for (int y = 0; y < block; ++y) {
                    uchar *line = w.scanLine(by + y) + bx * l.bytes;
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
    });
}

Result<QImage> addNoise(const QImage &image, int frequency, int intensity)
{
    const int share = std::clamp(frequency, 1, 20) * 5;   // per cent of the pixels touched
    const int amount = std::clamp(intensity, 1, 128);
    return byHand(image, Kind::Tonal, [=](QImage &w) {
        const Layout l = layoutOf(w);
        std::mt19937 random(kSeed);
        std::uniform_int_distribution<int> chance(0, 99);
        std::uniform_int_distribution<int> delta(-amount, amount);
        for (int y = 0; y < w.height(); ++y) {
            uchar *line = w.scanLine(y);
            for (int x = 0; x < w.width(); ++x) {
                if (chance(random) >= share)
                    continue;
                const int d = delta(random);
                for (int c = 0; c < l.channels; ++c)
                    line[x * l.bytes + c] = clampByte(line[x * l.bytes + c] + d);
            }
        }
    });
}

} // namespace effects
