/*
 * Shared machinery behind the effects: a page is promoted to an 8-bit grey or 32-bit colour
 * working image, worked by a row loop (filtered) or an in-place operation (byHand), then brought
 * back to the source's kind by finish, and the source itself is returned when sameColours finds no
 * visible change. toMagick and fromMagick carry pixels to and from ImageMagick, and toMagick
 * throws PageTooLarge for a page past the program's limit. guardedWork turns that exception and
 * memory or ImageMagick errors into failure messages for the user. Palette results are re-indexed
 * through quantize and indexExactly, and bitonal results are thresholded or kept in the page's two
 * colours. Row work is split across cores with inParallel.
 */
#include "platform/effects/EffectsInternal.h"

#include "platform/codec/ImageCodec.h"
#include "platform/codec/MagickImages.h"
#include "platform/effects/PaletteMapping.h"
#include "platform/effects/Parallel.h"
#include "platform/effects/PixelLoops.h"

#include <Magick++.h>

#include <QHash>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

namespace effects::detail {
namespace {

// Shown for every out-of-memory path caught in guardedWork, including ImageMagick's resource-limit
// and cache errors.
const QString kNoMemory = QStringLiteral("There is not enough memory for this operation.");
// Stands in for any other std::exception, whose own text is not shown.
const QString kNotDone = QStringLiteral("The operation could not be done on this page.");

// A page that ImageMagick must not be given.
class PageTooLarge : public std::runtime_error {
public:
    // what() stays the fixed English text; guardedWork shows message, which names the limit for
    // this page's size through pageLimitText.
    explicit PageTooLarge(QSize page)
        : std::runtime_error("page too large"),
          message(QStringLiteral("This operation works on ") + imaging::formats::magick::pageLimitText(page))
    {
    }
    QString message;
};

} // namespace

// Expects Grayscale8, RGB32 or ARGB32, the formats promote gives. It throws PageTooLarge before
// copying anything when the page is past the limit.
Magick::Image toMagick(const QImage &working)
{
    if (!imaging::formats::magick::fitsPageLimit(working.size()))
        throw PageTooLarge(working.size());
    const int width = working.width(), height = working.height();
    const bool grey = working.format() == QImage::Format_Grayscale8;
    const int bytes = grey ? 1 : 4;
    // ImageMagick reads width × height pixels with no row stride, so rows that QImage pads, such
    // as a 3-pixel grey row stored in 4 bytes, are first packed end to end.
    const bool contiguous = working.bytesPerLine() == width * bytes;
    std::vector<uchar> packed;
    const uchar *pixels = working.constBits();
    if (!contiguous) {
        // Sized in size_t so that width × height × bytes is not computed in int.
        packed.resize(size_t(width) * height * bytes);
        for (int y = 0; y < height; ++y)
            std::memcpy(packed.data() + size_t(y) * width * bytes, working.constScanLine(y), size_t(width) * bytes);
        pixels = packed.data();
    }
    const bool alpha = working.format() == QImage::Format_ARGB32;
    // Bytes in memory are B, G, R, A for a QRgb on a little-endian machine. ImageMagick's "P"
    // skips the fourth byte of RGB32, and "I" reads one grey intensity per byte.
    Magick::Image image(size_t(width), size_t(height), grey ? "I" : alpha ? "BGRA" : "BGRP", Magick::CharPixel, pixels);
    // Suppresses warnings; errors still throw and reach guardedWork.
    image.quiet(true);
    if (grey)
        image.type(Magick::GrayscaleType);
    // Only ARGB32 gets an alpha channel.
    image.matte(alpha);
    return image;
}

// Expects Grayscale8, RGB32 or ARGB32. It throws bad_alloc when the QImage cannot be allocated, so
// guardedWork reports a memory failure.
QImage fromMagick(Magick::Image &image, QImage::Format format)
{
    const int width = int(image.columns()), height = int(image.rows());
    QImage out(width, height, format);
    if (out.isNull())
        throw std::bad_alloc();
    const bool grey = format == QImage::Format_Grayscale8;
    const int bytes = grey ? 1 : 4;
    const char *map = grey ? "I" : "BGRA";
    // With alpha off, ImageMagick writes the A byte as opaque, which gives the 0xffRRGGBB pixels
    // RGB32 requires. This changes the caller's image.
    if (!grey && format == QImage::Format_RGB32)
        image.matte(false);
    // Unpadded rows are written in one call; padded rows are written one at a time so each lands
    // at its scanline's start.
    if (out.bytesPerLine() == width * bytes) {
        image.write(0, 0, size_t(width), size_t(height), map, Magick::CharPixel, out.bits());
    } else {
        for (int y = 0; y < height; ++y)
            image.write(0, ssize_t(y), size_t(width), 1, map, Magick::CharPixel, out.scanLine(y));
    }
    return out;
}

// The catch order matters. PageTooLarge is a runtime_error, and Magick++'s exceptions derive from
// std::exception, so each must be caught before the last handler. Anything that is not a
// std::exception is not caught here.
Result<QImage> guardedWork(const std::function<Result<QImage>()> &work)
{
    try {
        return work();
    } catch (const PageTooLarge &e) {
        return Result<QImage>::failure(e.message);
    } catch (const Magick::ErrorResourceLimit &) {
        return Result<QImage>::failure(kNoMemory);
    } catch (const Magick::ErrorCache &) {
        return Result<QImage>::failure(kNoMemory);
    } catch (const std::bad_alloc &) {
        return Result<QImage>::failure(kNoMemory);
    } catch (const std::exception &) {
        // ImageMagick's own words name its source files and functions: not for the user.
        return Result<QImage>::failure(kNotDone);
    }
}

namespace {

// Expects Grayscale8 or a 32-bit format and ignores alpha. An empty image counts as grey.
bool allGrey(const QImage &image)
{
    if (image.format() == QImage::Format_Grayscale8)
        return true;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qRed(line[x]) != qGreen(line[x]) || qGreen(line[x]) != qBlue(line[x]))
                return false;
        }
    }
    return true;
}

} // namespace

