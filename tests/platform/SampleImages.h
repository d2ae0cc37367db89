/*
 * Builds small test pages of 37 x 23 pixels in mono, palette, grey, colour and alpha forms, and
 * turns images into Raster values with a chosen resolution. Also measures the largest and the mean
 * channel difference between two images, and reads or writes whole files.
 */
#pragma once

#include "platform/base/Raster.h"
#include "platform/codec/ImageCodec.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>

#include <cmath>
#include <cstdlib>
#include <functional>

// Small pages of every nature, with odd sizes so that row padding bugs show.
namespace samples {

// At 1 bit a 37-pixel row needs 5 bytes and at 24 bits 111 bytes, neither a multiple of 4, so a
// reader or writer that mishandles row padding shifts the later rows.
constexpr int kWidth = 37;
constexpr int kHeight = 23;

inline QImage mono()
{
    QImage image(kWidth, kHeight, QImage::Format_Mono);
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            image.setPixel(x, y, ((x / 3 + y / 2) % 3 == 0 || x == y) ? 1 : 0);
    return image;
}

inline QImage palette(int colours)
{
    QImage image(kWidth, kHeight, QImage::Format_Indexed8);
    QList<QRgb> table;
    // colours must be at least 1, since the index below is taken modulo colours. Entry 1, for
    // example, is (67, 191, 242).
    for (int i = 0; i < colours; ++i)
        table.append(qRgb((i * 67) % 256, (i * 151 + 40) % 256, (255 - i * 13) % 256));
    image.setColorTable(table);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            image.setPixel(x, y, uint((x * 7 + y * 3) % colours));
    return image;
}

inline QImage grey()
{
    QImage image(kWidth, kHeight, QImage::Format_Grayscale8);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            image.scanLine(y)[x] = uchar((x * 255 / (kWidth - 1) + y * 3) % 256);
    return image;
}

// Smooth colour (lossy codecs stay close to it) with a few flat blocks.
inline QImage colour()
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            image.setPixel(x, y, qRgb(x * 255 / (kWidth - 1), y * 255 / (kHeight - 1), (x + y) * 4 % 256));
    return image;
}

inline QImage alpha()
{
    QImage image = colour().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const QRgb p = image.pixel(x, y);
            // Pixels with x below 18 stay opaque, and the rest get alpha 60.
            image.setPixel(x, y, qRgba(qRed(p), qGreen(p), qBlue(p), x < kWidth / 2 ? 255 : 60));
        }
    return image;
}

inline Raster raster(const QImage &image, double dpi = 150)
{
    Raster r = rasterFromImage(image);
    r.resolutionUnit = 2;
    r.resolutionX = r.resolutionY = dpi;
    return r;
}

// Largest difference of any channel (alpha included) between two images of one size.
inline int maxDifference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    // 1000 is more than any channel difference (at most 255), so a size mismatch fails every
    // tolerance.
    if (x.size() != y.size())
        return 1000;
    int worst = 0;
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c) {
            const QRgb p = x.pixel(c, r), q = y.pixel(c, r);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return worst;
}

// Mean difference per channel, for lossy codecs.
inline double meanDifference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size())
        return 1000;
    double sum = 0;
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c) {
            const QRgb p = x.pixel(c, r), q = y.pixel(c, r);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    // The sum is divided by three channels per pixel; alpha is ignored, because both images were
    // converted to RGB32.
    return sum / (3.0 * x.width() * x.height());
}

// Save options of a type, with any further choice made by tweak.
inline imaging::SaveOptions saveAs(int type, const std::function<void(imaging::SaveOptions &)> &tweak = {})
{
    imaging::SaveOptions o;
    o.fileType = type;
    if (tweak)
        tweak(o);
    return o;
}

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened gives an empty array, the same result as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // True only when the file opens and every byte is written.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace samples
