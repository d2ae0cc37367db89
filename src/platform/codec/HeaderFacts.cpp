#include "platform/codec/HeaderFacts.h"

#include "platform/codec/HeaderChecks.h"

#include "platform/base/Raster.h"

#include <optional>
#include <utility>

namespace imaging::formats {
namespace {

quint32 be32(const QByteArray &b, int at)
{
    if (at < 0 || at + 4 > b.size())
        return 0;
    return quint32(quint8(b[at])) << 24 | quint32(quint8(b[at + 1])) << 16 | quint32(quint8(b[at + 2])) << 8
        | quint32(quint8(b[at + 3]));
}

quint16 be16(const QByteArray &b, int at)
{
    if (at < 0 || at + 2 > b.size())
        return 0;
    return quint16(quint8(b[at]) << 8 | quint8(b[at + 1]));
}

StatedResolution fromPng(const QByteArray &head)
{
    // Chunks follow the 8-byte signature; pHYs must come before the image data.
    for (qint64 at = 8; at + 8 <= head.size();) {
        const quint32 length = be32(head, int(at));
        const QByteArray type = head.mid(int(at) + 4, 4);
        if (type == "IDAT" || type == "IEND")
            break;
        if (type == "pHYs" && length == 9 && at + 17 <= head.size()) {
            const double x = be32(head, int(at) + 8), y = be32(head, int(at) + 12);
            if (head[int(at) + 16] == 1) // pixels per metre
                return {2, x * 0.0254, y * 0.0254};
            return {1, x, y};
        }
        at += 12 + qint64(length);
    }
    return {};
}

StatedResolution fromJpeg(const QByteArray &head)
{
    if (head.size() < 20 || head.mid(6, 5) != QByteArray("JFIF\0", 5))
        return {};
    const double x = be16(head, 14), y = be16(head, 16);
    switch (head[13]) {
    case 1: return {2, x, y};
    case 2: return {3, x, y};
    default: return {1, x, y};
    }
}

StatedResolution fromBmp(const QByteArray &head)
{
    if (header::le32(head, 14) < 40 || head.size() < 46)
        return {};
    const double x = qint32(header::le32(head, 38)), y = qint32(header::le32(head, 42));
    if (x <= 0 || y <= 0)
        return {};
    return {2, x * 0.0254, y * 0.0254};
}

} // namespace

StatedResolution statedResolution(const QByteArray &head, int fileType)
{
    switch (fileType) {
    case 10: return fromPng(head);
    case 8: case 11: case 27: case 28: case 31: return fromJpeg(head);
    case 5: return fromBmp(head);
    default: return {};
    }
}

} // namespace imaging::formats

