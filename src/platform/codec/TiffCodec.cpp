#include "platform/codec/TiffCodec.h"

namespace imaging::tiff {

bool hasTiffSignature(const QByteArray &head)
{
    return head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4))
        || head.startsWith(QByteArray("II+\0", 4)) || head.startsWith(QByteArray("MM\0+", 4));
}

Result<int> fileType(const QString &) { return 4; }
Result<int> pageCount(const QString &) { return Result<int>::failure(QStringLiteral("TIFF reading is not available yet.")); }
Result<FileInfo> fileInfo(const QString &, int) { return Result<FileInfo>::failure(QStringLiteral("TIFF reading is not available yet.")); }
Result<DecodedPage> loadPage(const QString &, const LoadRequest &) { return Result<DecodedPage>::failure(QStringLiteral("TIFF reading is not available yet.")); }
Result<QByteArray> readAnnotationBlock(const QString &, int) { return Result<QByteArray>::failure(QStringLiteral("TIFF reading is not available yet.")); }
Status savePage(const QString &, const Raster &, const SaveOptions &, const QByteArray &) { return Status::failure(QStringLiteral("TIFF writing is not available yet.")); }

} // namespace imaging::tiff
