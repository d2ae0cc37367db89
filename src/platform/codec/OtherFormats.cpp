#include "platform/codec/OtherFormats.h"

namespace imaging::formats {

void initialise() {}

Result<int> pageCount(const QString &, int) { return Result<int>::failure(QStringLiteral("Unsupported format")); }
Result<FileInfo> fileInfo(const QString &, int, int) { return Result<FileInfo>::failure(QStringLiteral("Unsupported format")); }
Result<DecodedPage> loadPage(const QString &, int, const LoadRequest &) { return Result<DecodedPage>::failure(QStringLiteral("Unsupported format")); }
bool canWrite(int) { return false; }
Status savePage(const QString &, const Raster &, const SaveOptions &) { return Status::failure(QStringLiteral("Unsupported format")); }

} // namespace imaging::formats
