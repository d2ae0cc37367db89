/*
 * Decodes a PNG held in memory with libpng into an ARGB32 page image. decodeWithLibpng creates the
 * reader with onError and readBytes sharing one Reading, which holds the read cursor and the last
 * error text. readHeader and readRows each set their own jump point, so a libpng error returns
 * false and the caller reports the recorded reason. The header and its transforms must be read
 * first, because the page image is sized and laid out from the transformed info, and the row
 * pointers point into that image.
 */
#include "platform/codec/PngReader.h"

#include "platform/base/Raster.h"
#include "platform/codec/ImageCodec.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace imaging::png {
namespace {

// The input bytes, how far libpng has read into them, and libpng's last error message.
struct Reading {
    const QByteArray &bytes;
    qsizetype at = 0;
    char reason[200] = {};
};

void readBytes(png_structp png, png_bytep out, size_t count)
{
    auto *reading = static_cast<Reading *>(png_get_io_ptr(png));
    // A read that asks for more bytes than remain fails through png_error instead of copying past
    // the end of the array.
    if (count > size_t(reading->bytes.size() - reading->at))
        png_error(png, "the file is cut short");
    std::memcpy(out, reading->bytes.constData() + reading->at, count);
    reading->at += qsizetype(count);
}

void onError(png_structp png, png_const_charp message)
{
    auto *reading = static_cast<Reading *>(png_get_error_ptr(png));
    // The message is cut at 199 characters and is always terminated.
    std::snprintf(reading->reason, sizeof reading->reason, "%s", message);
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp)
{
}

// libpng jumps out of its calls on an error: these steps hold no C++ object.
bool readHeader(png_structp png, png_infop info)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    png_set_expand(png);          // palettes, low-bit grey and the tRNS colour to full channels
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    png_set_bgr(png);             // QImage::Format_ARGB32 is B, G, R, A in memory here
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
#else
    png_set_swap_alpha(png);
    png_set_filler(png, 0xff, PNG_FILLER_BEFORE);
#endif
    // This makes png_read_image run every interlace pass, so the rows come out whole.
    png_set_interlace_handling(png);
    // This must follow the transforms so that the info reports the transformed layout.
    png_read_update_info(png, info);
    return true;
}

bool readRows(png_structp png, png_bytep *rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    return true;
}

} // namespace

bool qtReadsWrongly(const QByteArray &head, bool hasTransparentColour)
{
    // The header chunk follows the signature: bit depth at 24, colour type at 25.
    return hasTransparentColour && head.size() > 25 && quint8(head[24]) == 16 && quint8(head[25]) == 2;
}

Result<QImage> decodeWithLibpng(const QByteArray &bytes)
{
    Reading reading{bytes};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reading, onError, onWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    struct Release {
        png_structp &png;
        png_infop &info;
        // This runs on every return, including early failures, and frees whatever was created.
        ~Release() { png_destroy_read_struct(&png, &info, nullptr); }
    } release{png, info};
    if (!info)
        return Result<QImage>::failure(QStringLiteral("there is not enough memory to read it"));
    png_set_read_fn(png, &reading, readBytes);
    // A header larger than kMaxDimension on either side raises a libpng error inside readHeader.
    png_set_user_limits(png, kMaxDimension, kMaxDimension);
    if (!readHeader(png, info))
        return Result<QImage>::failure(QString::fromLatin1(reading.reason));
    const QSize size(int(png_get_image_width(png, info)), int(png_get_image_height(png, info)));
    QImage image = newPageImage(size, QImage::Format_ARGB32);
    if (image.isNull())
        return Result<QImage>::failure(QStringLiteral("there is not enough memory for a page of %1 x %2 pixels")
                                           .arg(size.width())
                                           .arg(size.height()));
    std::vector<png_bytep> rows(size_t(size.height()));
    for (int y = 0; y < size.height(); ++y)
        rows[size_t(y)] = image.scanLine(y);
    if (!readRows(png, rows.data()))
        return Result<QImage>::failure(QString::fromLatin1(reading.reason));
    return image;
}

} // namespace imaging::png
