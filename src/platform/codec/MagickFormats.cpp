#include "platform/codec/MagickFormats.h"

#include "platform/codec/BmpForms.h"
#include "platform/codec/CalsPages.h"
#include "platform/codec/DcxContainer.h"
#include "platform/codec/EpsPreview.h"
#include "platform/codec/HeaderChecks.h"
#include "platform/codec/MagickImages.h"
#include "platform/codec/MemoryBudget.h"
#include "platform/codec/PageRendition.h"
#include "platform/codec/PcxDecoder.h"
#include "platform/codec/TgaForms.h"

#include <QFile>

#include <climits>

namespace imaging::formats::magickio {
namespace {

// Larger files than this are not images this program is meant to open.
constexpr qint64 kMaxFileBytes = 1024LL * 1024 * 1024;

const char *formatName(int fileType)
{
    switch (fileType) {
    case 1: return "TGA";
    case 2: return "PCX";
    case 6: return "WPG";
    case 7: return "WMF";
    case 12: return "RLE";
    case 24: return "DCX";
    case 33: return "CALS";
    case 35: return "EPS";
    default: return "";
    }
}

// The coders that read what Qt's readers refuse: BMP header variants, Netpbm data
// without separators, icons with a directory entry Qt does not expect.
const char *coderAfterQt(int fileType)
{
    switch (fileType) {
    case 5: return "BMP";
    case 20: return "ICO";
    case 21: case 22: case 23: return "PNM";
    default: return "";
    }
}

const char *coderOf(int fileType)
{
    const char *name = formatName(fileType);
    return name[0] != '\0' ? name : coderAfterQt(fileType);
}

QString cannotRead(int fileType, const QString &path)
{
    return QStringLiteral("Cannot read the %1 file \"%2\"").arg(QLatin1String(coderOf(fileType)), path);
}

Result<QByteArray> readWhole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Result<QByteArray>::failure(QStringLiteral("The file \"%1\" cannot be read: %2.").arg(path, file.errorString()));
    if (file.size() > kMaxFileBytes)
        return Result<QByteArray>::failure(QStringLiteral("The file \"%1\" is too large to open.").arg(path));
    QByteArray bytes = file.readAll();
    if (bytes.size() != file.size())
        return Result<QByteArray>::failure(QStringLiteral("The file \"%1\" cannot be read: %2.").arg(path, file.errorString()));
    return bytes;
}

// whose names the file in the message, as every other reader's message does.
Status checkPcx(const QByteArray &pcx, const QString &whose)
{
    const Result<header::PcxHeader> h = header::pcxHeader(pcx);
    if (!h)
        return h.status();
    if (pcx.size() - 128 < h->minimumDataBytes())
        return Status::failure(QStringLiteral("The PCX data of %1 is truncated: it is shorter than the image it declares.").arg(whose));
    return {};
}

// The bytes to hand to ImageMagick and the coder to run on them, for one page.
struct Encoded {
    QByteArray bytes;
    const char *magick = "";
};

Result<Encoded> encodedPage(const QByteArray &file, const QString &path, int fileType, int page)
{
    if (fileType != 24 && page != 1)
        return pageOutOfRange(path, page, 1);
    // A DCX arrives as the one page's PCX bytes.
    Encoded e{file, coderOf(fileType)};
    switch (fileType) {
    case 2:
        if (Status s = checkPcx(file, QStringLiteral("\"%1\"").arg(path)); !s)
            return s;
        break;
    case 24: // file holds the page's PCX bytes (dcx::readPage)
        if (Status s = checkPcx(file, QStringLiteral("this page")); !s)
            return Status::failure(QStringLiteral("Page %1 of the DCX file \"%2\" is damaged: %3").arg(page).arg(path, s.error()));
        e = {file, "PCX"};
        break;
    case 1:
        if (const auto h = header::tgaHeader(file, file.size()); !h)
            return h.status();
        e.bytes = header::tgaWithoutUnusedMap(file);
        break;
    case 12:
        if (const auto h = header::utahRleHeader(file); !h)
            return h.status();
        break;
    case 33:
        if (const auto h = header::calsHeader(file); !h)
            return h.status();
        break;
    case 5: // a headerless DIB goes as the BMP it is
        e.bytes = bmp::asBmp(file);
        break;
    case 35: {
        const Result<eps::Preview> preview = eps::preview(file);
        if (!preview)
            return preview.status();
        e = {preview->bytes, preview->magick};
        break;
    }
    default:
        break;
    }
    return e;
}

// A BMP's size as its info header states it (Qt's reader may have refused the header).
QSize bmpSize(const QByteArray &bytes)
{
    if (bytes.size() < 26)
        return {};
    if (header::le32(bytes, 14) == 12)
        return QSize(header::le16(bytes, 18), header::le16(bytes, 20));
    // A negative height marks rows stored top first (-2^31 has no positive int: it is cut).
    const qint64 height = qint32(header::le32(bytes, 22));
    return QSize(qint32(header::le32(bytes, 18)), int(std::min<qint64>(height < 0 ? -height : height, INT_MAX)));
}

// ImageMagick hands a TGA's rows back in the order stored; its header says where they
// belong (most files start with the bottom row).
QImage tgaUpright(const QImage &image, const QByteArray &file)
{
    const Result<header::TgaHeader> h = header::tgaHeader(file, -1);
    return h ? image.mirrored(h->rightToLeft, h->bottomUp) : image;
}

// The page's size as its header declares it (empty for formats whose header we do not
// read; ImageMagick's own resource limits hold those).
QSize declaredSize(const QByteArray &bytes, int fileType)
{
    auto size = [](const auto &h) { return h ? QSize(h->width, h->height) : QSize(); };
    switch (fileType) {
    case 1: return size(header::tgaHeader(bytes, -1));
    case 2: case 24: return size(header::pcxHeader(bytes));
    case 5: return bmpSize(bmp::asBmp(bytes));
    case 12: return size(header::utahRleHeader(bytes));
    case 21: case 22: case 23: return size(header::pamHeader(bytes));   // PAM; Qt reads the others
    case 33: return size(header::calsHeader(bytes));
    default: return {};
    }
}

qint64 declaredPixels(const QByteArray &bytes, int fileType)
{
    const QSize size = declaredSize(bytes, fileType);
    return qint64(size.width()) * size.height();
}

// A file cut short, or damaged in a way that leaves it no picture, in the words ImageMagick's
// refusals of such files are given.
Status damaged(int fileType, const QString &path)
{
    return Status::failure(QStringLiteral("%1: the file is damaged or truncated.").arg(cannotRead(fileType, path)));
}

// A page ImageMagick may not take.
Status beyondLimit(int fileType, const QString &path, const QSize &page)
{
    return Status::failure(QStringLiteral("%1: Image Sorvane reads this format only for %2")
                               .arg(cannotRead(fileType, path), magick::pageLimitText(page)));
}

Result<Raster> calsPage(const QByteArray &file, const QString &path)
{
    const header::CalsHeader h = *header::calsHeader(file);
    return cals::decode(file, h.width, h.height, h.density, cannotRead(33, path));
}

// ImageMagick's pixel cache takes 8 bytes a pixel (16 bits a channel); the page is then
// copied out at 4 bytes a pixel and converted once.
constexpr qint64 kMagickBytesPerPixel = 8 + 4 + 4;

// The depth of a PCX page as the program holds it: pictures of 2 or 3 bits keep 4.
int pcxBits(const header::PcxHeader &h)
{
    const int bits = h.bitsPerPixel();
    return bits == 2 || bits == 3 ? 4 : bits;
}

// The first bytes of a page of a PCX, DCX, TGA or CALS file, enough for its header,
// read without loading the whole file.
Result<QByteArray> pageHead(const QString &path, int fileType, int page, qint64 *fileSize)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Result<QByteArray>::failure(QStringLiteral("The file \"%1\" cannot be read: %2.").arg(path, file.errorString()));
    *fileSize = file.size();
    if (fileType != 24) {
        if (page != 1)
            return pageOutOfRange(path, page, 1);
        return file.read(4096);
    }
    const Result<QList<qint64>> offsets = dcx::pageOffsets(file.read(dcx::kFullHeaderSize), file.size());
    if (!offsets)
        return offsets.status();
    if (page > offsets->size())
        return pageOutOfRange(path, page, int(offsets->size()));
    if (!file.seek((*offsets)[page - 1]))
        return Result<QByteArray>::failure(QStringLiteral("The file \"%1\" cannot be read: %2.").arg(path, file.errorString()));
    return file.read(128);
}