// ImageMagick's largest channel value for the build's quantum depth, for example 255 at Q8 or
// 65535 at Q16.
double quantumRange()
{
    using MagickCore::Quantum;
    return double(QuantumRange);
}

// Decided by format only: an Indexed8 page with two entries is not bitonal.
bool isBitonal(const QImage &image)
{
    return image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB;
}

// Any 1-bit page counts as grey whatever its two colours. An Indexed8 page counts as grey when
// every entry has equal red, green and blue, alpha aside; an empty table also counts.
bool isGreyPage(const QImage &image)
{
    if (image.format() == QImage::Format_Grayscale8 || isBitonal(image))
        return true;
    if (image.format() != QImage::Format_Indexed8)
        return false;
    for (QRgb entry : image.colorTable()) {
        if (qRed(entry) != qGreen(entry) || qGreen(entry) != qBlue(entry))
            return false;
    }
    return true;
}

namespace {

// The grey levels of a bitonal page's rows: each byte of bits through a table of its
// eight levels.
class BitsToGrey {
public:
    // Fills a 256 × 8 table of the grey level of each pixel in each possible byte. For example,
    // with an MSB-first table of white then black, byte 0xA0 (10100000) spreads to 0, 255, 0, 255,
    // 255, 255, 255, 255.
    explicit BitsToGrey(const QImage &mono)
    {
        const QList<QRgb> table = mono.colorTable();
        // A missing first or second entry reads as white or black respectively.
        const uchar level[2] = {uchar(table.size() > 0 ? qGray(table[0]) : 255), uchar(table.size() > 1 ? qGray(table[1]) : 0)};
        const bool lsb = mono.format() == QImage::Format_MonoLSB;
        for (int byte = 0; byte < 256; ++byte)
            for (int bit = 0; bit < 8; ++bit)
                m_spread[size_t(byte)][size_t(bit)] = level[(byte >> (lsb ? bit : 7 - bit)) & 1];
    }
    // Whole bytes are copied eight pixels at a time, and the last partial byte pixel by pixel.
    // With width 13, byte 0 gives pixels 0–7, then pixels 8–12 come one at a time from byte 1.
    void row(const uchar *bits, int width, uchar *out) const
    {
        for (int x = 0; x + 8 <= width; x += 8)
            std::memcpy(out + x, m_spread[bits[x >> 3]].data(), 8);
        for (int x = width & ~7; x < width; ++x)
            out[x] = m_spread[bits[x >> 3]][size_t(x & 7)];
    }

private:
    std::array<std::array<uchar, 8>, 256> m_spread{};
};

// Returns a null image when allocation fails, for the caller to check.
QImage bitsToGrey(const QImage &mono)
{
    QImage grey(mono.size(), QImage::Format_Grayscale8);
    if (grey.isNull())
        return grey;
    const BitsToGrey levels(mono);
    inParallel(mono.height(), [&](int first, int last) {
        for (int y = first; y < last; ++y)
            levels.row(mono.constScanLine(y), mono.width(), grey.scanLine(y));
    }, 64);
    grey.setDotsPerMeterX(mono.dotsPerMeterX());
    grey.setDotsPerMeterY(mono.dotsPerMeterY());
    return grey;
}

// Unlike isGreyPage, this also requires every entry to be opaque.
bool greyTable(const QImage &image)
{
    for (QRgb c : image.colorTable())
        if (qRed(c) != qGreen(c) || qGreen(c) != qBlue(c) || qAlpha(c) != 255)
            return false;
    return true;
}

} // namespace

