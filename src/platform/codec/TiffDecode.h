#pragma once

#include "platform/base/Raster.h"
#include "platform/base/Result.h"
#include "platform/codec/Orientation.h"
#include "platform/codec/TiffHandle.h"

#include <QImage>
#include <QSize>

#include <tiffio.h>

#include <functional>

// Decoding the current directory of an open TIFF into the program's in-memory forms.
namespace imaging::tiff {

// The facts of one directory that decide how it is decoded, read without its pixels.
struct PageLayout {
    quint32 width = 0;
    quint32 height = 0;
    quint16 bitsPerSample = 1;
    quint16 samplesPerPixel = 1;
    quint16 photometric = PHOTOMETRIC_MINISWHITE;
    quint16 planarConfig = PLANARCONFIG_CONTIG;
    quint16 compression = COMPRESSION_NONE;
    quint16 orientation = ORIENTATION_TOPLEFT;
    quint16 sampleFormat = SAMPLEFORMAT_UINT;
    quint16 firstExtraSample = EXTRASAMPLE_UNSPECIFIED;  // meaning of the first extra sample, if any
    quint16 extraSamples = 0;
    bool tiled = false;
    int resolutionUnit = 2;       // the program's codes: 1 none, 2 inches, 3 centimetres
    double resolutionX = 0;
    double resolutionY = 0;

    int bitsPerPixel() const { return int(bitsPerSample) * int(samplesPerPixel); }
    QSize size() const { return QSize(int(width), int(height)); }
    // The size once the Orientation tag is applied (orientations 5 to 8 swap the sides).
    QSize uprightSize() const { return swapsSides(orientation) ? size().transposed() : size(); }
};

// Reads the current directory's layout and checks its size against the decoder caps;
// a failure carries the reason without the file's name.
Result<PageLayout> readLayout(TIFF *tif);

// Whether every strip or tile of the current directory starts inside a file of fileSize
// bytes (libtiff's own message for one that does not is a wild number).
bool dataStartsInside(TIFF *tif, qint64 fileSize);

// Decodes the current directory whole, keeping its nature (1 bit, palette, grey, colour).
Result<Raster> decodePage(TIFF *tif, const PageLayout &layout);

// Whether decodePageInBands can take this page: a large page of many strips of rows in
// order, none of them large.
bool decodesInBands(TIFF *tif, const PageLayout &layout);

// Decodes the page as decodePage does, its strips split into bands that threads of their
// own decode at the same time: the first through tif, each other through a handle openBand
// gives it (the same file made current at the same page; a null handle fails the decode).
// Such a band whose data ran out early sets cutShort to libtiff's warning.
Result<Raster> decodePageInBands(TIFF *tif, const PageLayout &layout, const std::function<TiffHandle()> &openBand,
                                 QString *cutShort);

// What decodePage holds at its peak: the page, a second one while it is turned or
// converted, and libtiff's strip or tile buffers.
qint64 decodeBytes(TIFF *tif, const PageLayout &layout, qint64 fileSize);

// The colour table of a 1, 2, 4 or 8-bit grey or palette page.
Result<QList<QRgb>> colourTable(TIFF *tif, const PageLayout &layout);

// Whether reduceStreaming can take this page: an upright 1-bit or 8-bit grey page in
// strips, which is reduced row by row without ever holding the page.
bool canReduceStreaming(const PageLayout &layout);

// The page reduced to target (no larger than the page) as 8-bit grey (in colour for a
// 1-bit page of two colours that are not greys), decoded one row at a time.
Result<QImage> reduceStreaming(TIFF *tif, const PageLayout &layout, QSize target);

// Whether reduceColourStreaming can take this page: an upright page in strips of colour,
// palette or grey rows.
bool canReduceColourStreaming(const PageLayout &layout);

// The page reduced to target (no larger than the page) as 32-bit colour, its transparency
// kept, decoded one row at a time: a thumbnail of a large colour page never holds the page.
Result<QImage> reduceColourStreaming(TIFF *tif, const PageLayout &layout, QSize target);

} // namespace imaging::tiff
