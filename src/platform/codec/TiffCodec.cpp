#include "platform/codec/TiffCodec.h"

#include "platform/codec/Conversions.h"
#include "platform/codec/MemoryBudget.h"
#include "platform/codec/ScaleToGrey.h"
#include "platform/codec/TiffDecode.h"
#include "platform/codec/TiffHandle.h"

#include <QFile>
#include <QFileInfo>

namespace imaging::tiff {
namespace {

// "... : reason." with libtiff's own words added when it said something.
QString withDetail(const QString &reason, const TiffHandle &file)
{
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

// Makes page (1-based) the current directory. Reading directories one by one until the
// asked-for one reads only their entry counts and links, not their tags.
Status selectPage(TiffHandle &file, const QString &path, int page)
{
    if (page < 1)
        return Status::failure(QStringLiteral("Page %1 does not exist in \"%2\".").arg(page).arg(path));
    if (page == 1)
        return {};
    file.clearError();
    if (TIFFSetDirectory(file.get(), tdir_t(page - 1)))
        return {};
    const QString detail = file.error();
    file.clearError();
    const tdir_t count = TIFFNumberOfDirectories(file.get());
    if (tdir_t(page) > count)
        return Status::failure(QStringLiteral("Page %1 does not exist in \"%2\".").arg(page).arg(path));
    return Status::failure(QStringLiteral("Page %1 of \"%2\" cannot be read: %3.")
                               .arg(page)
                               .arg(path, detail.isEmpty() ? QStringLiteral("its directory is damaged") : detail));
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
    Result<TiffHandle> file = openFile(path);
    if (!file)
        return file.status();
    // libtiff stops at a directory link that points back into the chain, so a looping
    // file yields the pages before the loop.
    const tdir_t count = TIFFNumberOfDirectories(file->get());
    return int(std::min<tdir_t>(std::max<tdir_t>(count, 1), tdir_t(std::numeric_limits<int>::max())));
}

Result<FileInfo> fileInfo(const QString &path, int page)
{
    Result<TiffHandle> file = openFile(path);
    if (!file)
        return file.status();
    if (Status s = selectPage(*file, path, page); !s)
        return s;
    Result<PageLayout> layout = readLayout(file->get());
    if (!layout)
        return pageFailure(path, page, layout.error(), *file);
    FileInfo info;
    info.width = layout->uprightSize().width();
    info.height = layout->uprightSize().height();
    info.bitsPerPixel = layout->bitsPerPixel();
    info.resolutionUnit = layout->resolutionUnit;
    info.resolutionX = layout->resolutionX;
    info.resolutionY = layout->resolutionY;
    return info;
}

Result<DecodedPage> loadPage(const QString &path, const LoadRequest &request)
{
    Result<TiffHandle> file = openFile(path);
    if (!file)
        return file.status();
    TIFF *tif = file->get();
    quint16 firstCompression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &firstCompression);
    DecodedPage page;
    page.fileType = fileTypeOfCompression(tif, firstCompression);

    if (Status s = selectPage(*file, path, request.page); !s)
        return s;
    file->clearError();
    Result<PageLayout> layout = readLayout(tif);
    if (!layout)
        return pageFailure(path, request.page, layout.error(), *file);
    if (layout->tiled) {
        // Tiles are read through a mapping (see TiffHandle::openForReading).
        file = openFile(path, true);
        if (!file)
            return file.status();
        tif = file->get();
        if (Status s = selectPage(*file, path, request.page); !s)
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

    if (!dataStartsInside(tif, QFileInfo(path).size()))
        return pageFailure(path, request.page, QStringLiteral("its image data lies beyond the end of the file"), *file);

    const QSize target = convert::fitSize(page.fullSize, request.reduceTo);
    if (target != page.fullSize && canReduceStreaming(*layout)) {
        Result<QImage> reduced = reduceStreaming(tif, *layout, target);
        if (!reduced)
            return pageFailure(path, request.page, reduced.error(), *file);
        if (Status s = checkComplete(path, request.page, *file); !s)
            return s;
        page.raster.image = *reduced;
        page.raster.bitsPerPixel = 8;
        page.raster.resolutionUnit = layout->resolutionUnit;
        page.raster.resolutionX = layout->resolutionX;
        page.raster.resolutionY = layout->resolutionY;
        page.reduced = true;
        return page;
    }

    budget::Share share;
    if (Status s = share.take(path, decodeBytes(tif, *layout, QFileInfo(path).size())); !s)
        return s;
    Result<Raster> raster = decodePage(tif, *layout);
    if (!raster)
        return pageFailure(path, request.page, raster.error(), *file);
    if (Status s = checkComplete(path, request.page, *file); !s)
        return s;
    page.raster = std::move(*raster);
    if (target != page.fullSize) {
        // The full page lives only until its rendition is made.
        page.raster.image = convert::scaleToFit(page.raster.image, target);
        page.raster.bitsPerPixel = naturalBitsPerPixel(page.raster.image);
        page.reduced = true;
    }
    return page;
}

Result<QByteArray> readAnnotationBlock(const QString &path, int page)
{
    Result<TiffHandle> file = openFile(path);
    if (!file)
        return file.status();
    if (Status s = selectPage(*file, path, page); !s)
        return s;
    quint32 size = 0;
    void *block = nullptr;
    if (!TIFFGetField(file->get(), kAnnotationTag, &size, &block) || !block || size == 0)
        return QByteArray();
    return QByteArray(static_cast<const char *>(block), int(size));
}

Result<QList<QByteArray>> readAnnotationBlocks(const QString &path)
{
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
