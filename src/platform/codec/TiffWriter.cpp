#include "platform/codec/TiffCodec.h"
#include "platform/codec/AtomicWrite.h"

#include "platform/codec/Conversions.h"
#include "platform/codec/IccProfiles.h"
#include "platform/codec/JpegWriter.h"
#include "platform/codec/TiffDirectories.h"
#include "platform/codec/TiffHandle.h"
#include "platform/codec/FileStamp.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <unistd.h>

namespace imaging::tiff {
namespace {

namespace jpeg = imaging::formats::jpeg;

struct Compression {
    quint16 scheme = COMPRESSION_NONE;
    quint32 group3Options = 0;
    bool bitonalOnly = false;   // the CCITT schemes code 1-bit pages only
    bool jpeg = false;
};

// The program's TIFF compression index (0..8) in libtiff's terms.
std::optional<Compression> compressionOfIndex(int index)
{
    switch (index) {
    case 0: return Compression {COMPRESSION_NONE};
    case 1: return Compression {COMPRESSION_CCITTRLE, 0, true};
    case 2: return Compression {COMPRESSION_CCITTFAX3, 0, true};
    case 3: return Compression {COMPRESSION_CCITTFAX4, 0, true};
    case 4: return Compression {COMPRESSION_LZW};
    case 5: return Compression {COMPRESSION_PACKBITS};
    case 6: return Compression {COMPRESSION_JPEG, 0, false, true};
    case 7: return Compression {COMPRESSION_ADOBE_DEFLATE};
    case 8: return Compression {COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING, true};
    default: return std::nullopt;
    }
}

// How the page's pixels are laid out in the file.
enum class Layout { MinIsWhite1, MinIsBlack1, Palette1, Palette4, Palette8, Grey8, Rgb, Rgba };

struct PreparedPage {
    QImage image;
    Layout layout = Layout::Rgb;
};

bool isGrey(QRgb c)
{
    return qAlpha(c) == 255 && qRed(c) == qGreen(c) && qGreen(c) == qBlue(c);
}

QRgb monoColour(const QImage &mono, int index)
{
    if (index < mono.colorCount())
        return mono.color(index);
    return index == 0 ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
}

// Brings the page into a form the chosen compression can code, keeping its nature where
// the compression allows: CCITT takes only 1 bit (colour and grey are thresholded), JPEG
// only 8-bit grey or 24-bit colour.
PreparedPage prepare(const Raster &raster, const Compression &compression, const SaveOptions &options)
{
    const QImage &image = raster.image;
    const QImage::Format format = image.format();
    const bool mono = format == QImage::Format_Mono || format == QImage::Format_MonoLSB;

    if (compression.bitonalOnly)
        return {convert::toMono(image), Layout::MinIsWhite1};

    if (compression.jpeg) {
        return jpeg::codedAsGrey(raster, options) ? PreparedPage {convert::toGray8(image), Layout::Grey8}
                                                  : PreparedPage {convert::toRgb32(image), Layout::Rgb};
    }

    if (mono) {
        const QImage m = format == QImage::Format_Mono ? image : image.convertToFormat(QImage::Format_Mono);
        const QRgb zero = monoColour(m, 0), one = monoColour(m, 1);
        if (!isGrey(zero) || !isGrey(one))
            return {m, Layout::Palette1};
        return {m, qGray(zero) >= qGray(one) ? Layout::MinIsWhite1 : Layout::MinIsBlack1};
    }
    if (format == QImage::Format_Indexed8) {
        const bool fourBit = raster.bitsPerPixel <= 4 && image.colorCount() <= 16;
        return {image, fourBit ? Layout::Palette4 : Layout::Palette8};
    }
    if (format == QImage::Format_Grayscale8 || format == QImage::Format_Grayscale16)
        return {convert::toGray8(image), Layout::Grey8};
    if (image.hasAlphaChannel() && raster.bitsPerPixel != 24)
        return {image.convertToFormat(QImage::Format_ARGB32), Layout::Rgba};
    return {convert::toRgb32(image), Layout::Rgb};
}

int bytesPerRow(Layout layout, int width)
{
    switch (layout) {
    case Layout::MinIsWhite1:
    case Layout::MinIsBlack1:
    case Layout::Palette1: return (width + 7) / 8;
    case Layout::Palette4: return (width + 1) / 2;
    case Layout::Palette8:
    case Layout::Grey8: return width;
    case Layout::Rgb: return width * 3;
    case Layout::Rgba: return width * 4;
    }
    return width * 4;
}

void packRow(Layout layout, const QImage &image, int y, uchar *out)
{
    const int width = image.width();
    const uchar *in = image.constScanLine(y);
    switch (layout) {
    case Layout::MinIsWhite1:
    case Layout::MinIsBlack1:
    case Layout::Palette1: {
        const int bytes = (width + 7) / 8;
        std::memcpy(out, in, size_t(bytes));
        if (width % 8)
            out[bytes - 1] &= uchar(0xFFu << (8 - width % 8));   // padding bits are 0, not leftovers
        break;
    }
    case Layout::Palette4:
        std::memset(out, 0, size_t((width + 1) / 2));
        for (int x = 0; x < width; ++x)
            out[x >> 1] |= uchar((in[x] & 0x0F) << ((x & 1) ? 0 : 4));
        break;
    case Layout::Palette8:
    case Layout::Grey8:
        std::memcpy(out, in, size_t(width));
        break;
    case Layout::Rgb: {
        const QRgb *pixels = reinterpret_cast<const QRgb *>(in);
        for (int x = 0; x < width; ++x, out += 3) {
            out[0] = uchar(qRed(pixels[x]));
            out[1] = uchar(qGreen(pixels[x]));
            out[2] = uchar(qBlue(pixels[x]));
        }
        break;
    }
    case Layout::Rgba: {
        const QRgb *pixels = reinterpret_cast<const QRgb *>(in);
        for (int x = 0; x < width; ++x, out += 4) {
            out[0] = uchar(qRed(pixels[x]));
            out[1] = uchar(qGreen(pixels[x]));
            out[2] = uchar(qBlue(pixels[x]));
            out[3] = uchar(qAlpha(pixels[x]));
        }
        break;
    }
    }
}

quint16 resolutionUnitTag(int programUnit)
{
    switch (programUnit) {
    case 2: return RESUNIT_INCH;
    case 3: return RESUNIT_CENTIMETER;
    default: return RESUNIT_NONE;
    }
}

// Colour map of a palette page, padded with black to the depth's full size.
void setColourMap(TIFF *tif, const QImage &image, int entries)
{
    std::vector<quint16> red(size_t(entries), 0), green(size_t(entries), 0), blue(size_t(entries), 0);
    const QList<QRgb> table = image.colorTable();
    for (int i = 0; i < entries && i < table.size(); ++i) {
        red[size_t(i)] = quint16(qRed(table[i]) * 257);
        green[size_t(i)] = quint16(qGreen(table[i]) * 257);
        blue[size_t(i)] = quint16(qBlue(table[i]) * 257);
    }
    if (image.format() == QImage::Format_Mono && table.size() < 2) {
        red[1] = green[1] = blue[1] = 0xFFFF;   // Qt's default 1-bit table is {black, white}
    }
    TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
}

// Rows per strip: about 256 KiB of raw pixels, so a reader holds little at a time;
// a multiple of 16 for JPEG, whose colour subsampling works in blocks of 16 rows.
quint32 rowsPerStrip(int rowBytes, int height, bool jpeg)
{
    qint64 rows = std::max<qint64>(1, (256 * 1024) / std::max(1, rowBytes));
    if (jpeg)
        rows = std::max<qint64>(16, rows / 16 * 16);
    return quint32(std::min<qint64>(rows, height));
}

void setTags(TIFF *tif, const PreparedPage &page, const Raster &raster, const Compression &compression,
             const SaveOptions &options, quint32 stripRows)
{
    const QImage &image = page.image;
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, quint32(FILETYPE_PAGE));
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, quint32(image.width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, quint32(image.height()));
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression.scheme);

