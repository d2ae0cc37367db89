/*
 * Recognises BMP, DIB and icon data that another reader would decode wrongly, and either decodes
 * it here or rewrites its headers so that reader gets it right. A private parser (dibLayout) reads
 * an info header into size, depth, compression and the offset of the pixels; isHeaderlessDib and
 * asBmp both build on it. decodeByMasks and decodeRunLength turn two kinds of BMP straight into
 * QImages. withPaletteCounted and iconWithClassicHeaders return rewritten bytes for a second
 * decode, and withIconMask adjusts a picture after Qt has decoded it. Every function reads
 * little-endian fields at fixed offsets through le16/le32, and none of them keeps state between
 * calls.
 */
#include "platform/codec/BmpForms.h"

#include "platform/base/Raster.h"
#include "platform/codec/HeaderChecks.h"
#include "platform/codec/ImageCodec.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

namespace imaging::formats::bmp {
namespace {

using header::le16;
using header::le32;

// Size of the "BM" file header. An info header field at DIB offset n sits at file offset 14 + n,
// so the width at DIB offset 4 is read from file offset 18.
constexpr int kFileHeader = 14;
// Size of the classic Windows info header. It is the smallest Windows header accepted here, and
// the size the rewriters shrink longer headers to.
constexpr int kClassicInfo = 40;

// Windows' info headers (40 bytes and the longer kinds); 64 bytes is OS/2's second one,
// whose compression codes mean other things.
bool hasWindowsInfo(const QByteArray &file)
{
    const quint32 info = le32(file, kFileHeader);
    // Needs 54 bytes, enough for both headers. An info size of 108 passes, while 12 (OS/2's core
    // header) and 64 fail.
    return file.size() >= kFileHeader + kClassicInfo && info >= kClassicInfo && info <= 124 && info != 64;
}

// One channel of a pixel: its bits under the mask, scaled so that all of them set is 255.
struct Channel {
    // The channel's mask as given. A mask of 0 makes value() return 0 for every pixel.
    quint32 mask = 0;
    int shift = 0;
    // Largest raw value of the channel, that is the mask shifted down. It is 64-bit so that bits *
    // 255 in value() cannot overflow, even for a full 32-bit mask.
    quint64 largest = 0;

