// The effects that change each pixel's levels by themselves: a table of 256 levels per
// channel, or (hue and saturation) a little arithmetic per pixel.
#include "platform/effects/Effects.h"
#include "platform/effects/EffectsInternal.h"
#include "platform/effects/Parallel.h"
#include "platform/effects/PixelLoops.h"

#include "platform/codec/MagickImages.h"

#include <Magick++.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace effects {
using detail::ChannelLevels;
using detail::Kind;
using detail::rowOf;

namespace {

// Alpha is left out, so the polynomial changes only the colours.
constexpr MagickCore::ChannelType kColourChannels =
    MagickCore::ChannelType(MagickCore::RedChannel | MagickCore::GreenChannel | MagickCore::BlueChannel);

// Runs a MagickCore call that reports through an ExceptionInfo, as Magick++ does.
template <typename Call>
void core(Magick::Image &image, Call call)
{
    // modifyImage is called before the raw image is touched, so an image shared with other
    // Magick::Image objects is made this one's own first. The ExceptionInfo is released before any
    // throw, and its message is not read.
    image.modifyImage();
    MagickCore::ExceptionInfo *exception = MagickCore::AcquireExceptionInfo();
    const bool ok = call(image.image(), exception) != MagickCore::MagickFalse;
    MagickCore::DestroyExceptionInfo(exception);
    if (!ok)
        throw std::runtime_error("ImageMagick refused the operation");
}

// What ImageMagick's operation makes of each of the 256 levels of each channel: run
// once on a ramp of 256 pixels, the table then applies the operation to any page at
// the speed of a look-up.
ChannelLevels levelsOf(const std::function<void(Magick::Image &)> &op)
{
    imaging::formats::magick::initialise();
    QImage ramp(256, 1, QImage::Format_RGB32);
    for (int i = 0; i < 256; ++i)
        ramp.setPixel(i, 0, qRgb(i, i, i));
    Magick::Image image = detail::toMagick(ramp);
    op(image);
    const QImage done = detail::fromMagick(image, QImage::Format_RGB32);
    ChannelLevels levels;
    for (int i = 0; i < 256; ++i) {
        const QRgb c = done.pixel(i, 0);
        levels.red[size_t(i)] = uchar(qRed(c));
        levels.green[size_t(i)] = uchar(qGreen(c));
        levels.blue[size_t(i)] = uchar(qBlue(c));
    }
    return levels;
}

// The tables that change nothing let the callers return the page as it is.
bool isIdentity(const ChannelLevels &levels)
{
    for (int i = 0; i < 256; ++i) {
        if (levels.red[size_t(i)] != i || levels.green[size_t(i)] != i || levels.blue[size_t(i)] != i)
            return false;
    }
    return true;
}

// A palette page changes only its table: exact, and its depth stays.
QImage mapTable(const QImage &palette, const ChannelLevels &levels)
{
    // Only the table entries pass through the levels. Indices and alpha stay.
    QImage out = palette.copy();
    QList<QRgb> table = out.colorTable();
    for (QRgb &c : table)
        c = qRgba(levels.red[size_t(qRed(c))], levels.green[size_t(qGreen(c))], levels.blue[size_t(qBlue(c))], qAlpha(c));
    out.setColorTable(table);
    return out;
}

Result<QImage> throughLevels(const QImage &image, Kind kind, const ChannelLevels &levels)
{
    if (image.isNull())
        return Result<QImage>::failure(QStringLiteral("There is no image in the view."));
    if (isIdentity(levels))
        return image;
    if (image.format() == QImage::Format_Indexed8) {
        const QImage out = mapTable(image, levels);
        // When no entry changes, the input image itself is returned.
        return detail::sameColours(out, image) ? image : out;
    }
    return detail::filtered(image, kind, [&](const QImage &in, QImage &out) { detail::mapLevels(in, out, levels); });
}

// A point operation of ImageMagick's applied through its table of levels.
Result<QImage> pointOperation(const QImage &image, Kind kind, const std::function<void(Magick::Image &)> &op)
{
    if (image.isNull())
        return Result<QImage>::failure(QStringLiteral("There is no image in the view."));
    // levelsOf runs under guardedWork, whose Result reports any failure. On success, levels holds
    // the tables.
    Result<ChannelLevels> levels = Status::failure(QString());
    const Result<QImage> made = detail::guardedWork([&]() -> Result<QImage> {
        levels = levelsOf(op);
        return QImage();
    });
    if (!made)
        return made;
    return throughLevels(image, kind, *levels);
}

// Hue, saturation and lightness of 8-bit red, green and blue, each 0..1.
struct Hsl {
    double hue, saturation, lightness;
};

// For example, pure red (1, 0, 0) gives hue 0, saturation 1 and lightness 0.5. Adding 6 when g < b
// keeps red-led hues positive: (1, 0, 0.5) gives 5.5 / 6.
Hsl toHsl(double r, double g, double b)
{
    const double max = std::max({r, g, b}), min = std::min({r, g, b}), chroma = max - min;
    Hsl out{0, 0, (max + min) / 2};
    if (chroma <= 0)
        return out;
    if (max == r)
        out.hue = (g - b) / chroma + (g < b ? 6 : 0);
    else if (max == g)
        out.hue = 2 + (b - r) / chroma;
    else
        out.hue = 4 + (r - g) / chroma;
    out.hue /= 6;
    out.saturation = out.lightness <= 0.5 ? chroma / (2 * out.lightness) : chroma / (2 - 2 * out.lightness);
    return out;
}

// Wraps hue into 0..1, then reads the piecewise ramp between m1 and m2 at that point of the
// circle.
double hueToChannel(double m1, double m2, double hue)
{
    if (hue < 0)
        hue += 1;
    if (hue > 1)
        hue -= 1;
    if (6 * hue < 1)
        return m1 + 6 * (m2 - m1) * hue;
    if (2 * hue < 1)
        return m2;
    if (3 * hue < 2)
        return m1 + 6 * (m2 - m1) * (2.0 / 3 - hue);
    return m1;
}

// byte clamps to 0..1 and rounds. Saturation 0 gives grey at the lightness.
QRgb fromHsl(const Hsl &c, int alpha)
{
    auto byte = [](double v) { return v <= 0 ? 0 : (v >= 1 ? 255 : int(v * 255 + 0.5)); };
    if (c.saturation <= 0) {
        const int v = byte(c.lightness);
        return qRgba(v, v, v, alpha);
    }
    const double m2 = c.lightness <= 0.5 ? c.lightness * (c.saturation + 1) : c.lightness + c.saturation - c.lightness * c.saturation;
    const double m1 = 2 * c.lightness - m2;
    return qRgba(byte(hueToChannel(m1, m2, c.hue + 1.0 / 3)), byte(hueToChannel(m1, m2, c.hue)),
                 byte(hueToChannel(m1, m2, c.hue - 1.0 / 3)), alpha);
}

// The level a colour's luma counts at: its luma on ImageMagick's 16-bit scale, counted
// from the first 8-bit level at or above it.
int lumaLevel(int red, int green, int blue)
{
    // The weights add to 1, so white gives 255 x 257 = 65535, which is level 255. For example,
    // luma 300 lies between levels 1 (257) and 2 (514) and counts as 2.
    const double luma = (0.212656 * red + 0.715158 * green + 0.072186 * blue) * 257.0;
    return (std::min(65535, int(luma + 0.5)) + 256) / 257;
}

// Each chunk counts into its own histogram and merges it under the mutex. A page with a table
// counts uses of each index, then weighs each entry by its colour's luma. Formats other than
// table, grey or 32-bit are converted to ARGB32 first.
std::array<qint64, 256> lumaCounts(const QImage &image)
{
    std::array<qint64, 256> counts{};
    std::mutex merge;
    const QImage::Format format = image.format();
    const bool indexed = format == QImage::Format_Indexed8 || detail::isBitonal(image);
    const QImage pixels = indexed || format == QImage::Format_Grayscale8 || format == QImage::Format_RGB32 || format == QImage::Format_ARGB32
                              ? image
                              : image.convertToFormat(QImage::Format_ARGB32);
    // A page with a table counts its entries' uses, then weighs each by its colour.
    std::vector<qint64> uses(indexed ? 256 : 0, 0);
    detail::inParallel(pixels.height(), [&](int first, int last) {
        std::array<qint64, 256> local{};
        for (int y = first; y < last; ++y) {
            const uchar *line = pixels.constScanLine(y);
            if (detail::isBitonal(pixels)) {
                qint64 ones = 0;
                // Whole bytes are counted by popcount. The pixels after the last whole byte are
                // read bit by bit: MonoLSB from the low bit, Mono from the high bit.
                for (int x = 0; x < pixels.width() / 8; ++x)
                    ones += std::popcount(unsigned(line[x]));
                for (int x = pixels.width() & ~7; x < pixels.width(); ++x)
                    ones += (line[x >> 3] >> (format == QImage::Format_MonoLSB ? (x & 7) : 7 - (x & 7))) & 1;
                local[1] += ones;
                local[0] += pixels.width() - ones;
            } else if (indexed || format == QImage::Format_Grayscale8) {
                for (int x = 0; x < pixels.width(); ++x)
                    ++local[line[x]];
            } else {
                for (int x = 0; x < pixels.width(); ++x) {
                    const uchar *p = line + x * 4;
                    ++local[size_t(lumaLevel(p[2], p[1], p[0]))];
                }
            }
        }
        const std::lock_guard<std::mutex> lock(merge);
        for (size_t i = 0; i < 256; ++i)
            (indexed ? uses[i] : counts[i]) += local[i];
    }, 64);
    if (indexed) {
        const QList<QRgb> table = pixels.colorTable();
        // Only table entries that exist are weighed, at most 256.
        for (int i = 0; i < int(table.size()) && i < 256; ++i)
            counts[size_t(lumaLevel(qRed(table[i]), qGreen(table[i]), qBlue(table[i])))] += uses[size_t(i)];
    }
    return counts;
}

} // namespace

