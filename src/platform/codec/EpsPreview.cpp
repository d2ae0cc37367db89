/*
 * Recognises a DOS EPS binary by its four-byte signature and 30-byte header, and cuts out its TIFF
 * or WMF preview for decoding elsewhere. hasReadablePreview checks only the header's offset and
 * length fields. preview also checks that the chosen section lies inside the file, and takes the
 * TIFF whenever it has a length.
 */
#include "platform/codec/EpsPreview.h"

#include "platform/codec/HeaderChecks.h"

namespace imaging::eps {
namespace {

constexpr int kHeaderSize = 30;

bool isDosEps(const QByteArray &head)
{
    return head.size() >= kHeaderSize && head.startsWith("\xc5\xd0\xd3\xc6");
}

} // namespace

bool hasReadablePreview(const QByteArray &head)
{
    if (!isDosEps(head))
        return false;
    // The header's little-endian fields give the WMF offset and length at bytes 12 and 16, and the
    // TIFF offset and length at 20 and 24.
    const quint32 wmfOffset = header::le32(head, 12), wmfLength = header::le32(head, 16);
    const quint32 tiffOffset = header::le32(head, 20), tiffLength = header::le32(head, 24);
    return (tiffLength > 0 && tiffOffset >= kHeaderSize) || (wmfLength > 0 && wmfOffset >= kHeaderSize);
}

Result<Preview> preview(const QByteArray &file)
{
    if (!hasReadablePreview(file))
        return Result<Preview>::failure(QStringLiteral("The EPS file holds no preview image that could be shown."));
    const quint32 wmfOffset = header::le32(file, 12), wmfLength = header::le32(file, 16);
    const quint32 tiffOffset = header::le32(file, 20), tiffLength = header::le32(file, 24);
    const bool tiff = tiffLength > 0;
    const qint64 offset = tiff ? tiffOffset : wmfOffset;
    const qint64 length = tiff ? tiffLength : wmfLength;
    // Both values are held in qint64, so adding two 32-bit fields cannot wrap around.
    if (offset + length > file.size())
        return Result<Preview>::failure(QStringLiteral("The EPS file is truncated: its preview image ends beyond the file."));
    Preview p;
    p.bytes = file.mid(offset, length);
    p.magick = tiff ? "TIFF" : "WMF";
    return p;
}

} // namespace imaging::eps
