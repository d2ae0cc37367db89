/*
 * Chooses where pages go by save type: a TIFF page file, a DCX page file, or one coded page
 * written straight into the replacement. PagesWriter routes each add, copy and finish call to
 * whichever of these open set up. writePage is the one-page path through the same writer. Callers
 * open, add or copy pages in order, call finish, then commit the replacement. The file also reads
 * how each page of a TIFF is stored, from the cached walk of its directories.
 */
#include "platform/codec/PagesWriter.h"

#include "platform/codec/AtomicWrite.h"
#include "platform/codec/DcxContainer.h"
#include "platform/codec/FileStamp.h"
#include "platform/codec/HeldFile.h"
#include "platform/codec/OtherFormats.h"
#include "platform/codec/TiffCodec.h"
#include "platform/codec/TiffDirectories.h"

namespace imaging {
namespace {

bool isTiffType(int type)
{
    return type == 4 || (type >= 13 && type <= 19) || type == 26;
}

} // namespace

PagesWriter::PagesWriter(FileReplacement &out, const SaveOptions &options) : m_out(out), m_options(options) {}

PagesWriter::~PagesWriter() = default;

Result<std::unique_ptr<PagesWriter>> PagesWriter::open(FileReplacement &out, const SaveOptions &options)
{
    initialise();
    std::unique_ptr<PagesWriter> writer(new PagesWriter(out, options));
    // TIFF types are checked first, then the DCX type, then types canWriteType refuses. Any
    // remaining type has neither member set and is coded whole in add.
    if (isTiffType(options.fileType)) {
        Result<std::unique_ptr<tiff::PageFile>> file = tiff::PageFile::open(out, options);
        if (!file)
            return file.status();
        writer->m_tiff = std::move(*file);
    } else if (options.fileType == 24) {
        writer->m_dcx = std::make_unique<formats::dcx::PageFile>(out);
    } else if (!canWriteType(options.fileType)) {
        return Status::failure(QStringLiteral("Image Sorvane cannot write files of type %1.").arg(options.fileType));
    }
    return writer;
}

Status PagesWriter::add(const Raster &raster, const QByteArray &annotationBlock)
{
    if (raster.isNull())
        return Status::failure(QStringLiteral("There is no image to save."));
    if (m_tiff)
        return m_tiff->add(raster, annotationBlock);
    // Every other format holds one page, coded whole (a DCX holds PCX pages).
    if (!m_dcx && m_pages > 0)
        return Status::failure(QStringLiteral("A page cannot be added to \"%1\": its format holds one page only.").arg(m_out.target()));
    const Result<QByteArray> bytes = formats::encodePage(raster, m_options);
    if (!bytes)
        return bytes.status();
    // The count rises before the write, so after a failed write any further page for a one-page
    // format is refused as well.
    ++m_pages;
    return m_dcx ? m_dcx->add(*bytes) : m_out.write(*bytes);
}

Result<bool> PagesWriter::copy(const QString &source, int page, const QByteArray &annotationBlock)
{
    // Writers that are not TIFF always answer false, which tells the caller to decode the page and
    // add it instead.
    return m_tiff ? m_tiff->copy(source, page, annotationBlock) : Result<bool>(false);
}

Status PagesWriter::finish()
{
    if (m_tiff)
        return m_tiff->finish();
    // A one-page format was written whole in add, so it has nothing left to end.
    return m_dcx ? m_dcx->finish() : Status();
}

Status writePage(FileReplacement &out, const Raster &raster, const SaveOptions &options, const QByteArray &annotationBlock)
{
    initialise();
    // These checks run before open, so a refused save never sets up a page file.
    if (!canWriteType(options.fileType))
        return Status::failure(QStringLiteral("Image Sorvane cannot write files of type %1.").arg(options.fileType));
    if (raster.isNull())
        return Status::failure(QStringLiteral("There is no image to save."));
    Result<std::unique_ptr<PagesWriter>> writer = PagesWriter::open(out, options);
    if (!writer)
        return writer.status();
    if (Status added = (*writer)->add(raster, annotationBlock); !added)
        return added;
    return (*writer)->finish();
}

std::shared_ptr<const std::vector<PageForm>> storedPageForms(const QString &path)
{
    // One shared empty list serves every miss.
    static const auto none = std::make_shared<const std::vector<PageForm>>();
    const std::optional<FileStamp> stamp = stampOf(path);
    const std::shared_ptr<const tiff::Directories> directories = stamp ? tiff::directoriesOf(path, *stamp) : nullptr;
    // Only a walk that reached the end of the chain counts; any other ending gives the empty list.
    if (!directories || directories->ending != tiff::Directories::Ending::Ends)
        return none;
    // The aliasing constructor points at the forms while keeping the whole Directories alive.
    return std::shared_ptr<const std::vector<PageForm>>(directories, &directories->forms);
}

std::shared_ptr<const std::vector<PageForm>> storedPageForms(const HeldFile &file)
{
    using Forms = std::shared_ptr<const std::vector<PageForm>>;
    const Result<Forms> forms = file.read<Forms>([](const QString &name) -> Result<Forms> { return storedPageForms(name); });
    return forms ? *forms : storedPageForms(QString());
}

bool copiesAsCoded(const PageForm &form, const SaveOptions &options)
{
    // Only TIFF save types can copy a page as coded; tiff::copiesAsCoded judges the compression
    // and the layout.
    return isTiffType(options.fileType) && tiff::copiesAsCoded(form, options);
}

} // namespace imaging