Result<FileInfo> infoFromHeader(const QString &path, int fileType, int page)
{
    qint64 fileSize = 0;
    const Result<QByteArray> head = pageHead(path, fileType, page, &fileSize);
    if (!head)
        return head.status();
    FileInfo info;
    if (fileType == 2 || fileType == 24) {
        const Result<header::PcxHeader> h = header::pcxHeader(*head);
        if (!h)
            return h.status();
        info.width = h->width;
        info.height = h->height;
        info.bitsPerPixel = pcxBits(*h);
        if (info.bitsPerPixel == 1) {
            const auto [zero, one] = pcx::monoColours(*head);
            info.colouredBitonal = !areBlackAndWhite(zero, one);
        }
        if (h->dpiX > 0 && h->dpiY > 0) {
            info.resolutionUnit = 2;
            info.resolutionX = h->dpiX;
            info.resolutionY = h->dpiY;
        }
    } else if (fileType == 1) {
        const Result<header::TgaHeader> h = header::tgaHeader(*head, fileSize);
        if (!h)
            return h.status();
        info.width = h->width;
        info.height = h->height;
        info.bitsPerPixel = tga::decodesHere(*h)                              ? tga::bitsPerPixel(*h)
                          : h->pixelDepth == 15 || h->pixelDepth == 16 ? 24
                                                                       : h->pixelDepth;
    } else {
        const Result<header::CalsHeader> h = header::calsHeader(*head);
        if (!h)
            return h.status();
        info.width = h->width;
        info.height = h->height;
        info.bitsPerPixel = 1;
        if (h->density > 0) {
            info.resolutionUnit = 2;
            info.resolutionX = info.resolutionY = h->density;
        }
    }
    return info;
}

} // namespace

