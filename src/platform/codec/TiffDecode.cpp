#include "platform/codec/TiffDecode.h"

#include "platform/codec/ImageCodec.h"
#include "platform/codec/ColourReducer.h"
#include "platform/codec/ScaleToGrey.h"
#include "platform/codec/TiffLab.h"

#include <QThread>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace imaging::tiff {
namespace {

const QString kDamagedData = QStringLiteral("the image data is damaged or incomplete");
const QString kOutOfMemory = QStringLiteral("there is not enough memory for it");

// How a directory's pixels map onto the in-memory forms. Anything not listed here goes
// through libtiff's RGBA reader, which knows every photometric, depth and layout that
// libtiff supports.
enum class Form { ThroughRgba, Bitonal, LowBit, Grey8, Palette8, Rgb, RgbAlpha, RgbPremultiplied };

Form formOf(const PageLayout &l)
{
    const bool rowsInOrder = !l.tiled && (l.samplesPerPixel == 1 || l.planarConfig == PLANARCONFIG_CONTIG);
    const bool unsignedInts = l.sampleFormat == SAMPLEFORMAT_UINT || l.sampleFormat == SAMPLEFORMAT_VOID;
    if (!rowsInOrder || !unsignedInts)
        return Form::ThroughRgba;
    const bool grey = l.photometric == PHOTOMETRIC_MINISWHITE || l.photometric == PHOTOMETRIC_MINISBLACK;
    const bool palette = l.photometric == PHOTOMETRIC_PALETTE;
    if (l.samplesPerPixel == 1 && (grey || palette)) {
        switch (l.bitsPerSample) {
        case 1: return Form::Bitonal;
        case 2:
        case 4: return Form::LowBit;
        case 8: return grey ? Form::Grey8 : Form::Palette8;
        default: return Form::ThroughRgba;
        }
    }
    // JPEG-compressed RGB is decoded by libjpeg as it is stored; YCbCr goes the RGBA way.
    if (l.photometric == PHOTOMETRIC_RGB && l.bitsPerSample == 8) {
        if (l.samplesPerPixel == 3)
            return Form::Rgb;
        if (l.samplesPerPixel == 4 && l.extraSamples == 1) {
            if (l.firstExtraSample == EXTRASAMPLE_UNASSALPHA)
                return Form::RgbAlpha;
            if (l.firstExtraSample == EXTRASAMPLE_ASSOCALPHA)
                return Form::RgbPremultiplied;
            return Form::Rgb;
        }
    }
    return Form::ThroughRgba;
}

// A 16-bit colour map entry; maps written with 8-bit values (a common writer mistake)
// are recognised by having no entry above 255.
struct ColourMap {
    quint16 *red = nullptr;
    quint16 *green = nullptr;
    quint16 *blue = nullptr;
    int size = 0;
    bool eightBit = false;

    QRgb colour(int i) const
    {
        const int shift = eightBit ? 0 : 8;
        return qRgb(red[i] >> shift, green[i] >> shift, blue[i] >> shift);
    }
};

bool readColourMap(TIFF *tif, const PageLayout &l, ColourMap &map)
{
    if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &map.red, &map.green, &map.blue) || !map.red || !map.green || !map.blue)
        return false;
    map.size = 1 << l.bitsPerSample;
    map.eightBit = true;
    for (int i = 0; i < map.size && map.eightBit; ++i)
        map.eightBit = map.red[i] < 256 && map.green[i] < 256 && map.blue[i] < 256;
    return true;
}

} // namespace

Result<QList<QRgb>> colourTable(TIFF *tif, const PageLayout &l)
{
    const int entries = 1 << l.bitsPerSample;
    QList<QRgb> table;
    table.reserve(entries);
    if (l.photometric == PHOTOMETRIC_PALETTE) {
        ColourMap map;
        if (!readColourMap(tif, l, map))
            return Result<QList<QRgb>>::failure(QStringLiteral("the palette image has no colour map"));
        for (int i = 0; i < entries; ++i)
            table.append(map.colour(i));
        return table;
    }
    for (int i = 0; i < entries; ++i) {
        int level = i * 255 / (entries - 1);
        if (l.photometric == PHOTOMETRIC_MINISWHITE)
            level = 255 - level;
        table.append(qRgb(level, level, level));
    }
    return table;
}