    // For the mask 0x7c00, shift is 10 and largest is 31.
    explicit Channel(quint32 m) : mask(m), shift(m ? std::countr_zero(m) : 0), largest(m ? m >> shift : 0) {}
    int value(quint32 pixel) const
    {
        if (largest == 0)
            return 0;
        const quint64 bits = (pixel & mask) >> shift;
        // Rounds to the nearest value. With largest 31, a raw value of 31 gives (7905 + 15) / 31 =
        // 255 and 16 gives 4095 / 31 = 132. A channel that is already 8 bits wide skips the
        // division.
        return largest == 255 ? int(bits) : int((bits * 255 + largest / 2) / largest);
    }
};

// What a DIB's info header (at the start of dib) says of its layout.
struct DibLayout {
    qint64 width = 0;
    // Signed for Windows headers; a negative value marks a page stored top row first.
    qint64 height = 0;
    int bits = 0;
    quint32 compression = 0;
    qint64 pixelsAt = 0;   // from the start of the info header
};

// Parses OS/2's 12-byte header or one of Windows' 40, 52, 56, 108 or 124-byte headers. It rejects
// a plane count other than 1, a depth the compression does not allow, more than 256 colours, and
// sizes out of range. pixelsAt adds the header, any separate masks and the palette: a 40-byte
// header at 8 bits with 0 colours gives 40 + 256 * 4 = 1064.
std::optional<DibLayout> dibLayout(const QByteArray &dib)
{
    const quint32 info = le32(dib, 0);
    DibLayout l;
    qint64 colours = 0;
    int entryBytes = 4;
    // OS/2's sizes are unsigned 16-bit, so its pages are always stored bottom row first. Its
    // palette entries are 3-byte triples.
    if (info == 12 && dib.size() >= 12) {
        l.width = le16(dib, 4);
        l.height = le16(dib, 6);
        if (le16(dib, 8) != 1)
            return std::nullopt;
        l.bits = le16(dib, 10);
        entryBytes = 3;
        if (l.bits != 1 && l.bits != 4 && l.bits != 8 && l.bits != 24)
            return std::nullopt;
    } else if ((info == 40 || info == 52 || info == 56 || info == 108 || info == 124) && dib.size() >= 40) {
        // Cast through qint32 so that a negative height keeps its sign.
        l.width = qint32(le32(dib, 4));
        l.height = qint32(le32(dib, 8));
        if (le16(dib, 12) != 1)
            return std::nullopt;
        l.bits = le16(dib, 14);
        l.compression = le32(dib, 16);
        colours = le32(dib, 32);
        const bool masked = l.compression == 3 || l.compression == 6;
        // Compression 0 allows every usual depth. Compression 1 allows only 8 bits, 2 only 4 bits,
        // and 3 and 6 only 16 or 32 bits; any other code fails.
        const bool fits = l.compression == 0 ? l.bits == 1 || l.bits == 4 || l.bits == 8 || l.bits == 16 || l.bits == 24 || l.bits == 32
                        : l.compression == 1 ? l.bits == 8
                        : l.compression == 2 ? l.bits == 4
                                             : masked && (l.bits == 16 || l.bits == 32);
        if (!fits || colours > 256)
            return std::nullopt;
        // The 40-byte header is followed by its channel masks; the longer ones hold them.
        if (info == kClassicInfo && masked)
            l.pixelsAt += l.compression == 6 ? 16 : 12;
    } else {
        return std::nullopt;
    }
    // At 1, 4 and 8 bits, a count of 0 means a full palette of 2, 16 or 256 entries. Deeper pages
    // keep whatever count the header gives.
    if (l.bits <= 8 && colours == 0)
        colours = 1 << l.bits;
    // The width must be positive. The height may be negative but not zero, and its magnitude is
    // bounded like the width.
    if (l.width <= 0 || l.width > kMaxDimension || l.height == 0 || std::abs(l.height) > kMaxDimension)
        return std::nullopt;
    l.pixelsAt += info + colours * entryBytes;
    return l;
}

} // namespace

// A failed parse always gives false. When the size is known, the pixels must also fit in the file.
bool isHeaderlessDib(const QByteArray &head, qint64 fileSize)
{
    const std::optional<DibLayout> l = dibLayout(head);
    if (!l || fileSize < 0)
        return l.has_value();
    // Run-length pixels have no size known before they are read.
    const qint64 stride = (l->width * l->bits + 31) / 32 * 4;
    const bool runLength = l->compression == 1 || l->compression == 2;
    // Run-length data only needs to start before the end of the file.
    return runLength ? l->pixelsAt < fileSize : l->pixelsAt + stride * std::abs(l->height) <= fileSize;
}

// Data that already starts with "BM", or that does not parse as a DIB, is returned unchanged.
QByteArray asBmp(const QByteArray &file)
{
    if (file.startsWith("BM"))
        return file;
    const std::optional<DibLayout> l = dibLayout(file);
    if (!l)
        return file;
    QByteArray head(kFileHeader, '\0');
    head[0] = 'B';
    head[1] = 'M';
    for (int i = 0; i < 4; ++i) {
        // Bytes 2 to 5 hold the total size and bytes 10 to 13 the pixel offset, both
        // little-endian, with the reserved bytes left zero. A pixelsAt of 1064 becomes an offset
        // of 1078.
        head[2 + i] = char(quint32(kFileHeader + file.size()) >> (8 * i));
        head[10 + i] = char(quint32(kFileHeader + l->pixelsAt) >> (8 * i));
    }
    return head + file;
}

std::optional<Result<QImage>> decodeByMasks(const QByteArray &file)
{
    // Both headers must be present for the fixed offsets below.
    if (!file.startsWith("BM") || !hasWindowsInfo(file))
        return std::nullopt;
    const quint32 info = le32(file, kFileHeader);
    const qint64 width = qint32(le32(file, 18));
    const qint64 height = qint32(le32(file, 22));
    const int bits = le16(file, 28);
    const quint32 compression = le32(file, 30);
    const bool masked = compression == 3 || compression == 6;
    // Accepts 16 bits uncompressed, or 16 and 32 bits with masks. A 32-bit page without masks
    // returns nullopt.
    if (!((bits == 16 && (compression == 0 || masked)) || (bits == 32 && masked)))
        return std::nullopt;
    if (width <= 0 || height == 0 || width > kMaxDimension || std::abs(height) > kMaxDimension)
        return std::nullopt;
    // The masks follow the 40-byte header, where the longer headers keep them too; the
    // alpha mask is there only in headers of 56 bytes or more, or with ALPHABITFIELDS.
    const quint32 unused = bits == 16 ? 0xffff : 0xffffffff;
    // The masks sit at 54, 58, 62 and 66 (14 + 40 + 0, 4, 8, 12). Without masks, a 16-bit page is
    // 5 bits per channel.
    const Channel red(masked ? le32(file, 54) & unused : 0x7c00);
    const Channel green(masked ? le32(file, 58) & unused : 0x03e0);
    const Channel blue(masked ? le32(file, 62) & unused : 0x001f);
    const Channel alpha(masked && (compression == 6 || info >= 56) ? le32(file, 66) & unused : 0);

    const qint64 rows = std::abs(height);
    // Five 16-bit pixels take (80 + 31) / 32 * 4 = 12 bytes per row.
    const qint64 stride = (width * bits + 31) / 32 * 4;
    const qint64 offset = le32(file, 10);
    // The pixel offset must lie past both headers, and every row must end within the file.
    if (offset < kFileHeader + info || offset + stride * rows > file.size())
        return Result<QImage>::failure(QStringLiteral("its pixels end before the end of the file"));
    // An alpha channel is kept only when the page has an alpha mask.
    QImage image = newPageImage(QSize(int(width), int(rows)), alpha.mask ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull())
        return Result<QImage>::failure(QStringLiteral("there is not enough memory for a page of %1 x %2 pixels").arg(width).arg(rows));
    bool anyAlpha = false;
    const auto *data = reinterpret_cast<const uchar *>(file.constData()) + offset;
    for (qint64 r = 0; r < rows; ++r) {
        // Rows are stored bottom first unless the height is negative.
        const uchar *in = data + r * stride;
        // A positive height means the first stored row goes to the bottom scan line.
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(int(height > 0 ? rows - 1 - r : r)));
        for (qint64 x = 0; x < width; ++x) {
            // Pixels are little-endian words of 2 or 4 bytes.
            const quint32 pixel = bits == 16 ? quint32(in[2 * x] | in[2 * x + 1] << 8)
                                             : quint32(in[4 * x]) | quint32(in[4 * x + 1]) << 8
                                                   | quint32(in[4 * x + 2]) << 16 | quint32(in[4 * x + 3]) << 24;
            // Without an alpha mask, every pixel is opaque.
            const int a = alpha.mask ? alpha.value(pixel) : 255;
            // Records whether any pixel has non-zero alpha, for the pass below.
            anyAlpha = anyAlpha || a != 0;
            out[x] = qRgba(red.value(pixel), green.value(pixel), blue.value(pixel), a);
        }
    }
    // Writers that fill no alpha at all mean an opaque page, as other programs take it.
    if (alpha.mask && !anyAlpha) {
        // Sets alpha to 255 on every pixel.
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] |= 0xff000000;
        }
        // RGB32 and ARGB32 share one pixel layout, so the data is relabelled without being
        // converted.
        image.reinterpretAsFormat(QImage::Format_RGB32);
    }
    return Result<QImage>(image);
}

