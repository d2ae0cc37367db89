/*
 * Maps a numbered save type to the name of a Qt image-writer format, and encodes a page through
 * QImageWriter into a byte array in memory. writes and encode both go through qtFormat, so a type
 * that has no format there is one that writes reports as not written.
 */
#include "platform/codec/QtWriters.h"

#include <QBuffer>
#include <QImageWriter>

#include <cmath>

namespace imaging::formats::qtwriters {
namespace {

QByteArray qtFormat(const SaveOptions &options)
{
    switch (options.fileType) {
    case 5: return "bmp";
    case 10: return "png";
    // Qt writes the binary variants only.
    case 21: return options.ppmFormat == 1 ? QByteArray() : "ppm";
    case 22: return options.pgmFormat == 1 ? QByteArray() : "pgm";
    case 23: return options.pbmFormat == 1 ? QByteArray() : "pbm";
    default: return {};
    }
}

// The page's resolution as Qt keeps it, in dots per metre.
QImage withResolution(const Raster &page)
{
    QImage image = page.image;
    if (page.resolutionX > 0 && page.resolutionY > 0 && page.resolutionUnit >= 2) {
        // A unit of 3 counts per centimetre, which is 100 per metre; otherwise per inch, which is
        // 1/0.0254 per metre. For example, 300 per inch gives lround(300 / 0.0254) = 11811. A unit
        // below 2 or a zero resolution leaves Qt's own values.
        const double perMetre = page.resolutionUnit == 3 ? 100.0 : 1.0 / 0.0254;
        image.setDotsPerMeterX(int(std::lround(page.resolutionX * perMetre)));
        image.setDotsPerMeterY(int(std::lround(page.resolutionY * perMetre)));
    }
    return image;
}

} // namespace

bool writes(const SaveOptions &options)
{
    return !qtFormat(options).isEmpty();
}

Result<QByteArray> encode(const Raster &page, const SaveOptions &options)
{
    QByteArray bytes;
    // The buffer writes straight into bytes, so bytes holds the whole file once write returns.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, qtFormat(options));
    if (!writer.write(withResolution(page)))
        return Result<QByteArray>::failure(QStringLiteral("Cannot write the %1 file: %2.")
                                               .arg(QString::fromLatin1(qtFormat(options)).toUpper(), writer.errorString()));
    return bytes;
}

} // namespace imaging::formats::qtwriters