namespace {

QImage::Format imageFormatOf(Form form)
{
    switch (form) {
    case Form::Bitonal: return QImage::Format_Mono;
    case Form::LowBit:
    case Form::Palette8: return QImage::Format_Indexed8;
    case Form::Grey8: return QImage::Format_Grayscale8;
    case Form::Rgb: return QImage::Format_RGB32;
    case Form::RgbAlpha: return QImage::Format_ARGB32;
    case Form::RgbPremultiplied: return QImage::Format_ARGB32_Premultiplied;
    case Form::ThroughRgba: break;
    }
    return QImage::Format_Invalid;
}

// Copies one stored row into the image's row.
void convertRow(Form form, const PageLayout &l, const uchar *in, uchar *out)
{
    const int width = int(l.width);
    switch (form) {
    case Form::Bitonal:
        std::memcpy(out, in, size_t((width + 7) / 8));
        break;
    case Form::LowBit:
        if (l.bitsPerSample == 4) {
            for (int x = 0; x < width; ++x)
                out[x] = (x & 1) ? (in[x >> 1] & 0x0F) : (in[x >> 1] >> 4);
        } else {
            for (int x = 0; x < width; ++x)
                out[x] = (in[x >> 2] >> (6 - 2 * (x & 3))) & 0x03;
        }
        break;
    case Form::Grey8:
        if (l.photometric == PHOTOMETRIC_MINISWHITE) {
            for (int x = 0; x < width; ++x)
                out[x] = uchar(255 - in[x]);
        } else {
            std::memcpy(out, in, size_t(width));
        }
        break;
    case Form::Palette8:
        std::memcpy(out, in, size_t(width));
        break;
    case Form::Rgb: {
        QRgb *pixels = reinterpret_cast<QRgb *>(out);
        const int step = l.samplesPerPixel;
        for (int x = 0; x < width; ++x, in += step)
            pixels[x] = qRgb(in[0], in[1], in[2]);
        break;
    }
    case Form::RgbAlpha:
    case Form::RgbPremultiplied: {
        QRgb *pixels = reinterpret_cast<QRgb *>(out);
        for (int x = 0; x < width; ++x, in += 4)
            pixels[x] = qRgba(in[0], in[1], in[2], in[3]);
        break;
    }
    case Form::ThroughRgba:
        break;
    }
}

// Scanline buffer for a strip-organised page, with the checks that libtiff's own size
// may not be smaller than what convertRow reads.
Result<std::vector<uchar>> rowBuffer(TIFF *tif, const PageLayout &l)
{
    const qint64 needed = (qint64(l.width) * l.bitsPerPixel() + 7) / 8;
    const qint64 scanline = qint64(TIFFScanlineSize64(tif));
    if (scanline <= 0 || scanline < needed || scanline > kMaxDecodedBytes)
        return Result<std::vector<uchar>>::failure(QStringLiteral("its rows have an impossible size"));
    try {
        return std::vector<uchar>(size_t(scanline));
    } catch (const std::bad_alloc &) {
        return Result<std::vector<uchar>>::failure(kOutOfMemory);
    }
}

// Pages below this many pixels decode fast enough on one thread.
constexpr qint64 kBandsFromPixels = 4'000'000;
// Strips above this size are left to one thread (each band holds one).
constexpr qint64 kLargestBandStrip = 4 * 1024 * 1024;
constexpr int kMostBands = 4;

int bandsFor(TIFF *tif, const PageLayout &l)
{
    if (l.tiled || qint64(l.width) * l.height < kBandsFromPixels || l.compression == COMPRESSION_OJPEG)
        return 1;
    switch (formOf(l)) {
    case Form::Grey8: case Form::Palette8: case Form::Rgb: case Form::RgbAlpha: case Form::RgbPremultiplied: break;
    default: return 1;
    }
    const quint32 strips = TIFFNumberOfStrips(tif);
    const qint64 stripBytes = qint64(TIFFStripSize64(tif));
    if (strips < 8 || stripBytes <= 0 || stripBytes > kLargestBandStrip)
        return 1;
    return std::clamp(std::min(QThread::idealThreadCount(), int(strips / 4)), 1, kMostBands);
}

// Decodes strips [first, last) of the page through tif into the rows at bits.
Status decodeStrips(TIFF *tif, const PageLayout &l, Form form, quint32 first, quint32 last, uchar *bits,
                    qsizetype bytesPerLine)
{
    quint32 rowsPerStrip = l.height;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::clamp<quint32>(rowsPerStrip, 1, l.height);
    const qint64 scanline = qint64(TIFFScanlineSize64(tif));
    const qint64 needed = (qint64(l.width) * l.bitsPerPixel() + 7) / 8;
    if (scanline <= 0 || scanline < needed)
        return Status::failure(QStringLiteral("its rows have an impossible size"));
    // The decode writes every byte of the strip: it is not cleared first.
    const std::unique_ptr<uchar[]> strip(new (std::nothrow) uchar[size_t(scanline) * rowsPerStrip]);
    if (!strip)
        return Status::failure(kOutOfMemory);
    for (quint32 s = first; s < last; ++s) {
        const quint32 top = s * rowsPerStrip;
        if (top >= l.height)
            break;
        const quint32 rows = std::min(rowsPerStrip, l.height - top);
        if (TIFFReadEncodedStrip(tif, s, strip.get(), tmsize_t(scanline * rows)) < 0)
            return Status::failure(kDamagedData);
        for (quint32 r = 0; r < rows; ++r)
            convertRow(form, l, strip.get() + size_t(scanline) * r, bits + bytesPerLine * qsizetype(top + r));
    }
    return {};
}

// Decodes every strip of the page straight into the image's rows, which are laid out as
// stored, packed.
Status decodeStripsInPlace(TIFF *tif, const PageLayout &l, uchar *bits, qsizetype bytesPerLine)
{
    quint32 rowsPerStrip = l.height;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::clamp<quint32>(rowsPerStrip, 1, l.height);
    const qsizetype scanline = qsizetype(TIFFScanlineSize64(tif));
    if (scanline <= 0 || scanline != bytesPerLine)
        return Status::failure(QStringLiteral("its rows have an impossible size"));
    const quint32 strips = TIFFNumberOfStrips(tif);
    for (quint32 s = 0; s < strips; ++s) {
        const quint32 top = s * rowsPerStrip;
        if (top >= l.height)
            break;
        const quint32 rows = std::min(rowsPerStrip, l.height - top);
        if (TIFFReadEncodedStrip(tif, s, bits + bytesPerLine * qsizetype(top), tmsize_t(scanline) * rows) < 0)
            return Status::failure(kDamagedData);
    }
    return {};
}

// Whether the page's stored rows are the image's rows byte for byte.
bool storedAsShown(Form form, const PageLayout &l)
{
    return form == Form::Bitonal || form == Form::Palette8
        || (form == Form::Grey8 && l.photometric == PHOTOMETRIC_MINISBLACK);
}

// Reads the page row by row straight into the image's rows, or through one row buffer
// where a row must be converted.
Status decodeScanlines(TIFF *tif, const PageLayout &l, Form form, uchar *bits, qsizetype bytesPerLine)
{
    const qint64 scanline = qint64(TIFFScanlineSize64(tif));
    std::vector<uchar> row;
    const bool straight = storedAsShown(form, l) && scanline <= bytesPerLine;
    if (!straight) {
        try {
            row.resize(size_t(scanline));
        } catch (const std::bad_alloc &) {
            return Status::failure(kOutOfMemory);
        }
    }
    for (quint32 y = 0; y < l.height; ++y) {
        uchar *target = bits + bytesPerLine * qsizetype(y);
        if (TIFFReadScanline(tif, straight ? target : row.data(), y, 0) < 0)
            return Status::failure(kDamagedData);
        if (!straight)
            convertRow(form, l, row.data(), target);
    }
    return {};
}

// Decodes the page whole into the image's rows: a strip at a time straight into the rows
// when they are laid out as stored, else through one strip buffer reused for every strip;
// row by row where a strip is too large to hold twice.
Result<QImage> decodeRows(TIFF *tif, const PageLayout &l, Form form)
{
    QList<QRgb> table;
    if (form == Form::Bitonal || form == Form::LowBit || form == Form::Palette8) {
        Result<QList<QRgb>> colours = colourTable(tif, l);
        if (!colours)
            return colours.status();
        table = *colours;
    }
    const qint64 needed = (qint64(l.width) * l.bitsPerPixel() + 7) / 8;
    const qint64 scanline = qint64(TIFFScanlineSize64(tif));
    if (scanline <= 0 || scanline < needed || scanline > kMaxDecodedBytes)
        return Result<QImage>::failure(QStringLiteral("its rows have an impossible size"));
    const QImage::Format format = imageFormatOf(form);
    const qint64 stripBytes = qint64(TIFFStripSize64(tif));
    // Rows stored as shown are decoded into the image itself, whatever the strips' size.
    const bool intoRows = storedAsShown(form, l) && scanline <= paddedBytesPerLine(l.width, format);
    // Old-style JPEG is read the way libtiff reads it best, a row at a time.
    const bool byStrips = l.compression != COMPRESSION_OJPEG && stripBytes > 0
        && (intoRows || stripBytes <= kLargestBandStrip);
    // Strips decoded into the image keep their stored rows, unpadded: moving each row out to
    // a 32-bit boundary would cost a blank fax page a fifth of its decode.
    QImage image = newPageImage(l.size(), format, byStrips && intoRows ? qsizetype(scanline) : 0);
    if (image.isNull())
        return Result<QImage>::failure(kOutOfMemory);
    if (!table.isEmpty())
        image.setColorTable(table);
    // The rows are written through one pointer: no detach or lookup per row.
    uchar *const bits = image.bits();
    const qsizetype bytesPerLine = image.bytesPerLine();
    Status decoded;
    if (byStrips && intoRows) {
        decoded = decodeStripsInPlace(tif, l, bits, bytesPerLine);
    } else if (byStrips) {
        decoded = decodeStrips(tif, l, form, 0, TIFFNumberOfStrips(tif), bits, bytesPerLine);
    } else {
        decoded = decodeScanlines(tif, l, form, bits, bytesPerLine);
    }
    if (!decoded)
        return decoded;
    if (form == Form::RgbPremultiplied)
        image.convertTo(QImage::Format_ARGB32);
    return image;
}

// What a page libtiff cannot turn into colours holds, in words of the program's own rather
// than libtiff's ("Sorry, can not handle image").
QString unsupportedColours(const PageLayout &l)
{
    QString colours;
    switch (l.photometric) {
    case PHOTOMETRIC_MINISWHITE: colours = QStringLiteral("grey"); break;
    case PHOTOMETRIC_MINISBLACK: colours = QStringLiteral("grey"); break;
    case PHOTOMETRIC_RGB: colours = QStringLiteral("RGB"); break;
    case PHOTOMETRIC_PALETTE: colours = QStringLiteral("palette"); break;
    case PHOTOMETRIC_MASK: colours = QStringLiteral("transparency mask"); break;
    case PHOTOMETRIC_SEPARATED: colours = QStringLiteral("separated (ink)"); break;
    case PHOTOMETRIC_YCBCR: colours = QStringLiteral("YCbCr"); break;
    case PHOTOMETRIC_CIELAB: colours = QStringLiteral("CIE L*a*b*"); break;
    case PHOTOMETRIC_ICCLAB: colours = QStringLiteral("ICC L*a*b*"); break;
    case PHOTOMETRIC_ITULAB: colours = QStringLiteral("ITU L*a*b*"); break;
    case PHOTOMETRIC_LOGL: colours = QStringLiteral("LogL"); break;
    case PHOTOMETRIC_LOGLUV: colours = QStringLiteral("LogLuv"); break;
    default: colours = QStringLiteral("photometric interpretation %1").arg(l.photometric); break;
    }
    return QStringLiteral("its colours (%1, %2 samples of %3 bits a pixel%4) are stored in a way Image Sorvane does not read")
        .arg(colours)
        .arg(l.samplesPerPixel)
        .arg(l.bitsPerSample)
        .arg(l.planarConfig == PLANARCONFIG_SEPARATE ? QStringLiteral(", in planes") : QString());
}

Result<QImage> decodeThroughRgba(TIFF *tif, const PageLayout &l)
{
    if (qint64(l.width) * l.height * 4 > kMaxDecodedBytes)
        return Result<QImage>::failure(QStringLiteral("it is too large to open"));
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tif, message))
        return Result<QImage>::failure(unsupportedColours(l));
    TIFFRGBAImage reader;
    if (!TIFFRGBAImageBegin(&reader, tif, 0, message))
        return Result<QImage>::failure(unsupportedColours(l));
    // Asking for the file's own orientation makes libtiff copy rows in stored order;
    // upright() then turns the page the same way for every form.
    reader.req_orientation = reader.orientation;
    const bool alpha = reader.alpha != 0;
    QImage image = newPageImage(l.size(), alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (image.isNull()) {
        TIFFRGBAImageEnd(&reader);
        return Result<QImage>::failure(kOutOfMemory);
    }
    // A 32-bit QImage row is exactly width * 4 bytes, so the image is one packed raster.
    auto *raster = reinterpret_cast<quint32 *>(image.bits());
    const int ok = TIFFRGBAImageGet(&reader, raster, l.width, l.height);
    TIFFRGBAImageEnd(&reader);
    if (!ok)
        return Result<QImage>::failure(kDamagedData);
    // libtiff packs A, B, G, R from the most significant byte; QRgb is A, R, G, B.
    const qint64 count = qint64(l.width) * l.height;
    for (qint64 i = 0; i < count; ++i) {
        const quint32 p = raster[i];
        raster[i] = qRgba(int(TIFFGetR(p)), int(TIFFGetG(p)), int(TIFFGetB(p)), alpha ? int(TIFFGetA(p)) : 255);
    }
    if (alpha)
        image.convertTo(QImage::Format_ARGB32);
    return image;
}

