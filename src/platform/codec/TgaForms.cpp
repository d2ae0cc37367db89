/*
 * Decodes 16-bit grey TGA pages, where each pixel is a grey byte followed by an alpha byte.
 * storedPixels first gathers every stored pixel pair into one flat buffer, copying raw data or
 * expanding run-length packets. decode then scans the alpha bytes, when the header has alpha, to
 * choose 8-bit grey or ARGB. Finally it copies each stored row to its upright place.
 */
#include "platform/codec/TgaForms.h"

#include "platform/base/Raster.h"

#include <vector>

namespace imaging::formats::tga {
namespace {

constexpr int kPixelBytes = 2;

// The pixels in the order stored, two bytes each; empty when the data ends first.
std::vector<uchar> storedPixels(const QByteArray &file, const header::TgaHeader &h)
{
    const qint64 count = qint64(h.width) * h.height;
    // Pixel data follows the 18-byte header, the ID field and the colour map.
    const qint64 start = 18 + h.idLength + h.colorMapBytes;
    const auto *data = reinterpret_cast<const uchar *>(file.constData());
    const qint64 end = file.size();
    std::vector<uchar> pixels;
    if (!h.runLength()) {
        if (start + count * kPixelBytes > end)
            return {};
        pixels.assign(data + start, data + start + count * kPixelBytes);
        return pixels;
    }
    pixels.reserve(size_t(count * kPixelBytes));
    qint64 at = start;
    while (qint64(pixels.size()) < count * kPixelBytes) {
        if (at >= end)
            return {};
        // The low seven bits hold the count less one, so a packet covers 1 to 128 pixels. The high
        // bit marks a repeated pixel.
        const int packet = data[at++];
        const qint64 repeat = (packet & 0x7f) + 1;
        // taken caps a packet that runs past the page's last pixel. For example, with count 10, 9
        // pixels held and packet 0x83, repeat is 4 but taken is 1. The position still skips the
        // packet's full stored length.
        const qint64 taken = std::min(repeat, count - qint64(pixels.size()) / kPixelBytes);
        if (packet & 0x80) {
            // One pixel, repeated.
            if (at + kPixelBytes > end)
                return {};
            for (qint64 i = 0; i < taken; ++i)
                pixels.insert(pixels.end(), data + at, data + at + kPixelBytes);
            at += kPixelBytes;
        } else {
            if (at + repeat * kPixelBytes > end)
                return {};
            pixels.insert(pixels.end(), data + at, data + at + taken * kPixelBytes);
            at += repeat * kPixelBytes;
        }
    }
    return pixels;
}

} // namespace

bool decodesHere(const header::TgaHeader &h)
{
    return h.grey() && h.pixelDepth == 16;
}

int bitsPerPixel(const header::TgaHeader &h)
{
    return h.alphaBits > 0 ? 32 : 8;
}

Result<QImage> decode(const QByteArray &file, const header::TgaHeader &h)
{
    const std::vector<uchar> pixels = storedPixels(file, h);
    if (pixels.empty())
        return Result<QImage>::failure(QStringLiteral("the file is damaged or truncated"));
    const bool alpha = h.alphaBits > 0;
    bool opaque = true;
    // Starting at index 1 reads each pixel's alpha byte. The scan stops at the first alpha that is
    // not 255.
    for (size_t i = 1; alpha && i < pixels.size() && opaque; i += kPixelBytes)
        opaque = pixels[i] == 255;
    QImage page = newPageImage(QSize(h.width, h.height), opaque ? QImage::Format_Grayscale8 : QImage::Format_ARGB32);
    if (page.isNull())
        return Result<QImage>::failure(QStringLiteral("there is not enough memory for a page of %1 x %2 pixels").arg(h.width).arg(h.height));
    for (int stored = 0; stored < h.height; ++stored) {
        // A bottom-up file stores its last row first, so stored row 0 lands on y = height - 1.
        const int y = h.bottomUp ? h.height - 1 - stored : stored;
        const uchar *in = pixels.data() + size_t(stored) * size_t(h.width) * kPixelBytes;
        uchar *line = page.scanLine(y);
        for (int i = 0; i < h.width; ++i) {
            const int x = h.rightToLeft ? h.width - 1 - i : i;
            const uchar grey = in[i * kPixelBytes];
            if (opaque)
                line[x] = grey;
            else
                reinterpret_cast<QRgb *>(line)[x] = qRgba(grey, grey, grey, in[i * kPixelBytes + 1]);
        }
    }
    return page;
}

} // namespace imaging::formats::tga
