#include "platform/codec/Conversions.h"

#include "platform/codec/ColourReducer.h"
#include "platform/codec/ScaleToGrey.h"

#include <algorithm>
#include <array>

namespace imaging::convert {
namespace {

constexpr QRgb kWhite = 0xFFFFFFFFu;
constexpr QRgb kBlack = 0xFF000000u;

bool isMono(const QImage &image)
{
    return image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB;
}

// The colour of a table entry, with Qt's own default ({black, white}) where a 1-bit image
// carries no table.
QRgb tableColour(const QImage &image, int index)
{
    if (index < image.colorCount())
        return image.color(index);
    return index == 0 ? kBlack : kWhite;
}

// A 1-bit image re-expressed with the table {white, black}: the lighter of its two
// colours becomes 0.
QImage normaliseMono(const QImage &image)
{
    QImage mono = image.format() == QImage::Format_Mono ? image : image.convertToFormat(QImage::Format_Mono);
    const bool zeroIsLighter = qGray(tableColour(mono, 0)) >= qGray(tableColour(mono, 1));
    if (mono.colorCount() == 2 && mono.color(0) == kWhite && mono.color(1) == kBlack)
        return mono;
    if (!zeroIsLighter)
        mono.invertPixels();   // on a 1-bit image this flips the indices, not the table
    mono.setColorTable({kWhite, kBlack});
    return mono;
}


// Grey levels of an 8-bit palette, when every entry is an opaque grey.
bool greyPalette(const QImage &image, std::array<uchar, 256> &greys)
{
    greys.fill(0);
    const QList<QRgb> table = image.colorTable();
    for (int i = 0; i < table.size() && i < 256; ++i) {
        const QRgb c = table[i];
        if (qAlpha(c) != 255 || qRed(c) != qGreen(c) || qGreen(c) != qBlue(c))
            return false;
        greys[size_t(i)] = uchar(qRed(c));
    }
    return true;
}

QImage reduceRows(GreyReducer reducer, const QImage &image)
{
    if (!reducer.isValid())
        return {};
    for (int y = 0; y < image.height(); ++y)
        reducer.addRow(image.constScanLine(y));
    return reducer.result();
}

// Qt scales these layouts as they are; any other it first converts whole to one of them.
bool scaledWithoutCopy(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied;
}

// Past this the copy Qt would convert into is worth avoiding.
constexpr qint64 kBandedFromBytes = 16 * 1024 * 1024;

// The image reduced to target from bands of rows converted one at a time, so a large page
// of a layout Qt would first convert whole is never copied.
QImage reduceInBands(const QImage &image, QSize target)
{
    const bool alpha = image.hasAlphaChannel();
    ColourReducer reducer(image.size(), target, alpha);
    if (!reducer.isValid())
        return {};
    const QImage::Format rowFormat = alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    constexpr int kBandRows = 64;
    for (int top = 0; top < image.height(); top += kBandRows) {
        const int rows = std::min(kBandRows, image.height() - top);
        QImage band(image.constScanLine(top), image.width(), rows, image.bytesPerLine(), image.format());
        band.setColorTable(image.colorTable());
        const QImage converted = band.convertToFormat(rowFormat);
        for (int y = 0; y < rows; ++y)
            reducer.addRow(reinterpret_cast<const QRgb *>(converted.constScanLine(y)));
    }
    // Premultiplied where there is alpha, as Qt's own scaling gives it.
    QImage reduced = reducer.result();
    reduced.setDotsPerMeterX(image.dotsPerMeterX());
    reduced.setDotsPerMeterY(image.dotsPerMeterY());
    return reduced;
}

} // namespace

// One threshold for every conversion to ink and paper (see the header).
int otsuThreshold(const std::array<quint64, 256> &histogram)
{
    quint64 total = 0;
    double weightedTotal = 0;
    for (int v = 0; v < 256; ++v) {
        total += histogram[size_t(v)];
        weightedTotal += double(v) * double(histogram[size_t(v)]);
    }
    quint64 below = 0;
    double weightedBelow = 0;
    double bestVariance = 0;
    int best = -1;
    for (int t = 0; t < 255; ++t) {
        below += histogram[size_t(t)];
        weightedBelow += double(t) * double(histogram[size_t(t)]);
        if (below == 0)
            continue;
        const quint64 above = total - below;
        if (above == 0)
            break;
        const double meanBelow = weightedBelow / double(below);
        const double meanAbove = (weightedTotal - weightedBelow) / double(above);
        const double variance = double(below) * double(above) * (meanBelow - meanAbove) * (meanBelow - meanAbove);
        if (variance > bestVariance) {
            bestVariance = variance;
            best = t;
        }
    }
    return best >= 0 ? best : 127;
}

QImage toMono(const QImage &image)
{
    if (image.isNull())
        return {};
    if (isMono(image))
        return normaliseMono(image);

    const QImage grey = toGray8(image);
    std::array<quint64, 256> histogram {};
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *row = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            ++histogram[row[x]];
    }
    const int threshold = otsuThreshold(histogram);

