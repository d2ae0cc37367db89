#include "platform/codec/PngChunks.h"

#include <zlib.h>

namespace imaging::png {
namespace {

quint32 be32(const QByteArray &bytes, int at)
{
    return quint32(quint8(bytes[at])) << 24 | quint32(quint8(bytes[at + 1])) << 16
         | quint32(quint8(bytes[at + 2])) << 8 | quint32(quint8(bytes[at + 3]));
}

QString chunkName(const QByteArray &type)
{
    for (char c : type) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return QStringLiteral("0x") + QString::fromLatin1(type.toHex());
    }
    return QString::fromLatin1(type);
}

// Inflates a zlib stream, keeping nothing, and says whether it stays within the cap (a
// damaged stream is libpng's to report).
bool inflatesWithinCap(const QByteArray &stream)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(stream.constData()));
    z.avail_in = uInt(stream.size());
    static thread_local char sink[64 * 1024];
    qint64 total = 0;
    int result = Z_OK;
    while (result == Z_OK && total <= kMaxInflatedMetadata) {
        z.next_out = reinterpret_cast<Bytef *>(sink);
        z.avail_out = sizeof sink;
        result = inflate(&z, Z_NO_FLUSH);
        total += qint64(sizeof sink - z.avail_out);
        if (result == Z_BUF_ERROR && z.avail_in == 0)
            break;
    }
    inflateEnd(&z);
    return total <= kMaxInflatedMetadata;
}

// Where the compressed stream of a zTXt, iTXt or iCCP chunk starts; -1 when it holds none.
int compressedStart(const QByteArray &type, const QByteArray &data)
{
    const int keywordEnd = data.indexOf('\0');
    if (keywordEnd < 0)
        return -1;
    if (type == "zTXt" || type == "iCCP")
        return keywordEnd + 2;   // keyword, its terminator, the compression method
    // iTXt: keyword, compression flag and method, language tag, translated keyword.
    if (keywordEnd + 2 >= data.size() || data[keywordEnd + 1] != 1)
        return -1;
    const int languageEnd = data.indexOf('\0', keywordEnd + 3);
    const int translatedEnd = languageEnd < 0 ? -1 : data.indexOf('\0', languageEnd + 1);
    return translatedEnd < 0 ? -1 : translatedEnd + 1;
}

} // namespace

Status checkChunks(QIODevice &device, ChunkFacts *facts)
{
    if (!device.seek(0) || device.read(8) != QByteArray("\x89PNG\r\n\x1a\n", 8))
        return Status::failure(QStringLiteral("this is not a PNG file"));
    const qint64 size = device.size();
    qint64 at = 8;
    while (at < size) {
        const QByteArray head = device.read(8);
        if (head.size() < 8)
            break;   // a file cut short is libpng's to report
        const quint32 length = be32(head, 0);
        const QByteArray type = head.mid(4, 4);
        if (qint64(length) > size - at - 12)
            return Status::failure(QStringLiteral("its %1 chunk declares %2 bytes, more than the file holds")
                                       .arg(chunkName(type))
                                       .arg(length));
        if (type == "IEND")
            break;
        if (type == "tRNS" && facts)
            facts->transparentColour = true;
        if (type == "zTXt" || type == "iTXt" || type == "iCCP") {
            // Deflate makes data at most a little larger (stored blocks add 5 bytes in 64 kB),
            // so a chunk of twice the cap inflates past it: it is refused unread.
            const bool tooLong = qint64(length) > 2 * kMaxInflatedMetadata;
            const QByteArray data = tooLong ? QByteArray() : device.read(length);
            const int start = compressedStart(type, data);
            if (tooLong || (start >= 0 && start < data.size() && !inflatesWithinCap(data.mid(start))))
                return Status::failure(QStringLiteral("its %1 chunk inflates to more than %2 MB")
                                           .arg(QString::fromLatin1(type))
                                           .arg(kMaxInflatedMetadata >> 20));
        }
        at += 12 + qint64(length);
        if (!device.seek(at))
            break;
    }
    device.seek(0);
    return {};
}

} // namespace imaging::png
