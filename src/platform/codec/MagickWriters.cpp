#include "platform/codec/MagickWriters.h"

#include "platform/codec/CalsPages.h"
#include "platform/codec/Conversions.h"
#include "platform/codec/GifPalette.h"
#include "platform/codec/GifWriter.h"
#include "platform/codec/LeptonicaPix.h"
#include "platform/codec/MagickImages.h"
#include "platform/codec/QtWriters.h"

#include <Magick++.h>

#include <cmath>

namespace imaging::formats::writers {
namespace {

Raster withImage(const Raster &raster, const QImage &image)
{
    Raster out = raster;
    out.image = image;
    out.bitsPerPixel = naturalBitsPerPixel(image);
    return out;
}

// Grey pages become a palette of greys for formats that store grey as a palette.
QImage greyAsPalette(const QImage &grey)
{
    QImage indexed(grey.size(), QImage::Format_Indexed8);
    if (indexed.isNull())
        return indexed;
    QList<QRgb> table;
    for (int i = 0; i < 256; ++i)
        table.append(qRgb(i, i, i));
    indexed.setColorTable(table);
    for (int y = 0; y < grey.height(); ++y)
        std::copy_n(grey.constScanLine(y), grey.width(), indexed.scanLine(y));
    return indexed;
}

// BMP and PCX state a resolution in absolute units only (an aspect ratio is none), PCX in
// whole dots per inch: 199.9996 dpi (7874 dots per metre) is 200, not 199.
Raster withAbsoluteResolution(Raster page, bool wholeDotsPerInch)
{
    if (page.resolutionUnit < 2 || page.resolutionX <= 0 || page.resolutionY <= 0) {
        page.resolutionX = page.resolutionY = 0;
        return page;
    }
    if (wholeDotsPerInch) {
        const double inchesPerUnit = page.resolutionUnit == 3 ? 2.54 : 1.0;
        page.resolutionUnit = 2;
        page.resolutionX = std::round(page.resolutionX * inchesPerUnit);
        page.resolutionY = std::round(page.resolutionY * inchesPerUnit);
    }
    return page;
}

// A black and white 1-bit page for ImageMagick's PCX coder, which sets the bit of every
// black pixel whatever the order of its two colours and states that order in the header
// palette: white comes first, so that the palette says what the bits mean.
QImage whiteFirst(const QImage &mono)
{
    if (mono.colorCount() != 2 || (mono.color(0) | 0xFF000000u) != qRgb(0, 0, 0)
        || (mono.color(1) | 0xFF000000u) != qRgb(255, 255, 255))
        return mono;
    QImage swapped = mono.copy();
    if (swapped.isNull())
        return mono;
    for (int y = 0; y < swapped.height(); ++y) {
        uchar *line = swapped.scanLine(y);
        for (qsizetype i = 0; i < swapped.bytesPerLine(); ++i)
            line[i] = uchar(~line[i]);
    }
    swapped.setColorTable({mono.color(1), mono.color(0)});
    return swapped;
}

bool isPaletteOrMono(const QImage &image)
{
    const QImage::Format f = image.format();
    return f == QImage::Format_Mono || f == QImage::Format_MonoLSB || f == QImage::Format_Indexed8;
}

// The page as the format can hold it (transparentMarked: a GIF marks a colour transparent).
Raster prepared(const Raster &raster, int fileType, bool transparentMarked)
{
    const QImage &image = raster.image;
    switch (fileType) {
    case 23: // PBM
    case 33: // CALS
        return withImage(raster, image.format() == QImage::Format_Mono ? image : convert::toMono(image));
    case 22: // PGM
        return withImage(raster, convert::toGray8(image));
    case 21: // PPM
        return withImage(raster, convert::toRgb32(image));
    case 2:  // PCX (and DCX pages): 1 bit, 8-bit palette or 24 bits
    case 24:
    case 5: { // BMP: 1, 4, 8 or 24 bits
        const Raster stated = withAbsoluteResolution(raster, fileType != 5);
        if (image.format() == QImage::Format_Grayscale8)
            return withImage(stated, greyAsPalette(image));
        if (isPaletteOrMono(image)) {
            const QImage page = image.format() == QImage::Format_MonoLSB ? image.convertToFormat(QImage::Format_Mono) : image;
            return withImage(stated, fileType != 5 && page.format() == QImage::Format_Mono ? whiteFirst(page) : page);
        }
        return withImage(stated, convert::toRgb32(image));
    }
    case 3: // GIF: a palette of at most 256 colours; colour pages are quantised later
        if (image.format() == QImage::Format_Grayscale8)
            return withImage(raster, greyAsPalette(image));
        // Without a transparent colour the file holds the page as the document shows it.
        return transparentMarked ? raster : withImage(raster, gif::shownOnWhite(image));
    case 1: // TGA: palette, grey, 24 or 32 bits
    default:
        return withImage(raster, image.format() == QImage::Format_MonoLSB ? image.convertToFormat(QImage::Format_Mono) : image);
    }
}

const char *coder(const SaveOptions &options)
{
    switch (options.fileType) {
    case 1: return "TGA";
    case 2: case 24: return "PCX";
    case 3: return options.gifType == 1 ? "GIF87" : "GIF";
    case 5: return "BMP3";
    case 10: return "PNG";
    case 21: return "PPM";
    case 22: return "PGM";
    case 23: return "PBM";
    case 33: return "CALS";   // written by CalsPages.h
    default: return "";
    }
}

QString typeName(int fileType)
{
    switch (fileType) {
    case 1: return QStringLiteral("TGA");
    case 2: return QStringLiteral("PCX");
    case 24: return QStringLiteral("DCX");
    case 3: return QStringLiteral("GIF");
    case 5: return QStringLiteral("BMP");
    case 10: return QStringLiteral("PNG");
    case 21: return QStringLiteral("PPM");
    case 22: return QStringLiteral("PGM");
    case 23: return QStringLiteral("PBM");
    case 33: return QStringLiteral("CALS");
    default: return QString::number(fileType);
    }
}

// A GIF87a file has no way to mark a colour transparent: its colours are written as they are.
bool marksTransparentColour(const SaveOptions &options)
{
    return options.fileType == 3 && options.gifTransparent && options.gifType != 1;
}

QRgb transparentColour(const SaveOptions &options)
{
    const quint32 c = options.gifTransparentColor;
    return qRgb(int(c & 0xff), int((c >> 8) & 0xff), int((c >> 16) & 0xff));
}

// A colour page brought down to 255 colours, as a palette image.
QImage reducedTo255Colours(const QImage &rgb)
{
    Magick::Image image = magick::fromRaster(rasterFromImage(rgb));
    image.quantizeColors(255);
    image.quantizeDither(true);
    image.quantize();
    return magick::toRaster(image).image;
}

// markedPage: the page is a palette whose transparent entry is already chosen
// (gif::paletteMarkingTransparent), so it is written with exactly that palette.
void setGifOptions(Magick::Image &image, const SaveOptions &options, bool markedPage)
{
    if (!markedPage && (image.classType() != Magick::PseudoClass || image.matte())) {
        image.quantizeColors(256);
        image.quantizeDither(true);
        image.quantize();
    }
    if (options.gifInterlaced)
        image.interlaceType(Magick::LineInterlace);
    if (markedPage) {
        // The encoder gives the transparent entry this colour (black unless told), so the
        // file keeps the colour for readers that show it.
        const QRgb c = transparentColour(options);
        image.modifyImage();
        image.image()->transparent_color = Magick::ColorRGB(qRed(c) / 255.0, qGreen(c) / 255.0, qBlue(c) / 255.0);
    }
}

bool isBlackAndWhite(const QImage &image)
{
    const QList<QRgb> table = image.colorTable();
    return table.size() == 2 && ((table[0] == qRgb(0, 0, 0) && table[1] == qRgb(255, 255, 255))
                                 || (table[0] == qRgb(255, 255, 255) && table[1] == qRgb(0, 0, 0)));
}

// The PNG encoder picks a layout of its own unless told; the page's nature decides it.
void setPngLayout(Magick::Image &image, const QImage &page)
{
    const char *colourType = "2";
    const char *bitDepth = "8";
    switch (page.format()) {
    case QImage::Format_Mono:
        colourType = isBlackAndWhite(page) ? "0" : "3";
        bitDepth = "1";
        break;
    case QImage::Format_Indexed8:
        // A forced palette type drops the transparency chunk; left to itself the encoder
        // writes a palette with one.
        colourType = page.hasAlphaChannel() ? nullptr : "3";
        bitDepth = page.colorCount() <= 2 ? "1" : page.colorCount() <= 16 ? "4" : "8";
        break;
    case QImage::Format_Grayscale8:
        colourType = "0";
        break;
    default:
        colourType = page.hasAlphaChannel() ? "6" : "2";
        break;
    }
    // Without these the encoder adds its background colour to a palette and stamps
    // dates, gamma and colour-space chunks the page never had.
    image.defineValue("png", "exclude-chunk", "bKGD,cHRM,gAMA,iCCP,sRGB,tEXt,tIME,zTXt,iTXt,EXIF,date");
    if (colourType)
        image.defineValue("png", "color-type", colourType);
    image.defineValue("png", "bit-depth", bitDepth);
}

} // namespace

namespace {

// The file's bytes through ImageMagick; *outOfRoom is set when the page was too large for
// the room ImageMagick may take.
Result<QByteArray> encodeWithMagick(const Raster &page, const SaveOptions &options, const char *magick, bool *outOfRoom)
{
    magick::initialise();
    QByteArray bytes;
    const Status s = magick::guarded(QStringLiteral("Cannot write the %1 file").arg(typeName(options.fileType)), [&]() -> Status {
        Raster source = page;
        const bool marked = marksTransparentColour(options);
        if (marked) {
            source = withImage(page, gif::paletteMarkingTransparent(page.image, transparentColour(options), reducedTo255Colours));
            if (source.isNull())
                return Status::failure(QStringLiteral("Not enough memory to save the page."));
        }
        Magick::Image image = magick::fromRaster(source);
        image.depth(8);
        switch (options.fileType) {
        case 3:
            setGifOptions(image, options, marked);
            break;
        case 10:
            if (options.pngInterlaced)
                image.interlaceType(Magick::LineInterlace);
            setPngLayout(image, page.image);
            break;
        case 1:
            // Rows go out top row first; the header must say so, or readers turn the page over.
            image.orientation(Magick::TopLeftOrientation);
            break;
        case 21: case 22: case 23: {
            const int format = options.fileType == 21 ? options.ppmFormat : options.fileType == 22 ? options.pgmFormat : options.pbmFormat;
            // The Netpbm coder writes the plain (ASCII) variant for uncompressed output.
            if (format == 1)
                image.compressType(Magick::NoCompression);
            break;
        }
        default:
            break;
        }
        Magick::Blob blob;
        image.write(&blob, magick);
        bytes = QByteArray(static_cast<const char *>(blob.data()), qsizetype(blob.length()));
        if (bytes.isEmpty())
            return Status::failure(QStringLiteral("Cannot write the %1 file: nothing was encoded.").arg(typeName(options.fileType)));
        return {};
    }, page.image.size(), outOfRoom);
    if (!s)
        return s;
    return bytes;
}

// The page through a writer that takes pages of any size, where the format has one;
// refused otherwise.
Result<QByteArray> otherWriter(const Raster &page, const SaveOptions &options, const Result<QByteArray> &refused)
{
    if (qtwriters::writes(options))
        return qtwriters::encode(page, options);
    switch (options.fileType) {
    case 3:
        return gifwriter::encode(page, options);
    case 21: case 22: case 23: {
        const QByteArray bytes = lept::plainNetpbm(page.image);
        if (bytes.isEmpty())
            return Result<QByteArray>::failure(QStringLiteral("Cannot write the %1 file: not enough memory for the page.").arg(typeName(options.fileType)));
        return bytes;
    }
    default:
        return refused;
    }
}

} // namespace

Result<QByteArray> encode(const Raster &raster, const SaveOptions &options)
{
    const char *magick = coder(options);
    if (!*magick)
        return Result<QByteArray>::failure(QStringLiteral("Image Sorvane cannot write files of type %1.").arg(options.fileType));
    const Raster page = prepared(raster, options.fileType, marksTransparentColour(options));
    if (page.isNull())
        return Result<QByteArray>::failure(QStringLiteral("Not enough memory to save the page."));
    // ImageMagick is not even given a page beyond the policy's pixel limits; one within
    // them may still be more than its pixel cache may hold. Either goes to another writer
    // of the format where there is one.
    // CALS pages are drawings, often beyond ImageMagick's limits: libtiff codes them at any
    // size, in a fraction of the time and memory.
    if (options.fileType == 33)
        return cals::encode(page);
    bool outOfRoom = !magick::fitsPageLimit(page.image.size());
    Result<QByteArray> bytes = outOfRoom ? Result<QByteArray>::failure(QStringLiteral("Cannot write the %1 file: this format is written only for %2")
                                                                            .arg(typeName(options.fileType), magick::pageLimitText(page.image.size())))
                                         : encodeWithMagick(page, options, magick, &outOfRoom);
    if (bytes || !outOfRoom)
        return bytes;
    return otherWriter(page, options, bytes);
}

} // namespace imaging::formats::writers