Result<QImage> adjustHsl(const QImage &image, int hue, int saturation, int luminance)
{
    if (hue == 0 && saturation == 0 && luminance == 0)
        return image;
    // The hue turns by hue/200 of the circle; saturation and lightness scale by (100 + x) %.
    const double turn = std::fmod(double(hue), 200.0) / 200.0;
    const double saturate = (100.0 + saturation) / 100.0, lighten = (100.0 + luminance) / 100.0;
    return detail::filtered(image, Kind::Colour, [=](const QImage &in, QImage &out) {
        detail::eachRow(in, out, [&](int, const uchar *from, uchar *to) {
            const QRgb *source = reinterpret_cast<const QRgb *>(from);
            QRgb *target = reinterpret_cast<QRgb *>(to);
            const int width = in.width();
            for (int x = 0; x < width; ++x) {
                Hsl c = toHsl(qRed(source[x]) / 255.0, qGreen(source[x]) / 255.0, qBlue(source[x]) / 255.0);
                c.hue += turn;
                // turn lies within (-1, 1) and hue within 0..1, so one step of 1 brings the sum
                // back into 0..1.
                c.hue += c.hue < 0 ? 1 : (c.hue >= 1 ? -1 : 0);
                c.saturation = std::clamp(c.saturation * saturate, 0.0, 1.0);
                c.lightness = std::clamp(c.lightness * lighten, 0.0, 1.0);
                target[x] = fromHsl(c, qAlpha(source[x]));
            }
        });
    });
}