int programUnit(quint16 tiffUnit)
{
    switch (tiffUnit) {
    case RESUNIT_INCH: return 2;
    case RESUNIT_CENTIMETER: return 3;
    default: return 1;
    }
}

double sane(float value)
{
    return std::isfinite(value) && value > 0 ? double(value) : 0.0;
}

} // namespace

Result<PageLayout> readLayout(TIFF *tif)
{
    PageLayout l;
    quint32 width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    if (width == 0 || height == 0)
        return Result<PageLayout>::failure(QStringLiteral("it has no width or height"));
    // Checked in 64 bits before anything is allocated for the page.
    if (width > quint32(kMaxDimension) || height > quint32(kMaxDimension)
        || qint64(width) * qint64(height) > kMaxPixels)
        return Result<PageLayout>::failure(
            QStringLiteral("it is too large to open (%1 x %2 pixels)").arg(width).arg(height));
    l.width = width;
    l.height = height;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bitsPerSample);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samplesPerPixel);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planarConfig);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &l.compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &l.orientation);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &l.sampleFormat);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric))
        l.photometric = l.samplesPerPixel >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE;
    quint16 extraCount = 0;
    quint16 *extras = nullptr;
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extras) && extraCount > 0 && extras) {
        l.extraSamples = extraCount;
        l.firstExtraSample = extras[0];
    }
    if (l.bitsPerSample == 0 || l.bitsPerSample > 64 || l.samplesPerPixel == 0)
        return Result<PageLayout>::failure(QStringLiteral("its pixels have an impossible layout (%1 samples of %2 bits)")
                                               .arg(l.samplesPerPixel)
                                               .arg(l.bitsPerSample));
    l.tiled = TIFFIsTiled(tif) != 0;
    if (l.tiled) {
        // A tile may overhang the page, but one far bigger than the page only serves to
        // make the reader allocate for it.
        const quint64 pageBytes = quint64(width) * height * l.samplesPerPixel * ((l.bitsPerSample + 7) / 8);
        const quint64 tileBytes = TIFFTileSize64(tif);
        if (tileBytes == 0 || tileBytes > std::max<quint64>(64ull << 20, 2 * pageBytes))
            return Result<PageLayout>::failure(QStringLiteral("its tiles have an impossible size"));
    }

    quint16 unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    l.resolutionUnit = programUnit(unit);
    float x = 0, y = 0;
    if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x))
        l.resolutionX = sane(x);
    if (TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y))
        l.resolutionY = sane(y);
    return l;
}

