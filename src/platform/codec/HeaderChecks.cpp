/*
 * Reads and checks the fixed headers of PCX, TGA, CALS, PAM and Utah RLE files before any pixel
 * data is read. Each reader returns a filled header or a failure message, and passes the declared
 * size through checkDimensions so that all formats share one size limit. The little-endian readers
 * return 0 for a field that lies past the end of the bytes. tgaWithoutUnusedMap reuses the TGA
 * reader to remove a colour map from a file whose image type does not use one.
 */
#include "platform/codec/HeaderChecks.h"

#include "platform/codec/ImageCodec.h"

#include <QList>

namespace imaging::header {
namespace {

Status bad(const char *what)
{
    return Status::failure(QString::fromLatin1(what));
}

} // namespace

quint16 le16(const QByteArray &bytes, int at)
{
    // A read out of range gives 0 instead of failing, so a short buffer reads as zero fields. The
    // PCX, TGA and Utah readers check the buffer length before relying on these reads.
    if (at < 0 || at + 2 > bytes.size())
        return 0;
    return quint16(quint8(bytes[at]) | quint8(bytes[at + 1]) << 8);
}

quint32 le32(const QByteArray &bytes, int at)
{
    if (at < 0 || at + 4 > bytes.size())
        return 0;
    // The value is built from two 16-bit reads, low half first.
    return quint32(le16(bytes, at)) | quint32(le16(bytes, at + 2)) << 16;
}

Status checkDimensions(qint64 width, qint64 height, const QString &path)
{
    const QString what = path.isEmpty() ? QStringLiteral("The image") : QStringLiteral("The image \"%1\"").arg(path);
    // width and height are qint64, so their product cannot overflow for the 16-bit and int sizes
    // the readers pass in.
    if (width <= 0 || height <= 0)
        return Status::failure(QStringLiteral("%1 has no pixels (%2 x %3).").arg(what).arg(width).arg(height));
    // Each side and the total are limited separately, so a page within both side limits can still
    // exceed the total.
    if (width > kMaxDimension || height > kMaxDimension || width * height > kMaxPixels)
        return Status::failure(QStringLiteral("%1 is too large to open (%2 x %3 pixels): Image Sorvane opens pages of at "
                                              "most %4 pixels a side and %5 million pixels in all.")
                                   .arg(what)
                                   .arg(width)
                                   .arg(height)
                                   .arg(kMaxDimension)
                                   .arg(kMaxPixels / 1000000));
    return {};
}

qint64 PcxHeader::minimumDataBytes() const
{
    // A run of up to 63 equal bytes takes two bytes of data.
    const qint64 raw = qint64(bytesPerLine) * planes * height;
    // Example: 126 raw bytes need at least (126 + 62) / 63 * 2 = 4 bytes of data, and 127 raw
    // bytes need 6.
    return (raw + 62) / 63 * 2;
}

Result<PcxHeader> pcxHeader(const QByteArray &head)
{
    if (head.size() < 128 || quint8(head[0]) != 0x0a)
        return bad("This is not a PCX file.");
    const int version = quint8(head[1]);
    if (version != 0 && version != 2 && version != 3 && version != 4 && version != 5)
        return bad("This is not a PCX file (unknown version).");
    if (head[2] != 1)
        return bad("This is not a PCX file (unknown encoding).");
    PcxHeader h;
    h.bitsPerPlane = quint8(head[3]);
    h.planes = quint8(head[65]);
    // The accepted layouts are 1 bit in one to four planes, 2 or 4 bits in one plane, or 8 bits in
    // one, three or four planes.
    const bool knownLayout = (h.bitsPerPlane == 1 && h.planes >= 1 && h.planes <= 4)
        || (h.bitsPerPlane == 2 && h.planes == 1) || (h.bitsPerPlane == 4 && h.planes == 1)
        || (h.bitsPerPlane == 8 && (h.planes == 1 || h.planes == 3 || h.planes == 4));
    if (!knownLayout)
        return bad("This is not a PCX file (unknown pixel layout).");
    // The bounds are inclusive, so xMin 0 and xMax 639 give a width of 640.
    const int xMin = le16(head, 4), yMin = le16(head, 6), xMax = le16(head, 8), yMax = le16(head, 10);
    if (xMax < xMin || yMax < yMin)
        return bad("The PCX header gives a negative image size.");
    h.width = xMax - xMin + 1;
    h.height = yMax - yMin + 1;
    if (Status s = checkDimensions(h.width, h.height); !s)
        return s;
    h.bytesPerLine = le16(head, 66);
    // Width times bits per plane, rounded up to whole bytes: 1 bit and a width of 10 need 2 bytes
    // per line.
    const qint64 needed = (qint64(h.width) * h.bitsPerPlane + 7) / 8;
    if (h.bytesPerLine < needed)
        return bad("The PCX header is damaged: a line holds fewer bytes than the image is wide.");
    // Writers pad a line to an even length, some to a multiple of four or eight; a line
    // much longer than the picture needs is a damaged header, not padding.
    if (h.bytesPerLine > needed + 64)
        return bad("The PCX header is damaged: its line length does not match the image width.");
    h.dpiX = le16(head, 12);
    h.dpiY = le16(head, 14);
    return h;
}

Result<TgaHeader> tgaHeader(const QByteArray &head, qint64 fileSize)
{
    if (head.size() < 18)
        return bad("This is not a TGA file.");
    TgaHeader h;
    const int idLength = h.idLength = quint8(head[0]);
    const int colorMapType = quint8(head[1]);
    h.imageType = quint8(head[2]);
    const int mapFirst = le16(head, 3);
    h.colorMapLength = le16(head, 5);
    const int mapEntryBits = quint8(head[7]);
    h.width = le16(head, 12);
    h.height = le16(head, 14);
    h.pixelDepth = quint8(head[16]);
    const int descriptor = quint8(head[17]);

    // With bit 3 cleared the type must be 1 to 3, so types 9 to 11 also pass. kind takes the low
    // three bits.
    const int kind = h.imageType & 7;
    if ((h.imageType & ~8) < 1 || (h.imageType & ~8) > 3 || colorMapType > 1)
        return bad("This is not a TGA file.");
    // A true-colour or grey page may carry a colour map it does not use.
    if (h.colorMapped() && colorMapType != 1)
        return bad("This is not a TGA file (colour map does not match the image type).");
    if (colorMapType == 1) {
        // The first entry plus the length may be at most 65536, and entries must be 15, 16, 24 or
        // 32 bits.
        if (h.colorMapLength == 0 || mapFirst + h.colorMapLength > 65536
            || (mapEntryBits != 15 && mapEntryBits != 16 && mapEntryBits != 24 && mapEntryBits != 32))
            return bad("This is not a TGA file (bad colour map).");
    } else if (mapFirst != 0 || h.colorMapLength != 0) {
        return bad("This is not a TGA file (colour map without a map type).");
    }
    // Kind 1 needs 8 bits, kind 3 needs 8 or 16 bits, and kind 2 needs 15, 16, 24 or 32 bits.
    const bool depthFits = (kind == 1 && h.pixelDepth == 8) || (kind == 3 && (h.pixelDepth == 8 || h.pixelDepth == 16))
        || (kind == 2 && (h.pixelDepth == 15 || h.pixelDepth == 16 || h.pixelDepth == 24 || h.pixelDepth == 32));
    if (!depthFits)
        return bad("This is not a TGA file (pixel depth does not match the image type).");
    // The top two descriptor bits must be clear, and the low four bits may be at most 8 and no
    // more than the pixel depth.
    if ((descriptor & 0xc0) != 0 || (descriptor & 0x0f) > 8 || (descriptor & 0x0f) > h.pixelDepth)
        return bad("This is not a TGA file (bad image descriptor).");
    h.bottomUp = (descriptor & 0x20) == 0;
    h.rightToLeft = (descriptor & 0x10) != 0;
    h.alphaBits = descriptor & 0x0f;
    // Entry sizes round up to whole bytes: 15-bit entries take 2 bytes each, so 256 of them take
    // 512.
    h.colorMapBytes = qint64(h.colorMapLength) * ((mapEntryBits + 7) / 8);
    if (h.width == 0 || h.height == 0)
        return bad("This is not a TGA file (no pixels).");
    if (Status s = checkDimensions(h.width, h.height); !s)
        return s;
    // A negative fileSize skips this check, which is how tgaWithoutUnusedMap calls the reader.
    if (fileSize >= 0) {
        const qint64 pixelBytes = (h.pixelDepth + 7) / 8;
        const qint64 pixels = qint64(h.width) * h.height;
        // A run-length packet covers at most 128 pixels with one pixel value.
        const qint64 data = h.runLength() ? (pixels + 127) / 128 * (1 + pixelBytes) : pixels * pixelBytes;
        const qint64 needed = 18 + idLength + h.colorMapBytes + data;
        if (fileSize < needed)
            return bad("The TGA file is truncated: it is shorter than the image it declares.");
    }
    return h;
}

QByteArray tgaWithoutUnusedMap(const QByteArray &file)
{
    const Result<TgaHeader> h = tgaHeader(file, -1);
    // A file that fails to parse, a colour-mapped file, or a file with no map bytes is returned
    // unchanged.
    if (!h || h->colorMapped() || h->colorMapBytes == 0)
        return file;
    QByteArray bare = file.left(18);
    bare[1] = 0;                                         // no colour map
    bare.replace(3, 5, QByteArray(5, '\0'));            // nor its first entry, length and entry size
    // The map's bytes are cut out between the ID field and the pixel data, so the file agrees with
    // the zeroed map fields in the header.
    return bare + file.mid(18, h->idLength) + file.mid(18 + h->idLength + h->colorMapBytes);
}

Result<CalsHeader> calsHeader(const QByteArray &head)
{
    // The header is a run of 128-byte text records, "name: value", padded with blanks.
    static const QList<QByteArray> kFirstRecords{"srcdocid:", "dstdocid:", "txtfilid:", "figid:", "rtype:"};
    bool known = false;
    // The first record must begin with one of these names; the comparison is case-sensitive.
    for (const QByteArray &key : kFirstRecords)
        known = known || head.startsWith(key);
    if (!known)
        return bad("This is not a CALS raster file.");
    CalsHeader h;
    bool sized = false;
    // Without an rtype record, the type counts as 1.
    int type = 1;
    // At most 16 whole records are read. A later record with the same name overrides an earlier
    // one.
    for (int at = 0; at + 128 <= head.size() && at < 2048; at += 128) {
        const QByteArray record = head.mid(at, 128).trimmed();
        const int colon = record.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = record.left(colon).trimmed().toLower();
        const QByteArray value = record.mid(colon + 1).trimmed();
        if (name == "rpelcnt") {
            const QList<QByteArray> parts = value.split(',');
            bool okW = false, okH = false;
            // rpelcnt must be exactly two comma-separated numbers. Each rpelcnt record sets sized
            // again, so the last one decides.
            if (parts.size() == 2) {
                h.width = parts[0].trimmed().toInt(&okW);
                h.height = parts[1].trimmed().toInt(&okH);
            }
            sized = okW && okH;
        } else if (name == "rdensty" || name == "rdensity") {   // the standard's spelling, and a common one
            h.density = value.toInt();
        } else if (name == "rtype") {
            type = value.toInt();
        }
    }
    if (!sized)
        return bad("The CALS header gives no image size.");
    if (type != 1)
        return bad("Only type 1 CALS raster files can be read.");
    if (Status s = checkDimensions(h.width, h.height); !s)
        return s;
    // A density outside 0 to 10000 is treated as not given and set to 0.
    if (h.density < 0 || h.density > 10000)
        h.density = 0;
    return h;
}

Result<PamHeader> pamHeader(const QByteArray &head)
{
    if (!head.startsWith("P7\n"))
        return bad("This is not a PAM file.");
    PamHeader h;
    // The header ends at the first ENDHDR, and only the lines between the P7 line and it are read.
    const int end = int(head.indexOf("ENDHDR"));
    if (end < 0)
        return bad("The PAM header is damaged: it has no end.");
    for (const QByteArray &line : head.mid(3, end - 3).split('\n')) {
        const QByteArray text = line.simplified();
        if (text.isEmpty() || text.startsWith('#'))
            continue;
        const int blank = int(text.indexOf(' '));
        const QByteArray name = text.left(blank);
        // A name with no value gives an empty value, which makes WIDTH, HEIGHT, DEPTH or MAXVAL
        // fail to read.
        const QByteArray value = blank < 0 ? QByteArray() : text.mid(blank + 1);
        bool ok = true;
        if (name == "WIDTH")
            h.width = value.toInt(&ok);
        else if (name == "HEIGHT")
            h.height = value.toInt(&ok);
        else if (name == "DEPTH")
            h.depth = value.toInt(&ok);
        else if (name == "MAXVAL")
            h.maxval = value.toInt(&ok);
        else if (name == "TUPLTYPE")
            h.tupleType += (h.tupleType.isEmpty() ? QByteArray() : QByteArray(" ")) + value;
        if (!ok)
            return bad("The PAM header is damaged: a number in it cannot be read.");
    }
    // The depth must be 1 to 4 and maxval 1 to 65535; the size is checked after these.
    if (h.depth < 1 || h.depth > 4 || h.maxval < 1 || h.maxval > 65535)
        return bad("The PAM header is damaged: it gives no depth or largest sample that can be read.");
    if (Status s = checkDimensions(h.width, h.height); !s)
        return s;
    return h;
}

Result<UtahRleHeader> utahRleHeader(const QByteArray &head)
{
    // At least 15 bytes are needed, and the first two must match these values.
    if (head.size() < 15 || quint8(head[0]) != 0x52 || quint8(head[1]) != 0xcc)
        return bad("This is not a Utah RLE file.");
    UtahRleHeader h;
    h.width = le16(head, 6);
    h.height = le16(head, 8);
    const int flags = quint8(head[10]);
    h.channels = quint8(head[11]);
    const int pixelBits = quint8(head[12]);
    h.colorMaps = quint8(head[13]);
    const int mapLengthLog2 = quint8(head[14]);
    // Flag bit 0x02 alone sets alpha.
    h.alpha = flags & 0x02;
    // Only 8-bit pixels are accepted, with one to four channels, up to three colour maps and a map
    // length field of at most 8.
    if (pixelBits != 8 || h.channels < 1 || h.channels > 4 || h.colorMaps > 3 || mapLengthLog2 > 8)
        return bad("This is not a Utah RLE file (unsupported layout).");
    if (Status s = checkDimensions(h.width, h.height); !s)
        return s;
    return h;
}

} // namespace imaging::header
