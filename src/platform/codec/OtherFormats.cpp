#include "platform/codec/OtherFormats.h"

#include "platform/codec/AtomicWrite.h"
#include "platform/codec/BmpForms.h"
#include "platform/codec/DcxContainer.h"
#include "platform/codec/HeaderChecks.h"
#include "platform/codec/IccProfiles.h"
#include "platform/codec/JpegWriter.h"
#include "platform/codec/MagickFormats.h"
#include "platform/codec/MagickImages.h"
#include "platform/codec/MagickWriters.h"
#include "platform/codec/PdfReader.h"
#include "platform/codec/QtFormats.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

// Routes every non-TIFF type to the library that reads or writes it best: Qt for the
// formats it decodes natively, Poppler for PDF, ImageMagick for the rest; libjpeg for
// JPEG writing, and our own DCX container around ImageMagick's PCX pages.
namespace imaging::formats {
namespace {

Status unreadable(int fileType)
{
    return Status::failure(QStringLiteral("Image Sorvane cannot read files of type %1.").arg(fileType));
}

// Larger icon files than this are not read whole to learn whether they are cut short.
constexpr qint64 kMaxIconBytes = 64LL * 1024 * 1024;

Result<DecodedPage> decodePage(const QString &path, int fileType, const LoadRequest &request);

// The note for an icon whose end cuts off one of its pictures: the file is damaged, and
// only the pictures before the cut can be read. Empty for a whole icon.
QString iconCutShortNote(const QString &path);

// What Qt's reader gave, or, when it refused a type ImageMagick also reads, what
// ImageMagick gives; Qt's reason stands when both refuse, unless the page is larger than
// ImageMagick may take: that is then the reason.
template <typename T, typename Second>
Result<T> secondReaderIfRefused(Result<T> first, const QString &path, int fileType, Second second)
{
    if (first.ok() || !magickio::readsAfterQt(fileType))
        return first;
    Result<T> again = second();
    return again.ok() || magickio::beyondPageLimit(path, fileType) ? again : first;
}

} // namespace

void initialise()
{
    magick::initialise();
    pdf::initialise();
}

Result<int> pageCount(const QString &path, int fileType)
{
    if (qt::reads(fileType)) {
        Result<int> count = qt::pageCount(path, fileType);
        if (!count)
            return magickio::readsAfterQt(fileType) && magickio::fileInfo(path, fileType, 1) ? Result<int>(1) : count;
        // An icon's directory may name more entries than the file holds; only the icons
        // that can be read count (each is small).
        if (fileType == 20) {
            // Each entry takes 16 bytes after the 6-byte header: a count the file cannot
            // hold is cut to what it can before any entry is tried.
            const qint64 entriesHeld = (QFileInfo(path).size() - 6) / 16;
            *count = int(std::clamp<qint64>(entriesHeld, 1, *count));
            while (*count > 1 && !decodePage(path, fileType, LoadRequest{*count, QSize(1, 1)}))
                --*count;
        }
        return count;
    }
    if (fileType == 34)
        return pdf::pageCount(path);
    if (magickio::reads(fileType))
        return magickio::pageCount(path, fileType);
    return unreadable(fileType);
}

Result<FileInfo> fileInfo(const QString &path, int fileType, int page)
{
    if (qt::reads(fileType))
        return secondReaderIfRefused(qt::fileInfo(path, fileType, page), path, fileType,
                                     [&] { return magickio::fileInfo(path, fileType, page); });
    if (fileType == 34)
        return pdf::fileInfo(path, page);
    if (magickio::reads(fileType))
        return magickio::fileInfo(path, fileType, page);
    return unreadable(fileType);
}

Result<DecodedPage> loadPage(const QString &path, int fileType, const LoadRequest &request)
{
    Result<DecodedPage> page = decodePage(path, fileType, request);
    if (page.ok() && fileType == 20)
        page->damage = iconCutShortNote(path);
    return page;
}

namespace {

Result<DecodedPage> decodePage(const QString &path, int fileType, const LoadRequest &request)
{
    if (qt::reads(fileType)) {
        // No reader is given a file cut short: each would fill in what is missing.
        if (Status s = qt::checkComplete(path, fileType); !s)
            return s;
        return secondReaderIfRefused(qt::loadPage(path, fileType, request), path, fileType,
                                     [&] { return magickio::loadPage(path, fileType, request); });
    }
    if (fileType == 34)
        return pdf::loadPage(path, request);
    if (magickio::reads(fileType))
        return magickio::loadPage(path, fileType, request);
    return unreadable(fileType);
}

QString iconCutShortNote(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxIconBytes)
        return {};
    const QByteArray bytes = file.readAll();
    if (!bmp::iconCutShort(bytes))
        return {};
    const int named = header::le16(bytes, 4);
    const Result<int> readable = pageCount(path, 20);
    return QStringLiteral("The ICO file \"%1\" is damaged: it is cut short, and %2 of its %3 pictures cannot be read.")
        .arg(path)
        .arg(named - (readable.ok() ? *readable : 0))
        .arg(named);
}

} // namespace

std::optional<Status> refusalOfUnrecognised(const QString &path)
{
    return magickio::cutShortTga(path);
}

bool canWrite(int saveType)
{
    switch (saveType) {
    case 1: case 2: case 3: case 5: case 8: case 10: case 21: case 22: case 23: case 24: case 33:
        return true;
    default:
        return false;
    }
}

Result<QByteArray> encodePage(const Raster &raster, const SaveOptions &options)
{
    if (!canWrite(options.fileType))
        return Status::failure(QStringLiteral("Image Sorvane cannot write files of type %1.").arg(options.fileType));
    if (options.fileType == 8)
        return jpeg::encode(raster, options);
    Result<QByteArray> bytes = writers::encode(raster, options);
    // Whichever writer coded a PNG page, the page's colour profile goes into the file.
    if (bytes && options.fileType == 10)
        return icc::withPngProfile(*bytes, raster.iccProfile);
    return bytes;
}

Status appendPage(const QString &path, const Raster &raster, const SaveOptions &options)
{
    if (options.fileType != 24)
        return Status::failure(QStringLiteral("A page cannot be added to \"%1\": its format holds one page only.").arg(path));
    const Result<QByteArray> page = encodePage(raster, options);
    if (!page)
        return page.status();
    return dcx::appendPage(path, *page);
}

} // namespace imaging::formats