bool dataStartsInside(TIFF *tif, qint64 fileSize)
{
    const quint32 count = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    for (quint32 i = 0; i < count; ++i) {
        if (TIFFGetStrileByteCount(tif, i) > 0 && TIFFGetStrileOffset(tif, i) >= quint64(fileSize))
            return false;
    }
    return true;
}

Result<Raster> decodePage(TIFF *tif, const PageLayout &layout)
{
    const Form form = formOf(layout);
    Result<QImage> decoded = form != Form::ThroughRgba ? decodeRows(tif, layout, form)
                           : lab::decodes(layout)      ? lab::decode(tif, layout)
                                                       : decodeThroughRgba(tif, layout);
    if (!decoded)
        return decoded.status();
    Raster raster;
    raster.image = upright(*decoded, layout.orientation);
    if (raster.image.isNull())
        return Result<Raster>::failure(kOutOfMemory);
    switch (form) {
    case Form::Bitonal: raster.bitsPerPixel = 1; break;
    case Form::LowBit: raster.bitsPerPixel = 4; break;
    default: raster.bitsPerPixel = naturalBitsPerPixel(raster.image); break;
    }
    raster.resolutionUnit = layout.resolutionUnit;
    raster.resolutionX = layout.resolutionX;
    raster.resolutionY = layout.resolutionY;
    return raster;
}

