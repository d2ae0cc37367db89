#include "platform/codec/ImageCodec.h"

#include "platform/base/ProcessMemory.h"

#include "platform/codec/AtomicWrite.h"
#include "platform/codec/Detect.h"
#include "platform/codec/FileStamp.h"
#include "platform/codec/MemoryBudget.h"
#include "platform/codec/OtherFormats.h"
#include "platform/codec/PagesWriter.h"
#include "platform/codec/TiffCodec.h"
#include "platform/codec/TiffWideSamples.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace imaging {
namespace {

bool isTiffType(int type)
{
    return type == 4 || (type >= 13 && type <= 19) || type == 26;
}

// The checks every read starts with, so each codec meets only readable, non-empty files.
Status checkReadable(const QString &path)
{
    if (path.trimmed().isEmpty())
        return Status::failure(QStringLiteral("No file name was given."));
    const QFileInfo info(path);
    if (!info.exists())
        return Status::failure(QStringLiteral("The file \"%1\" does not exist.").arg(path));
    if (info.isDir())
        return Status::failure(QStringLiteral("\"%1\" is a folder, not an image file.").arg(path));
    // A named pipe or a device is never read: opening one can wait for a writer for ever.
    if (!info.isFile())
        return Status::failure(QStringLiteral("\"%1\" is not a regular file, so it is not read as an image.").arg(path));
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly))
        return Status::failure(QStringLiteral("The file \"%1\" cannot be read: %2.").arg(path, probe.errorString()));
    if (info.size() == 0)
        return Status::failure(QStringLiteral("The file \"%1\" is empty.").arg(path));
    return {};
}

// Every refusal names the file it is about: a reader's reason that does not (a header
// check's, a library's) is put after the file's name.
Status namingTheFile(const QString &path, const Status &status)
{
    if (status.ok() || path.trimmed().isEmpty() || status.error().contains(path))
        return status;
    QString reason = status.error();
    if (reason.size() > 1 && reason[0].isUpper() && reason[1].isLower())
        reason[0] = reason[0].toLower();
    return Status::failure(QStringLiteral("The file \"%1\" cannot be opened: %2").arg(path, reason));
}

template <typename T>
Result<T> namingTheFile(const QString &path, Result<T> result)
{
    return result.ok() ? std::move(result) : Result<T>(namingTheFile(path, result.status()));
}

Status unknownFormat(const QString &path)
{
    return Status::failure(QStringLiteral("The file \"%1\" is not in an image format Image Sorvane can read.").arg(path));
}

// Detects the type of a file that passed checkReadable.
int typeOfReadable(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray head = file.read(detect::kHeadSize);
    const int type = detect::fileTypeFromHead(head, path);
    if (type == 4) {
        const Result<int> tiffType = tiff::fileType(path);
        return tiffType.ok() ? *tiffType : 0;
    }
    return type;
}

Status checkPage(int page)
{
    if (page < 1)
        return Status::failure(QStringLiteral("Page %1 does not exist.").arg(page));
    return {};
}

// A file's type is detected once: reading its pages one after another asks again for
// every page.
FileFacts<int> &knownTypes()
{
    static FileFacts<int> types(64);
    return types;
}

// The checks every read starts with, then the file's type: a failure for a missing,
// unreadable or unknown file, or for a page number below 1 (pass 1 when no page is meant).
// With stampOut, the stamp the file had while its type was learnt, for the read that
// follows (it need not look again).
Result<int> readableType(const QString &path, int page = 1, std::optional<FileStamp> *stampOut = nullptr)
{
    initialise();
    const std::optional<FileStamp> stamp = path.trimmed().isEmpty() ? std::nullopt : stampOf(path);
    if (stamp) {
        if (const std::optional<int> known = knownTypes().find(*stamp)) {
            if (Status s = checkPage(page); !s)
                return namingTheFile(path, s);
            if (stampOut)
                *stampOut = stamp;
            return *known;
        }
    }
    if (Status s = checkReadable(path); !s)
        return s;
    if (Status s = checkPage(page); !s)
        return namingTheFile(path, s);
    const int type = typeOfReadable(path);
    if (type == 0)
        return formats::refusalOfUnrecognised(path).value_or(unknownFormat(path));
    if (stamp && stampOf(path) == stamp) {
        knownTypes().store(*stamp, type);
        if (stampOut)
            *stampOut = stamp;
    }
    return type;
}

} // namespace

