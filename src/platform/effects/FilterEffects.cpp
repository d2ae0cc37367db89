// The effects that look at a pixel's neighbourhood: blurs, sharpening, rank filters and
// edges. Each row is worked from the whole page, so the result does not depend on how
// the page is shared out among the cores.
#include "platform/effects/Effects.h"
#include "platform/effects/EffectsInternal.h"
#include "platform/effects/Parallel.h"
#include "platform/effects/PixelLoops.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace effects {
using detail::bytesPerPixel;
using detail::filtered;
using detail::Kind;
using detail::rowOf;

// Bitonal dilate, erode and median, by Leptonica (LeptonicaFilters.cpp).
Result<QImage> bitonalMorphology(const QImage &image, bool thickenInk);
Result<QImage> bitonalMedian(const QImage &image);

namespace {

constexpr int kRowGrain = 16;

inline uchar toByte(float v)
{
    v = v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
    return uchar(int(v + 0.5f));
}

// Emboss: a relief along the falling diagonal, as ImageMagick's emboss of radius 0 and
// sigma 1 weighs it (e^(-d^2/2), the middle positive, the rest negative, the weights
// scaled to sum to one), then each channel equalized on the whole page.
constexpr int kEmbossReach = 4;
const std::array<float, 2 * kEmbossReach + 1> kEmbossWeights = [] {
    std::array<double, 2 * kEmbossReach + 1> w{};
    double sum = 0;
    for (int t = -kEmbossReach; t <= kEmbossReach; ++t) {
        w[size_t(t + kEmbossReach)] = (t == 0 ? 1.0 : -1.0) * std::exp(-double(2 * t * t) / 2.0);
        sum += w[size_t(t + kEmbossReach)];
    }
    std::array<float, 2 * kEmbossReach + 1> scaled{};
    for (size_t i = 0; i < w.size(); ++i)
        scaled[i] = float(w[i] / sum);
    return scaled;
}();

// Row y of the embossed page on ImageMagick's 16-bit scale, in levels (0..65535).
void embossRow(const QImage &in, int y, std::vector<float> &sum, std::vector<quint16> &out)
{
    const int bpp = bytesPerPixel(in), width = in.width(), height = in.height();
    const int rowBytes = width * bpp;
    std::fill(sum.begin(), sum.end(), 0.0f);
    for (int t = -kEmbossReach; t <= kEmbossReach; ++t) {
        // The tap t reads the pixel t to the right and t up.
        const uchar *line = in.constScanLine(std::clamp(y - t, 0, height - 1));
        const float w = kEmbossWeights[size_t(t + kEmbossReach)];
        const int lo = std::clamp(-t, 0, width), hi = std::clamp(width - t, 0, width);
        for (int i = lo * bpp; i < hi * bpp; ++i)
            sum[size_t(i)] += w * line[i + t * bpp];
        for (int x = 0; x < lo; ++x)
            for (int k = 0; k < bpp; ++k)
                sum[size_t(x * bpp + k)] += w * line[k];
        for (int x = hi; x < width; ++x)
            for (int k = 0; k < bpp; ++k)
                sum[size_t(x * bpp + k)] += w * line[rowBytes - bpp + k];
    }
    for (int i = 0; i < rowBytes; ++i) {
        const float v = sum[size_t(i)] < 0.0f ? 0.0f : (sum[size_t(i)] > 255.0f ? 255.0f : sum[size_t(i)]);
        out[size_t(i)] = quint16(int(v * 257.0f + 0.5f));
    }
}

void embossPage(const QImage &in, QImage &out)
{
    const int bpp = bytesPerPixel(in), channels = bpp == 1 ? 1 : 3, width = in.width();
    const int rowBytes = width * bpp;
    // First pass: the histogram of each channel of the relief; second: the relief again,
    // each level through its channel's equalizing table.
    std::vector<qint64> counts(size_t(channels) * 65536, 0);
    std::mutex merge;
    detail::inParallel(in.height(), [&](int first, int last) {
        std::vector<float> sum(static_cast<size_t>(rowBytes));
        std::vector<quint16> relief(static_cast<size_t>(rowBytes));
        std::vector<quint32> local(size_t(channels) * 65536, 0);
        for (int y = first; y < last; ++y) {
            embossRow(in, y, sum, relief);
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < channels; ++c)
                    ++local[size_t(c) * 65536 + relief[size_t(x * bpp + c)]];
        }
        const std::lock_guard<std::mutex> lock(merge);
        for (size_t i = 0; i < local.size(); ++i)
            counts[i] += local[i];
    }, kRowGrain);

