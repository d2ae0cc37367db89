#include "platform/codec/MagickImages.h"

#include "platform/codec/ColourReducer.h"
#include "platform/codec/ImageCodec.h"
#include "platform/codec/ScaleToGrey.h"
#include "platform/codec/MemoryBudget.h"
#include "platform/codec/TiffHandle.h"

#include <Magick++.h>

#include <algorithm>
#include <cstdio>
#include <list>
#include <memory>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace imaging::formats::magick {
namespace {

// ImageMagick's constant macros (QuantumRange, OpaqueOpacity) name Quantum unqualified.
using MagickCore::Quantum;

// A page that must not be handed to ImageMagick (fromRaster); guarded() words it.
class BeyondLimit : public std::runtime_error {
public:
    explicit BeyondLimit(QSize page) : std::runtime_error("page beyond the pixel limit"), page(page) {}
    QSize page;
};

// Pixels ImageMagick could not give: its pixel cache is out of room.
class CacheOutOfRoom : public std::runtime_error {
public:
    CacheOutOfRoom() : std::runtime_error("pixel cache out of room") {}
};

// ImageMagick's failures that mean the page is too large for the room it may take (the
// policy's width, height, memory, map and disk limits), as against a damaged file.
bool isOutOfRoom(const Magick::Exception &e)
{
    if (dynamic_cast<const Magick::ErrorResourceLimit *>(&e) || dynamic_cast<const Magick::ErrorCache *>(&e)
        || dynamic_cast<const Magick::WarningResourceLimit *>(&e) || dynamic_cast<const Magick::WarningCache *>(&e))
        return true;
    // The width and height limits are reported as an image error; only the text tells it.
    const char *text = e.what();
    return std::strstr(text, "exceeds limit") != nullptr || std::strstr(text, "resources exhausted") != nullptr;
}

// ImageMagick would print warnings (a corrupt but readable file) on stderr; failures
// reach us as exceptions, which is all the program reports.
void ignoreWarning(MagickCore::ExceptionType, const char *, const char *) {}

// ImageMagick's TIFF coder makes its message handlers libtiff's process-wide ones. They
// report into the ImageMagick call under way on the thread, and once that call has ended
// into its freed memory: a libtiff message from anyone else on that thread (another
// library, a later libtiff write) would corrupt the heap. Messages pass to them only while
// ImageMagick works on this thread; the others are dropped, as libtiff's own handles drop
// theirs (TiffHandle.h).
thread_local int magickCallsUnderWay = 0;
TIFFErrorHandler magickTiffWarning = nullptr;
TIFFErrorHandler magickTiffError = nullptr;

void passTiffWarning(const char *module, const char *format, va_list args)
{
    if (magickCallsUnderWay > 0 && magickTiffWarning)
        magickTiffWarning(module, format, args);
}

void passTiffError(const char *module, const char *format, va_list args)
{
    if (magickCallsUnderWay > 0 && magickTiffError)
        magickTiffError(module, format, args);
}

void takeOverTiffHandlers()
{
    tiff::setUpLibrary();
    // The TIFF coder installs its handlers when it is registered: register it now.
    MagickCore::ExceptionInfo *exception = MagickCore::AcquireExceptionInfo();
    MagickCore::GetMagickInfo("TIFF", exception);
    MagickCore::DestroyExceptionInfo(exception);
    tiff::putTagExtenderFirst();
    magickTiffWarning = TIFFSetWarningHandler(passTiffWarning);
    magickTiffError = TIFFSetErrorHandler(passTiffError);
}

quint8 toByte(MagickCore::Quantum q)
{
    return quint8(MagickCore::ScaleQuantumToChar(q));
}

MagickCore::Quantum toQuantum(int byte)
{
    return Quantum(std::clamp(byte, 0, 255) * (double(QuantumRange) / 255.0) + 0.5);
}

QImage palettePixels(const Magick::Image &image)
{
    const int width = int(image.columns()), height = int(image.rows());
    const int colours = int(image.colorMapSize());
    QImage out(width, height, colours <= 2 ? QImage::Format_Mono : QImage::Format_Indexed8);
    if (out.isNull())
        return out;
    QList<QRgb> table;
    for (int i = 0; i < colours; ++i) {
        const MagickCore::PixelPacket &c = image.constImage()->colormap[i];
        table.append(qRgb(toByte(c.red), toByte(c.green), toByte(c.blue)));
    }
    while (table.size() < 2)
        table.append(table.isEmpty() ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    out.setColorTable(table);
    const bool mono = out.format() == QImage::Format_Mono;
    for (int y = 0; y < height; ++y) {
        if (!image.getConstPixels(0, y, width, 1))
            throw CacheOutOfRoom();
        const MagickCore::IndexPacket *indexes = image.getConstIndexes();
        if (!indexes)
            throw CacheOutOfRoom();
        uchar *line = out.scanLine(y);
        if (mono) {
            std::memset(line, 0, out.bytesPerLine());
            for (int x = 0; x < width; ++x)
                if (indexes[x] & 1)
                    line[x >> 3] |= uchar(0x80 >> (x & 7));
        } else {
            for (int x = 0; x < width; ++x)
                line[x] = uchar(std::min<int>(int(indexes[x]), colours - 1));
        }
    }
    return out;
}

// The order of a 32-bit QImage pixel's bytes in memory, as ImageMagick names channels.
const char *const kPixelBytes = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? "BGRA" : "ARGB";

QImage directPixels(const Magick::Image &image, Magick::ImageType type)
{
    const int width = int(image.columns()), height = int(image.rows());
    if (type == Magick::GrayscaleType || type == Magick::BilevelType) {
        QImage grey(width, height, QImage::Format_Grayscale8);
        if (grey.isNull())
            return grey;
        for (int y = 0; y < height; ++y)
            const_cast<Magick::Image &>(image).write(0, y, width, 1, "I", Magick::CharPixel, grey.scanLine(y));
        return grey;
    }
    // Written straight into the page's own rows: an opaque page reads alpha 255.
    QImage colour = newPageImage(QSize(width, height), image.matte() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (colour.isNull())
        return colour;
    for (int y = 0; y < height; ++y)
        const_cast<Magick::Image &>(image).write(0, y, width, 1, kPixelBytes, Magick::CharPixel, colour.scanLine(y));
    return colour;
}

// A colour page reduced to target as its rows are taken from the pixel cache: the page is
// never held as a QImage. Premultiplied where it has alpha, as a scaled page would be.
QImage reducedColourPixels(const Magick::Image &image, QSize target)
{
    const int width = int(image.columns()), height = int(image.rows());
    const bool alpha = image.matte();
    convert::ColourReducer reducer(QSize(width, height), target, alpha);
    std::vector<QRgb> row(static_cast<size_t>(width));
    if (!reducer.isValid())
        return {};
    for (int y = 0; y < height; ++y) {
        const_cast<Magick::Image &>(image).write(0, y, width, 1, kPixelBytes, Magick::CharPixel, row.data());
        if (alpha) {
            for (QRgb &pixel : row)
                pixel = qPremultiply(pixel);
        }
        reducer.addRow(row.data());
    }
    return alpha ? reducer.result().convertToFormat(QImage::Format_ARGB32) : reducer.result();
}

Status damaged(const QString &what)
{
    return Status::failure(QStringLiteral("%1: the file is damaged or truncated.").arg(what));
}

QString tooLargeForItsRoom(const QSize &page)
{
    if (!page.isEmpty() && !fitsPageLimit(page))
        return QStringLiteral("this format is handled only for ") + pageLimitText(page);
    if (!page.isEmpty())
        return QStringLiteral("there is not enough memory for a page of %1 x %2 pixels.").arg(page.width()).arg(page.height());
    return QStringLiteral("its page is too large: this format is handled only for ") + pageLimitText();
}

// Reads image `index` of blob into image (set up for the first). For a later one some
// coders (TIFF) hand back an empty stand-in for each image skipped before the one asked
// for, so the last image read is it; it is kept even when the read ends in a warning.
void readImage(Magick::Image &image, const QByteArray &bytes, const char *magick, int index)
{
    if (index <= 0) {
        // As Magick::Image::read(Blob) reads, but from the bytes where they are: a Blob would
        // copy them, and the copy would stay for the whole decode.
        MagickCore::ExceptionInfo *exception = MagickCore::AcquireExceptionInfo();
        MagickCore::Image *read = MagickCore::BlobToImage(image.constImageInfo(), bytes.constData(), size_t(bytes.size()), exception);
        if (read && read->next)
            MagickCore::DestroyImageList(MagickCore::SplitImageList(read));   // the first image only
        if (read)
            image.replaceImage(read);
        // Reported as Magick++ reports it, once the exception's record is gone.
        MagickCore::ExceptionType severity = exception->severity;
        std::string reason = exception->reason ? exception->reason : "";
        const std::string description = exception->description ? exception->description : "";
        MagickCore::DestroyExceptionInfo(exception);
        if (!read && severity < MagickCore::ErrorException) {
            severity = MagickCore::CorruptImageError;
            reason = "no image was read";
        }
        if (severity != MagickCore::UndefinedException && !(image.quiet() && severity < MagickCore::ErrorException))
            Magick::throwExceptionExplicit(severity, reason.c_str(), description.empty() ? nullptr : description.c_str());
        return;
    }
    const Magick::Blob blob(bytes.constData(), size_t(bytes.size()));
    std::list<Magick::Image> images;
    struct KeepLast {
        std::list<Magick::Image> &images;
        Magick::Image &image;
        ~KeepLast()
        {
            if (!images.empty())
                image = images.back();
        }
    } keep{images, image};
    Magick::ReadOptions options;
    options.quiet(false);
    MagickCore::ImageInfo *info = options.imageInfo();
    // "CODER:" names the coder, as Magick::Image::magick() does, so the content cannot pick another.
    std::snprintf(info->magick, sizeof info->magick, "%s", magick);
    std::snprintf(info->filename, sizeof info->filename, "%s:", magick);
    info->scene = size_t(index);
    info->number_scenes = 1;
    Magick::readImages(&images, blob, options);
}

} // namespace

void initialise()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Magick::InitializeMagick(nullptr);
        MagickCore::SetWarningHandler(ignoreWarning);
        // The system policy may lower these further, never raise them. A 16-bit-per-channel
        // pixel cache takes 8 bytes a pixel (10 with palette indexes), and a coder may hold
        // a second copy of the page, so a page beyond the memory limit goes to a mapped
        // file; the disk limit caps that file, so past it a save or a decode fails rather
        // than filling the disk (an A4 fax page at 400 dpi takes 155 MB a copy).
        Magick::ResourceLimits::memory(budget::kBytes / 4);
        Magick::ResourceLimits::map(budget::kBytes / 2);
        Magick::ResourceLimits::disk(1024LL * 1024 * 1024);
        Magick::ResourceLimits::area(kMaxPixels);
        Magick::ResourceLimits::width(kMaxDimension);
        Magick::ResourceLimits::height(kMaxDimension);
        Magick::ResourceLimits::listLength(64);
        // Pages may be decoded on several threads at once; one thread each keeps the
        // machine responsive.
        Magick::ResourceLimits::thread(1);
        takeOverTiffHandlers();
    });
}

