/*
 * Builds one scanned page from the frames a SANE backend delivers. addFrame checks each frame's
 * parameters, then decodes a grey or RGB frame straight into an image, or keeps a red, green or
 * blue frame as an 8-bit plane until all three bands of a three-pass scan have arrived. complete
 * says whether a page can be made, and page returns it with its bits per pixel and resolution set.
 * Samples of 1, 8 or 16 bits are all brought to 8 bits, apart from 1-bit grey, which stays 1 bit
 * per pixel.
 */
#include "platform/scan/PageAssembler.h"

#include <cstring>

namespace scan {
namespace {

// Pages beyond this many pixels a side are refused rather than allocated.
constexpr int kMaxSide = 1 << 16;

ScanError badFrame(const QString &why)
{
    return ScanError::fromSaneStatus(SANE_STATUS_INVAL, why);
}

int samplesPerPixel(SANE_Frame format)
{
    return format == SANE_FRAME_RGB ? 3 : 1;
}

// Bytes a line needs for its pixels, padding excluded.
qint64 neededBytesPerLine(const SANE_Parameters &p)
{
    const qint64 bits = qint64(p.pixels_per_line) * samplesPerPixel(p.format) * p.depth;
    return (bits + 7) / 8;
}

// One sample as 8 bits. In a depth-1 grey frame a set bit is black; in a colour band a
// set bit is full intensity.
uchar sample8(const uchar *line, qint64 index, int depth, bool setBitIsBlack)
{
    switch (depth) {
    case 1: {
        // Bits run from the most significant down: index 10 is bit 5 of byte 1.
        const bool set = (line[index >> 3] >> (7 - (index & 7))) & 1;
        return (set != setBitIsBlack) ? 255 : 0;
    }
    case 8:
        return line[index];
    default: {
        quint16 v;
        std::memcpy(&v, line + 2 * index, sizeof v);
        // A 16-bit sample is read in the machine's byte order and keeps its high byte: 0x1234
        // gives 0x12.
        return uchar(v >> 8);
    }
    }
}

QImage decodeGray(const SANE_Parameters &p, const QByteArray &data, int lines)
{
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    const int w = p.pixels_per_line;
    if (p.depth == 1) {
        QImage image(w, lines, QImage::Format_Mono);
        if (image.isNull())
            return image;
        // Index 0 white and index 1 black keep the device's set bits as black, so rows are copied
        // without conversion.
        image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        const qint64 rowBytes = (w + 7) / 8;
        // Bits past the last pixel are whatever the device sent; keep them clear.
        const uchar lastByteMask = (w % 8) ? uchar(0xff << (8 - w % 8)) : uchar(0xff);
        for (int y = 0; y < lines; ++y) {
            uchar *row = image.scanLine(y);
            std::memcpy(row, bytes + qint64(y) * p.bytes_per_line, size_t(rowBytes));
            row[rowBytes - 1] &= lastByteMask;
        }
        return image;
    }
    QImage image(w, lines, QImage::Format_Grayscale8);
    if (image.isNull())
        return image;
    for (int y = 0; y < lines; ++y) {
        const uchar *src = bytes + qint64(y) * p.bytes_per_line;
        uchar *dst = image.scanLine(y);
        if (p.depth == 8) {
            std::memcpy(dst, src, size_t(w));
        } else {
            for (int x = 0; x < w; ++x)
                dst[x] = sample8(src, x, p.depth, false);
        }
    }
    return image;
}

QImage decodeRgb(const SANE_Parameters &p, const QByteArray &data, int lines)
{
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    const int w = p.pixels_per_line;
    QImage image(w, lines, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    for (int y = 0; y < lines; ++y) {
        const uchar *src = bytes + qint64(y) * p.bytes_per_line;
        auto *dst = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Samples interleave red, green and blue, so pixel x begins at sample 3x; sample8
            // turns that into a bit or byte position by depth.
            const qint64 i = qint64(x) * 3;
            dst[x] = qRgb(sample8(src, i, p.depth, false), sample8(src, i + 1, p.depth, false), sample8(src, i + 2, p.depth, false));
        }
    }
    return image;
}

} // namespace

ScanError PageAssembler::addFrame(const SANE_Parameters &p, const QByteArray &data)
{
    if (p.depth != 1 && p.depth != 8 && p.depth != 16)
        return badFrame(QStringLiteral("%1 bits per sample").arg(p.depth));
    // A backend may report any integer: it is checked as one, since reading a value outside
    // the enumeration through SANE_Frame is undefined and lets the compiler drop the check.
    int rawFormat = 0;
    static_assert(sizeof rawFormat == sizeof p.format);
    // Copying the bytes reads the raw integer without going through the enumeration type.
    std::memcpy(&rawFormat, &p.format, sizeof rawFormat);
    if (rawFormat < SANE_FRAME_GRAY || rawFormat > SANE_FRAME_BLUE)
        return badFrame(QStringLiteral("frame format %1").arg(rawFormat));
    if (p.pixels_per_line <= 0 || p.pixels_per_line > kMaxSide)
        return badFrame(QStringLiteral("%1 pixels per line").arg(p.pixels_per_line));
    if (p.bytes_per_line < neededBytesPerLine(p))
        return badFrame(QStringLiteral("%1 bytes per line for %2 pixels").arg(p.bytes_per_line).arg(p.pixels_per_line));

    // Only whole lines count: 3300 lines of 2550 bytes plus 100 stray bytes give 3300 lines.
    qint64 lines = data.size() / p.bytes_per_line;
    // A negative count means the backend did not know the height, so the data alone decides.
    if (p.lines >= 0)
        lines = std::min<qint64>(lines, p.lines);
    if (lines <= 0)
        return ScanError::fromSaneStatus(SANE_STATUS_IO_ERROR, QStringLiteral("a frame without a whole line"));
    if (lines > kMaxSide)
        return ScanError::fromSaneStatus(SANE_STATUS_NO_MEM);

    if (p.format == SANE_FRAME_GRAY || p.format == SANE_FRAME_RGB) {
        QImage image = p.format == SANE_FRAME_GRAY ? decodeGray(p, data, int(lines)) : decodeRgb(p, data, int(lines));
        if (image.isNull())
            return ScanError::fromSaneStatus(SANE_STATUS_NO_MEM);
        // A grey or RGB frame is the whole page and replaces any earlier one.
        m_image = std::move(image);
        return {};
    }

    Plane plane;
    plane.width = p.pixels_per_line;
    plane.height = int(lines);
    plane.samples.resize(qsizetype(plane.width) * plane.height);
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    auto *out = reinterpret_cast<uchar *>(plane.samples.data());
    for (int y = 0; y < plane.height; ++y) {
        const uchar *src = bytes + qint64(y) * p.bytes_per_line;
        for (int x = 0; x < plane.width; ++x)
            *out++ = sample8(src, x, p.depth, false);
    }
    // Red, green and blue follow each other in SANE_Frame, so the offset from red gives band index
    // 0, 1 or 2.
    m_bands[p.format - SANE_FRAME_RED] = std::move(plane);
    return {};
}

bool PageAssembler::complete() const
{
    // A page exists once there is a single-pass image or all three bands.
    return m_image || (m_bands[0] && m_bands[1] && m_bands[2]);
}

Raster PageAssembler::page(double dpiX, double dpiY) const
{
    Raster raster;
    if (m_image) {
        raster.image = *m_image;
    } else if (complete()) {
        // Bands of a three-pass scan should agree in size; a disagreement keeps the overlap.
        int w = kMaxSide, h = kMaxSide;
        for (const auto &band : m_bands) {
            w = std::min(w, band->width);
            h = std::min(h, band->height);
        }
        QImage image(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y) {
            auto *dst = reinterpret_cast<QRgb *>(image.scanLine(y));
            const uchar *r = reinterpret_cast<const uchar *>(m_bands[0]->samples.constData()) + qsizetype(y) * m_bands[0]->width;
            const uchar *g = reinterpret_cast<const uchar *>(m_bands[1]->samples.constData()) + qsizetype(y) * m_bands[1]->width;
            const uchar *b = reinterpret_cast<const uchar *>(m_bands[2]->samples.constData()) + qsizetype(y) * m_bands[2]->width;
            for (int x = 0; x < w; ++x)
                dst[x] = qRgb(r[x], g[x], b[x]);
        }
        raster.image = image;
    } else {
        return raster;
    }

    switch (raster.image.format()) {
    case QImage::Format_Mono: raster.bitsPerPixel = 1; break;
    case QImage::Format_Grayscale8: raster.bitsPerPixel = 8; break;
    // Every other format reaching here is RGB32, counted as 24 bits of colour.
    default: raster.bitsPerPixel = 24; break;
    }
    raster.resolutionUnit = 2;
    raster.resolutionX = dpiX;
    raster.resolutionY = dpiY;
    // Dots per metre are dots per inch over 0.0254: 300 dpi gives 11811; a resolution of zero or
    // less leaves the image's own value.
    constexpr double kInchesPerMetre = 1 / 0.0254;
    if (dpiX > 0)
        raster.image.setDotsPerMeterX(qRound(dpiX * kInchesPerMetre));
    if (dpiY > 0)
        raster.image.setDotsPerMeterY(qRound(dpiY * kInchesPerMetre));
    return raster;
}

} // namespace scan