bool decodesInBands(TIFF *tif, const PageLayout &layout)
{
    return bandsFor(tif, layout) > 1;
}

Result<Raster> decodePageInBands(TIFF *tif, const PageLayout &layout, const std::function<TiffHandle()> &openBand,
                                 QString *cutShort)
{
    const Form form = formOf(layout);
    const int bands = bandsFor(tif, layout);
    QList<QRgb> table;
    if (form == Form::Palette8) {
        Result<QList<QRgb>> colours = colourTable(tif, layout);
        if (!colours)
            return colours.status();
        table = *colours;
    }
    QImage image = newPageImage(layout.size(), imageFormatOf(form));
    if (image.isNull())
        return Result<Raster>::failure(kOutOfMemory);
    if (!table.isEmpty())
        image.setColorTable(table);
    // Every band writes its own rows of the one image, through the pointer taken here.
    uchar *const bits = image.bits();
    const qsizetype bytesPerLine = image.bytesPerLine();
    const quint32 strips = TIFFNumberOfStrips(tif);
    std::vector<Status> outcomes(static_cast<size_t>(bands));
    std::vector<QString> warnings(static_cast<size_t>(bands));
    auto decodeBand = [&](int band) {
        const quint32 first = quint32(qint64(strips) * band / bands);
        const quint32 last = quint32(qint64(strips) * (band + 1) / bands);
        if (band == 0) {
            // The first band reads through the caller's handle, which tells its own warnings.
            outcomes[0] = decodeStrips(tif, layout, form, first, last, bits, bytesPerLine);
            return;
        }
        TiffHandle handle = openBand();
        if (!handle) {
            outcomes[size_t(band)] = Status::failure(kDamagedData);
            return;
        }
        outcomes[size_t(band)] = decodeStrips(handle.get(), layout, form, first, last, bits, bytesPerLine);
        warnings[size_t(band)] = handle.dataCutShort();
    };
    std::vector<std::thread> others;
    for (int band = 1; band < bands; ++band)
        others.emplace_back(decodeBand, band);
    decodeBand(0);
    for (std::thread &other : others)
        other.join();
    for (int band = 0; band < bands; ++band) {
        if (!outcomes[size_t(band)])
            return outcomes[size_t(band)];
        if (cutShort && cutShort->isEmpty())
            *cutShort = warnings[size_t(band)];
    }
    if (form == Form::RgbPremultiplied)
        image.convertTo(QImage::Format_ARGB32);
    Raster raster;
    raster.image = upright(image, layout.orientation);
    if (raster.image.isNull())
        return Result<Raster>::failure(kOutOfMemory);
    raster.bitsPerPixel = naturalBitsPerPixel(raster.image);
    raster.resolutionUnit = layout.resolutionUnit;
    raster.resolutionX = layout.resolutionX;
    raster.resolutionY = layout.resolutionY;
    return raster;
}