// Rewrites the file with a 40-byte header whose colour count equals the number of entries actually
// stored before the pixels. OS/2's 3-byte entries are widened to 4 bytes.
std::optional<QByteArray> withPaletteCounted(const QByteArray &file)
{
    // 26 bytes covers the file header plus OS/2's whole 12-byte header.
    if (!file.startsWith("BM") || file.size() < kFileHeader + 12)
        return std::nullopt;
    const quint32 info = le32(file, kFileHeader);
    const bool os2 = info == 12;
    if (!os2 && !(info >= kClassicInfo && info <= 124))
        return std::nullopt;
    // The bit count sits at 14 + 10 for OS/2 and at 14 + 14 for Windows.
    const int bits = le16(file, os2 ? 24 : 28);
    if (bits != 1 && bits != 4 && bits != 8)
        return std::nullopt;
    const int entryBytes = os2 ? 3 : 4;
    // The colours-used field, at 14 + 32. OS/2's header has none.
    const quint32 used = os2 ? 0 : le32(file, 46);
    // A count of 0, or one of at least 2^bits, means a full palette. At 8 bits with 0, the
    // declared count is 256.
    const qint64 declared = used > 0 && used < (1u << bits) ? used : (1 << bits);
    const qint64 paletteStart = kFileHeader + info;
    const qint64 offset = le32(file, 10);
    // The entries that fit between the end of the header and the pixels. For OS/2 at 8 bits with
    // offset 74, that is (74 - 26) / 3 = 16, fewer than 256, so the file is rewritten.
    const qint64 held = (offset - paletteStart) / entryBytes;
    // An offset before the palette gives held <= 0 and is rejected. So is a full palette.
    if (held <= 0 || held >= declared || offset > file.size())
        return std::nullopt;

    QByteArray palette;
    for (qint64 i = 0; i < held; ++i)
        palette += file.mid(int(paletteStart + i * entryBytes), 3) + '\0';
    QByteArray classic(kClassicInfo, '\0');
    auto put32 = [&classic](int at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            classic[at + i] = char(value >> (8 * i));
    };
    put32(0, kClassicInfo);
    // OS/2 keeps its width and height as 16-bit values at 18 and 20. Windows keeps them as 32-bit
    // values at 18 and 22.
    put32(4, os2 ? le16(file, 18) : le32(file, 18));
    put32(8, os2 ? le16(file, 20) : le32(file, 22));
    // Planes (offset 12) and bit count (offset 14) are written as one little-endian 32-bit value.
    put32(12, quint32(1) | quint32(bits) << 16);        // one plane, then the depth
    put32(16, os2 ? 0 : le32(file, 30));                 // compression
    // OS/2's header has no resolution, so those fields stay zero.
    if (!os2) {
        put32(24, le32(file, 38));                       // resolution
        put32(28, le32(file, 42));
    }
    // The count that makes the reader stop at the real palette.
    put32(32, quint32(held));
    const QByteArray pixels = file.mid(int(offset));
    // 54 bytes of headers plus the widened palette. With 16 entries, the offset is 54 + 64 = 118.
    const quint32 newOffset = kFileHeader + kClassicInfo + quint32(palette.size());
    QByteArray head(kFileHeader, '\0');
    head[0] = 'B';
    head[1] = 'M';
    for (int i = 0; i < 4; ++i) {
        head[2 + i] = char((newOffset + pixels.size()) >> (8 * i));
        head[10 + i] = char(newOffset >> (8 * i));
    }
    return head + classic + palette + pixels;
}

