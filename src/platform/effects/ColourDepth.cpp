// Colour depth conversion: bits per pixel, palette and dithering.
#include "platform/effects/Effects.h"
#include "platform/effects/EffectsInternal.h"

#include "platform/effects/PaletteMapping.h"

#include "platform/base/Raster.h"
#include "platform/codec/Conversions.h"
#include "platform/codec/MagickImages.h"

#include <Magick++.h>

#include <cstring>
#include <new>

namespace effects {
using namespace detail;

namespace {

enum class Dither { None, Diffuse, Ordered, Enhanced };

Dither ditherFor(int palette, int dither)
{
    switch (dither) {
    case 1: return Dither::Diffuse;
    case 2: return Dither::Ordered;
    case 3: return Dither::Enhanced;
    default:
        // The "with dither" palettes dither even when no method is chosen.
        return palette >= 5 && palette <= 7 ? Dither::Diffuse : Dither::None;
    }
}

// The fixed palettes: the sixteen standard display colours, or a 6x6x6 colour cube with
// forty grey steps.
QList<QRgb> fixedEntries(int colours)
{
    QList<QRgb> entries;
    if (colours <= 16) {
        entries = {qRgb(0, 0, 0), qRgb(128, 0, 0), qRgb(0, 128, 0), qRgb(128, 128, 0), qRgb(0, 0, 128), qRgb(128, 0, 128),
                   qRgb(0, 128, 128), qRgb(192, 192, 192), qRgb(128, 128, 128), qRgb(255, 0, 0), qRgb(0, 255, 0),
                   qRgb(255, 255, 0), qRgb(0, 0, 255), qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
    } else {
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    entries.append(qRgb(r * 51, g * 51, b * 51));
        for (int i = 0; i < 40; ++i) {
            const int v = (i + 1) * 255 / 41;
            entries.append(qRgb(v, v, v));
        }
    }
    return entries;
}

Magick::Image fixedPalette(int colours)
{
    const QList<QRgb> entries = fixedEntries(colours);
    QImage strip(int(entries.size()), 1, QImage::Format_RGB32);
    for (int i = 0; i < int(entries.size()); ++i)
        strip.setPixel(i, 0, entries[i]);
    return toMagick(strip);
}

void setDither(Magick::Image &image, Dither dither)
{
    image.quantizeDither(dither == Dither::Diffuse || dither == Dither::Enhanced);
    image.quantizeDitherMethod(dither == Dither::Enhanced ? MagickCore::RiemersmaDitherMethod
                                                          : MagickCore::FloydSteinbergDitherMethod);
}

QImage toBitonal(const QImage &image, Dither dither)
{
    const QImage grey = imaging::convert::toGray8(image);
    const QImage whiteBlack = [] {
        QImage like(1, 1, QImage::Format_Mono);
        like.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        return like;
    }();
    switch (dither) {
    case Dither::None:
        return imaging::convert::toMono(image);
    case Dither::Diffuse:
        return threshold(grey.convertToFormat(QImage::Format_Mono, Qt::DiffuseDither).convertToFormat(QImage::Format_Grayscale8),
                         whiteBlack);
    case Dither::Ordered:
        return threshold(grey.convertToFormat(QImage::Format_Mono, Qt::OrderedDither).convertToFormat(QImage::Format_Grayscale8),
                         whiteBlack);
    case Dither::Enhanced: {
        if (!imaging::formats::magick::fitsPageLimit(grey.size()))
            return toBitonal(image, Dither::Diffuse);   // the same error diffusion in scan order
        Magick::Image m = toMagick(grey);
        m.quantizeColorSpace(MagickCore::GRAYColorspace);
        m.quantizeColors(2);
        setDither(m, dither);
        m.quantize();
        // Two grey levels remain; stretch them to black and white before thresholding.
        m.normalize();
        return threshold(fromMagick(m, QImage::Format_Grayscale8), whiteBlack);
    }
    }
    return {};
}

// Grey levels evenly spread from black to white, each pixel to the nearest.
QImage toGreyLevels(const QImage &grey, int levels)
{
    if (levels >= 256)
        return grey;
    QList<QRgb> table;
    for (int i = 0; i < levels; ++i) {
        const int v = i * 255 / (levels - 1);
        table.append(qRgb(v, v, v));
    }
    uchar nearest[256];
    for (int v = 0; v < 256; ++v)
        nearest[v] = uchar((v * (levels - 1) + 127) / 255);
    QImage out(grey.size(), QImage::Format_Indexed8);
    if (out.isNull())
        return out;
    out.setColorTable(table);
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *in = grey.constScanLine(y);
        uchar *line = out.scanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            line[x] = nearest[in[x]];
    }
    return out;
}

// Ordered dither: each channel to `levels` steps through an 8 x 8 threshold map, the map
// laid from the page's top-left corner, so that the page can be done in tiles.
QImage orderedDither(const QImage &working, int levels)
{
    QImage out(working.size(), working.format());
    if (out.isNull())
        throw std::bad_alloc();
    constexpr int kTile = 4096;   // a multiple of the map's 8
    for (int top = 0; top < working.height(); top += kTile) {
        for (int left = 0; left < working.width(); left += kTile) {
            const QRect tile = QRect(left, top, kTile, kTile).intersected(working.rect());
            Magick::Image m = toMagick(working.copy(tile));
            m.orderedDither("o8x8," + std::to_string(levels));
            const QImage done = fromMagick(m, working.format());
            const int bytes = working.format() == QImage::Format_Grayscale8 ? 1 : 4;
            for (int y = 0; y < tile.height(); ++y)
                std::memcpy(out.scanLine(tile.top() + y) + tile.left() * bytes, done.constScanLine(y), size_t(tile.width()) * bytes);
        }
    }
    return out;
}

// A page beyond ImageMagick's limits: the palette is chosen on a reduced copy (or is the
// fixed one) and each pixel mapped to it by hand.
QImage toPaletteByHand(const QImage &working, int colours, bool grey, bool fixed, Dither dither)
{
    QList<QRgb> palette;
    if (fixed && !grey) {
        palette = fixedEntries(colours);
    } else {
        Magick::Image m = toMagick(paletteSample(working));
        if (grey)
            m.quantizeColorSpace(MagickCore::GRAYColorspace);
        m.quantizeColors(size_t(colours));
        m.quantizeDither(false);
        m.quantize();
        palette = indexExactly(fromMagick(m, QImage::Format_RGB32)).colorTable();
    }
    return mapToPalette(working, palette, dither != Dither::None);
}

QImage toPalette(const QImage &image, int colours, bool grey, bool fixed, Dither dither)
{
    const QImage working = grey ? imaging::convert::toGray8(image) : imaging::convert::toRgb32(image);
    // Grey needs no palette search: 256 levels hold every grey, fewer are evenly spread.
    if (grey && (colours >= 256 || dither == Dither::None))
        return toGreyLevels(working, colours);
    if (dither == Dither::Ordered) {
        // Ordered dither posterizes each channel to a few levels through a threshold map.
        const QImage dithered = orderedDither(working, grey ? colours : (colours >= 256 ? 6 : 2));
        return indexExactly(dithered.convertToFormat(QImage::Format_RGB32));
    }
    if (!imaging::formats::magick::fitsPageLimit(working.size()))
        return toPaletteByHand(working, colours, grey, fixed, dither);
    Magick::Image m = toMagick(working);
    if (fixed && !grey) {
        setDither(m, dither);
        m.map(fixedPalette(colours), dither != Dither::None);
    } else {
        if (grey)
            m.quantizeColorSpace(MagickCore::GRAYColorspace);
        m.quantizeColors(size_t(colours));
        setDither(m, dither);
        m.quantize();
    }
    return indexExactly(fromMagick(m, QImage::Format_RGB32));
}

} // namespace

Result<QImage> colorDepth(const QImage &image, int bits, int palette, int dither)
{
    if (image.isNull())
        return Result<QImage>::failure(QStringLiteral("There is no image in the view."));
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
        return image;
    return guardedWork([&]() -> Result<QImage> {
        imaging::formats::magick::initialise();
        const Dither method = ditherFor(palette, dither);
        QImage out;
        if (bits == 24)
            out = imaging::convert::toRgb32(image);
        else if (bits == 1)
            out = toBitonal(image, method);
        else
            out = toPalette(image, bits == 8 ? 256 : 16, palette == 2 || palette == 6, palette == 1, method);
        if (out.isNull())
            return Result<QImage>::failure(QStringLiteral("There is not enough memory for this operation."));
        out.setDotsPerMeterX(image.dotsPerMeterX());
        out.setDotsPerMeterY(image.dotsPerMeterY());
        // The depth the page has, with every colour kept: the page itself, so nothing changes.
        if (naturalBitsPerPixel(out) == naturalBitsPerPixel(image) && sameColours(out, image))
            return image;
        return out;
    });
}

DepthSettings currentDepth(const QImage &image)
{
    DepthSettings s;
    if (isBitonal(image))
        s.bits = 1;
    else if (image.format() == QImage::Format_Indexed8)
        s.bits = image.colorCount() <= 16 ? 4 : 8;
    else if (image.format() == QImage::Format_Grayscale8)
        s.bits = 8;
    else
        s.bits = 24;
    s.palette = isGreyPage(image) && s.bits != 24 ? 2 : 0;
    return s;
}

} // namespace effects