// Colour work always gets 32 bits. Otherwise, 1-bit pages are expanded through their table and
// grey palettes become Grayscale8. convertToFormat to the format an image already has returns an
// image sharing its pixels, which byHand relies on.
QImage promote(const QImage &source, Kind kind)
{
    if (kind != Kind::Colour && isBitonal(source))
        return bitsToGrey(source);
    if (kind != Kind::Colour && isGreyPage(source))
        return source.convertToFormat(QImage::Format_Grayscale8);
    if (source.hasAlphaChannel())
        return source.convertToFormat(QImage::Format_ARGB32);
    return source.convertToFormat(QImage::Format_RGB32);
}

// Packs the grey image into a 1-bit page with like's two colours, or white and black when like has
// no two-entry table. Returns null on a failed allocation.
QImage threshold(const QImage &grey, const QImage &like)
{
    QList<QRgb> table = like.colorTable();
    if (table.size() != 2)
        table = {qRgb(255, 255, 255), qRgb(0, 0, 0)};
    // The lighter entry gets levels 128 and above; a tie makes entry 0 the light one. With {black,
    // white}, light is 1 and level 200 sets its bit; with {white, black}, the same level leaves
    // its bit 0.
    const uint light = qGray(table[0]) >= qGray(table[1]) ? 0 : 1;
    const QImage source = grey.format() == QImage::Format_Grayscale8 ? grey : grey.convertToFormat(QImage::Format_Grayscale8);
    QImage mono(source.size(), QImage::Format_Mono);
    if (mono.isNull())
        return {};
    mono.setColorTable(table);
    const int width = source.width();
    inParallel(source.height(), [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            const uchar *in = source.constScanLine(y);
            uchar *out = rowOf(mono, y);
            // Bits are packed MSB first, as Format_Mono stores them. The unused low bits of a
            // partial last byte stay 0.
            for (int x0 = 0; x0 < width; x0 += 8) {
                uchar bits = 0;
                for (int x = x0; x < std::min(width, x0 + 8); ++x)
                    bits |= uchar(((in[x] >= 128) == (light == 1) ? 1 : 0) << (7 - (x - x0)));
                out[x0 >> 3] = bits;
            }
        }
    }, 64);
    mono.setDotsPerMeterX(like.dotsPerMeterX());
    mono.setDotsPerMeterY(like.dotsPerMeterY());
    return mono;
}