namespace imaging::formats {

int statedBitsPerPixel(const QByteArray &head, int fileType)
{
    if (fileType == 10 && head.size() >= 26) {
        const int depth = quint8(head[24]);
        const int wide = depth == 16 ? 2 : 1;   // 16-bit samples count twice
        switch (quint8(head[25])) {
        case 0: return depth == 1 ? 1 : 8 * wide;
        case 3: return depth == 1 ? 1 : depth <= 4 ? 4 : 8;
        case 2: return 24 * wide;
        case 4: return 16 * wide; // grey with alpha
        default: return 32 * wide; // colour with alpha
        }
    }
    // Netpbm: as many samples a pixel as the type has, of the width its maximum value needs.
    if ((fileType == 21 || fileType == 22) && head.size() >= 3) {
        const int sample = statedBitsPerSample(head, fileType);
        return sample == 0 ? 0 : fileType == 21 ? 3 * sample : sample;
    }
    if (fileType == 3 && head.size() >= 13) {
        // The global colour table's size; a file without one is given its first image's.
        const int tableBits = (quint8(head[10]) & 7) + 1;
        return tableBits == 1 ? 1 : tableBits <= 4 ? 4 : 8;
    }
    if (fileType == 5 && head.size() >= 30) {
        const int bits = header::le16(head, header::le32(head, 14) == 12 ? 24 : 28);
        if (bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32)
            return bits;
        return bits == 16 ? 24 : 0;
    }
    return 0;
}

namespace {

// The maximum value of a Netpbm header ("P5 640 480 65535"), comments skipped; 0 if not read.
int pnmMaxValue(const QByteArray &head)
{
    int field = 0;
    qint64 at = 2;
    while (at < head.size() && field < 3) {
        const char c = head[at];
        if (c == '#') {
            while (at < head.size() && head[at] != '\n' && head[at] != '\r')
                ++at;
        } else if (c >= '0' && c <= '9') {
            qint64 value = 0;
            while (at < head.size() && head[at] >= '0' && head[at] <= '9' && value < 1000000)
                value = value * 10 + (head[at++] - '0');
            if (++field == 3)
                return int(value);
            continue;
        }
        ++at;
    }
    return 0;
}

} // namespace

int statedBitsPerSample(const QByteArray &head, int fileType)
{
    if (fileType == 10 && head.size() >= 26)
        return quint8(head[24]);
    if ((fileType == 21 || fileType == 22) && head.size() >= 3) {
        const int maxValue = pnmMaxValue(head);
        return maxValue > 255 ? 16 : maxValue > 0 ? 8 : 0;
    }
    if (fileType == 23)
        return 1;
    return 0;
}

namespace {

using TwoColours = std::pair<QRgb, QRgb>;

// The first two entries of a table of red, green, blue (GIF, PNG: step 3) or blue, green,
// red (BMP: step 3 or 4) starting at `at`.
std::optional<TwoColours> tableColours(const QByteArray &head, qint64 at, int step, bool blueFirst)
{
    if (at < 0 || at + step + 3 > head.size())
        return std::nullopt;
    auto entry = [&](qint64 e) {
        const int a = quint8(head[e]), b = quint8(head[e + 1]), c = quint8(head[e + 2]);
        return blueFirst ? qRgb(c, b, a) : qRgb(a, b, c);
    };
    return TwoColours(entry(at), entry(at + step));
}

std::optional<TwoColours> pngPalette(const QByteArray &head)
{
    // A 1-bit palette image (IHDR bit depth 1, colour type 3); PLTE comes before the data.
    if (head.size() < 26 || quint8(head[24]) != 1 || quint8(head[25]) != 3)
        return std::nullopt;
    for (qint64 at = 8; at + 8 <= head.size();) {
        const quint32 length = be32(head, int(at));
        const QByteArray type = head.mid(int(at) + 4, 4);
        if (type == "IDAT" || type == "IEND")
            break;
        if (type == "PLTE")
            return length >= 6 ? tableColours(head, at + 8, 3, false) : std::nullopt;
        at += 12 + qint64(length);
    }
    return std::nullopt;
}

std::optional<TwoColours> gifPalette(const QByteArray &head)
{
    // A global colour table of two entries follows the 13-byte header.
    if (head.size() < 13 || !(quint8(head[10]) & 0x80) || (quint8(head[10]) & 7) != 0)
        return std::nullopt;
    return tableColours(head, 13, 3, false);
}

std::optional<TwoColours> bmpPalette(const QByteArray &head)
{
    // The table follows the info header: 3 bytes an entry after the old 12-byte header, 4 after the others.
    if (head.size() < 30)
        return std::nullopt;
    const quint32 infoSize = header::le32(head, 14);
    const bool core = infoSize == 12;
    if (header::le16(head, core ? 24 : 28) != 1 || infoSize > quint32(head.size()))
        return std::nullopt;
    return tableColours(head, 14 + qint64(infoSize), core ? 3 : 4, true);
}

} // namespace

bool statesColouredBitonal(const QByteArray &head, int fileType)
{
    std::optional<TwoColours> colours;
    switch (fileType) {
    case 10: colours = pngPalette(head); break;
    case 3: colours = gifPalette(head); break;
    case 5: colours = bmpPalette(head); break;
    default: break;
    }
    return colours && !areBlackAndWhite(colours->first, colours->second);
}

} // namespace imaging::formats