Result<QImage> adjustRgb(const QImage &image, int red, int green, int blue)
{
    auto shifted = [](int percent) {
        detail::Levels levels;
        for (int i = 0; i < 256; ++i)
            levels[size_t(i)] = uchar(std::clamp(i + int(std::lround(255.0 * percent / 100.0)), 0, 255));
        return levels;
    };
    return throughLevels(image, Kind::Colour, ChannelLevels{shifted(red), shifted(green), shifted(blue)});
}

Result<QImage> adjustBrightness(const QImage &image, int intensity)
{
    // brightness alone, with contrast 0, applied through the level tables.
    return pointOperation(image, Kind::Tonal, [=](Magick::Image &m) { m.brightnessContrast(intensity, 0); });
}

Result<QImage> adjustContrast(const QImage &image, int intensity)
{
    return pointOperation(image, Kind::Tonal, [=](Magick::Image &m) { m.brightnessContrast(0, intensity); });
}

bool gammaInRange(double gamma)
{
    // The check runs on the value as a float.
    const float g = float(gamma);
    return std::isfinite(g) && g >= 0.01f && g <= 10.0f;
}

Result<QImage> adjustGamma(const QImage &image, double gamma)
{
    if (!gammaInRange(gamma))
        return Result<QImage>::failure(QStringLiteral("Gamma values must be between 0.01 and 10!"));
    return pointOperation(image, Kind::Tonal, [=](Magick::Image &m) { m.gamma(gamma); });
}

