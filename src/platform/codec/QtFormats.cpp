#include "platform/codec/QtFormats.h"

#include "platform/codec/BmpForms.h"
#include "platform/codec/Detect.h"
#include "platform/codec/FileStamp.h"
#include "platform/codec/GifFrames.h"
#include "platform/codec/HeaderChecks.h"
#include "platform/codec/IccProfiles.h"
#include "platform/codec/JpegMarkers.h"
#include "platform/codec/JpegReader.h"
#include "platform/codec/MappedBytes.h"
#include "platform/codec/MemoryBudget.h"
#include "platform/codec/Orientation.h"
#include "platform/codec/PngChunks.h"
#include "platform/codec/PngReader.h"
#include "platform/codec/PageRendition.h"
#include "platform/codec/HeaderFacts.h"
#include "platform/codec/Truncation.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace imaging::formats::qt {
namespace {

const QString kDamagedJpeg = QStringLiteral("The JPEG file \"%1\" is damaged: Image Sorvane shows as much of its picture as can be read.");
const QString kRowsRunOver = QStringLiteral("The BMP file \"%1\" is damaged: some of its rows hold more pixels than the "
                                            "picture is wide, and those are not shown.");

QByteArray qtFormat(int fileType)
{
    switch (fileType) {
    case 3: return "gif";
    case 5: return "bmp";
    case 8: case 11: case 27: case 28: case 31: return "jpeg";
    case 10: return "png";
    case 20: return "ico";
    case 21: return "ppm";
    case 22: return "pgm";
    case 23: return "pbm";
    default: return {};
    }
}

bool isJpeg(int fileType)
{
    return qtFormat(fileType) == "jpeg";
}

QString formatName(int fileType)
{
    return QString::fromLatin1(qtFormat(fileType)).toUpper();
}

// An open file and a reader on it, positioned at a page, with the page's size.
struct OpenReader {
    QFile file;
    QBuffer rewritten;   // what the reader reads instead, when Qt's reader misreads the file's header
    QImageReader reader;
    QSize size;         // as stored
    qint64 start = 0;   // where the picture starts in the file (after junk before a JPEG)
    int orientation = 1;   // how the stored picture is put upright (a camera's EXIF data)
    bool libpng = false;   // a PNG Qt's reader would decode wrongly
    bool bmp = false;      // a BMP, whose bytes are those of the BMP a headerless DIB is

    QSize uprightSize() const { return swapsSides(orientation) ? size.transposed() : size; }

