#pragma once

#include "platform/codec/ImageCodec.h"
#include "platform/codec/PageForm.h"

#include <memory>
#include <vector>

// Writing a file through a FileReplacement: one page, or a document of several (TIFF, DCX)
// page after page, the file held open from the first page to the last.
namespace imaging {

class FileReplacement;
class HeldFile;

namespace tiff {
class PageFile;
}
namespace formats::dcx {
class PageFile;
}

class PagesWriter {
public:
    // A writer of options.fileType into out, which it does not own: a TIFF or a DCX takes
    // page after page, any other format one page.
    static Result<std::unique_ptr<PagesWriter>> open(FileReplacement &out, const SaveOptions &options);
    ~PagesWriter();
    PagesWriter(const PagesWriter &) = delete;
    PagesWriter &operator=(const PagesWriter &) = delete;

    // Codes raster as the next page; its annotation block is kept with it in a TIFF.
    Status add(const Raster &raster, const QByteArray &annotationBlock);
    // Copies page `page` of the TIFF source (a name that reaches it) as the next page as it
    // is coded, when that is how the file is written; false, with nothing written, when it
    // must be decoded and added instead.
    Result<bool> copy(const QString &source, int page, const QByteArray &annotationBlock);
    // Ends the file after its last page; commit the replacement after.
    Status finish();

private:
    PagesWriter(FileReplacement &out, const SaveOptions &options);

    FileReplacement &m_out;
    SaveOptions m_options;
    std::unique_ptr<tiff::PageFile> m_tiff;
    std::unique_ptr<formats::dcx::PageFile> m_dcx;
    int m_pages = 0;
};

// Writes raster as the whole of out, a file of one page in options.fileType.
Status writePage(FileReplacement &out, const Raster &raster, const SaveOptions &options,
                 const QByteArray &annotationBlock = {});

// How each page of the TIFF reached as path is stored, from the one walk of its pages; an
// empty list for a file that is no TIFF, or whose pages cannot all be reached.
std::shared_ptr<const std::vector<PageForm>> storedPageForms(const QString &path);
// The same for a held file, while it holds what it held when opened.
std::shared_ptr<const std::vector<PageForm>> storedPageForms(const HeldFile &file);

// Whether a page stored in form goes into a file written with options as it is coded, with
// nothing lost: the same TIFF compression, in plain strips.
bool copiesAsCoded(const PageForm &form, const SaveOptions &options);

} // namespace imaging