QSize pageLimit()
{
    initialise();
    auto side = [](MagickCore::ResourceType type) {
        const MagickCore::MagickSizeType limit = MagickCore::GetMagickResourceLimit(type);
        return int(std::min<MagickCore::MagickSizeType>(limit, MagickCore::MagickSizeType(kMaxDimension)));
    };
    return {side(MagickCore::WidthResource), side(MagickCore::HeightResource)};
}

bool fitsPageLimit(const QSize &size)
{
    const QSize limit = pageLimit();
    return size.width() <= limit.width() && size.height() <= limit.height();
}

QString pageLimitText(const QSize &page)
{
    const QSize limit = pageLimit();
    const QString most = QStringLiteral("pages of at most %1 x %2 pixels").arg(limit.width()).arg(limit.height());
    if (page.isEmpty())
        return most + QLatin1Char('.');
    return most + QStringLiteral("; this page is %1 x %2 pixels.").arg(page.width()).arg(page.height());
}

Status guarded(const QString &what, const std::function<Status()> &work, const QSize &page, bool *outOfRoom)
{
    struct UnderWay {
        UnderWay() { ++magickCallsUnderWay; }
        ~UnderWay() { --magickCallsUnderWay; }
    } underWay;
    auto tooLarge = [&]() {
        if (outOfRoom)
            *outOfRoom = true;
        return Status::failure(QStringLiteral("%1: %2").arg(what, tooLargeForItsRoom(page)));
    };
    try {
        return work();
    } catch (const BeyondLimit &e) {
        if (outOfRoom)
            *outOfRoom = true;
        return Status::failure(QStringLiteral("%1: this format is handled only for %2").arg(what, pageLimitText(e.page)));
    } catch (const CacheOutOfRoom &) {
        return tooLarge();
    } catch (const Magick::Exception &e) {
        if (isOutOfRoom(e))
            return tooLarge();
        return Status::failure(QStringLiteral("%1: the image could not be converted.").arg(what));
    } catch (const std::bad_alloc &) {
        return tooLarge();
    } catch (const std::exception &) {
        return Status::failure(QStringLiteral("%1: the image could not be converted.").arg(what));
    }
}