// Alpha is dropped, and a grey page is quantized as grey. A page past ImageMagick's limit gets its
// palette chosen on a sample and is mapped by hand; neither path dithers.
QImage quantize(const QImage &image, int colours)
{
    const QImage working = image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_RGB32)
                                                   : image.convertToFormat(isGreyPage(image) ? QImage::Format_Grayscale8
                                                                                             : QImage::Format_RGB32);
    const bool whole = imaging::formats::magick::fitsPageLimit(working.size());
    Magick::Image magick = toMagick(whole ? working : paletteSample(working));
    magick.quantizeColors(size_t(colours));
    magick.quantizeDither(false);
    magick.quantize();
    const QImage chosen = indexExactly(fromMagick(magick, QImage::Format_RGB32));
    return whole ? chosen : mapToPalette(working, chosen.colorTable(), false);
}

// Gives one entry per distinct colour, in order of first appearance, with alpha forced opaque. For
// example, pixels red, blue, red give the table {red, blue} and indices 0, 1, 0. Expects a 32-bit
// image.
QImage indexExactly(const QImage &rgb)
{
    QList<QRgb> table;
    QHash<QRgb, uchar> index;
    QImage out(rgb.size(), QImage::Format_Indexed8);
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb *in = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        uchar *line = out.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            // Makes an ARGB pixel and its opaque twin share one entry.
            const QRgb c = in[x] | 0xff000000u;
            auto it = index.constFind(c);
            if (it == index.constEnd()) {
                if (table.size() >= 256)
                    it = index.constBegin();   // cannot happen: the quantizer keeps the count
                else {
                    it = index.insert(c, uchar(table.size()));
                    table.append(c);
                }
            }
            line[x] = *it;
        }
    }
    // An empty image still gets a one-entry table.
    if (table.isEmpty())
        table.append(qRgb(0, 0, 0));
    out.setColorTable(table);
    return out;
}

namespace {

// result as a 1-bit page with bitonal's two colours, when every pixel of it is one of them
// (each colour to its own entry); none when any pixel is another colour.
std::optional<QImage> inTwoColours(const QImage &result, const QImage &bitonal)
{
    // Returns none when bitonal's table does not hold two entries or the result is not grey or
    // 32-bit. It throws bad_alloc when the 1-bit page cannot be allocated.
    const QList<QRgb> table = bitonal.colorTable();
    if (table.size() != 2)
        return std::nullopt;
    const QRgb colours[2] = {table[0] | 0xff000000u, table[1] | 0xff000000u};
    const bool grey = result.format() == QImage::Format_Grayscale8;
    if (!grey && result.format() != QImage::Format_RGB32 && result.format() != QImage::Format_ARGB32)
        return std::nullopt;
    // A grey level stands for a colour only when the entries are greys themselves.
    if (grey && !(qIsGray(colours[0]) && qIsGray(colours[1])))
        return std::nullopt;
    QImage mono(result.size(), QImage::Format_Mono);
    if (mono.isNull())
        throw std::bad_alloc();
    mono.setColorTable(table);
    const int width = result.width();
    // Shared across threads: once it is set, every chunk stops at its next row check.
    std::atomic<bool> foreign{false};
    inParallel(result.height(), [&](int first, int last) {
        for (int y = first; y < last && !foreign; ++y) {
            const uchar *in = result.constScanLine(y);
            uchar *out = rowOf(mono, y);
            // The row is cleared first so that only entry-1 pixels need setting; this also leaves
            // the padding bits 0.
            std::memset(out, 0, size_t((width + 7) / 8));
            for (int x = 0; x < width; ++x) {
                const QRgb c = grey ? qRgb(in[x], in[x], in[x]) : (reinterpret_cast<const QRgb *>(in)[x] | 0xff000000u);
                // When both entries are the same colour, pixels take entry 0.
                if (c == colours[1] && c != colours[0]) {
                    out[x >> 3] |= uchar(0x80 >> (x & 7));
                } else if (c != colours[0]) {
                    foreign = true;
                    return;
                }
            }
        }
    }, 64);
    if (foreign)
        return std::nullopt;
    return mono;
}

} // namespace

