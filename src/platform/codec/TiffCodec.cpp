#include "platform/codec/TiffCodec.h"

#include "platform/codec/Conversions.h"
#include "platform/codec/IccProfiles.h"
#include "platform/codec/MemoryBudget.h"
#include "platform/codec/ScaleToGrey.h"
#include "platform/codec/TiffDecode.h"
#include "platform/codec/TiffDirectories.h"
#include "platform/codec/TiffHandle.h"
#include "platform/codec/TiffWideSamples.h"

#include <QFile>

namespace imaging::tiff {
namespace {

// "... : reason." with libtiff's own words added when it said something.
QString withDetail(QString reason, const TiffHandle &file)
{
    // A reason worded as a sentence of its own loses its full stop: the message ends with one.
    while (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    const QString detail = file.error();
    if (detail.isEmpty() || reason.contains(detail))
        return reason;
    return QStringLiteral("%1 (%2)").arg(reason, detail);
}

Status cannotOpen(const QString &path, const TiffHandle &file)
{
    const QString detail = file.error().isEmpty() ? QStringLiteral("the file is not a valid TIFF file") : file.error();
    return Status::failure(QStringLiteral("The file \"%1\" cannot be read as a TIFF image: %2.").arg(path, detail));
}

Status pageFailure(const QString &path, int page, const QString &reason, const TiffHandle &file)
{
    return Status::failure(QStringLiteral("Page %1 of \"%2\" cannot be read: %3.")
                               .arg(page)
                               .arg(path, withDetail(reason, file)));
}

// A page whose data ran out is refused rather than shown with its tail made up.
Status checkComplete(const QString &path, int page, const TiffHandle &file)
{
    const QString warning = file.dataCutShort();
    if (warning.isEmpty())
        return {};
    return Status::failure(QStringLiteral("Page %1 of \"%2\" cannot be read: the image data is incomplete (%3).")
                               .arg(page)
                               .arg(path, warning));
}

Result<TiffHandle> openFile(const QString &path, bool mapped = false)
{
    TiffHandle file = TiffHandle::openForReading(path, mapped);
    if (!file)
        return cannotOpen(path, file);
    return file;
}

// Makes page (1-based) the current directory: straight from where the page starts when
// the file's chain of pages is known, else by libtiff's walk down the chain, which also
// says why a page cannot be reached.
Status selectPage(TiffHandle &file, const QString &path, int page, const FileStamp &stamp)
{
    if (page < 1)
        return Status::failure(QStringLiteral("Page %1 does not exist in \"%2\".").arg(page).arg(path));
    TIFF *tif = file.get();
    file.clearError();
    const std::shared_ptr<const Directories> directories = directoriesOf(path, stamp);
    if (directories && size_t(page) <= directories->offsets.size()) {
        const quint64 offset = directories->offsets[size_t(page - 1)];
        if (TIFFCurrentDirOffset(tif) == offset && TIFFCurrentRow(tif) == quint32(-1) && TIFFCurrentStrip(tif) == quint32(-1))
            return {};
        if (TIFFSetSubDirectory(tif, offset))
            return {};
    } else if (page == 1) {
        return {};
    } else if (TIFFSetDirectory(tif, tdir_t(page - 1))) {
        return {};
    }
    file.clearError();
    const tdir_t count = directories ? tdir_t(directories->offsets.size()) : TIFFNumberOfDirectories(tif);
    if (tdir_t(page) > count)
        return Status::failure(QStringLiteral("Page %1 does not exist in \"%2\".").arg(page).arg(path));
    // libtiff's own words name the file again and speak of its internals.
    return Status::failure(QStringLiteral("Page %1 of \"%2\" cannot be read: its directory is damaged.").arg(page).arg(path));
}

// Each thread keeps its last file open (a libtiff handle is never shared between
// threads), so reading its pages one after another opens it once.
struct ThreadReader {
    FileStamp stamp;
    TiffHandle file;
};

ThreadReader &threadReader()
{
    thread_local ThreadReader reader;
    return reader;
}

// This thread's handle of path made current at page; valid until the next call on this
// thread. A file changed since it was opened is opened again. known is the file's stamp
// when the caller has just taken it.
Result<TiffHandle *> openAtPage(const QString &path, int page, FileStamp *stampOut = nullptr,
                                const std::optional<FileStamp> &known = std::nullopt)
{
    ThreadReader &reader = threadReader();
    const std::optional<FileStamp> now = known ? known : stampOf(path);
    bool opened = false;
    if (!reader.file || !now || !(*now == reader.stamp)) {
        reader.file = TiffHandle::openForReading(path);
        if (!reader.file)
            return cannotOpen(path, reader.file);
        const std::optional<FileStamp> stamp = stampOf(TIFFFileno(reader.file.get()));
        reader.stamp = stamp ? *stamp : FileStamp {};
        opened = true;
    }
    // A file just opened is at its first page: showing page 1 never waits for the chain of
    // a long document to be followed.
    if (opened && page == 1) {
        if (stampOut)
            *stampOut = reader.stamp;
        return &reader.file;
    }
    if (Status s = selectPage(reader.file, path, page, reader.stamp); !s) {
        reader.file = TiffHandle();
        return s;
    }
    if (stampOut)
        *stampOut = reader.stamp;
    return &reader.file;
}

// Drops this thread's handle after a failure part-way through a page, so the next read
// starts from a clean handle.
void forgetThreadReader()
{
    threadReader().file = TiffHandle();
}

// libtiff keeps the buffer of the last coded strip it read until the handle closes; a
// handle kept open after a page with huge strips would hold that much memory for nothing.
constexpr quint64 kLargestStripKeptOpen = 4 * 1024 * 1024;

void closeIfHoldingLargeStrips()
{
    ThreadReader &reader = threadReader();
    if (!reader.file)
        return;
    TIFF *tif = reader.file.get();
    const quint32 count = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    for (quint32 i = 0; i < count; ++i) {
        if (TIFFGetStrileByteCount(tif, i) > kLargestStripKeptOpen) {
            forgetThreadReader();
            return;
        }
    }
}

int fileTypeOfCompression(TIFF *tif, quint16 compression)
{
    switch (compression) {
    case COMPRESSION_CCITTRLE: return 13;
    case COMPRESSION_CCITTFAX3: {
        quint32 options = 0;
        TIFFGetField(tif, TIFFTAG_GROUP3OPTIONS, &options);
        return (options & GROUP3OPT_2DENCODING) ? 26 : 14;
    }
    case COMPRESSION_CCITTFAX4: return 15;
    case COMPRESSION_LZW: return 16;
    case COMPRESSION_PACKBITS: return 17;
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG: return 18;
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE: return 19;
    default: return 4;
    }
}

} // namespace

bool hasTiffSignature(const QByteArray &head)
{
    return head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4))
        || head.startsWith(QByteArray("II+\0", 4)) || head.startsWith(QByteArray("MM\0+", 4));
}