qint64 decodeBytes(TIFF *tif, const PageLayout &layout, qint64 fileSize)
{
    const Form form = formOf(layout);
    const qint64 pixels = qint64(layout.width) * layout.height;
    qint64 page = 0;
    switch (form) {
    case Form::Bitonal: page = (qint64(layout.width) + 31) / 32 * 4 * layout.height; break;
    case Form::LowBit: case Form::Grey8: case Form::Palette8: page = pixels; break;
    default: page = pixels * 4; break;
    }
    // Turning the page upright, or undoing premultiplied alpha row by row, makes a second page.
    const bool secondCopy = layout.orientation != ORIENTATION_TOPLEFT || form == Form::RgbPremultiplied;
    // libtiff reads a strip or tile of stored bytes (never more than the file holds) and the
    // RGBA reader also decodes a whole strip or tile at a time.
    const qint64 block = layout.tiled ? qint64(TIFFTileSize64(tif)) : qint64(TIFFStripSize64(tif));
    const qint64 stored = std::min(block, fileSize);
    const qint64 buffers = form == Form::ThroughRgba ? block + stored : stored + qint64(TIFFScanlineSize64(tif));
    return page * (secondCopy ? 2 : 1) + buffers;
}

bool canReduceStreaming(const PageLayout &layout)
{
    const Form form = formOf(layout);
    return layout.orientation == ORIENTATION_TOPLEFT
        && (form == Form::Bitonal || (form == Form::Grey8 && layout.photometric == PHOTOMETRIC_MINISBLACK));
}

