#include "platform/codec/Detect.h"

#include "platform/codec/BmpForms.h"
#include "platform/codec/EpsPreview.h"
#include "platform/codec/HeaderChecks.h"
#include "platform/codec/JpegMarkers.h"
#include "platform/codec/TiffCodec.h"

#include <QFile>

#include <algorithm>
#include <array>

namespace imaging::detect {
namespace {

bool startsWith(const QByteArray &head, const char *magic, int length)
{
    return head.size() >= length && std::equal(magic, magic + length, head.constData());
}

bool isPng(const QByteArray &head)
{
    return startsWith(head, "\x89PNG\r\n\x1a\n", 8);
}

bool isGif(const QByteArray &head)
{
    return startsWith(head, "GIF87a", 6) || startsWith(head, "GIF89a", 6);
}

// "BM" alone is two common letters; the size of the info header that follows must also
// be one a writer could have meant: OS/2's 12 bytes, or from 16 (a shortened OS/2 version 2
// header) to Windows' 124, whatever size in between a writer chose.
bool isBmp(const QByteArray &head)
{
    if (!startsWith(head, "BM", 2) || head.size() < 18)
        return false;
    const quint32 infoSize = header::le32(head, 14);
    return infoSize == 12 || (infoSize >= 16 && infoSize <= 124);
}

bool isWpg(const QByteArray &head)
{
    return startsWith(head, "\xffWPC", 4);
}

// An Aldus placeable metafile, or a plain metafile header: type 1 (memory) or 2 (disk),
// a header of 9 words, version 1.0 or 3.0.
bool isWmf(const QByteArray &head)
{
    if (startsWith(head, "\xd7\xcd\xc6\x9a", 4))
        return true;
    if (head.size() < 18)
        return false;
    const quint16 type = header::le16(head, 0);
    const quint16 words = header::le16(head, 2);
    const quint16 version = header::le16(head, 4);
    return (type == 1 || type == 2) && words == 9 && (version == 0x0300 || version == 0x0100);
}

bool isUtahRle(const QByteArray &head)
{
    return startsWith(head, "\x52\xcc", 2) && header::utahRleHeader(head).ok();
}

// Icons: reserved 0, type 1, at least one directory entry, and the first entry's image
// starting after that entry and inside the file (of fileSize bytes, when known). The
// entries' own fields (colour count, planes, bit count) are often wrong in real files, so
// they are not required to make sense; many other binary formats begin with 00 00 01 00
// (a TGA of a colour-mapped picture among them), but few have this shape.
bool isIco(const QByteArray &head, qint64 fileSize)
{
    if (!startsWith(head, "\0\0\1\0", 4) || head.size() < 22)
        return false;
    const quint16 count = header::le16(head, 4);
    if (count == 0)
        return false;
    const quint32 bytes = header::le32(head, 6 + 8);
    const quint32 offset = header::le32(head, 6 + 12);
    return bytes > 0 && offset >= 6u + 16u && (fileSize < 0 || offset < fileSize);
}

// A PAM file (P7) is a bitmap, a grey map or a pixmap by its tuple type, or else by the
// samples of its pixels; one whose header cannot be read is a damaged pixmap.
int pamType(const QByteArray &head)
{
    const Result<header::PamHeader> h = header::pamHeader(head);
    if (!h)
        return 21;
    if (h->tupleType.startsWith("BLACKANDWHITE"))
        return 23;
    if (h->tupleType.startsWith("GRAYSCALE"))
        return 22;
    return h->tupleType.isEmpty() && h->depth <= 2 ? 22 : 21;
}

// Netpbm: "P" and a digit, followed by white space or a comment.
int pnmType(const QByteArray &head)
{
    if (head.size() < 3 || head[0] != 'P')
        return 0;
    const char next = head[2];
    if (next != ' ' && next != '\t' && next != '\n' && next != '\r' && next != '#')
        return 0;
    switch (head[1]) {
    case '1': case '4': return 23;
    case '2': case '5': return 22;
    case '3': case '6': return 21;
    case '7': return head[2] == '\n' ? pamType(head) : 0;   // "P7 332" starts an XV thumbnail
    default: return 0;
    }
}

bool isDcx(const QByteArray &head)
{
    return startsWith(head, "\xb1\x68\xde\x3a", 4);
}

bool isPdf(const QByteArray &head)
{
    // Readers accept a PDF header anywhere in the first kilobyte (some writers put a
    // byte-order mark or a mail header in front of it).
    const int at = head.indexOf("%PDF-");
    return at >= 0 && at < 1024;
}

// The TGA 2.0 footer sits in the last 26 bytes of the file.
bool hasTgaFooter(const QString &path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() < 18 + 26)
        return false;
    if (!file.seek(file.size() - 18))
        return false;
    return file.read(18) == QByteArray("TRUEVISION-XFILE.\0", 18);
}

qint64 fileSize(const QString &path)
{
    return path.isEmpty() ? -1 : QFile(path).size();
}

} // namespace

int fileTypeFromHead(const QByteArray &head, const QString &path)
{
    if (tiff::hasTiffSignature(head))
        return 4;
    if (isPng(head))
        return 10;
    if (startsWith(head, "\xff\xd8\xff", 3))
        return jpegTypeCode(head, path);
    if (isGif(head))
        return 3;
    if (isDcx(head))
        return 24;
    if (header::pcxHeader(head).ok())
        return 2;
    if (isBmp(head))
        return 5;
    if (isWpg(head))
        return 6;
    if (isWmf(head))
        return 7;
    if (isUtahRle(head))
        return 12;
    if (isIco(head, fileSize(path)))
        return 20;
    if (const int pnm = pnmType(head))
        return pnm;
    if (header::calsHeader(head).ok())
        return 33;
    if (isPdf(head))
        return 34;
    // Only a DOS EPS binary with a raster preview can be shown: plain PostScript needs an
    // interpreter, which this program does not carry.
    if (eps::hasReadablePreview(head))
        return 35;
    // A BMP without its file header, as the clipboard keeps one.
    if (formats::bmp::isHeaderlessDib(head, fileSize(path)))
        return 5;
    // A JPEG behind bytes of something else (a mail header, a broken download) is shown
    // as far as it goes.
    if (const qint64 start = jpegStart(head, path); start > 0)
        return jpegTypeCode(head.mid(int(start)), QString());
    // A JPEG whose first bytes are damaged, as far as its start-of-image marker, or its
    // JFIF or EXIF name where the first segment holds it, tells: its load says what is wrong.
    if (startsWith(head, "\xff\xd8", 2) || (startsWith(head, "\xff", 1) && (head.mid(6, 5) == QByteArray("JFIF\0", 5)
                                                                        || head.mid(6, 6) == QByteArray("Exif\0\0", 6))))
        return 8;
    // TGA has no magic number, so it is tried last: the TGA 2.0 footer, or a header that
    // holds together in every field and fits the file's size.
    // A footer vouches for the file, so its size need not be checked as well.
    if (hasTgaFooter(path) ? header::tgaHeader(head, -1).ok() : header::tgaHeader(head, fileSize(path)).ok())
        return 1;
    return 0;
}

} // namespace imaging::detect