Result<int> fileType(const QString &path)
{
    Result<TiffHandle> file = openFile(path);
    if (!file) {
        // A file that says it is a TIFF stays one when its first page is damaged, so the
        // reader's message, not "unknown format", is what the user gets.
        QFile probe(path);
        if (probe.open(QIODevice::ReadOnly) && hasTiffSignature(probe.read(4)))
            return 4;
        return file.status();
    }
    quint16 compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(file->get(), TIFFTAG_COMPRESSION, &compression);
    return fileTypeOfCompression(file->get(), compression);
}

Result<int> pageCount(const QString &path)
{
    const std::optional<FileStamp> stamp = stampOf(path);
    const std::shared_ptr<const Directories> directories = stamp ? directoriesOf(path, *stamp) : nullptr;
    if (directories && directories->ending != Directories::Ending::NotTiff && !directories->offsets.empty())
        return int(std::min<size_t>(directories->offsets.size(), size_t(std::numeric_limits<int>::max())));
    Result<TiffHandle> file = openFile(path);
    if (!file)
        return file.status();
    // libtiff stops at a directory link that points back into the chain, so a looping
    // file yields the pages before the loop.
    const tdir_t count = TIFFNumberOfDirectories(file->get());
    return int(std::min<tdir_t>(std::max<tdir_t>(count, 1), tdir_t(std::numeric_limits<int>::max())));
}

int unreadablePages(const QString &path)
{
    const std::optional<FileStamp> stamp = stampOf(path);
    const std::shared_ptr<const Directories> directories = stamp ? directoriesOf(path, *stamp) : nullptr;
    if (!directories || directories->ending != Directories::Ending::LeadsOutside || directories->offsets.empty())
        return 0;
    const int readable = int(std::min<size_t>(directories->offsets.size(), size_t(std::numeric_limits<int>::max())));
    // The chain of pages leads out of the file: at least one page is missing, and as many
    // as the first page's page-number tag says the document has, when it says more.
    int declared = 0;
    if (Result<TiffHandle *> file = openAtPage(path, 1); file.ok()) {
        quint16 number = 0;
        quint16 total = 0;
        if (TIFFGetField((*file)->get(), TIFFTAG_PAGENUMBER, &number, &total) == 1)
            declared = total;
    }
    return std::max(1, declared - readable);
}