    const qint64 total = qint64(width) * in.height();
    std::vector<uchar> table(size_t(channels) * 65536);
    for (int c = 0; c < channels; ++c) {
        const qint64 *count = counts.data() + size_t(c) * 65536;
        uchar *map = table.data() + size_t(c) * 65536;
        const qint64 black = count[0];
        qint64 below = 0;
        for (int level = 0; level < 65536; ++level) {
            below += count[level];
            // A channel of one level keeps it, as ImageMagick leaves it.
            const long equalized = total == black ? level
                                                  : std::lround(65535.0 * double(below - black) / double(total - black));
            map[level] = uchar((equalized + 128) / 257);
        }
    }
    detail::inParallel(in.height(), [&](int first, int last) {
        std::vector<float> sum(static_cast<size_t>(rowBytes));
        std::vector<quint16> relief(static_cast<size_t>(rowBytes));
        for (int y = first; y < last; ++y) {
            embossRow(in, y, sum, relief);
            uchar *target = rowOf(out, y);
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < channels; ++c)
                    target[x * bpp + c] = table[size_t(c) * 65536 + relief[size_t(x * bpp + c)]];
        }
        detail::keepAlpha(in, out, first, last);
    }, kRowGrain);
}

// Outline: the 3 x 3 Laplacian (8 times the pixel less its eight neighbours), clipped
// and turned negative, so edges come out dark on white.
void outlineRows(const QImage &in, QImage &out, int first, int last)
{
    detail::eachNeighbourhood(in, out, first, last, [](const uchar *a, const uchar *b, const uchar *c, int l, int m, int r) {
        const int around = a[l] + a[m] + a[r] + b[l] + b[r] + c[l] + c[m] + c[r];
        return uchar(255 - std::clamp(8 * b[m] - around, 0, 255));
    });
}

// Blend: each channel moves percent of the way to the mean of its 3 x 3 neighbourhood
// (the part of it on the page).
void blendRows(const QImage &in, QImage &out, int percent, int first, int last)
{
    const int bpp = bytesPerPixel(in), width = in.width(), height = in.height();
    const int rowBytes = width * bpp;
    std::vector<int> columnSums(static_cast<size_t>(rowBytes));
    for (int y = first; y < last; ++y) {
        const int top = std::max(0, y - 1), bottom = std::min(height - 1, y + 1);
        const int rows = bottom - top + 1;
        std::fill(columnSums.begin(), columnSums.end(), 0);
        for (int yy = top; yy <= bottom; ++yy) {
            const uchar *line = in.constScanLine(yy);
            for (int i = 0; i < rowBytes; ++i)
                columnSums[size_t(i)] += line[i];
        }
        const uchar *source = in.constScanLine(y);
        uchar *target = rowOf(out, y);
        for (int x = 0; x < width; ++x) {
            const int left = std::max(0, x - 1), right = std::min(width - 1, x + 1);
            const int count = rows * (right - left + 1);
            for (int k = 0; k < bpp; ++k) {
                int sum = 0;
                for (int xx = left; xx <= right; ++xx)
                    sum += columnSums[size_t(xx * bpp + k)];
                const int v = source[x * bpp + k];
                target[x * bpp + k] = uchar((v * (100 - percent) * count + sum * percent + 50 * count) / (100 * count));
            }
        }
    }
}

// Motion blur: a one-sided Gaussian along the direction of movement, its taps on whole
// pixels, as ImageMagick's motion blur takes them.
struct Tap {
    int dx, dy;
    float weight;
};

std::vector<Tap> motionTaps(double sigma, double degrees)
{
    const int reach = int(std::ceil(sigma * 3));
    const int width = 2 * reach + 1;
    const double angle = degrees * M_PI / 180.0;
    std::vector<Tap> taps(static_cast<size_t>(width));
    double total = 0;
    for (int i = 0; i < width; ++i) {
        const double w = std::exp(-double(i) * i / (2 * sigma * sigma));
        taps[size_t(i)] = {int(std::ceil(i * std::cos(angle) - 0.5)), int(std::ceil(i * std::sin(angle) - 0.5)), float(w)};
        total += w;
    }
    for (Tap &t : taps)
        t.weight = float(t.weight / total);
    return taps;
}

void motionRows(const QImage &in, QImage &out, const std::vector<Tap> &taps, int first, int last)
{
    const int bpp = bytesPerPixel(in), width = in.width(), height = in.height();
    const int rowBytes = width * bpp;
    std::vector<float> sum(static_cast<size_t>(rowBytes));
    for (int y = first; y < last; ++y) {
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (const Tap &t : taps) {
            const uchar *line = in.constScanLine(std::clamp(y + t.dy, 0, height - 1));
            const int lo = std::clamp(-t.dx, 0, width), hi = std::clamp(width - t.dx, 0, width);
            for (int i = lo * bpp; i < hi * bpp; ++i)
                sum[size_t(i)] += t.weight * line[i + t.dx * bpp];
            for (int x = 0; x < lo; ++x)
                for (int k = 0; k < bpp; ++k)
                    sum[size_t(x * bpp + k)] += t.weight * line[k];
            for (int x = hi; x < width; ++x)
                for (int k = 0; k < bpp; ++k)
                    sum[size_t(x * bpp + k)] += t.weight * line[rowBytes - bpp + k];
        }
        uchar *target = rowOf(out, y);
        for (int i = 0; i < rowBytes; ++i)
            target[i] = toByte(sum[size_t(i)]);
    }
}

