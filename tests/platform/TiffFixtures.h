#pragma once

// Small images and TIFF files made inside the tests: pixel patterns for every depth, files
// written with libtiff directly (a real peer, not our writer), and byte-level surgery on
// classic little-endian TIFFs to make damaged files.

#include "platform/base/Raster.h"
#include "support/TestPaths.h"

#include <QByteArray>
#include <QFile>
#include <QImage>

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace fixtures {

inline bool blackAt(int x, int y)
{
    return (x * 7 + y * 3) % 5 < 2 || x == y;
}

// 1 bit, table {white, black}, a pattern that differs in every row and column.
inline QImage monoPattern(int width, int height)
{
    QImage image(width, height, QImage::Format_Mono);
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    image.fill(0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (blackAt(x, y))
                image.setPixel(x, y, 1);
    return image;
}

inline QImage palette4Pattern(int width, int height)
{
    QImage image(width, height, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int i = 0; i < 16; ++i)
        table.append(qRgb(i * 16, 255 - i * 13, (i * 97) % 256));
    image.setColorTable(table);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.scanLine(y)[x] = uchar((x + 2 * y) % 16);
    return image;
}

inline QImage palette8Pattern(int width, int height)
{
    QImage image(width, height, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int i = 0; i < 256; ++i)
        table.append(qRgb(i, (i * 7) % 256, 255 - i));
    image.setColorTable(table);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.scanLine(y)[x] = uchar((x * 5 + y * 3) % 256);
    return image;
}

// Smooth, so that JPEG's error stays small.
inline QImage grey8Gradient(int width, int height)
{
    QImage image(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.scanLine(y)[x] = uchar(20 + (x * 200 / std::max(1, width - 1) + y * 30 / std::max(1, height - 1)));
    return image;
}

inline QImage rgbGradient(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / std::max(1, width - 1), y * 255 / std::max(1, height - 1), 120));
    return image;
}

inline Raster rasterOf(const QImage &image, int bitsPerPixel, int unit = 2, double xres = 300, double yres = 300)
{
    Raster r;
    r.image = image;
    r.bitsPerPixel = bitsPerPixel;
    r.resolutionUnit = unit;
    r.resolutionX = xres;
    r.resolutionY = yres;
    return r;
}

// Largest difference of any colour channel between two images of the same size
// (-1 when the sizes differ).
inline int maxChannelDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return -1;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

inline double meanChannelDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return 1e9;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

// Writes a file with libtiff itself; write() sets the tags and pixels of each page and
// returns false on failure. Pages are separated by TIFFWriteDirectory.
inline bool writeWithLibtiff(const QString &path, int pages, const std::function<bool(TIFF *, int page)> &write)
{
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return false;
    bool ok = true;
    for (int page = 0; page < pages && ok; ++page) {
        ok = write(tif, page);
        if (ok && page + 1 < pages)
            ok = TIFFWriteDirectory(tif) != 0;
    }
    TIFFClose(tif);
    return ok;
}

// Sets the tags every stripped page needs.
inline void baseTags(TIFF *tif, quint32 width, quint32 height, int bitsPerSample, int samples, int photometric,
                     int compression, quint32 rowsPerStrip = 0)
{
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bitsPerSample);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip ? rowsPerStrip : height);
}

// Sets a palette page's colour map from table, padded with black to 2^bitsPerSample entries.
inline void setColourMap(TIFF *tif, const QList<QRgb> &table, int bitsPerSample)
{
    const size_t entries = size_t(1) << bitsPerSample;
    std::vector<quint16> red(entries), green(entries), blue(entries);
    for (size_t i = 0; i < entries && i < size_t(table.size()); ++i) {
        red[i] = quint16(qRed(table[qsizetype(i)]) * 257);
        green[i] = quint16(qGreen(table[qsizetype(i)]) * 257);
        blue[i] = quint16(qBlue(table[qsizetype(i)]) * 257);
    }
    TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
}

// Writes rows made by makeRow(y, buffer) with TIFFWriteScanline.
inline bool writeRows(TIFF *tif, quint32 height, size_t rowBytes, const std::function<void(int, uchar *)> &makeRow)
{
    std::vector<uchar> row(rowBytes);
    for (quint32 y = 0; y < height; ++y) {
        std::fill(row.begin(), row.end(), uchar(0));
        makeRow(int(y), row.data());
        if (TIFFWriteScanline(tif, row.data(), y, 0) < 0)
            return false;
    }
    return true;
}