    switch (page.layout) {
    case Layout::MinIsWhite1:
    case Layout::MinIsBlack1:
    case Layout::Palette1:
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                     page.layout == Layout::MinIsWhite1   ? PHOTOMETRIC_MINISWHITE
                     : page.layout == Layout::MinIsBlack1 ? PHOTOMETRIC_MINISBLACK
                                                          : PHOTOMETRIC_PALETTE);
        if (page.layout == Layout::Palette1)
            setColourMap(tif, image, 2);
        break;
    case Layout::Palette4:
    case Layout::Palette8:
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, page.layout == Layout::Palette4 ? 4 : 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        setColourMap(tif, image, page.layout == Layout::Palette4 ? 16 : 256);
        break;
    case Layout::Grey8:
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        break;
    case Layout::Rgb:
    case Layout::Rgba:
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, page.layout == Layout::Rgba ? 4 : 3);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, compression.jpeg ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_RGB);
        if (page.layout == Layout::Rgba) {
            const quint16 extra[] = {EXTRASAMPLE_UNASSALPHA};
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
        }
        break;
    }

    if (compression.scheme == COMPRESSION_CCITTFAX3)
        TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, compression.group3Options);
    const bool multiBit = page.layout == Layout::Grey8 || page.layout == Layout::Rgb || page.layout == Layout::Rgba;
    if (multiBit && (compression.scheme == COMPRESSION_LZW || compression.scheme == COMPRESSION_ADOBE_DEFLATE))
        TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    if (compression.jpeg && page.layout == Layout::Rgb) {
        // The strips are coded by the program's own JPEG writer (see writeJpegStrips); the
        // tags say how, as libtiff's codec would.
        const jpeg::Sampling sampling = jpeg::lumaSampling(options);
        TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, quint16(sampling.horizontal), quint16(sampling.vertical));
        const float referenceBlackWhite[] = {0.0f, 255.0f, 128.0f, 255.0f, 128.0f, 255.0f};
        TIFFSetField(tif, TIFFTAG_REFERENCEBLACKWHITE, referenceBlackWhite);
    }
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, stripRows);

    // The unit and both figures, or none of them: a page without a resolution states none.
    if (raster.resolutionX > 0 && raster.resolutionY > 0) {
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, resolutionUnitTag(raster.resolutionUnit));
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, raster.resolutionX);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, raster.resolutionY);
    }
    // The page's colour profile, where it describes the kind of colours written.
    const bool grey = page.layout == Layout::MinIsWhite1 || page.layout == Layout::MinIsBlack1 || page.layout == Layout::Grey8;
    if (const QByteArray profile = icc::fitting(raster.iccProfile, grey); !profile.isEmpty())
        TIFFSetField(tif, TIFFTAG_ICCPROFILE, quint32(profile.size()), profile.constData());
    TIFFSetField(tif, TIFFTAG_SOFTWARE, "Image Sorvane");
}

