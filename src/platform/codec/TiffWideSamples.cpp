#include "platform/codec/TiffWideSamples.h"

#include "platform/codec/ImageCodec.h"
#include "platform/codec/MagickImages.h"
#include "platform/codec/MappedBytes.h"
#include "platform/codec/TiffDirectories.h"
#include "platform/codec/TiffHandle.h"
#include "platform/codec/TiffLab.h"

#include <QFile>

#include <algorithm>
#include <vector>

namespace imaging::tiff {
namespace {

// Whether libtiff decodes every strip or tile of the current directory: then the data is
// whole, and only its samples are beyond the reader.
bool libtiffDecodesEverything(TIFF *tif)
{
    const bool tiled = TIFFIsTiled(tif);
    const tmsize_t size = tiled ? TIFFTileSize(tif) : TIFFStripSize(tif);
    const quint32 pieces = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    if (size <= 0 || size > 256 * 1024 * 1024)
        return false;
    std::vector<char> piece(static_cast<size_t>(size));
    for (quint32 i = 0; i < pieces; ++i) {
        const tmsize_t read = tiled ? TIFFReadEncodedTile(tif, i, piece.data(), size)
                                    : TIFFReadEncodedStrip(tif, i, piece.data(), size);
        if (read < 0)
            return false;
    }
    return true;
}

QString sampleKind(const PageLayout &layout)
{
    switch (layout.sampleFormat) {
    case SAMPLEFORMAT_IEEEFP: return QStringLiteral("floating-point");
    case SAMPLEFORMAT_INT: return QStringLiteral("signed");
    default: return QStringLiteral("unsigned");
    }
}

} // namespace

bool needsWideSampleReader(TIFF *tif, const PageLayout &layout)
{
    // Signed and floating-point samples would pass libtiff's check and come out as
    // unsigned integers, which is noise.
    if (layout.sampleFormat == SAMPLEFORMAT_IEEEFP)
        return true;
    if (lab::decodes(layout))
        return false;
    if (layout.bitsPerSample <= 8)
        return false;
    if (layout.sampleFormat == SAMPLEFORMAT_INT)
        return true;
    // libtiff reduces 16-bit grey and RGB itself; it says yes to 16-bit CMYK and palettes
    // here and then fails on them.
    const bool greyOrRgb = layout.photometric == PHOTOMETRIC_MINISBLACK || layout.photometric == PHOTOMETRIC_MINISWHITE
        || layout.photometric == PHOTOMETRIC_RGB;
    char message[1024] = {};
    return layout.bitsPerSample != 16 || !greyOrRgb || !TIFFRGBAImageOK(tif, message);
}

Result<Raster> decodeWideSamples(TIFF *tif, const QString &path, int page, const PageLayout &layout)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Result<Raster>::failure(file.errorString());
    // The mapping is only read; Magick copies what it needs.
    const QByteArray bytes = mappedBytes(file);
    bool outOfRoom = false;
    Result<Raster> raster = formats::magick::decode(bytes, "TIFF", QStringLiteral("its samples cannot be read"), page - 1, &outOfRoom);
    if (!raster) {
        // A page beyond the room ImageMagick may take is refused in words that say so.
        if (outOfRoom)
            return raster;
        if (!libtiffDecodesEverything(tif))
            return Result<Raster>::failure(QStringLiteral("its image data is damaged"));
        return Result<Raster>::failure(QStringLiteral("Image Sorvane cannot show its %1-bit %2 samples laid out this way")
                                           .arg(layout.bitsPerSample)
                                           .arg(sampleKind(layout)));
    }
    raster->image = upright(raster->image, layout.orientation);
    if (raster->image.isNull())
        return Result<Raster>::failure(QStringLiteral("there is not enough memory for it"));
    raster->resolutionUnit = layout.resolutionUnit;
    raster->resolutionX = layout.resolutionX;
    raster->resolutionY = layout.resolutionY;
    return raster;
}

int widestStoredSample(const QString &path)
{
    // The walk of the file's pages knows every page's depth, unless a page's lies where it
    // did not look: only then does libtiff read every page's tags.
    const std::optional<FileStamp> stamp = stampOf(path);
    if (const std::shared_ptr<const Directories> walk = stamp ? directoriesOf(path, *stamp) : nullptr;
        walk && walk->ending == Directories::Ending::Ends && !walk->forms.empty()) {
        int widest = 0;
        bool allKnown = true;
        for (const PageForm &form : walk->forms) {
            allKnown = allKnown && form.bitsPerSample > 0;
            widest = std::max(widest, form.bitsPerSample);
        }
        if (allKnown)
            return widest;
    }
    TiffHandle file = TiffHandle::openForReading(path);
    if (!file)
        return 0;
    int widest = 0;
    do {
        quint16 bits = 1;
        TIFFGetFieldDefaulted(file.get(), TIFFTAG_BITSPERSAMPLE, &bits);
        widest = std::max(widest, int(bits));
    } while (TIFFReadDirectory(file.get()));
    return widest;
}

} // namespace imaging::tiff