// Diffuse: every pixel takes a pixel up to three away in each direction, chosen by a hash
// of its place, so the scatter is the same at every run and on every share of the page.
// What comes from beyond the page is white paper.
constexpr int kDiffuseReach = 3;

constexpr quint64 kDiffuseSeed = 0xD1FFu;

void diffuseRows(const QImage &in, QImage &out, int first, int last)
{
    const int bpp = bytesPerPixel(in), width = in.width(), height = in.height();
    constexpr int span = 2 * kDiffuseReach + 1;
    for (int y = first; y < last; ++y) {
        uchar *target = rowOf(out, y);
        for (int x = 0; x < width; ++x) {
            const quint64 r = detail::placeHash(x, y, kDiffuseSeed);
            const int sx = x + int((r & 0xffff) % span) - kDiffuseReach;
            const int sy = y + int(((r >> 16) & 0xffff) % span) - kDiffuseReach;
            if (sx < 0 || sy < 0 || sx >= width || sy >= height)
                std::memset(target + x * bpp, 255, size_t(bpp));
            else
                std::memcpy(target + x * bpp, in.constScanLine(sy) + sx * bpp, size_t(bpp));
        }
    }
}

Result<QImage> rowsOf(const QImage &image, Kind kind, void (*rows)(const QImage &, QImage &, int, int))
{
    return filtered(image, kind, [rows](const QImage &in, QImage &out) {
        detail::inParallel(in.height(), [&](int first, int last) {
            rows(in, out, first, last);
            detail::keepAlpha(in, out, first, last);
        }, kRowGrain);
    });
}

Result<QImage> greyMorphology(const QImage &image, detail::Rank rank)
{
    return filtered(image, Kind::Shape, [rank](const QImage &in, QImage &out) { detail::rank3x3(in, out, rank); });
}

} // namespace

Result<QImage> blur(const QImage &image)
{
    return filtered(image, Kind::Tonal, [](const QImage &in, QImage &out) { detail::gaussian(in, out, 1.0); });
}

Result<QImage> soften(const QImage &image, int intensity)
{
    const double sigma = 0.3 * std::clamp(intensity, 1, 10);
    return filtered(image, Kind::Tonal, [sigma](const QImage &in, QImage &out) { detail::gaussian(in, out, sigma); });
}

Result<QImage> sharpen(const QImage &image, int intensity)
{
    // Unsharp masking: the page plus its difference from its Gaussian blur.
    const double sigma = 0.5 * std::clamp(intensity, 1, 10);
    return filtered(image, Kind::Tonal, [sigma](const QImage &in, QImage &out) { detail::gaussian(in, out, sigma, 1.0); });
}

Result<QImage> median(const QImage &image)
{
    if (detail::isBitonal(image))
        return bitonalMedian(image);
    return filtered(image, Kind::Shape, [](const QImage &in, QImage &out) { detail::rank3x3(in, out, detail::Rank::Median); });
}

Result<QImage> dilate(const QImage &image)
{
    // A document page's ink is its foreground: dilating it thickens the strokes.
    if (detail::isBitonal(image))
        return bitonalMorphology(image, true);
    return greyMorphology(image, detail::Rank::Highest);
}

Result<QImage> erode(const QImage &image)
{
    if (detail::isBitonal(image))
        return bitonalMorphology(image, false);
    return greyMorphology(image, detail::Rank::Lowest);
}

Result<QImage> emboss(const QImage &image)
{
    return filtered(image, Kind::Tonal, embossPage);
}

Result<QImage> outline(const QImage &image)
{
    return rowsOf(image, Kind::Shape, outlineRows);
}

Result<QImage> blend(const QImage &image, int percent)
{
    const int p = std::clamp(percent, 0, 100);
    if (p == 0)
        return image;
    return filtered(image, Kind::Tonal, [p](const QImage &in, QImage &out) {
        detail::inParallel(in.height(), [&](int first, int last) {
            blendRows(in, out, p, first, last);
            detail::keepAlpha(in, out, first, last);
        }, kRowGrain);
    });
}

Result<QImage> motionBlur(const QImage &image, int intensity, int horizontal, int vertical)
{
    const double speed = std::hypot(double(horizontal), double(vertical));
    if (speed == 0 || intensity <= 0)
        return image;   // no movement, nothing to smear
    const double sigma = std::max(0.5, intensity * speed / 10.0);
    const double angle = std::atan2(double(vertical), double(horizontal)) * 180.0 / M_PI;
    const std::vector<Tap> taps = motionTaps(sigma, angle);
    return filtered(image, Kind::Tonal, [&taps](const QImage &in, QImage &out) {
        detail::inParallel(in.height(), [&](int first, int last) {
            motionRows(in, out, taps, first, last);
            detail::keepAlpha(in, out, first, last);
        }, kRowGrain);
    });
}

Result<QImage> diffuse(const QImage &image)
{
    return rowsOf(image, Kind::Shape, diffuseRows);
}

} // namespace effects
