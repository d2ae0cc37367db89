/*
 * Scales in two one-dimensional passes. contributions works out, once for each axis, the span of
 * source pixels and the normalised weights behind every output pixel. Each parallel chunk of
 * output rows filters the source rows it reaches across into floats, then combines them down and
 * rounds to bytes. Chunks are cut further so their float buffer stays near 16 MB.
 */
#include "platform/effects/Resample.h"

#include "platform/effects/Parallel.h"
#include "platform/effects/PixelLoops.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace effects::detail {
namespace {

// The source pixels that make one output pixel along an axis, and their weights.
struct Contribution {
    // The index of the first source pixel. Weight j belongs to source pixel first + j.
    int first = 0;
    std::vector<float> weights;
};

double sinc(double x)
{
    // sin(pi x)/(pi x) tends to 1 at 0, so 1 is returned there instead of dividing by zero.
    if (std::abs(x) < 1e-9)
        return 1.0;
    return std::sin(M_PI * x) / (M_PI * x);
}

// Triangle gives 1 - |x| within 1. Otherwise the result is Lanczos with three lobes, sinc(x)
// sinc(x/3) within 3.
double weightOf(ScaleFilter filter, double x)
{
    x = std::abs(x);
    if (filter == ScaleFilter::Triangle)
        return x < 1 ? 1 - x : 0;
    return x < 3 ? sinc(x) * sinc(x / 3) : 0;
}

// For example, 1000 to 500 gives scale 0.5 and widen 2, so the triangle reaches 2. Output 0 has
// centre 1.0 and takes source pixels 0..2 at 0.75, 0.75 and 0.25, divided by 1.75.
std::vector<Contribution> contributions(int from, int to, ScaleFilter filter)
{
    const double scale = double(to) / from;
    // Reducing widens the filter, so that every source pixel counts.
    const double widen = std::max(1.0, 1.0 / scale);
    const double support = (filter == ScaleFilter::Triangle ? 1.0 : 3.0) * widen;
    std::vector<Contribution> out(static_cast<size_t>(to));
    for (int i = 0; i < to; ++i) {
        const double centre = (i + 0.5) / scale;
        const int first = std::max(0, int(std::floor(centre - support + 0.5)));
        const int last = std::min(from, int(std::floor(centre + support + 0.5)));
        Contribution &c = out[size_t(i)];
        c.first = first;
        double total = 0;
        for (int j = first; j < last; ++j) {
            const double w = weightOf(filter, (j + 0.5 - centre) / widen);
            c.weights.push_back(float(w));
            total += w;
        }
        // Also taken when the Lanczos weights cancel to nothing.
        if (c.weights.empty() || std::abs(total) < 1e-12) {
            // Too narrow to reach a pixel centre: the nearest pixel.
            c.first = std::clamp(int(centre), 0, from - 1);
            c.weights.assign(1, 1.0f);
            continue;
        }
        // Weights add to 1, so a flat area keeps its level. Lanczos weights may be negative, which
        // toByte clamps.
        for (float &w : c.weights)
            w = float(w / total);
    }
    return out;
}

inline uchar toByte(float v)
{
    v = v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
    return uchar(int(v + 0.5f));
}

} // namespace

QImage resampled(const QImage &in, int width, int height, ScaleFilter filter)
{
    QImage out(width, height, in.format());
    if (out.isNull())
        return out;
    const int bpp = bytesPerPixel(in);
    const std::vector<Contribution> across = contributions(in.width(), width, filter);
    const std::vector<Contribution> down = contributions(in.height(), height, filter);
    const int outRowBytes = width * bpp;

    // Output rows first..last: the source rows they reach, filtered across into floats,
    // then combined down.
    auto scaleRows = [&](int first, int last) {
        // The span of source rows that this chunk's output rows reach together.
        int top = in.height(), bottom = 0;
        for (int y = first; y < last; ++y) {
            top = std::min(top, down[size_t(y)].first);
            bottom = std::max(bottom, down[size_t(y)].first + int(down[size_t(y)].weights.size()));
        }
        // Each source row in the span is filtered across just once, however many output rows use
        // it.
        std::vector<float> rows(size_t(bottom - top) * outRowBytes);
        for (int sy = top; sy < bottom; ++sy) {
            const uchar *line = in.constScanLine(sy);
            float *target = rows.data() + size_t(sy - top) * outRowBytes;
            for (int x = 0; x < width; ++x) {
                const Contribution &c = across[size_t(x)];
                float sum[4] = {0, 0, 0, 0};
                for (size_t j = 0; j < c.weights.size(); ++j) {
                    const uchar *p = line + (c.first + int(j)) * bpp;
                    for (int k = 0; k < bpp; ++k)
                        sum[k] += c.weights[j] * p[k];
                }
                for (int k = 0; k < bpp; ++k)
                    target[x * bpp + k] = sum[k];
            }
        }
        std::vector<float> sum(static_cast<size_t>(outRowBytes));
        for (int y = first; y < last; ++y) {
            const Contribution &c = down[size_t(y)];
            std::fill(sum.begin(), sum.end(), 0.0f);
            for (size_t j = 0; j < c.weights.size(); ++j) {
                const float w = c.weights[j];
                const float *row = rows.data() + size_t(c.first + int(j) - top) * outRowBytes;
                for (int i = 0; i < outRowBytes; ++i)
                    sum[size_t(i)] += w * row[i];
            }
            uchar *target = rowOf(out, y);
            for (int i = 0; i < outRowBytes; ++i)
                target[i] = toByte(sum[size_t(i)]);
        }
    };

    // A chunk's floats stay near 16 MB however far a reduction reaches down.
    const double rowsPerOutput = std::max(1.0, double(in.height()) / height);
    const double rowBudget = 16.0 * 1024 * 1024 / (double(outRowBytes) * sizeof(float));
    const int maxChunk = std::max(1, int(rowBudget / rowsPerOutput) - 8);
    // A chunk from inParallel is worked in pieces of at most maxChunk output rows.
    inParallel(height, [&](int from, int to) {
        for (int first = from; first < to; first += maxChunk)
            scaleRows(first, std::min(to, first + maxChunk));
    }, 8);
    return out;
}

} // namespace effects::detail
