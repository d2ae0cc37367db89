/*
 * Copies QImages of three formats into Leptonica Pix images and writes one as plain Netpbm text.
 * toPix fills the Pix's word-aligned rows one row at a time. plainNetpbm builds on toPix and
 * writes through an in-memory stream whose buffer is copied into a QByteArray and then freed.
 */
#include "platform/codec/LeptonicaPix.h"

#include <allheaders.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace imaging::formats::lept {

void PixDeleter::operator()(Pix *pix) const
{
    pixDestroy(&pix);
}

PixPtr toPix(const QImage &image)
{
    const int depth = image.format() == QImage::Format_Mono ? 1 : image.format() == QImage::Format_Grayscale8 ? 8
                      : image.format() == QImage::Format_RGB32                                            ? 32
                                                                                                          : 0;
    // A 1-bit image needs exactly two table entries to tell which is darker; otherwise it is
    // refused.
    if (depth == 0 || (depth == 1 && image.colorCount() != 2))
        return nullptr;
    PixPtr pix(pixCreate(image.width(), image.height(), depth));
    if (!pix)
        return nullptr;
    l_uint32 *data = pixGetData(pix.get());
    const int wpl = pixGetWpl(pix.get());
    if (depth == 32) {
        // Alpha is dropped: 0xFF102030 becomes 0x10203000.
        for (int y = 0; y < image.height(); ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            l_uint32 *target = data + size_t(y) * wpl;
            // Leptonica keeps red in the top byte.
            for (int x = 0; x < image.width(); ++x)
                target[x] = l_uint32(line[x] & 0x00FFFFFFu) << 8;
        }
        return pix;
    }
    // 1 and 8 bpp rows are bytes in reading order, which Leptonica keeps in native words.
    const bool invert = depth == 1 && qGray(image.color(1)) > qGray(image.color(0));
    // For example, a width of 10 at 1 bpp copies (10 + 7) / 8 = 2 bytes a row.
    const size_t rowBytes = depth == 1 ? size_t(image.width() + 7) / 8 : size_t(image.width());
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<uchar *>(data + size_t(y) * wpl);
        std::memcpy(line, image.constScanLine(y), rowBytes);
        // When colour 1 is the lighter one, every bit is flipped so a set bit marks the darker
        // colour 0.
        if (invert) {
            for (size_t i = 0; i < rowBytes; ++i)
                line[i] = uchar(~line[i]);
        }
    }
    // The rows were copied as bytes in reading order, and this swap puts them into Leptonica's
    // word order on a little-endian host.
    pixEndianByteSwap(pix.get());
    return pix;
}

QByteArray plainNetpbm(const QImage &image)
{
    const PixPtr pix = toPix(image);
    if (!pix)
        return {};
    char *buffer = nullptr;
    size_t size = 0;
    FILE *stream = open_memstream(&buffer, &size);
    if (!stream)
        return {};
    const bool written = pixWriteStreamAsciiPnm(stream, pix.get()) == 0;
    // buffer and size are only final once the stream is closed, so fclose must come before they
    // are read.
    std::fclose(stream);
    QByteArray bytes = written ? QByteArray(buffer, qsizetype(size)) : QByteArray();
    std::free(buffer);
    return bytes;
}

} // namespace imaging::formats::lept