void initialise()
{
    static std::once_flag once;
    std::call_once(once, [] {
        returnLargeBlocksWhenFreed();
        QImageReader::setAllocationLimit(int(kMaxDecodedBytes / (1024 * 1024)));
        // libjpeg takes its memory limit from JPEGMEM (in thousands of bytes) whenever a
        // decoder is made, Qt's and ImageMagick's included: whole-image coefficient buffers
        // (progressive and multi-scan files) past the budget then fail instead of growing.
        // A limit the user has set is kept.
        if (!qEnvironmentVariableIsSet("JPEGMEM"))
            qputenv("JPEGMEM", QByteArray::number(budget::kBytes / 1000));
        formats::initialise();
    });
}

int detectFileType(const QString &path)
{
    const Result<int> type = readableType(path);
    return type.ok() ? *type : 0;
}

Result<int> pageCount(const QString &path)
{
    const Result<int> type = readableType(path);
    if (!type)
        return type;
    return namingTheFile(path, isTiffType(*type) ? tiff::pageCount(path) : formats::pageCount(path, *type));
}

int unreadablePages(const QString &path)
{
    const Result<int> type = readableType(path);
    return type.ok() && isTiffType(*type) ? tiff::unreadablePages(path) : 0;
}

Result<FileInfo> fileInfo(const QString &path, int page)
{
    const Result<int> type = readableType(path, page);
    if (!type)
        return type.status();
    Result<FileInfo> info = namingTheFile(path, isTiffType(*type) ? tiff::fileInfo(path, page)
                                                                  : formats::fileInfo(path, *type, page));
    if (info.ok()) {
        info->fileType = *type;
        info->fileSize = QFileInfo(path).size();
    }
    return info;
}

bool storesMoreThan8BitsPerSample(const QString &path)
{
    const Result<int> type = readableType(path);
    if (!type)
        return false;
    if (isTiffType(*type))
        return tiff::widestStoredSample(path) > 8;
    const Result<FileInfo> info = formats::fileInfo(path, *type, 1);
    return info.ok() && info->bitsPerSample > 8;
}

namespace {

std::atomic<quint64> g_pagesDecoded{0};

Result<DecodedPage> decodePage(const QString &path, const LoadRequest &request)
{
    ++g_pagesDecoded;
    std::optional<FileStamp> stamp;
    const Result<int> type = readableType(path, request.page, &stamp);
    if (!type)
        return type.status();
    Result<DecodedPage> page = namingTheFile(path, isTiffType(*type) ? tiff::loadPage(path, request, stamp)
                                                                     : formats::loadPage(path, *type, request));
    if (page.ok())
        page->fileType = *type;
    return page;
}

// The one page being decoded ahead of the read that will want it.
struct DecodeAhead {
    QString path;
    LoadRequest request;
    std::optional<FileStamp> stamp;
    std::shared_future<Result<DecodedPage>> page;
};

std::mutex g_aheadMutex;
std::optional<DecodeAhead> g_ahead;

} // namespace

quint64 pagesDecoded()
{
    return g_pagesDecoded.load();
}

namespace {

// The decode of a page ahead of its read, kept for that read; it runs when called.
std::shared_ptr<std::packaged_task<Result<DecodedPage>()>> keepAhead(const QString &path, const LoadRequest &request)
{
    initialise();
    auto decode = std::make_shared<std::packaged_task<Result<DecodedPage>()>>([path, request] {
        return decodePage(path, request);
    });
    std::lock_guard lock(g_aheadMutex);
    g_ahead = DecodeAhead{path, request, stampOf(path), decode->get_future().share()};
    return decode;
}

} // namespace

