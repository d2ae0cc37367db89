#pragma once

#include "platform/codec/FileStamp.h"
#include "platform/codec/ImageCodec.h"

#include <tiffio.h>

#include <optional>

// TIFF through libtiff: every TIFF read and write of the program goes through here.
// Pages are addressed 1-based; only the asked-for directory is decoded.
namespace imaging::tiff {

bool hasTiffSignature(const QByteArray &head);

// The file-type code of a TIFF by the compression of its first page (4, 13..19, 26).
Result<int> fileType(const QString &path);
Result<int> pageCount(const QString &path);

// Pages the file declares beyond those pageCount finds (see imaging::unreadablePages).
int unreadablePages(const QString &path);
Result<FileInfo> fileInfo(const QString &path, int page);
// With stamp, the file's stamp just taken by the caller, which the read trusts as now.
Result<DecodedPage> loadPage(const QString &path, const LoadRequest &request,
                             const std::optional<FileStamp> &stamp = std::nullopt);
Result<QByteArray> readAnnotationBlock(const QString &path, int page);
// The blocks of every page, in page order, read in one walk of the file.
Result<QList<QByteArray>> readAnnotationBlocks(const QString &path);

// Writes one page with options.tiffCompression; with options.append it becomes the next
// page of an existing file. The caller has already chosen the final path (the atomic
// replace of a new file is done by the dispatcher).
Status savePage(const QString &path, const Raster &raster, const SaveOptions &options,
                const QByteArray &annotationBlock);

class TiffHandle;

// This thread's reading handle of the TIFF at path, made current at page; nullptr when
// the page cannot be reached. Valid until the next read on this thread.
TiffHandle *openPageForCopy(const QString &path, int page, qint64 &fileSize);

// Copies page `page` of the TIFF `source` into `path` as coded, without decoding it, when
// the page is already coded the way options ask; false (nothing written) when it is not.
Result<bool> copyPage(const QString &source, int page, const QString &path, const SaveOptions &options,
                      const QByteArray &annotationBlock);

} // namespace imaging::tiff
