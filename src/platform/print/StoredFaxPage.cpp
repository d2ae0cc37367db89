#include "platform/print/StoredFaxPage.h"

#include "platform/codec/ImageCodec.h"
#include "platform/codec/TiffCodec.h"
#include "platform/codec/TiffHandle.h"

namespace print {
namespace {

bool isTiffType(int type)
{
    return type == 4 || (type >= 13 && type <= 19) || type == 26;
}

// A strip this large is no fax page: the page is decoded instead of read whole.
constexpr quint64 kLargestStrip = 64 * 1024 * 1024;

} // namespace

PdfImage storedFaxPage(const QString &path, int page)
{
    if (!isTiffType(imaging::detectFileType(path)))
        return {};
    qint64 fileSize = 0;
    imaging::tiff::TiffHandle *file = imaging::tiff::openPageForCopy(path, page, fileSize);
    TIFF *tif = file ? file->get() : nullptr;
    if (!tif || TIFFIsTiled(tif) || TIFFNumberOfStrips(tif) != 1)
        return {};
    quint16 compression = 0, bits = 0, samples = 1, photometric = 0, fillOrder = FILLORDER_MSB2LSB,
            orientation = ORIENTATION_TOPLEFT;
    quint32 width = 0, height = 0, options = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillOrder);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tif, TIFFTAG_GROUP4OPTIONS, &options);
    // Only what a PDF reader decodes the same way: plain Group 4 of one bit, its bytes in
    // the usual order, rows from the top, no uncompressed runs.
    if (compression != COMPRESSION_CCITTFAX4 || bits != 1 || samples != 1 || fillOrder != FILLORDER_MSB2LSB
        || orientation != ORIENTATION_TOPLEFT || options != 0 || width == 0 || height == 0
        || (photometric != PHOTOMETRIC_MINISWHITE && photometric != PHOTOMETRIC_MINISBLACK))
        return {};
    const quint64 size = TIFFGetStrileByteCount(tif, 0);
    if (size == 0 || size > kLargestStrip || qint64(size) > fileSize)
        return {};
    PdfImage image;
    image.data.resize(qsizetype(size));
    if (TIFFReadRawStrip(tif, 0, image.data.data(), tmsize_t(size)) != tmsize_t(size))
        return {};
    image.width = int(width);
    image.height = int(height);
    image.bitsPerComponent = 1;
    image.colourSpace = "/DeviceGray";
    image.filter = "/CCITTFaxDecode";
    // Black runs are ink on a white-is-zero page; on a black-is-zero page they are paper.
    image.decodeParms = "<< /K -1 /Columns " + QByteArray::number(width) + " /Rows " + QByteArray::number(height)
        + (photometric == PHOTOMETRIC_MINISBLACK ? " /BlackIs1 true" : "") + " >>";
    return image;
}

} // namespace print