Result<QImage> negate(const QImage &image)
{
    if (detail::isBitonal(image)) {
        // Black and white change places: every bit turns over, the table stays.
        QImage out = image.copy();
        if (out.isNull())
            return Result<QImage>::failure(QStringLiteral("There is not enough memory for this operation."));
        for (int y = 0; y < out.height(); ++y) {
            uchar *line = rowOf(out, y);
            // bytesPerLine covers the padding bits past the width too.
            for (qsizetype i = 0; i < out.bytesPerLine(); ++i)
                line[i] = uchar(~line[i]);
        }
        return out;
    }
    if (image.format() == QImage::Format_Indexed8) {
        detail::Levels inverse;
        for (int i = 0; i < 256; ++i)
            inverse[size_t(i)] = uchar(255 - i);
        return throughLevels(image, Kind::Shape, ChannelLevels{inverse, inverse, inverse});
    }
    // Every colour bit turns over, the alpha stays: whole words at a time.
    return detail::filtered(image, Kind::Shape, [](const QImage &in, QImage &out) {
        const int bpp = detail::bytesPerPixel(in), rowBytes = in.width() * bpp;
        // Grey bytes are all levels, so the whole word flips. For 32-bit pixels the top byte of
        // the word, the alpha, is kept.
        const quint32 flip = bpp == 1 ? 0xffffffffu : 0x00ffffffu;
        detail::inParallel(in.height(), [&](int first, int last) {
            for (int y = first; y < last; ++y) {
                const uchar *from = in.constScanLine(y);
                uchar *to = rowOf(out, y);
                int i = 0;
                for (; i + 4 <= rowBytes; i += 4) {
                    quint32 word;
                    std::memcpy(&word, from + i, 4);
                    word ^= flip;
                    std::memcpy(to + i, &word, 4);
                }
                // What is left of a row whose length is not a multiple of 4, only possible for
                // grey.
                for (; i < rowBytes; ++i)
                    to[i] = uchar(~from[i]);
            }
        }, 16);
    });
}

Result<QImage> parabolic(const QImage &image, int type)
{
    // Convex: 1 - (1 - u)^2 = -u^2 + 2u lifts the middle tones; concave: u^2 lowers them.
    const double convex[] = {-1.0, 2.0, 0.0};
    // Coefficients run from the highest power down, on levels scaled to 0..1. For example, u = 0.5
    // gives 0.75 convex and 0.25 concave. Any type other than 1 is convex.
    const double concave[] = {1.0, 0.0, 0.0};
    const double *coefficients = type == 1 ? concave : convex;
    return pointOperation(image, Kind::Tonal, [=](Magick::Image &m) {
        core(m, [&](MagickCore::Image *img, MagickCore::ExceptionInfo *ex) {
            return MagickCore::FunctionImageChannel(img, kColourChannels, MagickCore::PolynomialFunction, 3, coefficients, ex);
        });
    });
}

Result<QImage> posterize(const QImage &image, int levels)
{
    // Fewer than 2 levels are raised to 2. The false turns dithering off.
    return pointOperation(image, Kind::Tonal, [=](Magick::Image &m) { m.posterize(size_t(std::max(2, levels)), false); });
}

Result<QImage> solarize(const QImage &image, int threshold)
{
    // The threshold 0..255 scales to ImageMagick's quantum range. For example, 128 with a 16-bit
    // range gives 257 x 128 = 32896.
    const double level = detail::quantumRange() * std::clamp(threshold, 0, 255) / 255.0;
    return pointOperation(image, Kind::Tonal, [=](Magick::Image &m) {
        core(m, [&](MagickCore::Image *img, MagickCore::ExceptionInfo *) { return MagickCore::SolarizeImage(img, level); });
    });
}

Result<QImage> equalize(const QImage &image)
{
    if (image.isNull())
        return Result<QImage>::failure(QStringLiteral("There is no image in the view."));
    // One table for every channel, from the histogram of the pixels' luma (Rec. 709), as
    // ImageMagick equalizes: colours keep their balance.
    const std::array<qint64, 256> counts = lumaCounts(image);
    detail::Levels table;
    const qint64 total = qint64(image.width()) * image.height();
    const qint64 black = counts[0];
    qint64 below = 0;
    for (int v = 0; v < 256; ++v) {
        below += counts[size_t(v)];
        // The black pixels are left out, so level 0 stays 0. For example, 10 pixels at 0, 40 at
        // 100 and 50 at 200 give 100 maps to 65535 x 40 / 90 = 29127, which is 113, and 200 maps
        // to 255.
        const long level16 = std::lround(65535.0 * double(below - black) / double(std::max<qint64>(1, total - black)));
        // A page that is all black keeps every level.
        table[size_t(v)] = total == black ? uchar(v) : uchar(std::clamp((level16 + 128) / 257, 0L, 255L));
    }
    return throughLevels(image, Kind::Tonal, ChannelLevels{table, table, table});
}

} // namespace effects