// An icon has a 6-byte header with the picture count at offset 4, then one 16-byte directory entry
// per picture giving its size (at +8) and offset (at +12). Every picture is copied in order, and
// the directory is rebuilt for the new sizes.
std::optional<QByteArray> iconWithClassicHeaders(const QByteArray &file)
{
    const int count = le16(file, 4);
    if (count <= 0 || file.size() < 6 + 16 * count)
        return std::nullopt;
    QList<QByteArray> pictures;
    bool changed = false;
    for (int i = 0; i < count; ++i) {
        const int entry = 6 + 16 * i;
        const qint64 size = le32(file, entry + 8);
        const qint64 at = le32(file, entry + 12);
        // A single picture that overlaps the directory or runs past the file makes the whole icon
        // return nullopt.
        if (at < 6 + 16 * count || at + size > file.size())
            return std::nullopt;
        QByteArray picture = file.mid(int(at), int(size));
        const quint32 info = le32(picture, 0);
        // Only BMP pictures whose header is longer than 40 bytes, no longer than 124, and fully
        // present are shortened. A PNG picture is left as it is.
        if (info > kClassicInfo && info <= 124 && picture.size() >= qsizetype(info) && !picture.startsWith("\x89PNG")) {
            // The classic header keeps the first 40 bytes; channel masks follow it.
            const bool masked = le32(picture, 16) == 3;
            // In the longer headers, the three masks are bytes 40 to 51, so they land right after
            // the classic header. A 124-byte header shrinks the picture by 124 - 52 = 72 bytes
            // when masked.
            picture = picture.left(kClassicInfo) + (masked ? picture.mid(kClassicInfo, 12) : QByteArray())
                + picture.mid(int(info));
            // Only the low byte needs writing: a size of at most 124 leaves the other three bytes
            // zero.
            picture[0] = char(kClassicInfo);
            changed = true;
        }
        pictures << picture;
    }
    if (!changed)
        return std::nullopt;
    // Every directory field other than size and offset is kept as it was.
    QByteArray icon = file.left(6 + 16 * count);
    // Pictures are laid out one after another, starting right after the directory.
    qint64 at = icon.size();
    for (int i = 0; i < count; ++i) {
        const int entry = 6 + 16 * i;
        for (int b = 0; b < 4; ++b) {
            icon[entry + 8 + b] = char(quint32(pictures[i].size()) >> (8 * b));
            icon[entry + 12 + b] = char(quint32(at) >> (8 * b));
        }
        at += pictures[i].size();
    }
    for (const QByteArray &picture : pictures)
        icon += picture;
    return icon;
}

