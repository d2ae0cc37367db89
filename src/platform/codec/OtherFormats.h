#pragma once

#include "platform/codec/ImageCodec.h"

#include <optional>

// Every format but TIFF: Qt's readers, libjpeg for JPEG writing, ImageMagick (Magick++)
// for TGA, GIF writing, WPG, WMF, RLE, CALS, ASCII PNM, PAM and the rest, the program's own
// decoder for PCX and DCX, Poppler for PDF.
namespace imaging::formats {

void initialise();

Result<int> pageCount(const QString &path, int fileType);
Result<FileInfo> fileInfo(const QString &path, int fileType, int page);
Result<DecodedPage> loadPage(const QString &path, int fileType, const LoadRequest &request);
// Why a file no reader recognises is refused, when it is one of a known format cut short
// (a TGA, whose header alone does not tell it); nullopt for a file of no known format.
std::optional<Status> refusalOfUnrecognised(const QString &path);
bool canWrite(int saveType);
// The bytes of a one-page file of a non-TIFF type (for DCX, of its PCX page).
Result<QByteArray> encodePage(const Raster &raster, const SaveOptions &options);
// Adds a page to the DCX file at path, in place (a missing file becomes a one-page DCX);
// every other type holds one page only.
Status appendPage(const QString &path, const Raster &raster, const SaveOptions &options);

} // namespace imaging::formats