    // The whole file, for the decoders that take it whole: fetched once however many of
    // them look at it.
    const QByteArray &bytes()
    {
        if (whole.isNull())
            whole = bmp ? bmp::asBmp(mappedBytes(file)) : mappedBytes(file);
        return whole;
    }

private:
    QByteArray whole;
};

// The frames of a GIF are counted by walking its blocks (Qt's reader would decode every
// frame); the count is kept per file, so reading the pages of an animation one after
// another walks it once.
int imageCount(OpenReader &open, const QString &path, int fileType)
{
    static FileFacts<int> counts(16);
    const std::optional<FileStamp> stamp = stampOf(path);
    if (stamp) {
        if (const std::optional<int> known = counts.find(*stamp))
            return *known;
    }
    const int count = fileType == 3 ? gifPictureCount(open.bytes()) : open.reader.imageCount();
    if (stamp && stampOf(path) == stamp)
        counts.store(*stamp, count);
    return count;
}

// Why Qt's reader failed, in words that say something of the file (its own texts, "Unable
// to read image data." or "Unknown error", do not).
QString readerReason(const QImageReader &reader)
{
    switch (reader.error()) {
    case QImageReader::DeviceError:
        return QStringLiteral("it cannot be read from the disk");
    case QImageReader::InvalidDataError:
        return QStringLiteral("its picture data is damaged or cut short");
    default:
        return QStringLiteral("its header or its picture data is damaged");
    }
}

// Why Qt's reader refused the file: a kind of file it does not read, said as such, or
// damage.
Status readerFailure(OpenReader &open, const QString &path, int fileType)
{
    if (fileType == 5) {
        if (const QString kind = bmp::unsupportedKind(open.bytes()); !kind.isEmpty())
            return notSupported(path, kind);
    }
    return Status::failure(QStringLiteral("The %1 file \"%2\" is damaged: %3.")
                               .arg(formatName(fileType), path, readerReason(open.reader)));
}

Status openAt(OpenReader &open, const QString &path, int fileType, int page)
{
    open.file.setFileName(path);
    if (!open.file.open(QIODevice::ReadOnly))
        return Status::failure(QStringLiteral("The file \"%1\" cannot be read: %2.").arg(path, open.file.errorString()));
    open.bmp = fileType == 5;
    if (fileType == 10) {
        png::ChunkFacts chunks;
        if (Status s = png::checkChunks(open.file, &chunks); !s)
            return Status::failure(QStringLiteral("The PNG file \"%1\" is damaged: %2.").arg(path, s.error()));
        open.libpng = png::qtReadsWrongly(open.file.peek(32), chunks.transparentColour);
    }
    // A JPEG behind junk is read from its start-of-image marker.
    if (isJpeg(fileType)) {
        open.start = std::max<qint64>(detect::jpegStart(open.file.peek(detect::kHeadSize), path), 0);
        open.orientation = detect::jpegOrientation(path, open.start);
        if (open.start > 0)
            open.file.seek(open.start);
    }
    if (isJpeg(fileType) && open.start == 0) {
        if (const QString kind = detect::jpegUnsupportedKind(detect::jpegFrame(path)); !kind.isEmpty())
            return notSupported(path, kind);
    }
    // A BMP or an icon whose header Qt's reader misreads is read with one it reads right,
    // and a BMP whose runs Qt's reader misreads with runs it reads right.
    std::optional<QByteArray> rewritten = fileType == 5 ? bmp::withPaletteCounted(open.bytes())
                                        : fileType == 20 ? bmp::iconWithClassicHeaders(open.bytes())
                                                         : std::nullopt;
    if (fileType == 5) {
        // A headerless DIB is read as the BMP it is.
        if (!rewritten && open.file.peek(2) != "BM")
            rewritten = open.bytes();
    }
    if (rewritten) {
        open.rewritten.setData(*rewritten);
        open.rewritten.open(QIODevice::ReadOnly);
    }
    open.reader.setDevice(rewritten ? static_cast<QIODevice *>(&open.rewritten) : &open.file);
    open.reader.setFormat(qtFormat(fileType));
    open.reader.setDecideFormatFromContent(false);
    // The page is put upright here, the same way whichever decoder reads it.
    open.reader.setAutoTransform(false);
    if (!open.reader.canRead())
        return readerFailure(open, path, fileType);
    if (page > 1) {
        const int count = imageCount(open, path, fileType);
        if (page > std::max(count, 1))
            return pageOutOfRange(path, page, std::max(count, 1));
        // Qt's GIF reader cannot jump to a frame; loadPage composes GIF frames itself, and
        // every frame has the size of the logical screen.
        if (fileType != 3 && !open.reader.jumpToImage(page - 1))
            return Status::failure(QStringLiteral("Page %1 of \"%2\" cannot be reached.").arg(page).arg(path));
    }
    // Every GIF frame has the size of the logical screen, which its header gives (Qt's reader
    // would read the whole file for it).
    const QByteArray head = fileType == 3 ? open.file.peek(10) : QByteArray();
    open.size = head.size() == 10 ? QSize(header::le16(head, 6), header::le16(head, 8)) : open.reader.size();
    if (open.size.isValid())
        if (Status s = header::checkDimensions(open.size.width(), open.size.height(), path); !s)
            return s;
    return {};
}

// What is wrong with a JPEG that still decodes, or empty for a whole one: junk before its
// start, a damaged first marker, or its data cut short (libjpeg then fills the rest of the picture with grey).
// Data after the end marker (a phone's second picture, a gain map) is no damage.
QString jpegDamage(const QString &path, OpenReader &open)
{
    if (open.start == 0 && open.bytes().startsWith(QByteArray("\xff\xd8\xff", 3)) && detect::jpegHasEndMarker(open.bytes()))
        return {};
    return kDamagedJpeg.arg(path);
}

// A JPEG read by libjpeg itself, from where openAt found its start; nullopt for one Qt
// reads (CMYK).
std::optional<Result<jpeg::DecodedJpeg>> decodeJpeg(OpenReader &open, QSize box)
{
    const QByteArray &file = open.bytes();
    return jpeg::decode(QByteArray::fromRawData(file.constData() + open.start, file.size() - open.start), box);
}

// The file's first bytes, where the header facts lie (a headerless DIB's as the BMP it is).
QByteArray headOf(const QString &path, int fileType)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.read(64 * 1024);
    return fileType == 5 ? bmp::asBmp(head) : head;
}