bool iconCutShort(const QByteArray &file)
{
    const int count = le16(file, 4);
    // Stops at the declared count or at the last whole entry in the file, whichever comes first.
    for (qint64 entry = 6; entry < 6 + 16LL * count && entry + 16 <= file.size(); entry += 16) {
        const qint64 at = le32(file, int(entry + 12));
        // A picture that starts past the end of the file does not count as cut short.
        if (at <= file.size() && at + qint64(le32(file, int(entry + 8))) > file.size())
            return true;
    }
    return false;
}

QImage withIconMask(const QByteArray &file, int entry, const QImage &decoded)
{
    const int count = le16(file, 4);
    // An entry out of range, or a null image, returns the input unchanged.
    if (entry < 0 || entry >= count || decoded.isNull())
        return decoded;
    const qint64 at = le32(file, 6 + 16 * entry + 12);
    // There must be room for at least a classic header where the picture starts.
    if (at <= 0 || at + kClassicInfo > file.size())
        return decoded;
    // The picture's bytes run from its offset to the end of the file.
    const QByteArray picture = file.mid(at);
    const quint32 info = le32(picture, 0);
    if (info < kClassicInfo || info > 124 || picture.startsWith("\x89PNG"))
        return decoded;
    const qint64 width = qint32(le32(picture, 4));
    // A 32 x 32 picture stores 64 here, which gives 32.
    const qint64 height = qint32(le32(picture, 8)) / 2;   // the picture's rows, then the mask's
    const int bits = le16(picture, 14);
    const quint32 compression = le32(picture, 16);
    // The header must agree with the decoded image, and only 16, 24 and 32 bits are handled.
    if (width != decoded.width() || height != decoded.height() || (bits != 16 && bits != 24 && bits != 32))
        return decoded;
    // A single pixel with non-zero alpha leaves the picture as Qt decoded it.
    if (bits == 32 && decoded.hasAlphaChannel()) {
        for (int y = 0; y < decoded.height(); ++y)
            for (int x = 0; x < decoded.width(); ++x)
                if (qAlpha(decoded.pixel(x, y)) != 0)
                    return decoded;   // a picture with alpha of its own
    }
    // The mask follows the pixels (and the channel masks, and any colours the header counts).
    const qint64 colours = le32(picture, 32);
    // A 16 x 16 picture at 24 bits with no colours has rows of 48 bytes, so its mask starts at 40
    // + 48 * 16 = 808.
    const qint64 maskAt = info + (compression == 3 && info == kClassicInfo ? 12 : 0) + 4 * colours
        + (width * bits + 31) / 32 * 4 * height;
    // Mask rows are 1 bit per pixel, padded to 4 bytes; 16 pixels take 4 bytes.
    const qint64 maskStride = (width + 31) / 32 * 4;
    if (colours > 256 || maskAt + maskStride * height > picture.size())
        return decoded;
    QImage masked = decoded.convertToFormat(QImage::Format_ARGB32);
    if (masked.isNull())
        return decoded;
    const auto *bytes = reinterpret_cast<const uchar *>(picture.constData());
    // Where the colour rows start. Their 4-bytes-per-pixel stride below matches these rows only at
    // 32 bits, the one depth where they are read.
    const qint64 pixelsAt = maskAt - (width * bits + 31) / 32 * 4 * height;
    bool anyHidden = false;
    for (int y = 0; y < masked.height(); ++y) {
        const qint64 stored = height - 1 - y;   // stored bottom row first
        const uchar *maskRow = bytes + maskAt + maskStride * stored;
        const uchar *pixelRow = bytes + pixelsAt + width * 4 * stored;
        auto *line = reinterpret_cast<QRgb *>(masked.scanLine(y));
        for (int x = 0; x < masked.width(); ++x) {
            // Qt's reader hands a 32-bit picture back premultiplied, its colours gone where
            // alpha is 0: they are taken from the file.
            const QRgb colour = bits == 32 ? qRgb(pixelRow[4 * x + 2], pixelRow[4 * x + 1], pixelRow[4 * x]) : line[x];
            // Bits are stored with the leftmost pixel in the high bit. Pixel 10 is bit 5 of byte
            // 1. A set bit hides the pixel.
            const bool hidden = (maskRow[x >> 3] >> (7 - (x & 7))) & 1;
            anyHidden = anyHidden || hidden;
            // A hidden pixel gets alpha 0 but keeps its colour. Every other pixel becomes opaque.
            line[x] = hidden ? (colour & 0x00ffffff) : (colour | 0xff000000);
        }
    }
    // A 32-bit picture without alpha shows only by its mask; any other needs one only when
    // the mask hides something.
    return anyHidden || bits == 32 ? masked : decoded;
}