void decodeAhead(const QString &path, const LoadRequest &request)
{
    std::thread([decode = keepAhead(path, request)] { (*decode)(); }).detach();
}

void decodeAheadHere(const QString &path, const LoadRequest &request)
{
    (*keepAhead(path, request))();
}

Result<DecodedPage> loadPage(const QString &path, const LoadRequest &request)
{
    std::optional<DecodeAhead> ahead;
    {
        std::lock_guard lock(g_aheadMutex);
        ahead.swap(g_ahead);
    }
    if (ahead && ahead->path == path && ahead->request.page == request.page && ahead->request.reduceTo == request.reduceTo
        && ahead->stamp && stampOf(path) == ahead->stamp)
        return ahead->page.get();
    return decodePage(path, request);
}

Result<QByteArray> readAnnotationBlock(const QString &path, int page)
{
    const Result<int> type = readableType(path, page);
    if (!type)
        return type.status();
    if (!isTiffType(*type))
        return QByteArray();
    return namingTheFile(path, tiff::readAnnotationBlock(path, page));
}

Result<QList<QByteArray>> readAnnotationBlocks(const QString &path)
{
    const Result<int> type = readableType(path);
    if (!type)
        return type.status();
    if (isTiffType(*type))
        return namingTheFile(path, tiff::readAnnotationBlocks(path));
    const Result<int> pages = formats::pageCount(path, *type);
    if (!pages)
        return namingTheFile(path, pages.status());
    return QList<QByteArray>(*pages);
}

Result<bool> savePageCopy(const QString &source, int page, const QString &path, const SaveOptions &options,
                          const QByteArray &annotationBlock)
{
    initialise();
    if (!isTiffType(options.fileType) || path.trimmed().isEmpty())
        return false;
    const Result<int> type = readableType(source, page);
    if (!type || !isTiffType(*type))
        return false;
    if (options.append && QFileInfo(path).isFile())
        return tiff::copyPage(source, page, path, options, annotationBlock);
    SaveOptions fresh = options;
    fresh.append = false;
    bool copied = false;
    const Status written = writeAtomically(path, [&](FileReplacement &out) -> Status {
        Result<std::unique_ptr<PagesWriter>> writer = PagesWriter::open(out, fresh);
        if (!writer)
            return writer.status();
        const Result<bool> result = (*writer)->copy(source, page, annotationBlock);
        if (!result)
            return result.status();
        copied = *result;
        // A page that is not copied leaves the target as it was: nothing is committed.
        return copied ? (*writer)->finish() : Status::failure(QStringLiteral("not copied"));
    });
    if (!copied)
        return written.ok() || written.error() == QLatin1String("not copied") ? Result<bool>(false) : Result<bool>(written);
    return written.ok() ? Result<bool>(true) : Result<bool>(written);
}

bool canWriteType(int saveType)
{
    return isTiffType(saveType) || formats::canWrite(saveType);
}

Status savePage(const QString &path, const Raster &raster, const SaveOptions &options,
                const QByteArray &annotationBlock)
{
    initialise();
    if (!canWriteType(options.fileType))
        return Status::failure(QStringLiteral("Image Sorvane cannot write files of type %1.").arg(options.fileType));
    if (raster.isNull())
        return Status::failure(QStringLiteral("There is no image to save."));
    if (path.trimmed().isEmpty())
        return Status::failure(QStringLiteral("No file name was given."));

    // Appending adds to a file being built page by page, in place; a new file replaces
    // its target only once it is complete.
    if (options.append && QFileInfo(path).isFile())
        return isTiffType(options.fileType) ? tiff::savePage(path, raster, options, annotationBlock)
                                            : formats::appendPage(path, raster, options);
    SaveOptions fresh = options;
    fresh.append = false;
    return writeAtomically(path, [&](FileReplacement &out) { return writePage(out, raster, fresh, annotationBlock); });
}

} // namespace imaging
