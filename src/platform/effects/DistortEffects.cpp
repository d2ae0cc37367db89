// The effects that move pixels: each output pixel looks up where it comes from on the
// page and takes the colour there, between pixels by bilinear interpolation. What comes
// from beyond the page is white paper.
#include "platform/effects/Effects.h"
#include "platform/effects/EffectsInternal.h"
#include "platform/effects/Parallel.h"
#include "platform/effects/PixelLoops.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace effects {
using detail::Kind;
using detail::rowOf;

namespace {

// The colours of a working image between its pixels (centres on whole numbers), white
// beyond the page.
class Sampler {
public:
    explicit Sampler(const QImage &in)
        : m_bits(in.constBits()), m_stride(in.bytesPerLine()), m_width(in.width()), m_height(in.height()),
          m_bpp(detail::bytesPerPixel(in))
    {
    }

    void operator()(double sx, double sy, uchar *out) const
    {
        static const uchar white[4] = {255, 255, 255, 255};
        const double fx = std::floor(sx), fy = std::floor(sy);
        if (fx < -1 || fy < -1 || fx > m_width || fy > m_height) {
            std::fill(out, out + m_bpp, uchar(255));
            return;
        }
        const int x0 = int(fx), y0 = int(fy);
        const float ax = float(sx - fx), ay = float(sy - fy);
        const float weights[4] = {(1 - ax) * (1 - ay), ax * (1 - ay), (1 - ax) * ay, ax * ay};
        const uchar *corners[4];
        for (int i = 0; i < 4; ++i) {
            const int x = x0 + (i & 1), y = y0 + (i >> 1);
            corners[i] = (x < 0 || y < 0 || x >= m_width || y >= m_height) ? white : m_bits + y * m_stride + x * m_bpp;
        }
        for (int k = 0; k < m_bpp; ++k) {
            const float v = weights[0] * corners[0][k] + weights[1] * corners[1][k] + weights[2] * corners[2][k] + weights[3] * corners[3][k];
            out[k] = uchar(std::clamp(int(v + 0.5f), 0, 255));
        }
    }

private:
    const uchar *m_bits;
    qsizetype m_stride;
    int m_width, m_height, m_bpp;
};

// Runs the distortion whose sourceOf(x, y, &sx, &sy) says where output pixel (x, y)
// comes from (false for a pixel the effect leaves as it is).
template <typename SourceOf>
Result<QImage> warp(const QImage &image, SourceOf sourceOf)
{
    return detail::filtered(image, Kind::Shape, [&](const QImage &in, QImage &out) {
        const int bpp = detail::bytesPerPixel(in), width = in.width();
        const Sampler sample(in);
        detail::inParallel(in.height(), [&](int first, int last) {
            for (int y = first; y < last; ++y) {
                const uchar *from = in.constScanLine(y);
                uchar *to = rowOf(out, y);
                for (int x = 0; x < width; ++x) {
                    double sx, sy;
                    if (sourceOf(x, y, sx, sy))
                        sample(sx, sy, to + x * bpp);
                    else
                        std::copy_n(from + x * bpp, bpp, to + x * bpp);
                }
            }
        }, 16);
    });
}

// A function of the distance from the middle of a circle (0 at the middle, 1 at the rim),
// tabulated finely enough for linear interpolation to be exact to a millionth.
class RadialTable {
public:
    explicit RadialTable(const std::function<double(double)> &f) : m_values(kSteps + 2)
    {
        for (int i = 0; i <= kSteps + 1; ++i)
            m_values[size_t(i)] = f(std::min(1.0, double(i) / kSteps));
    }
    double operator()(double r) const
    {
        const double at = r * kSteps;
        const int i = std::min(int(at), kSteps);
        return m_values[size_t(i)] + (m_values[size_t(i) + 1] - m_values[size_t(i)]) * (at - i);
    }

private:
    static constexpr int kSteps = 1 << 14;
    std::vector<double> m_values;
};

// Swirl and pinch work in a circle: a page that is not square is stretched to one first.
struct Circle {
    double cx, cy, scaleX = 1, scaleY = 1;
};

Circle circleOf(const QImage &image)
{
    Circle c{image.width() / 2.0, image.height() / 2.0};
    if (image.width() > image.height())
        c.scaleY = double(image.width()) / image.height();
    else if (image.width() < image.height())
        c.scaleX = double(image.height()) / image.width();
    return c;
}

// The 3 x 3 projective map taking the four points from[i] to to[i]; false when three of
// them lie on a line.
bool projective(const double from[4][2], const double to[4][2], double map[9])
{
    // Eight equations in the eight unknowns a..h of x' = (ax + by + c) / (gx + hy + 1), y' likewise.
    double m[8][9] = {};
    for (int i = 0; i < 4; ++i) {
        const double x = from[i][0], y = from[i][1], u = to[i][0], v = to[i][1];
        double *r = m[2 * i];
        r[0] = x; r[1] = y; r[2] = 1; r[6] = -u * x; r[7] = -u * y; r[8] = u;
        r = m[2 * i + 1];
        r[3] = x; r[4] = y; r[5] = 1; r[6] = -v * x; r[7] = -v * y; r[8] = v;
    }
    for (int col = 0; col < 8; ++col) {
        int pivot = col;
        for (int row = col + 1; row < 8; ++row)
            if (std::abs(m[row][col]) > std::abs(m[pivot][col]))
                pivot = row;
        if (std::abs(m[pivot][col]) < 1e-12)
            return false;
        std::swap(m[col], m[pivot]);
        for (int row = 0; row < 8; ++row) {
            if (row == col)
                continue;
            const double f = m[row][col] / m[col][col];
            for (int k = col; k < 9; ++k)
                m[row][k] -= f * m[col][k];
        }
    }
    for (int i = 0; i < 8; ++i)
        map[i] = m[i][8] / m[i][i];
    map[8] = 1;
    return true;
}

} // namespace