// Packs the page's rows as the TIFF stores them, strip by strip into one buffer used for
// every strip, and hands each strip (its index, rows and row length) to write.
bool forEachStrip(const PreparedPage &page, quint32 stripRows,
                  const std::function<bool(quint32, uchar *, int, int)> &write)
{
    const QImage &image = page.image;
    const int rowBytes = bytesPerRow(page.layout, image.width());
    std::vector<uchar> strip;
    try {
        strip.resize(size_t(rowBytes) * stripRows);
    } catch (const std::bad_alloc &) {
        return false;
    }
    const int height = image.height();
    quint32 stripIndex = 0;
    for (int top = 0; top < height; top += int(stripRows), ++stripIndex) {
        const int rows = std::min(int(stripRows), height - top);
        for (int r = 0; r < rows; ++r)
            packRow(page.layout, image, top + r, strip.data() + size_t(r) * size_t(rowBytes));
        if (!write(stripIndex, strip.data(), rows, rowBytes))
            return false;
    }
    return true;
}

bool writeStrips(TIFF *tif, const PreparedPage &page, quint32 stripRows)
{
    return forEachStrip(page, stripRows, [tif](quint32 index, uchar *data, int rows, int rowBytes) {
        return TIFFWriteEncodedStrip(tif, index, data, tmsize_t(rows) * rowBytes) >= 0;
    });
}

