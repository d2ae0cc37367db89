/*
 * Writes one page as a GIF file in memory through giflib. encode first brings the page to a
 * palette. With a transparent colour it uses paletteMarkingTransparent, whose reducer is onPalette
 * at 255 colours; otherwise it uses shownOnWhite and then onPalette at 256, which falls back on
 * Leptonica's median cut when the page's own colours exceed the limit. encode then pads the table
 * to a power of two and writes the screen descriptor, an optional graphics control block, the
 * image descriptor and the rows, gathering giflib's output in a QByteArray.
 */
#include "platform/codec/GifWriter.h"

#include "platform/codec/Conversions.h"
#include "platform/codec/GifPalette.h"
#include "platform/codec/LeptonicaPix.h"

#include <allheaders.h>
#include <gif_lib.h>

#include <memory>
#include <vector>

namespace imaging::formats::gifwriter {
namespace {

// Leptonica's median cut with error diffusion.
QImage medianCut(const QImage &rgb, int colours)
{
    lept::PixPtr pix = lept::toPix(rgb);
    if (!pix)
        return {};
    lept::PixPtr reduced(pixMedianCutQuantGeneral(pix.get(), 1, 8, colours, 0, 1, 0));
    // A result without a colour map cannot be read back as indexes, so it counts as failure, just
    // as running out of memory does.
    PIXCMAP *map = reduced ? pixGetColormap(reduced.get()) : nullptr;
    if (!map)
        return {};
    // The source Pix is freed before the output image is allocated, so the two are never held at
    // the same time.
    pix.reset();
    QImage out(rgb.size(), QImage::Format_Indexed8);
    if (out.isNull())
        return {};
    QList<QRgb> table;
    for (int i = 0; i < pixcmapGetCount(map); ++i) {
        l_int32 r = 0, g = 0, b = 0;
        pixcmapGetColor(map, i, &r, &g, &b);
        table.append(qRgb(r, g, b));
    }
    out.setColorTable(table);
    const l_uint32 *indexes = pixGetData(reduced.get());
    const int indexWpl = pixGetWpl(reduced.get());
    // Leptonica packs each row into 32-bit words, wpl of them per row. GET_DATA_BYTE reads the
    // x-th byte of a row in Leptonica's byte order.
    for (int y = 0; y < out.height(); ++y) {
        const l_uint32 *line = indexes + size_t(y) * indexWpl;
        uchar *target = out.scanLine(y);
        for (int x = 0; x < out.width(); ++x)
            target[x] = uchar(GET_DATA_BYTE(line, x));
    }
    return out;
}

// The bytes giflib writes, gathered in memory.
int gather(GifFileType *gif, const GifByteType *bytes, int length)
{
    // UserData is the QByteArray passed to EGifOpen. Returning the full length tells giflib that
    // every byte was taken.
    static_cast<QByteArray *>(gif->UserData)->append(reinterpret_cast<const char *>(bytes), length);
    return length;
}

struct GifCloser {
    void operator()(GifFileType *gif) const
    {
        int error = 0;
        EGifCloseFile(gif, &error);
    }
};

// The order an interlaced GIF stores rows in: every 8th from 0, every 8th from 4, every
// 4th from 2, every 2nd from 1.
QList<int> rowOrder(int height, bool interlaced)
{
    QList<int> rows;
    rows.reserve(height);
    if (!interlaced) {
        for (int y = 0; y < height; ++y)
            rows.append(y);
        return rows;
    }
    // Example, height 10: 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
    for (const auto &[start, step] : {std::pair{0, 8}, std::pair{4, 8}, std::pair{2, 4}, std::pair{1, 2}})
        for (int y = start; y < height; y += step)
            rows.append(y);
    return rows;
}

QRgb transparentColour(const SaveOptions &options)
{
    const quint32 c = options.gifTransparentColor;
    // The option holds red in its low byte and blue in bits 16 to 23, so 0x0000ff gives pure red.
    return qRgb(int(c & 0xff), int((c >> 8) & 0xff), int((c >> 16) & 0xff));
}

Status cannot(const QString &why)
{
    return Status::failure(QStringLiteral("Cannot write the GIF file: %1.").arg(why));
}

} // namespace

QImage onPalette(const QImage &page, int colours)
{
    // A palette page with few enough entries keeps its indexes. Mono is widened to one byte per
    // pixel, which is how encode copies the rows.
    if ((page.format() == QImage::Format_Indexed8 || page.format() == QImage::Format_Mono) && page.colorCount() <= colours)
        return page.convertToFormat(QImage::Format_Indexed8);
    const QImage rgb = convert::toRgb32(page);
    if (rgb.isNull())
        return {};
    const QImage own = gif::ownColours(rgb, colours);
    // ownColours returns null both when the colours exceed the limit and when memory runs out. In
    // either case median cut is tried, and a null result from it reports the failure.
    return own.isNull() ? medianCut(rgb, colours) : own;
}

Result<QByteArray> encode(const Raster &page, const SaveOptions &options)
{
    // A GIF87a file has no way to mark a colour transparent.
    const bool marked = options.gifTransparent && options.gifType != 1;
    // When a colour is marked, pages whose other colours exceed 255 are reduced by onPalette at
    // 255, which leaves entry 0 for the transparent colour.
    const QImage indexed = marked ? gif::paletteMarkingTransparent(page.image, transparentColour(options),
                                                                   [](const QImage &rgb) { return onPalette(rgb, 255); })
                                  : onPalette(gif::shownOnWhite(page.image), 256);
    if (indexed.isNull())
        return cannot(QStringLiteral("not enough memory for the page"));
    // giflib takes colour tables of 2, 4, ... 256 entries.
    QList<QRgb> table = indexed.colorTable();
    // bits is the smallest value, at least 1, for which 2^bits reaches the table size. Example: 5
    // colours give 3 bits and a table of 8, padded with black.
    int bits = 1;
    while ((1 << bits) < table.size())
        ++bits;
    table.resize(1 << bits, qRgb(0, 0, 0));
    std::unique_ptr<ColorMapObject, void (*)(ColorMapObject *)> map(GifMakeMapObject(1 << bits, nullptr), GifFreeMapObject);
    if (!map)
        return cannot(QStringLiteral("not enough memory for the page"));
    for (int i = 0; i < table.size(); ++i)
        map->Colors[i] = GifColorType{GifByteType(qRed(table[i])), GifByteType(qGreen(table[i])), GifByteType(qBlue(table[i]))};

    QByteArray bytes;
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(EGifOpen(&bytes, gather, &error));
    if (!gif)
        return cannot(QString::fromLatin1(GifErrorString(error)));
    // GIF89a is requested unless gifType is 1, which matches the test for marked above.
    EGifSetGifVersion(gif.get(), options.gifType != 1);
    const int width = indexed.width(), height = indexed.height();
    auto failed = [&]() { return cannot(QString::fromLatin1(GifErrorString(gif->Error))); };
    // The colour resolution is bits, the background is entry 0, and the padded table is the global
    // map.
    if (EGifPutScreenDesc(gif.get(), width, height, bits, 0, map.get()) == GIF_ERROR)
        return failed();
    if (marked) {
        GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, 0};   // entry 0 is the transparent one
        GifByteType extension[4];
        // EGifGCBToExtension fills the extension bytes from control and returns how many it wrote.
        const size_t length = EGifGCBToExtension(&control, extension);
        if (EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, int(length), extension) == GIF_ERROR)
            return failed();
    }
    // The image covers the whole screen from 0, 0 and has no local table, so it uses the global
    // one.
    if (EGifPutImageDesc(gif.get(), 0, 0, width, height, options.gifInterlaced, nullptr) == GIF_ERROR)
        return failed();
    // giflib masks each line in place: it is given a copy.
    std::vector<GifPixelType> line(static_cast<size_t>(width));
    // giflib takes the lines in the order they are stored in the file, so interlaced rows are
    // passed in that order.
    for (const int y : rowOrder(height, options.gifInterlaced)) {
        std::copy_n(indexed.constScanLine(y), width, line.data());
        if (EGifPutLine(gif.get(), line.data(), width) == GIF_ERROR)
            return failed();
    }
    // The handle is released first so GifCloser does not close it again. Closing writes the end of
    // the file, and any error from it is reported.
    GifFileType *closing = gif.release();
    if (EGifCloseFile(closing, &error) == GIF_ERROR)
        return cannot(QString::fromLatin1(GifErrorString(error)));
    return bytes;
}

} // namespace imaging::formats::gifwriter