// Libtiff's own reading of page 1, upright, as 8-bit RGBA premultiplied by its alpha (as
// libtiff's RGBA reader gives it).
inline QImage libtiffRgba(const QString &path)
{
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return {};
    quint32 width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    std::vector<quint32> raster(size_t(width) * height);
    QImage image;
    if (TIFFReadRGBAImageOriented(tif, width, height, raster.data(), ORIENTATION_TOPLEFT, 0)) {
        image = QImage(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
        for (quint32 y = 0; y < height; ++y)
            for (quint32 x = 0; x < width; ++x) {
                const quint32 p = raster[size_t(y) * width + x];
                reinterpret_cast<QRgb *>(image.scanLine(int(y)))[x] =
                    qRgba(int(TIFFGetR(p)), int(TIFFGetG(p)), int(TIFFGetB(p)), int(TIFFGetA(p)));
            }
    }
    TIFFClose(tif);
    return image;
}

// The largest difference of any channel of the two images, both premultiplied.
inline int largestPremultipliedDifference(const QImage &ours, const QImage &theirs)
{
    const QImage a = ours.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb *p = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const QRgb *q = reinterpret_cast<const QRgb *>(theirs.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            largest = std::max({largest, std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                                std::abs(qBlue(p[x]) - qBlue(q[x])), std::abs(qAlpha(p[x]) - qAlpha(q[x]))});
    }
    return largest;
}

inline QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// --- classic little-endian TIFF surgery -------------------------------------------------

inline quint16 get16(const QByteArray &b, qint64 at)
{
    return quint16(uchar(b[at]) | (uchar(b[at + 1]) << 8));
}

inline quint32 get32(const QByteArray &b, qint64 at)
{
    return quint32(get16(b, at)) | (quint32(get16(b, at + 2)) << 16);
}

inline void put16(QByteArray &b, qint64 at, quint16 v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

inline void put32(QByteArray &b, qint64 at, quint32 v)
{
    put16(b, at, quint16(v & 0xFFFF));
    put16(b, at + 2, quint16(v >> 16));
}

inline quint32 firstIfd(const QByteArray &b)
{
    return get32(b, 4);
}

inline qint64 nextLinkAt(const QByteArray &b, quint32 ifd)
{
    return qint64(ifd) + 2 + 12 * qint64(get16(b, ifd));
}

inline quint32 nextIfd(const QByteArray &b, quint32 ifd)
{
    return get32(b, nextLinkAt(b, ifd));
}

// Offset of the 12-byte entry of tag in the directory at ifd, if present.
inline std::optional<qint64> entryOf(const QByteArray &b, quint32 ifd, quint16 tag)
{
    const int count = get16(b, ifd);
    for (int i = 0; i < count; ++i) {
        const qint64 at = qint64(ifd) + 2 + 12 * i;
        if (get16(b, at) == tag)
            return at;
    }
    return std::nullopt;
}

// Rewrites a one-value entry as LONG with the given value.
inline bool setLongEntry(QByteArray &b, quint32 ifd, quint16 tag, quint32 value)
{
    const std::optional<qint64> at = entryOf(b, ifd, tag);
    if (!at)
        return false;
    put16(b, *at + 2, TIFF_LONG);
    put32(b, *at + 4, 1);
    put32(b, *at + 8, value);
    return true;
}

inline bool setShortEntry(QByteArray &b, quint32 ifd, quint16 tag, quint16 value)
{
    const std::optional<qint64> at = entryOf(b, ifd, tag);
    if (!at)
        return false;
    put16(b, *at + 2, TIFF_SHORT);
    put32(b, *at + 4, 1);
    put32(b, *at + 8, value);
    return true;
}

// Renames a tag in place (keeping the directory sorted is not needed for the tests'
// purposes when the new number sorts the same way).
inline bool renameEntry(QByteArray &b, quint32 ifd, quint16 tag, quint16 newTag)
{
    const std::optional<qint64> at = entryOf(b, ifd, tag);
    if (!at)
        return false;
    put16(b, *at, newTag);
    return true;
}

} // namespace fixtures