Result<QImage> swirl(const QImage &image, double degrees)
{
    if (!std::isfinite(degrees))
        return Result<QImage>::failure(QStringLiteral("The swirl angle is not a number."));
    if (degrees == 0)
        return image;
    // Each point within the circle turns by degrees times the square of its distance
    // from the rim (the middle turns the whole angle, the rim not at all).
    const Circle c = circleOf(image);
    const double radius = std::max(c.cx, c.cy), angle = degrees * M_PI / 180.0;
    const RadialTable sine([=](double r) { return std::sin(angle * (1 - r) * (1 - r)); });
    const RadialTable cosine([=](double r) { return std::cos(angle * (1 - r) * (1 - r)); });
    return warp(image, [&](int x, int y, double &sx, double &sy) {
        const double dx = c.scaleX * (x - c.cx), dy = c.scaleY * (y - c.cy);
        const double distance = dx * dx + dy * dy;
        if (distance >= radius * radius)
            return false;
        const double r = std::sqrt(distance) / radius, s = sine(r), k = cosine(r);
        sx = (k * dx - s * dy) / c.scaleX + c.cx;
        sy = (s * dx + k * dy) / c.scaleY + c.cy;
        return true;
    });
}

Result<QImage> pinch(const QImage &image, int intensity)
{
    const double amount = std::clamp(intensity, -100, 100) / 100.0;
    if (amount == 0)
        return image;
    // Within the circle a point at distance d comes from d * sin(pi d / 2r)^-amount:
    // positive amounts draw the middle in, negative ones push it out.
    const Circle c = circleOf(image);
    const double radius = image.width() >= image.height() ? c.cx : c.cy;
    const RadialTable factorAt([=](double r) { return r > 0 ? std::pow(std::sin(M_PI * r / 2), -amount) : 1.0; });
    return warp(image, [&](int x, int y, double &sx, double &sy) {
        const double dx = c.scaleX * (x - c.cx), dy = c.scaleY * (y - c.cy);
        const double distance = dx * dx + dy * dy;
        if (distance >= radius * radius)
            return false;
        // Near the middle a negative amount makes the factor grow without bound.
        const double r = std::sqrt(distance) / radius;
        const double factor = distance > 0 ? (r < 1.0 / 64 ? std::pow(std::sin(M_PI * r / 2), -amount) : factorAt(r)) : 1.0;
        sx = factor * dx / c.scaleX + c.cx;
        sy = factor * dy / c.scaleY + c.cy;
        return true;
    });
}

Result<QImage> perspective(const QImage &image, int type, int percent)
{
    const double w = image.width() - 1, h = image.height() - 1;
    const double p = std::clamp(percent, 0, 100) / 100.0 * 0.49;   // the narrow edge never vanishes
    if (p == 0 || type < 0 || type > 3)
        return image;
    // Corners top-left, top-right, bottom-right, bottom-left, and where each goes.
    const double corners[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    double moved[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    switch (type) {
    case 0: moved[0][0] = w * p; moved[1][0] = w * (1 - p); break;       // top edge narrowed
    case 1: moved[3][0] = w * p; moved[2][0] = w * (1 - p); break;       // bottom edge narrowed
    case 2: moved[0][1] = h * p; moved[3][1] = h * (1 - p); break;       // left edge narrowed
    default: moved[1][1] = h * p; moved[2][1] = h * (1 - p); break;      // right edge narrowed
    }
    double back[9];
    if (!projective(moved, corners, back))
        return image;
    // The corners are given on ImageMagick's plane, where a pixel's middle lies half a pixel in.
    return warp(image, [&](int x, int y, double &sx, double &sy) {
        const double u = x + 0.5, v = y + 0.5;
        const double d = back[6] * u + back[7] * v + back[8];
        sx = d > 1e-12 ? (back[0] * u + back[1] * v + back[2]) / d - 0.5 : -10.0;
        sy = d > 1e-12 ? (back[3] * u + back[4] * v + back[5]) / d - 0.5 : -10.0;
        return true;
    });
}

Result<QImage> ripple(const QImage &image, int frequency, int intensity, int direction)
{
    // Waves across the page: frequency whole waves along it, each as high as intensity
    // quarters of a per cent of the page's other side. Horizontal waves move the columns
    // up and down, vertical ones the rows left and right.
    const bool vertical = direction == 1;
    const int along = vertical ? image.height() : image.width();
    const int across = vertical ? image.width() : image.height();
    const double wavelength = std::max(2.0, double(along) / std::max(1, frequency));
    const double amplitude = std::max(1.0, std::clamp(intensity, 1, 100) * across / 400.0);
    const int height = image.height();
    // The waves sit as ImageMagick's wave leaves them once cut back to the page's size:
    // half a pixel early when the wave's height is an odd number of half pixels.
    const double shift = double(int(2 * amplitude) / 2) - amplitude;
    // How far each column (each row, for vertical waves) moves.
    std::vector<double> offset(static_cast<size_t>(along));
    for (int i = 0; i < along; ++i)
        offset[size_t(i)] = shift - amplitude * std::sin(2 * M_PI * (vertical ? height - 1 - i : i) / wavelength);
    return warp(image, [&](int x, int y, double &sx, double &sy) {
        sx = vertical ? x + offset[size_t(y)] : x;
        sy = vertical ? y : y + offset[size_t(x)];
        return true;
    });
}

} // namespace effects