bool reads(int fileType)
{
    return formatName(fileType)[0] != '\0';
}

bool readsAfterQt(int fileType)
{
    return coderAfterQt(fileType)[0] != '\0';
}

bool beyondPageLimit(const QString &path, int fileType)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QSize declared = declaredSize(file.read(4096), fileType);
    return !declared.isEmpty() && !magick::fitsPageLimit(declared);
}

std::optional<Status> cutShortTga(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const Result<header::TgaHeader> h = header::tgaHeader(file.read(4096), -1);
    // Only the header, or less, is no picture cut short but no picture at all.
    if (!h || file.size() <= 18 + h->idLength + h->colorMapBytes)
        return std::nullopt;
    const QSize declared(h->width, h->height);
    if (!tga::decodesHere(*h) && !magick::fitsPageLimit(declared))
        return beyondLimit(1, path, declared);
    return damaged(1, path);
}

Result<int> pageCount(const QString &path, int fileType)
{
    if (fileType != 24)
        return 1;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Result<int>::failure(QStringLiteral("The file \"%1\" cannot be read: %2.").arg(path, file.errorString()));
    const Result<QList<qint64>> offsets = dcx::pageOffsets(file.read(dcx::kFullHeaderSize), file.size());
    if (!offsets)
        return offsets.status();
    return int(offsets->size());
}