Result<Raster> decode(const QByteArray &bytes, const char *magick, const QString &what, int index, bool *outOfRoom)
{
    return decodeReduced(bytes, magick, what, {}, nullptr, index, outOfRoom);
}

Result<Raster> decodeReduced(const QByteArray &bytes, const char *magick, const QString &what, QSize box,
                             QSize *fullSize, int index, bool *outOfRoom)
{
    initialise();
    Raster raster;
    const Status s = guarded(what, [&]() -> Status {
        Magick::Image image;
        // Warnings are wanted here: a coder that meets the end of a cut-off file warns
        // and returns the part it decoded, which must not pass for the whole page.
        image.quiet(false);
        image.magick(magick);
        image.subImage(0);
        image.subRange(1);
        // libtiff warns about every tag it does not know (our own annotation tag among
        // them), and a TIFF cut short is an error there, never a warning.
        const bool warningsTellDamage = std::strcmp(magick, "TIFF") != 0;
        try {
            readImage(image, bytes, magick, index);
        } catch (const Magick::Error &e) {
            // A page too large for the room ImageMagick may take is not a damaged file.
            if (isOutOfRoom(e))
                throw;
            return damaged(what);
        } catch (const Magick::WarningCache &) {
            throw CacheOutOfRoom();
        } catch (const Magick::WarningResourceLimit &) {
            throw CacheOutOfRoom();
        } catch (const Magick::WarningCoder &) {
            if (warningsTellDamage)
                return damaged(what);
        } catch (const Magick::WarningCorruptImage &) {
            return damaged(what);
        } catch (const Magick::WarningBlob &) {
            return damaged(what);
        } catch (const Magick::Warning &) {
            // Anything else (an unknown tag, a missing profile) leaves the page whole.
        }
        if (image.columns() == 0 || image.rows() == 0)
            return Status::failure(QStringLiteral("%1: the image has no pixels.").arg(what));
        // Pixels are handed over as RGB; ink values would come out as the wrong colours.
        if (image.colorSpace() == Magick::CMYKColorspace)
            image.colorSpace(Magick::sRGBColorspace);
        const QSize size(int(image.columns()), int(image.rows()));
        if (fullSize)
            *fullSize = size;
        raster = toRaster(image, convert::fitSize(size, box));
        if (raster.isNull())
            return Status::failure(QStringLiteral("%1: not enough memory for the image.").arg(what));
        return {};
    }, {}, outOfRoom);
    if (!s)
        return s;
    return raster;
}

