#pragma once

#include "platform/codec/FileStamp.h"
#include "platform/codec/ImageCodec.h"
#include "platform/codec/PageForm.h"

#include <tiffio.h>

#include <memory>
#include <optional>

namespace imaging {
class FileReplacement;
}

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

// Writes one page with options.tiffCompression into path, a new file, or, with
// options.append, the next page of an existing one, written in place.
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

// Whether a page stored in form is copied as coded into a file written with options (the
// test copyPage and PageFile::copy make on the page's own tags, for a page that is whole).
bool copiesAsCoded(const PageForm &form, const SaveOptions &options);

// A new TIFF written page after page through out's descriptor, held open from the first
// page to the last: no page reopens the file or follows its chain of pages again.
class PageFile {
public:
    static Result<std::unique_ptr<PageFile>> open(FileReplacement &out, const SaveOptions &options);
    ~PageFile();
    PageFile(const PageFile &) = delete;
    PageFile &operator=(const PageFile &) = delete;

    // Codes raster as the next page, with options.tiffCompression.
    Status add(const Raster &raster, const QByteArray &annotationBlock);
    // Copies page `page` of the TIFF source as the next page, as coded, when it is coded the
    // way the file is written; false, with nothing written, when it must be decoded and added.
    Result<bool> copy(const QString &source, int page, const QByteArray &annotationBlock);
    // Closes the file after its last page.
    Status finish();

private:
    PageFile(FileReplacement &out, const SaveOptions &options);
    struct Source;
    // The handle of source made current at page; nullptr when the page cannot be reached.
    TiffHandle *sourceAt(const QString &source, int page);

    FileReplacement &m_out;
    SaveOptions m_options;
    std::unique_ptr<TiffHandle> m_file;
    std::unique_ptr<Source> m_source;
    bool m_finished = false;
};

} // namespace imaging::tiff