Result<FileInfo> fileInfo(const QString &path, int fileType, int page)
{
    // The headers of the common formats tell everything; the rarer ones are small and
    // are decoded to learn their nature.
    if (fileType == 1 || fileType == 2 || fileType == 24 || fileType == 33)
        return infoFromHeader(path, fileType, page);
    const Result<QByteArray> file = readWhole(path);
    if (!file)
        return file.status();
    const Result<Encoded> encoded = encodedPage(*file, path, fileType, page);
    if (!encoded)
        return encoded.status();
    if (const QSize declared = declaredSize(encoded->bytes, fileType); !declared.isEmpty() && !magick::fitsPageLimit(declared))
        return beyondLimit(fileType, path, declared);
    const Result<Raster> raster = magick::decode(encoded->bytes, encoded->magick, cannotRead(fileType, path));
    if (!raster)
        return raster.status();
    FileInfo info;
    info.width = raster->width();
    info.height = raster->height();
    info.bitsPerPixel = raster->bitsPerPixel;
    if (const Result<header::PamHeader> pam = header::pamHeader(encoded->bytes))
        info.bitsPerSample = pam->maxval > 255 ? 16 : 8;
    if (raster->resolutionX > 0) {
        info.resolutionUnit = raster->resolutionUnit;
        info.resolutionX = raster->resolutionX;
        info.resolutionY = raster->resolutionY;
    }
    return info;
}

Result<DecodedPage> loadPage(const QString &path, int fileType, const LoadRequest &request)
{
    // Only the asked-for page of a DCX is read, however many pages it has.
    const Result<QByteArray> file = fileType == 24 ? dcx::readPage(path, request.page) : readWhole(path);
    if (!file)
        return file.status();
    const Result<Encoded> encoded = encodedPage(*file, path, fileType, request.page);
    if (!encoded)
        return encoded.status();
    // CALS pages are drawings, often larger than ImageMagick may hold; libtiff decodes
    // their G4 data at any size, in a fraction of the time and memory.
    if (fileType == 33) {
        budget::Share share;
        if (Status s = share.take(path, declaredPixels(encoded->bytes, fileType) / 4); !s)
            return s;
        Result<Raster> raster = calsPage(encoded->bytes, path);
        if (!raster)
            return raster.status();
        return finishPage(*raster, request);
    }
    // PCX pages are decoded here, ImageMagick's reading of their palettes being wrong.
    if (fileType == 2 || fileType == 24) {
        const header::PcxHeader h = *header::pcxHeader(encoded->bytes);
        budget::Share share;
        if (Status s = share.take(path, declaredPixels(encoded->bytes, fileType) * (h.bitsPerPlane == 8 && h.planes >= 3 ? 4 : 1), request); !s)
            return s;
        const Result<Raster> raster = pcx::decode(encoded->bytes, h);
        if (!raster)
            return Status::failure(QStringLiteral("%1: %2.").arg(cannotRead(fileType, path), raster.error()));
        return finishPage(*raster, request);
    }
    if (fileType == 1) {
        const header::TgaHeader h = *header::tgaHeader(encoded->bytes, -1);
        if (tga::decodesHere(h)) {
            budget::Share share;
            if (Status s = share.take(path, declaredPixels(encoded->bytes, fileType) * 4); !s)
                return s;
            const Result<QImage> page = tga::decode(encoded->bytes, h);
            if (!page)
                return Status::failure(QStringLiteral("%1: %2.").arg(cannotRead(fileType, path), page.error()));
            // A TGA states no resolution.
            Raster raster;
            raster.image = *page;
            raster.bitsPerPixel = naturalBitsPerPixel(raster.image);
            return finishPage(raster, request);
        }
    }
    const QSize declared = declaredSize(encoded->bytes, fileType);
    if (!declared.isEmpty() && !magick::fitsPageLimit(declared))
        return beyondLimit(fileType, path, declared);
    budget::Share share;
    if (Status s = share.take(path, declaredPixels(encoded->bytes, fileType) * kMagickBytesPerPixel, request); !s)
        return s;
    // A thumbnail of a colour page is reduced as the page is read, never held whole.
    QSize fullSize;
    Result<Raster> raster = magick::decodeReduced(encoded->bytes, encoded->magick, cannotRead(fileType, path),
                                                  request.reduceTo, &fullSize);
    if (!raster)
        return raster.status();
    if (fileType == 1) {
        raster->image = tgaUpright(raster->image, encoded->bytes);
        if (raster->image.isNull())
            return Status::failure(QStringLiteral("There is not enough memory to open \"%1\".").arg(path));
    }
    DecodedPage page = finishPage(*raster, request);
    if (fullSize != page.fullSize) {
        page.fullSize = fullSize;
        page.reduced = true;
    }
    return page;
}

} // namespace imaging::formats::magickio
