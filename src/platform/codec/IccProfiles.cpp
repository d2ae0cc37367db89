#include "platform/codec/IccProfiles.h"

#include "platform/codec/PngChunks.h"

#include <QByteArrayView>
#include <QMap>

#include <optional>

#include <zlib.h>

namespace imaging::icc {
namespace {

// The fixed part of a profile: its header.
constexpr qsizetype kHeaderBytes = 128;

quint32 be32(QByteArrayView bytes, qsizetype at)
{
    return quint32(quint8(bytes[at])) << 24 | quint32(quint8(bytes[at + 1])) << 16
         | quint32(quint8(bytes[at + 2])) << 8 | quint32(quint8(bytes[at + 3]));
}

quint16 be16(QByteArrayView bytes, qsizetype at)
{
    return quint16(quint8(bytes[at]) << 8 | quint8(bytes[at + 1]));
}

void appendBe32(QByteArray &out, quint32 value)
{
    out.append(char(value >> 24)).append(char(value >> 16)).append(char(value >> 8)).append(char(value));
}

// The zlib stream inflated, or nothing when it is damaged or inflates past cap.
std::optional<QByteArray> inflated(QByteArrayView stream, qint64 cap)
{
    z_stream z {};
    if (inflateInit(&z) != Z_OK)
        return std::nullopt;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(stream.data()));
    z.avail_in = uInt(stream.size());
    QByteArray out;
    char block[16 * 1024];
    int result = Z_OK;
    while (result == Z_OK && out.size() <= cap) {
        z.next_out = reinterpret_cast<Bytef *>(block);
        z.avail_out = sizeof block;
        result = inflate(&z, Z_NO_FLUSH);
        out.append(block, qsizetype(sizeof block - z.avail_out));
    }
    inflateEnd(&z);
    if (result != Z_STREAM_END || out.size() > cap)
        return std::nullopt;
    return out;
}

// Walks a PNG's chunks from its header on; visit(type, offset of the data, length) returns
// false to stop. False when the file is not a PNG or a chunk runs past its end.
template <typename Visit>
bool forEachPngChunk(QByteArrayView png, Visit visit)
{
    if (!png.startsWith(QByteArrayView("\x89PNG\r\n\x1a\n", 8)))
        return false;
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const quint32 length = be32(png, at);
        if (qint64(length) > png.size() - at - 12)
            return false;
        if (!visit(png.sliced(at + 4, 4), at + 8, qsizetype(length)))
            return true;
        at += 12 + qsizetype(length);
    }
    return true;
}

} // namespace

Colours coloursOf(const QByteArray &profile)
{
    if (profile.size() < kHeaderBytes || be32(profile, 0) != quint32(profile.size())
        || profile.mid(36, 4) != QByteArrayLiteral("acsp"))
        return Colours::None;
    const QByteArray space = profile.mid(16, 4);
    return space == QByteArrayLiteral("GRAY") ? Colours::Grey : space == QByteArrayLiteral("RGB ") ? Colours::Rgb : Colours::None;
}

QByteArray usable(const QByteArray &profile)
{
    return coloursOf(profile) == Colours::None ? QByteArray() : profile;
}

QByteArray fitting(const QByteArray &profile, bool greyWritten)
{
    return coloursOf(profile) == (greyWritten ? Colours::Grey : Colours::Rgb) ? profile : QByteArray();
}

QByteArray fromPng(const QByteArray &file)
{
    QByteArray profile;
    forEachPngChunk(file, [&](QByteArrayView type, qsizetype at, qsizetype length) {
        // The profile comes before the picture's data, or not at all.
        if (type == "IDAT" || type == "IEND")
            return false;
        if (type != "iCCP")
            return true;
        // A name of 1 to 79 characters, its terminator, the compression method (0, deflate),
        // then the compressed profile.
        const QByteArrayView data = QByteArrayView(file).sliced(at, length);
        const qsizetype nameEnd = data.first(std::min<qsizetype>(length, 80)).indexOf('\0');
        if (nameEnd >= 1 && nameEnd + 1 < length && data[nameEnd + 1] == 0) {
            if (const auto whole = inflated(data.sliced(nameEnd + 2), png::kMaxInflatedMetadata))
                profile = usable(*whole);
        }
        return false;
    });
    return profile;
}

