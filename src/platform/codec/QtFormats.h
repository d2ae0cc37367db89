#pragma once

#include "platform/codec/ImageCodec.h"

// Formats Qt's own readers handle best: PNG, BMP, GIF, every JPEG variant (with DCT
// scaling for thumbnails), ICO and the Netpbm family (ASCII and binary).
namespace imaging::formats::qt {

bool reads(int fileType);
Result<int> pageCount(const QString &path, int fileType);
Result<FileInfo> fileInfo(const QString &path, int fileType, int page);
Result<DecodedPage> loadPage(const QString &path, int fileType, const LoadRequest &request);

} // namespace imaging::formats::qt