// What Qt's reader and our conversions hold at the peak of decoding a page to `output`
// pixels, or a failure for a file that cannot hold the picture it declares.
Result<qint64> decodeBytes(const QString &path, int fileType, QSize output)
{
    const qint64 pixels = qint64(output.width()) * output.height();
    const QByteArray head = headOf(path, fileType).left(32);
    if (fileType == 3 && head.size() >= 10) {
        // Every frame is drawn on a screen the size of the logical screen, of 32 bits a pixel
        // at most (one while its colours fit a palette), kept beside the page handed back,
        // with a copy while a frame is to be put back and a palette made of a 32-bit page:
        // four 32-bit canvases at most.
        const qint64 screen = qint64(header::le16(head, 6)) * header::le16(head, 8);
        return std::max(screen, pixels) * 4 * 4;
    }
    if (isJpeg(fileType)) {
        const detect::JpegFrame frame = detect::jpegFrame(path);
        if (!frame.valid())
            return pixels * 4;
        // libjpeg keeps a progressive file's every coefficient until its last scan.
        const qint64 coefficients = frame.progressive ? detect::jpegCoefficientBytes(frame) : 0;
        const qint64 need = pixels * (frame.sampling.size() == 1 ? 1 : 4) + coefficients;
        if (need <= budget::kBytes && detect::jpegLeastHuffmanBytes(frame) > QFileInfo(path).size())
            return Status::failure(QStringLiteral("The JPEG file \"%1\" is damaged: it holds too little data for its %2 x %3 pixels.")
                                       .arg(path)
                                       .arg(frame.width)
                                       .arg(frame.height));
        return need;
    }
    // A 16-bit PNG is read at 8 bytes a pixel, then brought to 4.
    if (fileType == 10 && head.size() > 24 && quint8(head[24]) == 16)
        return pixels * 12;
    return pixels * 4;
}

// The resolution of the page put upright: a page stored on its side has its two swapped.
StatedResolution uprightResolution(StatedResolution res, int orientation)
{
    if (swapsSides(orientation))
        std::swap(res.x, res.y);
    return res;
}

int bitsOfFormat(QImage::Format format)
{
    switch (format) {
    case QImage::Format_Mono: case QImage::Format_MonoLSB: return 1;
    case QImage::Format_Indexed8: case QImage::Format_Grayscale8: case QImage::Format_Grayscale16: return 8;
    case QImage::Format_Invalid: return 0;
    default: return QImage::toPixelFormat(format).alphaUsage() == QPixelFormat::UsesAlpha ? 32 : 24;
    }
}

} // namespace

// Qt decodes a GIF or BMP cut short as far as it got, without an error; these files must
// fail instead of loading half. (A JPEG cut short is shown with a note: jpegDamage.)
Status checkComplete(const QString &path, int fileType)
{
    if (fileType != 3 && fileType != 5)
        return {};
    // Checked once per file: the pages of an animation are read one after another.
    static FileFacts<bool> complete(16);
    const std::optional<FileStamp> stamp = stampOf(path);
    if (stamp && complete.find(*stamp) == true)
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Status::failure(QStringLiteral("The file \"%1\" cannot be read: %2.").arg(path, file.errorString()));
    const QByteArray bytes = mappedBytes(file);
    if (!(fileType == 3 ? gifComplete(bytes) : bmpComplete(bmp::asBmp(bytes))))
        return Status::failure(QStringLiteral("The %1 file \"%2\" is truncated.").arg(formatName(fileType), path));
    if (stamp && stampOf(path) == stamp)
        complete.store(*stamp, true);
    return {};
}

bool reads(int fileType)
{
    return !qtFormat(fileType).isEmpty();
}

Result<int> pageCount(const QString &path, int fileType)
{
    OpenReader open;
    if (Status s = openAt(open, path, fileType, 1); !s)
        return s;
    return std::max(imageCount(open, path, fileType), 1);
}

Result<FileInfo> fileInfo(const QString &path, int fileType, int page)
{
    OpenReader open;
    if (Status s = openAt(open, path, fileType, page); !s)
        return s;
    FileInfo info;
    const QSize size = open.uprightSize();
    if (!size.isValid())
        return Status::failure(QStringLiteral("The %1 file \"%2\" is damaged: its size cannot be read.")
                                   .arg(formatName(fileType), path));
    info.width = size.width();
    info.height = size.height();
    const QByteArray head = headOf(path, fileType);
    const int stated = statedBitsPerPixel(head, fileType);
    info.bitsPerPixel = stated > 0 ? stated : bitsOfFormat(open.reader.imageFormat());
    info.bitsPerSample = statedBitsPerSample(head, fileType);
    info.colouredBitonal = info.bitsPerPixel == 1 && statesColouredBitonal(head, fileType);
    const StatedResolution res = uprightResolution(statedResolution(head, fileType), open.orientation);
    if (res.known()) {
        info.resolutionUnit = res.unit;
        info.resolutionX = res.x;
        info.resolutionY = res.y;
    }
    return info;
}