// A bitonal source gets a Shape result thresholded with its own table. Otherwise the result is
// kept 1-bit when it holds only the two colours, becomes grey when it has no colour, and stays
// colour when it has some. For example, a blurred edge pixel of 128 makes the page 8-bit grey. A
// palette source is re-quantized to 16 entries when it had at most 16, else to 256.
QImage finish(QImage result, const QImage &source, Kind kind)
{
    // Set first: a shared image would be copied whole to take them.
    result.setDotsPerMeterX(source.dotsPerMeterX());
    result.setDotsPerMeterY(source.dotsPerMeterY());
    QImage out;
    if (isBitonal(source)) {
        // Grey levels the page cannot hold make it a grey page; its own two colours alone
        // keep it a 1-bit page.
        std::optional<QImage> twoColours = kind == Kind::Shape ? std::nullopt : inTwoColours(result, source);
        if (kind == Kind::Shape)
            out = threshold(result, source);
        else if (twoColours)
            out = std::move(*twoColours);
        else if (result.format() == QImage::Format_Grayscale8 || allGrey(result))
            out = result.convertToFormat(QImage::Format_Grayscale8);
        else
            out = result;
    } else if (source.format() == QImage::Format_Grayscale8) {
        // A grey source's result stays colour only when some pixel has unequal channels.
        out = (result.format() == QImage::Format_Grayscale8 || allGrey(result)) ? result.convertToFormat(QImage::Format_Grayscale8)
                                                                                 : result;
    } else if (source.format() == QImage::Format_Indexed8) {
        out = quantize(result, source.colorCount() <= 16 ? 16 : 256);
    } else {
        out = result;
    }
    // Set again because threshold, quantize and convertToFormat build new images.
    out.setDotsPerMeterX(source.dotsPerMeterX());
    out.setDotsPerMeterY(source.dotsPerMeterY());
    return out;
}

namespace {

// The colours of row y of image, any format.
void rowColours(const QImage &image, int y, QRgb *out)
{
    // out must hold width pixels. Indexed and 1-bit pixels are looked up in the table, with an
    // index past it read as black. RGB32 is forced opaque, and ARGB32 keeps its alpha.
    const int width = image.width();
    const uchar *line = image.constScanLine(y);
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8: {
        const QList<QRgb> table = image.colorTable();
        for (int x = 0; x < width; ++x) {
            int index = line[x];
            if (image.format() == QImage::Format_Mono)
                index = (line[x >> 3] >> (7 - (x & 7))) & 1;
            else if (image.format() == QImage::Format_MonoLSB)
                index = (line[x >> 3] >> (x & 7)) & 1;
            out[x] = index < table.size() ? table[index] : qRgb(0, 0, 0);
        }
        break;
    }
    case QImage::Format_Grayscale8:
        for (int x = 0; x < width; ++x)
            out[x] = qRgb(line[x], line[x], line[x]);
        break;
    case QImage::Format_RGB32:
        for (int x = 0; x < width; ++x)
            out[x] = reinterpret_cast<const QRgb *>(line)[x] | 0xff000000u;
        break;
    case QImage::Format_ARGB32:
        std::memcpy(out, line, size_t(width) * 4);
        break;
    // Any other format is converted one row at a time to ARGB32.
    default: {
        const QImage one = image.copy(0, y, width, 1).convertToFormat(QImage::Format_ARGB32);
        std::memcpy(out, one.constScanLine(0), size_t(width) * 4);
        break;
    }
    }
}

// Bytes of a row that hold pixels, the padding of the last byte of a 1-bit row aside.
bool sameRowBytes(const QImage &a, const QImage &b, int y)
{
    // Only called for two images of the same format. For a 1-bit width of 13, whole is 1 byte and
    // rest is 5, so the mask is 0xF8 for MSB order or 0x1F for LSB order.
    const uchar *p = a.constScanLine(y), *q = b.constScanLine(y);
    const int depth = a.depth(), width = a.width();
    const qsizetype whole = qsizetype(width) * depth / 8;
    if (std::memcmp(p, q, size_t(whole)) != 0)
        return false;
    const int rest = int(qsizetype(width) * depth % 8);
    if (rest == 0)
        return true;
    const uchar mask = a.format() == QImage::Format_MonoLSB ? uchar((1u << rest) - 1) : uchar(0xff00u >> rest);
    return ((p[whole] ^ q[whole]) & mask) == 0;
}

} // namespace