Raster toRaster(const Magick::Image &image, QSize reducedTo)
{
    const bool palette = image.classType() == Magick::PseudoClass && image.colorMapSize() > 0
        && image.colorMapSize() <= 256 && !image.matte();
    const Magick::ImageType type = palette ? Magick::PaletteType : image.type();
    // Palette and grey pages are small as QImages; a colour page is reduced as it is read.
    const bool reduce = reducedTo.isValid() && reducedTo != QSize(int(image.columns()), int(image.rows()))
        && !palette && type != Magick::GrayscaleType && type != Magick::BilevelType;
    Raster raster;
    raster.image = reduce ? reducedColourPixels(image, reducedTo) : palette ? palettePixels(image) : directPixels(image, type);
    if (raster.image.isNull())
        return raster;
    raster.bitsPerPixel = naturalBitsPerPixel(raster.image);
    const MagickCore::Image *core = image.constImage();
    if (core->x_resolution > 0 && core->y_resolution > 0) {
        raster.resolutionX = core->x_resolution;
        raster.resolutionY = core->y_resolution;
        raster.resolutionUnit = core->units == MagickCore::PixelsPerCentimeterResolution ? 3
            : core->units == MagickCore::PixelsPerInchResolution                        ? 2
                                                                                          : 1;
    }
    return raster;
}

namespace {

// An image of packed pixels (map "I", "RGB" or "RGBA"). Magick::Image's own constructor
// from pixels aborts the process when the pixel cache cannot hold the page; this one
// fails with an exception.
Magick::Image fromPixels(int width, int height, const char *map, const uchar *pixels)
{
    Magick::Image image(Magick::Geometry(size_t(width), size_t(height)), Magick::Color("black"));
    image.modifyImage();
    MagickCore::Image *core = image.image();
    if (std::strcmp(map, "I") == 0)
        MagickCore::SetImageColorspace(core, MagickCore::GRAYColorspace);
    if (std::strchr(map, 'A'))
        core->matte = MagickCore::MagickTrue;
    if (!MagickCore::ImportImagePixels(core, 0, 0, size_t(width), size_t(height), map, MagickCore::CharPixel, pixels))
        throw CacheOutOfRoom();
    return image;
}

} // namespace