// JPEG strips are coded here rather than by libtiff's codec, which offers one quality for
// both tables and neither progressive scans nor vertical-only subsampling: each strip is a
// whole JPEG stream with its own tables, as TIFF allows, coded exactly as a JPEG file is.
// The packed rows (three bytes a pixel, or one for grey) are what libjpeg takes.
bool writeJpegStrips(TIFF *tif, const PreparedPage &page, quint32 stripRows, const SaveOptions &options)
{
    const QImage::Format format = page.layout == Layout::Grey8 ? QImage::Format_Grayscale8 : QImage::Format_RGB888;
    const int width = page.image.width();
    return forEachStrip(page, stripRows, [&](quint32 index, uchar *data, int rows, int rowBytes) {
        const Result<QByteArray> coded = jpeg::encodeStrip(QImage(data, width, rows, rowBytes, format), options);
        return coded && TIFFWriteRawStrip(tif, index, const_cast<char *>(coded->constData()), tmsize_t(coded->size())) >= 0;
    });
}

Status writeFailure(const QString &path, const TiffHandle &file)
{
    if (file.writeErrno() != 0)
        return imaging::writeFailure(path, file.writeErrno());
    const QString detail = file.error();
    return Status::failure(detail.isEmpty() ? QStringLiteral("The file \"%1\" could not be written.").arg(path)
                                            : QStringLiteral("The file \"%1\" could not be written: %2.").arg(path, detail));
}

// Writes the page as the handle's next directory. The directory is linked into the file
// only after all its strips are written, so a failure leaves earlier pages readable.
Status writePage(TiffHandle &file, const QString &path, const PreparedPage &page, const Raster &raster,
                 const Compression &compression, const SaveOptions &options, const QByteArray &annotationBlock)
{
    TIFF *tif = file.get();
    const quint32 stripRows = rowsPerStrip(bytesPerRow(page.layout, page.image.width()), page.image.height(),
                                           compression.jpeg);
    setTags(tif, page, raster, compression, options, stripRows);
    if (!annotationBlock.isEmpty()) {
        knowAnnotationTag(tif);
        TIFFSetField(tif, kAnnotationTag, quint32(annotationBlock.size()), annotationBlock.constData());
    }
    const bool written = compression.jpeg ? writeJpegStrips(tif, page, stripRows, options) : writeStrips(tif, page, stripRows);
    if (!file.error().isEmpty() || !written || !TIFFWriteDirectory(tif)) {
        file.abandon();
        return writeFailure(path, file);
    }
    return {};
}

// A page is added to an existing file without following its chain of pages again for
// every page: where the chain ends is known from the last page added (or read once), and
// the new page is linked there once it is written whole. A file whose chain loops or
// leads out of the file gets no page added.
struct AppendTarget {
    std::shared_ptr<const Directories> directories;   // null: the file is new or empty
};

Result<AppendTarget> findAppendTarget(const QString &path)
{
    const std::optional<FileStamp> stamp = stampOf(path);
    if (!stamp || stamp->size == 0)
        return AppendTarget {};   // created from scratch
    const auto refuse = [&](const QString &why) {
        return Status::failure(QStringLiteral("A page cannot be added to \"%1\": %2.").arg(path, why));
    };
    std::shared_ptr<const Directories> directories = directoriesOf(path, *stamp);
    if (!directories)
        return Status::failure(QStringLiteral("The file \"%1\" could not be written.").arg(path));
    switch (directories->ending) {
    case Directories::Ending::NotTiff: return refuse(QStringLiteral("it is not a TIFF file"));
    case Directories::Ending::Loops: return refuse(QStringLiteral("its chain of pages loops back on itself"));
    case Directories::Ending::LeadsOutside: return refuse(QStringLiteral("its chain of pages leads outside the file"));
    case Directories::Ending::Ends: break;
    }
    return AppendTarget {directories};
}

