#pragma once

#include "platform/codec/ImageCodec.h"

// Formats Qt's own readers handle best: PNG, BMP, GIF, every JPEG variant (with DCT
// scaling for thumbnails), ICO and the Netpbm family (ASCII and binary).
namespace imaging::formats::qt {

bool reads(int fileType);
Result<int> pageCount(const QString &path, int fileType);
Result<FileInfo> fileInfo(const QString &path, int fileType, int page);
// Qt's readers decode a GIF or BMP cut short as far as they get, without an error: such a
// file is refused here, before any reader sees it. (A JPEG cut short is shown with a note.)
Status checkComplete(const QString &path, int fileType);
// Decodes a page of a file that passed checkComplete.
Result<DecodedPage> loadPage(const QString &path, int fileType, const LoadRequest &request);

} // namespace imaging::formats::qt