Result<FileInfo> fileInfo(const QString &path, int page)
{
    Result<TiffHandle *> file = openAtPage(path, page);
    if (!file)
        return file.status();
    Result<PageLayout> layout = readLayout((*file)->get());
    if (!layout)
        return pageFailure(path, page, layout.error(), **file);
    FileInfo info;
    info.width = layout->uprightSize().width();
    info.height = layout->uprightSize().height();
    info.bitsPerPixel = layout->bitsPerPixel();
    info.bitsPerSample = layout->bitsPerSample;
    info.resolutionUnit = layout->resolutionUnit;
    info.resolutionX = layout->resolutionX;
    info.resolutionY = layout->resolutionY;
    if (layout->bitsPerPixel() == 1 && layout->photometric == PHOTOMETRIC_PALETTE) {
        const Result<QList<QRgb>> colours = colourTable((*file)->get(), *layout);
        info.colouredBitonal = colours && !areBlackAndWhite(colours->at(0), colours->at(1));
    }
    return info;
}

namespace {

Result<DecodedPage> loadPageOnThisThread(const QString &path, const LoadRequest &request,
                                         const std::optional<FileStamp> &known)
{
    FileStamp stamp;
    Result<TiffHandle *> opened = openAtPage(path, request.page, &stamp, known);
    if (!opened)
        return opened.status();
    TiffHandle *file = *opened;
    TIFF *tif = file->get();
    DecodedPage page;
    file->clearError();
    Result<PageLayout> layout = readLayout(tif);
    if (!layout)
        return pageFailure(path, request.page, layout.error(), *file);
    TiffHandle mappedFile;
    if (layout->tiled) {
        // Tiles are read through a mapping (see TiffHandle::openForReading).
        mappedFile = TiffHandle::openForReading(path, true);
        if (!mappedFile)
            return cannotOpen(path, mappedFile);
        file = &mappedFile;
        tif = file->get();
        if (Status s = selectPage(*file, path, request.page, stamp); !s)
            return s;
        file->clearError();
        layout = readLayout(tif);
        if (!layout)
            return pageFailure(path, request.page, layout.error(), *file);
    }
    page.fullSize = layout->uprightSize();

    quint32 blockSize = 0;
    void *block = nullptr;
    if (TIFFGetField(tif, kAnnotationTag, &blockSize, &block) && block && blockSize > 0)
        page.annotationBlock = QByteArray(static_cast<const char *>(block), int(blockSize));

    if (!dataStartsInside(tif, stamp.size))
        return pageFailure(path, request.page, QStringLiteral("its image data lies beyond the end of the file"), *file);

    const QSize target = convert::fitSize(page.fullSize, request.reduceTo);
    const bool greyReduction = canReduceStreaming(*layout);
    if (target != page.fullSize && (greyReduction || canReduceColourStreaming(*layout))) {
        Result<QImage> reduced = greyReduction ? reduceStreaming(tif, *layout, target)
                                               : reduceColourStreaming(tif, *layout, target);
        if (!reduced)
            return pageFailure(path, request.page, reduced.error(), *file);
        if (Status s = checkComplete(path, request.page, *file); !s)
            return s;
        page.raster.image = *reduced;
        page.raster.bitsPerPixel = naturalBitsPerPixel(page.raster.image);
        page.raster.resolutionUnit = layout->resolutionUnit;
        page.raster.resolutionX = layout->resolutionX;
        page.raster.resolutionY = layout->resolutionY;
        page.reduced = true;
        return page;
    }

    budget::Share share;
    if (Status s = share.take(path, decodeBytes(tif, *layout, stamp.size), request); !s)
        return s;
    // A large page of many strips is decoded by several threads, each with a handle of its own.
    const auto openBand = [&]() -> TiffHandle {
        TiffHandle band = TiffHandle::openForReading(path);
        return band && selectPage(band, path, request.page, stamp).ok() ? std::move(band) : TiffHandle();
    };
    QString bandCutShort;
    Result<Raster> raster = needsWideSampleReader(tif, *layout) ? decodeWideSamples(tif, path, request.page, *layout)
                          : decodesInBands(tif, *layout)       ? decodePageInBands(tif, *layout, openBand, &bandCutShort)
                                                               : decodePage(tif, *layout);
    if (!raster)
        return pageFailure(path, request.page, raster.error(), *file);
    if (Status s = checkComplete(path, request.page, *file); !s)
        return s;
    if (!bandCutShort.isEmpty())
        return Status::failure(QStringLiteral("Page %1 of \"%2\" cannot be read: the image data is incomplete (%3).")
                                   .arg(request.page)
                                   .arg(path, bandCutShort));
    page.raster = std::move(*raster);
    quint32 profileSize = 0;
    void *profile = nullptr;
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &profileSize, &profile) && profile && profileSize > 0)
        page.raster.iccProfile = icc::usable(QByteArray(static_cast<const char *>(profile), qsizetype(profileSize)));
    if (target != page.fullSize) {
        // The full page lives only until its rendition is made.
        page.raster.image = convert::scaleToFit(page.raster.image, target);
        page.raster.bitsPerPixel = naturalBitsPerPixel(page.raster.image);
        page.reduced = true;
    }
    return page;
}

} // namespace