TiffHandle openTarget(const QString &path, const AppendTarget &target)
{
    const Directories *d = target.directories.get();
    if (!d)
        return TiffHandle::openForWriting(path, false);
    const char *mode = d->littleEndian ? (d->bigTiff ? "wl8" : "wl") : (d->bigTiff ? "wb8" : "wb");
    return TiffHandle::openForAppending(path, mode, d->bigTiff ? 16 : 8);
}

// Links the page just written through openTarget (its directory written whole) into the
// file, after its last page; the handle is still open.
Status linkAppended(const QString &path, const TiffHandle &file, const AppendTarget &target)
{
    const Directories *before = target.directories.get();
    if (!before)
        return {};
    const auto failure = [&] { return Status::failure(QStringLiteral("The file \"%1\" could not be written.").arg(path)); };
    const quint64 at = file.newDirectory(before->littleEndian, before->offsetBytes());
    const int fd = file.descriptor();
    if (at == 0 || fd < 0)
        return failure();
    uchar link[8];
    const int bytes = before->offsetBytes();
    for (int i = 0; i < bytes; ++i)
        link[before->littleEndian ? i : bytes - 1 - i] = uchar(at >> (8 * i));
    auto after = std::make_shared<Directories>(*before);
    const std::optional<FileStamp> written = stampOf(fd);
    if (!written || !addDirectory(fd, written->size, at, *after))
        return failure();
    if (const ssize_t n = ::pwrite(fd, link, size_t(bytes), off_t(before->lastLinkAt)); n != bytes)
        return imaging::writeFailure(path, n < 0 ? errno : ENOSPC);
    if (const std::optional<FileStamp> stamp = stampOf(fd))
        rememberDirectories(*stamp, std::move(after));
    return {};
}

// Writes one page into path (a new file, or the next page of an existing one when
// append): write puts the page's tags and data through the handle and writes its directory.
Status writeOnePage(const QString &path, bool append, const std::function<Status(TiffHandle &)> &write)
{
    AppendTarget target;
    if (append) {
        Result<AppendTarget> found = findAppendTarget(path);
        if (!found)
            return found.status();
        target = *found;
    }
    TiffHandle file = openTarget(path, target);
    if (!file)
        return writeFailure(path, file);
    Status written = write(file);
    if (written.ok())
        written = linkAppended(path, file, target);
    if (!file.close() && written.ok())
        written = writeFailure(path, file);
    return written;
}

// Whether a page coded with `scheme` (and Group 3 options) is what compression writes.
bool sameCompression(TIFF *tif, quint16 scheme, const Compression &compression)
{
    if (scheme != compression.scheme)
        return false;
    if (scheme != COMPRESSION_CCITTFAX3)
        return true;
    quint32 options = 0;
    TIFFGetField(tif, TIFFTAG_GROUP3OPTIONS, &options);
    return (options & GROUP3OPT_2DENCODING) == (compression.group3Options & GROUP3OPT_2DENCODING);
}