// Decodes 8-bit pages with compression 1 and 4-bit pages with compression 2 into an indexed image,
// one two-byte code at a time.
std::optional<Result<RunLengthPicture>> decodeRunLength(const QByteArray &file)
{
    if (!file.startsWith("BM") || !hasWindowsInfo(file))
        return std::nullopt;
    const int bits = le16(file, 28);
    const bool fourBit = bits == 4 && le32(file, 30) == 2;
    if (!fourBit && !(bits == 8 && le32(file, 30) == 1))
        return std::nullopt;
    const qint64 width = qint32(le32(file, 18));
    const qint64 height = qint32(le32(file, 22));
    const qint64 offset = le32(file, 10);
    // Run-length rows are stored bottom first; a page stored top first is none.
    // The palette lies between the headers and the pixels.
    const qint64 paletteAt = kFileHeader + le32(file, kFileHeader);
    // The height must be positive (stored bottom row first), and the pixels must start after the
    // palette and inside the file.
    if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension || offset < paletteAt
        || offset >= file.size())
        return std::nullopt;
    const qint64 stated = le32(file, 46);
    // The smallest of the stated count (or 2^bits when none is stated), 2^bits, and the entries
    // that fit before the pixels. At 8 bits with none stated and 400 bytes of palette, that is
    // 100.
    const qint64 colours = std::min<qint64>({stated > 0 ? stated : (1 << bits), 1 << bits, (offset - paletteAt) / 4});
    QList<QRgb> table;
    for (qint64 i = 0; i < colours; ++i) {
        const int at = int(paletteAt + 4 * i);
        // Palette entries are stored blue, green, red.
        table.append(qRgb(quint8(file[at + 2]), quint8(file[at + 1]), quint8(file[at])));
    }
    RunLengthPicture picture;
    picture.image = newPageImage(QSize(int(width), int(height)), QImage::Format_Indexed8);
    if (picture.image.isNull())
        return Result<RunLengthPicture>::failure(QStringLiteral("there is not enough memory for a page of %1 x %2 pixels").arg(width).arg(height));
    // Pixels that no code sets keep index 0.
    picture.image.fill(0);
    // The highest index written, used below to pad the colour table.
    int largest = 0;
    qint64 x = 0, row = 0;
    // Pixel x of the stored row `row` (0 the bottom one): a pixel past the row's end is dropped.
    auto put = [&](int index) {
        if (x < width) {
            // Row 0 is the bottom scan line.
            picture.image.scanLine(int(height - 1 - row))[x] = uchar(index);
            largest = std::max(largest, index);
        } else {
            picture.clipped = true;
        }
        ++x;
    };
    const auto *data = reinterpret_cast<const uchar *>(file.constData());
    qint64 at = offset;
    // Every code needs two bytes. Decoding stops once all rows are filled.
    while (at + 1 < file.size() && row < height) {
        const int count = data[at], code = data[at + 1];
        at += 2;
        if (count > 0) {            // a run of one colour (in 4 bits, of two in turn)
            for (int i = 0; i < count; ++i)
                put(fourBit ? (i & 1 ? code & 0x0f : code >> 4) : code);
        } else if (code == 0) {     // the end of the row
            x = 0;
            ++row;
        } else if (code == 1) {     // the end of the picture
            break;
        } else if (code == 2) {     // a move right and up
            // A move needs two more bytes, or decoding ends.
            if (at + 1 >= file.size())
                break;
            // Moves right by the first byte and up by the second, since rows count from the
            // bottom.
            x += data[at];
            row += data[at + 1];
            at += 2;
        } else {                    // code pixels as they are, padded to a whole word
            // Absolute mode: code pixels follow, one byte each in 8 bits, two per byte in 4 bits.
            const qint64 bytes = fourBit ? (code + 1) / 2 : code;
            // Pixels cut off by the end of the file are not set.
            for (int i = 0; i < code && at + (fourBit ? i / 2 : i) < file.size(); ++i) {
                const int byte = data[at + (fourBit ? i / 2 : i)];
                put(fourBit ? (i & 1 ? byte & 0x0f : byte >> 4) : byte);
            }
            // The literal bytes are padded to an even count. Code 3 in 8 bits skips 4 bytes, and
            // so does code 5 in 4 bits (3 bytes, padded to 4).
            at += (bytes + 1) / 2 * 2;
        }
    }
    // An index past the palette names no colour: it shows as black, as a missing entry.
    while (table.size() <= largest)
        table.append(qRgb(0, 0, 0));
    // The table always reaches at least index largest, so every index written has a colour.
    picture.image.setColorTable(table);
    return Result<RunLengthPicture>(picture);
}