// Compares images of the same size by whichever way their layouts allow: raw bytes when format and
// table match; expanded bits against levels for a grey-table 1-bit page beside Grayscale8;
// otherwise colour by colour, alpha included.
bool sameColours(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return false;
    // Formats without a table have empty ones, which compare equal.
    const bool sameLayout = a.format() == b.format() && a.colorTable() == b.colorTable();
    // A bitonal page with a grey table beside 8-bit grey (a tonal effect's result) compares
    // as grey levels.
    const QImage *mono = isBitonal(a) ? &a : &b, *grey = isBitonal(a) ? &b : &a;
    const bool bitsAndGrey = isBitonal(*mono) && grey->format() == QImage::Format_Grayscale8 && greyTable(*mono);
    const std::optional<BitsToGrey> levels = bitsAndGrey ? std::optional<BitsToGrey>(BitsToGrey(*mono)) : std::nullopt;
    std::atomic<bool> same{true};
    inParallel(a.height(), [&](int first, int last) {
        // Each chunk reuses its own buffers across its rows.
        std::vector<QRgb> rowA, rowB;
        std::vector<uchar> expanded;
        for (int y = first; y < last && same; ++y) {
            if (sameLayout) {
                if (!sameRowBytes(a, b, y))
                    same = false;
                continue;
            }
            if (levels) {
                expanded.resize(size_t(a.width()));
                levels->row(mono->constScanLine(y), a.width(), expanded.data());
                if (std::memcmp(expanded.data(), grey->constScanLine(y), expanded.size()) != 0)
                    same = false;
                continue;
            }
            rowA.resize(size_t(a.width()));
            rowB.resize(size_t(a.width()));
            rowColours(a, y, rowA.data());
            rowColours(b, y, rowB.data());
            if (rowA != rowB)
                same = false;
        }
    }, 64);
    return same;
}

// out is allocated uninitialised, so loop must write every pixel. Returning source when nothing
// visible changed means applying the effect leaves the page as it was, depth included.
Result<QImage> filtered(const QImage &source, Kind kind, const std::function<void(const QImage &in, QImage &out)> &loop)
{
    if (source.isNull())
        return Result<QImage>::failure(QStringLiteral("There is no image in the view."));
    return guardedWork([&]() -> Result<QImage> {
        const QImage in = promote(source, kind);
        QImage out(in.size(), in.format());
        if (in.isNull() || out.isNull())
            throw std::bad_alloc();
        loop(in, out);
        const QImage done = finish(std::move(out), source, kind);
        if (done.isNull())
            throw std::bad_alloc();
        return sameColours(done, source) ? source : done;
    });
}

// op edits working in place after promotion. If promote handed back pixels still shared with
// source, the first write would copy them on one core, so that copy is made here in parallel
// instead.
Result<QImage> byHand(const QImage &source, Kind kind, const std::function<void(QImage &)> &op)
{
    if (source.isNull())
        return Result<QImage>::failure(QStringLiteral("There is no image in the view."));
    return guardedWork([&]() -> Result<QImage> {
        QImage working = promote(source, kind);
        if (working.isNull())
            throw std::bad_alloc();
        if (!working.isDetached()) {
            // Still the page's own pixels: a copy to work on, made on every core.
            const QImage shared = working;
            working = QImage(shared.size(), shared.format());
            if (working.isNull())
                throw std::bad_alloc();
            working.setDotsPerMeterX(shared.dotsPerMeterX());
            working.setDotsPerMeterY(shared.dotsPerMeterY());
            // Same format and width give the same stride, so whole rows, padding included, can be
            // copied.
            const size_t rowBytes = size_t(shared.bytesPerLine());
            inParallel(shared.height(), [&](int first, int last) {
                for (int y = first; y < last; ++y)
                    std::memcpy(rowOf(working, y), shared.constScanLine(y), rowBytes);
            }, 64);
        }
        op(working);
        const QImage done = finish(std::move(working), source, kind);
        if (done.isNull())
            throw std::bad_alloc();
        return sameColours(done, source) ? source : done;
    });
}

} // namespace effects::detail