Result<DecodedPage> loadPage(const QString &path, int fileType, const LoadRequest &request)
{
    OpenReader open;
    if (Status s = openAt(open, path, fileType, request.page); !s)
        return s;
    const QSize fullSize = open.uprightSize();
    const QSize box = request.reduceTo;
    // The decoders work on the picture as stored: a picture stored on its side is
    // reduced to the box turned the same way.
    const QSize storedBox = swapsSides(open.orientation) && box.isValid() ? box.transposed() : box;
    // libjpeg decodes straight to 1/2, 1/4 or 1/8 size, far faster than decoding the
    // whole page and scaling it down.
    const bool scaleWhileDecoding = isJpeg(fileType) && box.isValid() && !box.isEmpty() && fullSize.isValid()
        && (fullSize.width() > box.width() || fullSize.height() > box.height());
    if (scaleWhileDecoding)
        open.reader.setScaledSize(jpeg::decodedSize(open.size, storedBox));
    const QSize output = scaleWhileDecoding ? open.reader.scaledSize() : open.size;
    Result<qint64> need = decodeBytes(path, fileType, output);
    if (!need)
        return need.status();
    // Putting the page upright makes a second one.
    if (open.orientation > 1)
        *need += qint64(output.width()) * output.height() * 4;
    budget::Share share;
    if (Status s = share.take(path, *need, request); !s)
        return s;
    QImage image;
    bool runsClipped = false;
    if (fileType == 3) {
        Result<QImage> frame = gif::composedFrame(path, request.page);
        if (!frame)
            return frame.status();
        image = *frame;
    } else if (open.libpng) {
        const Result<QImage> decoded = png::decodeWithLibpng(open.bytes());
        if (!decoded)
            return Status::failure(QStringLiteral("The PNG file \"%1\" is damaged: %2.").arg(path, decoded.error()));
        image = *decoded;
    } else if (std::optional<Result<QImage>> byMasks = fileType == 5 ? bmp::decodeByMasks(open.bytes()) : std::nullopt) {
        if (!*byMasks)
            return Status::failure(QStringLiteral("The BMP file \"%1\" is damaged: %2.").arg(path, byMasks->error()));
        image = **byMasks;
    } else if (std::optional<Result<bmp::RunLengthPicture>> runs = fileType == 5 ? bmp::decodeRunLength(open.bytes()) : std::nullopt) {
        if (!*runs)
            return Status::failure(QStringLiteral("The BMP file \"%1\" cannot be opened: %2.").arg(path, runs->error()));
        image = (*runs)->image;
        runsClipped = (*runs)->clipped;
    } else if (std::optional<Result<jpeg::DecodedJpeg>> decoded = isJpeg(fileType) ? decodeJpeg(open, storedBox) : std::nullopt) {
        if (!*decoded)
            return Status::failure(QStringLiteral("The JPEG file \"%1\" is damaged: %2.").arg(path, decoded->error()));
        image = (*decoded)->image;
    } else {
        image = open.reader.read();
    }
    if (image.isNull())
        return readerFailure(open, path, fileType);
    if (fileType == 20)
        image = bmp::withIconMask(open.bytes(), request.page - 1, image);
    // The file's text entries (PNG text chunks) are not kept with the page: a writer may
    // refuse their keys.
    image = withoutText(image);
    image = upright(image, open.orientation);
    if (image.isNull())
        return Status::failure(QStringLiteral("There is not enough memory to open \"%1\".").arg(path));
    // Qt hands GIF frames back as 32-bit colour; the file held a palette.
    if (fileType == 3)
        image = asExactPalette(inRasterLayout(image));
    Raster raster = rasterFromImage(inRasterLayout(image));
    // The file's own resolution, or none: Qt's reader gives a page without one the
    // screen's, which a save would then state as the page's.
    const StatedResolution res = uprightResolution(statedResolution(headOf(path, fileType), fileType), open.orientation);
    raster.resolutionUnit = res.known() ? res.unit : 0;
    raster.resolutionX = res.known() ? res.x : 0;
    raster.resolutionY = res.known() ? res.y : 0;
    // The colour profile goes with the page itself, which a save writes; not with a thumbnail.
    if (!box.isValid())
        raster.iccProfile = isJpeg(fileType) ? icc::fromJpeg(open.bytes(), open.start)
                          : fileType == 10   ? icc::fromPng(open.bytes())
                                             : QByteArray();
    DecodedPage page = finishPage(raster, request);
    if (isJpeg(fileType))
        page.damage = jpegDamage(path, open);
    if (runsClipped)
        page.damage = kRowsRunOver.arg(path);
    if (scaleWhileDecoding) {
        page.reduced = true;
        page.fullSize = fullSize;
    }
    return page;
}

} // namespace imaging::formats::qt