// The tags that describe a strip-coded page, copied as they stand.
void copyPageTags(TIFF *from, TIFF *to)
{
    for (ttag_t tag : {TIFFTAG_IMAGEWIDTH, TIFFTAG_IMAGELENGTH, TIFFTAG_ROWSPERSTRIP}) {
        quint32 v = 0;
        if (TIFFGetField(from, tag, &v))
            TIFFSetField(to, tag, v);
    }
    for (ttag_t tag : {TIFFTAG_BITSPERSAMPLE, TIFFTAG_SAMPLESPERPIXEL, TIFFTAG_COMPRESSION, TIFFTAG_PHOTOMETRIC,
                       TIFFTAG_PLANARCONFIG, TIFFTAG_ORIENTATION, TIFFTAG_PREDICTOR, TIFFTAG_SAMPLEFORMAT}) {
        quint16 v = 0;
        if (TIFFGetField(from, tag, &v))
            TIFFSetField(to, tag, v);
    }
    // A resolution is its unit and both figures: a page stating only part of it states none.
    float x = 0, y = 0;
    if (TIFFGetField(from, TIFFTAG_XRESOLUTION, &x) && TIFFGetField(from, TIFFTAG_YRESOLUTION, &y) && x > 0 && y > 0) {
        quint16 unit = RESUNIT_INCH;
        TIFFGetFieldDefaulted(from, TIFFTAG_RESOLUTIONUNIT, &unit);
        TIFFSetField(to, TIFFTAG_RESOLUTIONUNIT, unit);
        TIFFSetField(to, TIFFTAG_XRESOLUTION, x);
        TIFFSetField(to, TIFFTAG_YRESOLUTION, y);
    }
    for (ttag_t tag : {TIFFTAG_GROUP3OPTIONS, TIFFTAG_GROUP4OPTIONS}) {
        quint32 v = 0;
        if (TIFFGetField(from, tag, &v))
            TIFFSetField(to, tag, v);
    }
    quint16 *red = nullptr, *green = nullptr, *blue = nullptr;
    if (TIFFGetField(from, TIFFTAG_COLORMAP, &red, &green, &blue))
        TIFFSetField(to, TIFFTAG_COLORMAP, red, green, blue);
    quint16 extraCount = 0;
    quint16 *extra = nullptr;
    if (TIFFGetField(from, TIFFTAG_EXTRASAMPLES, &extraCount, &extra))
        TIFFSetField(to, TIFFTAG_EXTRASAMPLES, extraCount, extra);
    // The colours keep their meaning, and the page its description.
    quint32 profileSize = 0;
    void *profile = nullptr;
    if (TIFFGetField(from, TIFFTAG_ICCPROFILE, &profileSize, &profile) && profile && profileSize > 0)
        TIFFSetField(to, TIFFTAG_ICCPROFILE, profileSize, profile);
    const char *description = nullptr;
    if (TIFFGetField(from, TIFFTAG_IMAGEDESCRIPTION, &description) && description)
        TIFFSetField(to, TIFFTAG_IMAGEDESCRIPTION, description);
    TIFFSetField(to, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
}

// Whether the open page is plain strips of the very compression asked for, in libtiff's
// own bit order, and whole: only such a page is copied as it stands.
bool copyable(TIFF *in, const Compression &compression, qint64 fileSize)
{
    quint16 scheme = 0, planar = PLANARCONFIG_CONTIG, fillOrder = FILLORDER_MSB2LSB;
    TIFFGetFieldDefaulted(in, TIFFTAG_COMPRESSION, &scheme);
    TIFFGetFieldDefaulted(in, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(in, TIFFTAG_FILLORDER, &fillOrder);
    if (TIFFIsTiled(in) || planar != PLANARCONFIG_CONTIG || fillOrder != FILLORDER_MSB2LSB || compression.jpeg
        || !sameCompression(in, scheme, compression))
        return false;
    const tstrip_t strips = TIFFNumberOfStrips(in);
    for (tstrip_t s = 0; s < strips; ++s) {
        const tmsize_t size = TIFFRawStripSize(in, s);
        if (size < 0 || size > fileSize || TIFFGetStrileOffset(in, s) >= quint64(fileSize))
            return false;   // damaged: the decoder will say why
    }
    return true;
}

// Writes the open input page as the output's next page, strip by strip as coded. A strip
// that cannot be read is the source's failure, not the output's.
Status copyStrips(TiffHandle &input, const QString &source, int page, TiffHandle &output, const QString &outputPath,
                  const QByteArray &annotationBlock)
{
    TIFF *in = input.get();
    TIFF *out = output.get();
    copyPageTags(in, out);
    if (!annotationBlock.isEmpty()) {
        knowAnnotationTag(out);
        TIFFSetField(out, kAnnotationTag, quint32(annotationBlock.size()), annotationBlock.constData());
    }
    std::vector<uchar> buffer;
    const tstrip_t strips = TIFFNumberOfStrips(in);
    for (tstrip_t s = 0; s < strips; ++s) {
        const tmsize_t size = TIFFRawStripSize(in, s);
        buffer.resize(size_t(std::max<tmsize_t>(size, 1)));
        input.clearError();
        const tmsize_t read = size > 0 ? TIFFReadRawStrip(in, s, buffer.data(), size) : 0;
        if (read < 0) {
            output.abandon();
            const QString detail = input.error();
            return Status::failure(QStringLiteral("Page %1 of \"%2\" cannot be read: %3.")
                                       .arg(page)
                                       .arg(source, detail.isEmpty() ? QStringLiteral("its data lies outside the file") : detail));
        }
        if (TIFFWriteRawStrip(out, s, buffer.data(), read) < 0) {
            output.abandon();
            return writeFailure(outputPath, output);
        }
    }
    if (!output.error().isEmpty() || !TIFFWriteDirectory(out)) {
        output.abandon();
        return writeFailure(outputPath, output);
    }
    return {};
}

// A page as it will be written: checked and laid out for compression, or why it cannot be.
struct PageToWrite {
    PreparedPage page;
    SaveOptions coded;
};

Result<PageToWrite> pageToWrite(const Raster &raster, const Compression &compression, const SaveOptions &options)
{
    if (raster.isNull())
        return Status::failure(QStringLiteral("There is no image to save."));
    if (raster.width() > kMaxDimension || raster.height() > kMaxDimension)
        return Status::failure(QStringLiteral("The image is too large to save as TIFF."));
    PageToWrite out {prepare(raster, compression, options), options};
    if (out.page.image.isNull())
        return Status::failure(QStringLiteral("There is not enough memory to save the image."));
    // TIFF allows no vertical subsampling beyond the horizontal: a page asked for vertical
    // subsampling alone keeps its colours whole instead.
    if (compression.jpeg && out.coded.jpegSubsampling == 3)
        out.coded.jpegSubsampling = 0;
    return out;
}

// This thread's handle of source made current at page when the page can be copied as coded
// with compression; nullptr when it must be decoded instead.
TiffHandle *copyablePage(const QString &source, int page, const Compression &compression)
{
    if (page < 1)
        return nullptr;
    qint64 sourceSize = 0;
    TiffHandle *input = openPageForCopy(source, page, sourceSize);
    if (!input || !copyable(input->get(), compression, sourceSize))
        return nullptr;
    return input;
}

} // namespace

Result<bool> copyPage(const QString &source, int page, const QString &path, const SaveOptions &options,
                      const QByteArray &annotationBlock)
{
    const std::optional<Compression> compression = compressionOfIndex(options.tiffCompression);
    if (!compression)
        return false;
    TiffHandle *input = copyablePage(source, page, *compression);
    if (!input)
        return false;
    const Status copied = writeOnePage(path, options.append, [&](TiffHandle &file) {
        return copyStrips(*input, source, page, file, path, annotationBlock);
    });
    if (!copied)
        return copied;
    return true;
}

Status savePage(const QString &path, const Raster &raster, const SaveOptions &options, const QByteArray &annotationBlock)
{
    const std::optional<Compression> compression = compressionOfIndex(options.tiffCompression);
    if (!compression)
        return Status::failure(QStringLiteral("%1 is not a TIFF compression.").arg(options.tiffCompression));
    const Result<PageToWrite> prepared = pageToWrite(raster, *compression, options);
    if (!prepared)
        return prepared.status();
    return writeOnePage(path, options.append, [&](TiffHandle &file) {
        return writePage(file, path, prepared->page, raster, *compression, prepared->coded, annotationBlock);
    });
}

bool copiesAsCoded(const PageForm &form, const SaveOptions &options)
{
    const std::optional<Compression> compression = compressionOfIndex(options.tiffCompression);
    if (!compression || compression->jpeg || !form.plainStrips || form.compression != compression->scheme)
        return false;
    return form.compression != COMPRESSION_CCITTFAX3
        || form.group3TwoD == bool(compression->group3Options & GROUP3OPT_2DENCODING);
}

PageFile::PageFile(FileReplacement &out, const SaveOptions &options) : m_out(out), m_options(options) {}

Result<std::unique_ptr<PageFile>> PageFile::open(FileReplacement &out, const SaveOptions &options)
{
    if (!compressionOfIndex(options.tiffCompression))
        return Status::failure(QStringLiteral("%1 is not a TIFF compression.").arg(options.tiffCompression));
    std::unique_ptr<PageFile> file(new PageFile(out, options));
    file->m_file = std::make_unique<TiffHandle>(TiffHandle::writeInto(out.descriptor(), out.target()));
    if (!*file->m_file)
        return writeFailure(out.target(), *file->m_file);
    return file;
}

Status PageFile::add(const Raster &raster, const QByteArray &annotationBlock)
{
    const Compression compression = *compressionOfIndex(m_options.tiffCompression);
    const Result<PageToWrite> prepared = pageToWrite(raster, compression, m_options);
    if (!prepared)
        return prepared.status();
    return writePage(*m_file, m_out.target(), prepared->page, raster, compression, prepared->coded, annotationBlock);
}

// The pages a save copies come from files held open for the whole save, read one after
// another: a handle of the writer's own stays on the last page copied, and the next page of
// the same file is the directory after it, found without a look at the file's name.
struct PageFile::Source {
    QString path;
    TiffHandle file;
    qint64 size = 0;
    int page = 1;
    std::shared_ptr<const Directories> directories;
};

PageFile::~PageFile()
{
    // A file not finished (its writing failed or stopped) is given up, not completed.
    if (!m_finished && m_file)
        m_file->abandon();
}

TiffHandle *PageFile::sourceAt(const QString &path, int page)
{
    if (page < 1)
        return nullptr;
    if (!m_source || m_source->path != path) {
        auto source = std::make_unique<Source>();
        source->path = path;
        source->file = TiffHandle::openForReading(path);
        const std::optional<FileStamp> stamp = source->file ? stampOf(TIFFFileno(source->file.get())) : std::nullopt;
        if (!stamp)
            return nullptr;
        source->size = stamp->size;
        source->directories = directoriesOf(path, *stamp);
        m_source = std::move(source);
    }
    Source &source = *m_source;
    TIFF *tif = source.file.get();
    source.file.clearError();
    if (page == source.page + 1 && TIFFReadDirectory(tif)) {
        source.page = page;
    } else if (page != source.page) {
        const Directories *d = source.directories.get();
        if (!d || size_t(page) > d->offsets.size() || !TIFFSetSubDirectory(tif, d->offsets[size_t(page - 1)])) {
            m_source.reset();
            return nullptr;
        }
        source.page = page;
    }
    return &source.file;
}

Result<bool> PageFile::copy(const QString &source, int page, const QByteArray &annotationBlock)
{
    const Compression compression = *compressionOfIndex(m_options.tiffCompression);
    TiffHandle *input = sourceAt(source, page);
    if (!input || !copyable(input->get(), compression, m_source->size))
        return false;
    if (Status copied = copyStrips(*input, source, page, *m_file, m_out.target(), annotationBlock); !copied)
        return copied;
    return true;
}

Status PageFile::finish()
{
    m_finished = true;
    if (!m_file->close())
        return writeFailure(m_out.target(), *m_file);
    return {};
}

} // namespace imaging::tiff