Magick::Image fromRaster(const Raster &raster)
{
    const QImage &source = raster.image;
    const int width = source.width(), height = source.height();
    if (!fitsPageLimit(source.size()))
        throw BeyondLimit(source.size());
    Magick::Image image;
    const QImage::Format format = source.format();
    if (format == QImage::Format_Mono || format == QImage::Format_MonoLSB || format == QImage::Format_Indexed8) {
        const QImage indexed = format == QImage::Format_Indexed8 ? source : source.convertToFormat(QImage::Format_Indexed8);
        QList<QRgb> table = indexed.colorTable();
        if (table.isEmpty())
            table = {qRgb(0, 0, 0)};
        image = Magick::Image(Magick::Geometry(width, height), Magick::Color("black"));
        image.modifyImage();
        MagickCore::Image *core = image.image();
        if (!MagickCore::AcquireImageColormap(core, size_t(table.size())))
            throw std::bad_alloc();
        bool translucent = false;
        for (int i = 0; i < table.size(); ++i) {
            core->colormap[i].red = toQuantum(qRed(table[i]));
            core->colormap[i].green = toQuantum(qGreen(table[i]));
            core->colormap[i].blue = toQuantum(qBlue(table[i]));
            // ImageMagick stores opacity, the inverse of alpha (a GIF's transparent entry).
            core->colormap[i].opacity = Quantum(QuantumRange - toQuantum(qAlpha(table[i])));
            translucent = translucent || qAlpha(table[i]) < 255;
        }
        core->matte = translucent ? MagickCore::MagickTrue : MagickCore::MagickFalse;
        for (int y = 0; y < height; ++y) {
            MagickCore::PixelPacket *pixels = image.getPixels(0, y, width, 1);
            MagickCore::IndexPacket *indexes = image.getIndexes();
            if (!pixels || !indexes)
                throw CacheOutOfRoom();
            const uchar *line = indexed.constScanLine(y);
            for (int x = 0; x < width; ++x) {
                const int index = std::min<int>(line[x], int(table.size()) - 1);
                indexes[x] = MagickCore::IndexPacket(index);
                pixels[x] = core->colormap[index];
            }
            image.syncPixels();
        }
    } else if (format == QImage::Format_Grayscale8) {
        std::vector<uchar> packed(size_t(width) * height);
        for (int y = 0; y < height; ++y)
            std::memcpy(packed.data() + size_t(y) * width, source.constScanLine(y), size_t(width));
        image = fromPixels(width, height, "I", packed.data());
        image.type(Magick::GrayscaleType);
    } else if (source.hasAlphaChannel()) {
        const QImage rgba = source.convertToFormat(QImage::Format_RGBA8888);
        std::vector<uchar> packed(size_t(width) * height * 4);
        for (int y = 0; y < height; ++y)
            std::memcpy(packed.data() + size_t(y) * width * 4, rgba.constScanLine(y), size_t(width) * 4);
        image = fromPixels(width, height, "RGBA", packed.data());
        image.matte(true);
    } else {
        const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
        std::vector<uchar> packed(size_t(width) * height * 3);
        for (int y = 0; y < height; ++y)
            std::memcpy(packed.data() + size_t(y) * width * 3, rgb.constScanLine(y), size_t(width) * 3);
        image = fromPixels(width, height, "RGB", packed.data());
    }
    image.quiet(true);
    if (raster.resolutionX > 0 && raster.resolutionY > 0) {
        // Some coders (CALS) take the density of the write options, the others the image's.
        image.density(Magick::Geometry(QStringLiteral("%1x%2").arg(raster.resolutionX).arg(raster.resolutionY).toStdString()));
        image.modifyImage();
        MagickCore::Image *core = image.image();
        core->x_resolution = raster.resolutionX;
        core->y_resolution = raster.resolutionY;
        core->units = raster.resolutionUnit == 3   ? MagickCore::PixelsPerCentimeterResolution
            : raster.resolutionUnit == 2           ? MagickCore::PixelsPerInchResolution
                                                   : MagickCore::UndefinedResolution;
    }
    return image;
}

} // namespace imaging::formats::magick
