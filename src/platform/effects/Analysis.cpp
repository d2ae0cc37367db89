// Level counts and colour separation.
#include "platform/effects/Effects.h"
#include "platform/effects/EffectsInternal.h"

#include "platform/codec/Conversions.h"

#include <algorithm>
#include <array>

namespace effects {

// Converts to RGB32 and counts each pixel's red, green and blue values into that channel's 256
// bins; a null image returns the Histogram as default-constructed.
Histogram histogram(const QImage &image)
{
    Histogram h;
    if (image.isNull())
        return h;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            ++h.red[size_t(qRed(line[x]))];
            ++h.green[size_t(qGreen(line[x]))];
            ++h.blue[size_t(qBlue(line[x]))];
        }
    }
    return h;
}

namespace {

using Channels = std::array<uchar, 4>;

// Hue, saturation and lightness scaled to 0..255.
Channels hsl(int r, int g, int b)
{
    const int max = std::max({r, g, b}), min = std::min({r, g, b});
    // Lightness is the rounded mean of the extremes, e.g. max 200 and min 100 give 150.
    const int lightness = (max + min + 1) / 2;
    if (max == min)
        return {0, 0, uchar(lightness), 0};
    const double delta = max - min;
    // Saturation uses a different denominator on each side of the midpoint: for (200, 100, 100),
    // lightness 150 gives 100 / (510 - 300), about 0.476, or 121.
    const double saturation = lightness <= 127 ? delta / (max + min) : delta / (510.0 - max - min);
    double hue;
    if (max == r)
        hue = (g - b) / delta;
    else if (max == g)
        hue = 2 + (b - r) / delta;
    else
        hue = 4 + (r - g) / delta;
    // The hue from the branches above runs from -1 to 6; dividing by 6 and wrapping negatives
    // gives 0..1 before the scaling to 0..255.
    hue = hue / 6.0;
    if (hue < 0)
        hue += 1;
    return {uchar(std::clamp(int(hue * 255 + 0.5), 0, 255)), uchar(std::clamp(int(saturation * 255 + 0.5), 0, 255)),
            uchar(lightness), 0};
}

Channels cmyk(int r, int g, int b)
{
    const int k = 255 - std::max({r, g, b});
    // Pure black returns early, since the ink formula divides by 255 - k.
    if (k == 255)
        return {0, 0, 0, 255};
    // Each ink is rounded relative to the non-black range, e.g. (255, 128, 0) gives k = 0 and inks
    // 0, 127, 255.
    auto ink = [k](int v) { return uchar(((255 - v - k) * 255 + (255 - k) / 2) / (255 - k)); };
    return {ink(r), ink(g), ink(b), uchar(k)};
}

} // namespace

Result<std::vector<QImage>> separate(const QImage &image, int model)
{
    if (image.isNull())
        return Result<std::vector<QImage>>::failure(QStringLiteral("There is no image in the view."));
    // An unknown model is not a failure: it returns an empty list of channels.
    if (model < 0 || model > 3)
        return std::vector<QImage>{};
    const QImage rgb = imaging::convert::toRgb32(image);
    const int count = model == 3 ? 4 : 3;
    std::vector<QImage> channels;
    for (int i = 0; i < count; ++i) {
        channels.emplace_back(rgb.size(), QImage::Format_Grayscale8);
        // A null channel image means its allocation failed, so the whole separation fails.
        if (channels.back().isNull())
            return Result<std::vector<QImage>>::failure(QStringLiteral("There is not enough memory for this operation."));
    }
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        uchar *out[4] = {};
        for (int i = 0; i < count; ++i)
            out[i] = channels[size_t(i)].scanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            const int r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
            Channels c;
            switch (model) {
            // Models: 0 RGB, 1 HSL, 2 inverted RGB, 3 CMYK; only CMYK fills a fourth plane.
            case 0: c = {uchar(r), uchar(g), uchar(b), 0}; break;
            case 1: c = hsl(r, g, b); break;
            case 2: c = {uchar(255 - r), uchar(255 - g), uchar(255 - b), 0}; break;
            default: c = cmyk(r, g, b); break;
            }
            for (int i = 0; i < count; ++i)
                out[i][x] = c[size_t(i)];
        }
    }
    return channels;
}

} // namespace effects