Result<DecodedPage> loadPage(const QString &path, const LoadRequest &request, const std::optional<FileStamp> &stamp)
{
    Result<DecodedPage> page = loadPageOnThisThread(path, request, stamp);
    if (!page)
        forgetThreadReader();
    else
        closeIfHoldingLargeStrips();
    return page;
}

TiffHandle *openPageForCopy(const QString &path, int page, qint64 &fileSize)
{
    FileStamp stamp;
    Result<TiffHandle *> file = openAtPage(path, page, &stamp);
    if (!file)
        return nullptr;
    fileSize = stamp.size;
    return *file;
}

namespace {

// Every page's annotation block where directories says it lies; a block that does not lie
// inside the file, or one larger than a decode may take, reads as none, as libtiff has it.
Result<QList<QByteArray>> readBlocks(const QString &path, const Directories &directories, qint64 fileSize)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Status::failure(QStringLiteral("The file \"%1\" cannot be read: %2.").arg(path, file.errorString()));
    QList<QByteArray> blocks;
    blocks.reserve(qsizetype(directories.annotations.size()));
    for (const Directories::Block &block : directories.annotations) {
        QByteArray bytes;
        if (block.bytes > 0 && block.bytes <= quint64(budget::kBytes) && block.offset <= quint64(fileSize)
            && block.bytes <= quint64(fileSize) - block.offset && file.seek(qint64(block.offset))) {
            bytes = file.read(qint64(block.bytes));
            if (bytes.size() != qsizetype(block.bytes))
                bytes.clear();
        }
        blocks.append(bytes);
    }
    return blocks;
}

} // namespace

Result<QByteArray> readAnnotationBlock(const QString &path, int page)
{
    Result<TiffHandle *> file = openAtPage(path, page);
    if (!file)
        return file.status();
    quint32 size = 0;
    void *block = nullptr;
    if (!TIFFGetField((*file)->get(), kAnnotationTag, &size, &block) || !block || size == 0)
        return QByteArray();
    return QByteArray(static_cast<const char *>(block), int(size));
}

Result<QList<QByteArray>> readAnnotationBlocks(const QString &path)
{
    // The walk that found where the pages start found their blocks too: they are read
    // straight from where they lie, without libtiff reading any page's directory.
    const std::optional<FileStamp> stamp = stampOf(path);
    const std::shared_ptr<const Directories> directories = stamp ? directoriesOf(path, *stamp) : nullptr;
    if (directories && directories->ending == Directories::Ending::Ends && !directories->offsets.empty()
        && directories->annotations.size() == directories->offsets.size())
        return readBlocks(path, *directories, stamp->size);
    Result<TiffHandle> file = openFile(path);
    if (!file)
        return file.status();
    // One walk down the directory chain; libtiff refuses a directory link that points
    // back into the chain, which ends the walk.
    QList<QByteArray> blocks;
    do {
        quint32 size = 0;
        void *block = nullptr;
        if (TIFFGetField(file->get(), kAnnotationTag, &size, &block) && block && size > 0)
            blocks.append(QByteArray(static_cast<const char *>(block), int(size)));
        else
            blocks.append(QByteArray());
    } while (TIFFReadDirectory(file->get()));
    return blocks;
}

} // namespace imaging::tiff