Result<QImage> reduceStreaming(TIFF *tif, const PageLayout &layout, QSize target)
{
    const Form form = formOf(layout);
    QList<QRgb> colours;
    if (form == Form::Bitonal) {
        Result<QList<QRgb>> table = colourTable(tif, layout);
        if (!table)
            return table.status();
        colours = *table;
    }
    Result<std::vector<uchar>> row = rowBuffer(tif, layout);
    if (!row)
        return row.status();
    // A 1-bit page of a palette keeps its two colours.
    convert::GreyReducer reducer = form == Form::Bitonal
        ? convert::GreyReducer(layout.size(), target, colours.at(0), colours.at(1))
        : convert::GreyReducer(layout.size(), target, convert::identityGreys());
    if (!reducer.isValid())
        return Result<QImage>::failure(kOutOfMemory);
    for (quint32 y = 0; y < layout.height; ++y) {
        if (TIFFReadScanline(tif, row->data(), y, 0) < 0)
            return Result<QImage>::failure(kDamagedData);
        reducer.addRow(row->data());
    }
    return reducer.result();
}

} // namespace imaging::tiff

namespace imaging::tiff {

bool canReduceColourStreaming(const PageLayout &layout)
{
    const Form form = formOf(layout);
    return layout.orientation == ORIENTATION_TOPLEFT
        && (form == Form::Rgb || form == Form::RgbAlpha || form == Form::RgbPremultiplied || form == Form::Palette8
            || form == Form::LowBit || form == Form::Grey8);
}

Result<QImage> reduceColourStreaming(TIFF *tif, const PageLayout &layout, QSize target)
{
    const Form form = formOf(layout);
    QList<QRgb> table;
    if (form == Form::Palette8 || form == Form::LowBit) {
        Result<QList<QRgb>> colours = colourTable(tif, layout);
        if (!colours)
            return colours.status();
        table = *colours;
    }
    Result<std::vector<uchar>> row = rowBuffer(tif, layout);
    if (!row)
        return row.status();
    const int width = int(layout.width);
    std::vector<uchar> converted;
    std::vector<QRgb> colours;
    try {
        converted.resize(size_t(width) * 4);
        colours.resize(size_t(width));
    } catch (const std::bad_alloc &) {
        return Result<QImage>::failure(kOutOfMemory);
    }
    // Transparency is averaged premultiplied, as a scaled picture of the page would be.
    const bool alpha = form == Form::RgbAlpha || form == Form::RgbPremultiplied;
    convert::ColourReducer reducer(layout.size(), target, alpha);
    if (!reducer.isValid())
        return Result<QImage>::failure(kOutOfMemory);
    for (quint32 y = 0; y < layout.height; ++y) {
        if (TIFFReadScanline(tif, row->data(), y, 0) < 0)
            return Result<QImage>::failure(kDamagedData);
        convertRow(form, layout, row->data(), converted.data());
        auto *pixels = reinterpret_cast<QRgb *>(converted.data());
        if (form == Form::RgbAlpha) {
            for (int x = 0; x < width; ++x)
                pixels[x] = qPremultiply(pixels[x]);
        }
        if (form == Form::Rgb || alpha) {
            reducer.addRow(pixels);
            continue;
        }
        for (int x = 0; x < width; ++x) {
            const uchar value = converted[size_t(x)];
            colours[size_t(x)] = form == Form::Grey8 ? qRgb(value, value, value) : table.value(value, qRgb(0, 0, 0));
        }
        reducer.addRow(colours.data());
    }
    return alpha ? reducer.result().convertToFormat(QImage::Format_ARGB32) : reducer.result();
}

} // namespace imaging::tiff
