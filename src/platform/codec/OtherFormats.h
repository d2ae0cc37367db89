#pragma once

#include "platform/codec/ImageCodec.h"

// Every format but TIFF: Qt's readers, libjpeg for JPEG writing, ImageMagick (Magick++)
// for PCX, DCX, TGA, GIF writing, WPG, WMF, RLE, CALS, ASCII PNM and the rest, Poppler for PDF.
namespace imaging::formats {

void initialise();

Result<int> pageCount(const QString &path, int fileType);
Result<FileInfo> fileInfo(const QString &path, int fileType, int page);
Result<DecodedPage> loadPage(const QString &path, int fileType, const LoadRequest &request);
bool canWrite(int saveType);
// Writes one page of a non-TIFF type; with options.append (DCX) adds a page to an existing file.
Status savePage(const QString &path, const Raster &raster, const SaveOptions &options);

} // namespace imaging::formats