    QImage mono(grey.size(), QImage::Format_Mono);
    if (mono.isNull())
        return {};
    mono.setColorTable({kWhite, kBlack});
    mono.setDotsPerMeterX(image.dotsPerMeterX());
    mono.setDotsPerMeterY(image.dotsPerMeterY());
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *in = grey.constScanLine(y);
        uchar *out = mono.scanLine(y);
        std::fill(out, out + mono.bytesPerLine(), uchar(0));
        for (int x = 0; x < grey.width(); ++x) {
            if (in[x] <= threshold)
                out[x >> 3] |= uchar(0x80u >> (x & 7));
        }
    }
    return mono;
}

QImage toGray8(const QImage &image)
{
    if (image.isNull())
        return {};
    if (image.format() == QImage::Format_Grayscale8)
        return image;
    if (image.hasAlphaChannel())
        return toRgb32(image).convertToFormat(QImage::Format_Grayscale8);
    return image.convertToFormat(QImage::Format_Grayscale8);
}

QRgb onWhite(QRgb colour)
{
    const int a = qAlpha(colour);
    auto blend = [a](int c) { return (c * a + 255 * (255 - a) + 127) / 255; };
    return qRgb(blend(qRed(colour)), blend(qGreen(colour)), blend(qBlue(colour)));
}

QImage toRgb32(const QImage &image)
{
    if (image.isNull())
        return {};
    if (image.format() == QImage::Format_RGB32)
        return image;
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_RGB32);

    // Flatten onto white: a transparent area of a page is paper, not black.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QImage rgb(argb.size(), QImage::Format_RGB32);
    if (rgb.isNull())
        return {};
    rgb.setDotsPerMeterX(image.dotsPerMeterX());
    rgb.setDotsPerMeterY(image.dotsPerMeterY());
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb *in = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        QRgb *out = reinterpret_cast<QRgb *>(rgb.scanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            out[x] = onWhite(in[x]);
    }
    return rgb;
}

QImage scaleToFit(const QImage &image, QSize box)
{
    if (image.isNull())
        return {};
    const QSize target = fitSize(image.size(), box);
    if (target == image.size())
        return image;

    if (isMono(image)) {
        const QImage mono = image.format() == QImage::Format_Mono ? image : image.convertToFormat(QImage::Format_Mono);
        return reduceRows(GreyReducer(mono.size(), target, tableColour(mono, 0), tableColour(mono, 1)), mono);
    }
    if (image.format() == QImage::Format_Grayscale8)
        return reduceRows(GreyReducer(image.size(), target, identityGreys()), image);
    if (image.format() == QImage::Format_Grayscale16)
        return reduceRows(GreyReducer(image.size(), target, identityGreys()),
                          image.convertToFormat(QImage::Format_Grayscale8));
    std::array<uchar, 256> greys;
    if (image.format() == QImage::Format_Indexed8 && greyPalette(image, greys))
        return reduceRows(GreyReducer(image.size(), target, greys), image);

    if (!scaledWithoutCopy(image.format()) && qint64(image.width()) * image.height() * 4 >= kBandedFromBytes)
        return reduceInBands(image, target);
    // Qt brings what it scales smoothly to 32 bits itself: a palette image handed over as
    // it is makes that the one full-size 32-bit copy, where converting it here made two.
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace imaging::convert