QString unsupportedKind(const QByteArray &file)
{
    // Needs 30 bytes, enough for the bit count and the compression field.
    if (!file.startsWith("BM") || file.size() < kFileHeader + 16)
        return {};
    const quint32 info = le32(file, kFileHeader);
    if (info == 12) {
        // OS/2's core header keeps the bit count at 14 + 10.
        const int bits = le16(file, 24);
        return bits == 1 || bits == 4 || bits == 8 || bits == 24 ? QString() : QStringLiteral("an OS/2 BMP of %1 bits a pixel").arg(bits);
    }
    // Other header sizes are not recognised here and give an empty string.
    if (info < 16 || info > 124)
        return {};
    const int bits = le16(file, 28);
    // Compression is read only when the header is long enough to hold its field (DIB offset 16 to
    // 19).
    const quint32 compression = info >= 20 ? le32(file, 30) : 0;
    // OS/2's second header (64 bytes, or shortened to fewer than Windows' 40) gives its
    // compression codes meanings of its own.
    const bool os2 = info == 64 || info < kClassicInfo;
    if (os2 && compression == 3)
        return QStringLiteral("an OS/2 BMP of Huffman-coded data");
    if (os2 && compression == 4)
        return QStringLiteral("an OS/2 BMP of 24-bit run-length data");
    if (!os2 && compression == 4)
        return QStringLiteral("a BMP holding a JPEG picture");
    if (!os2 && compression == 5)
        return QStringLiteral("a BMP holding a PNG picture");
    // Any depth other than the six usual ones, such as 2 bits.
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return QStringLiteral("a BMP of %1 bits a pixel").arg(bits);
    return {};
}

} // namespace imaging::formats::bmp