QByteArray fromJpeg(const QByteArray &file, qint64 jpegStart)
{
    // APP2 segments named "ICC_PROFILE", each numbered 1 to their count.
    static const QByteArrayView kName("ICC_PROFILE\0", 12);
    QMap<int, QByteArrayView> parts;
    int count = 0;
    bool consistent = true;
    const QByteArrayView bytes(file);
    if (jpegStart < 0 || jpegStart + 4 > bytes.size() || quint8(bytes[jpegStart]) != 0xFF || quint8(bytes[jpegStart + 1]) != 0xD8)
        return {};
    for (qsizetype at = qsizetype(jpegStart) + 2; at + 4 <= bytes.size();) {
        if (quint8(bytes[at]) != 0xFF)
            break;   // the segments end where the picture's data begins, or the file is damaged
        const quint8 marker = quint8(bytes[at + 1]);
        if (marker == 0xFF) {
            ++at;   // a fill byte
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)
            break;   // the picture's data, or its end: no profile comes after
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;   // markers without a segment
            continue;
        }
        const qsizetype length = be16(bytes, at + 2);
        if (length < 2 || at + 2 + length > bytes.size())
            break;
        const QByteArrayView segment = bytes.sliced(at + 4, length - 2);
        if (marker == 0xE2 && segment.size() > kName.size() + 2 && segment.startsWith(kName)) {
            const int number = quint8(segment[kName.size()]);
            const int total = quint8(segment[kName.size() + 1]);
            consistent = consistent && number >= 1 && number <= total && (count == 0 || total == count)
                && !parts.contains(number);
            count = total;
            parts.insert(number, segment.sliced(kName.size() + 2));
        }
        at += 2 + length;
    }
    if (!consistent || count == 0 || parts.size() != count)
        return {};
    QByteArray profile;
    for (const QByteArrayView part : std::as_const(parts))
        profile.append(part);
    return usable(profile);
}

QByteArray withPngProfile(const QByteArray &png, const QByteArray &profile)
{
    // The header chunk comes first, 13 bytes long; its tenth byte is the colour type.
    if (profile.isEmpty() || png.size() < 33 || png.mid(12, 4) != QByteArrayLiteral("IHDR") || be32(png, 8) != 13)
        return png;
    const int colourType = quint8(png[25]);
    const bool grey = colourType == 0 || colourType == 4;
    const QByteArray fitted = fitting(profile, grey);
    if (fitted.isEmpty())
        return png;
    // A file that names its colour space already keeps it: a PNG holds one at most.
    bool named = false;
    const bool whole = forEachPngChunk(png, [&](QByteArrayView type, qsizetype, qsizetype) {
        named = named || type == "iCCP" || type == "sRGB";
        return type != "IDAT";
    });
    if (!whole || named)
        return png;

    uLongf packedSize = compressBound(uLong(fitted.size()));
    QByteArray packed(qsizetype(packedSize), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef *>(packed.data()), &packedSize, reinterpret_cast<const Bytef *>(fitted.constData()),
                  uLong(fitted.size()), Z_BEST_COMPRESSION) != Z_OK)
        return png;
    packed.truncate(qsizetype(packedSize));
    QByteArray chunk("iCCP");
    chunk.append("ICC profile", 11).append('\0').append('\0').append(packed);
    QByteArray out = png.first(33);
    appendBe32(out, quint32(chunk.size() - 4));
    out.append(chunk);
    appendBe32(out, quint32(crc32(0, reinterpret_cast<const Bytef *>(chunk.constData()), uInt(chunk.size()))));
    out.append(png.sliced(33));
    return out;
}

} // namespace imaging::icc
