#pragma once

#include "platform/codec/TiffDecode.h"

#include <QString>

// Pages libtiff's own colour reader refuses: samples of 12, 16 or 32 bits, floating-point
// or signed samples, 16-bit CMYK (also JPEG-coded). ImageMagick's TIFF coder reads them;
// the page shown holds 8 bits a sample, as every page of this program does.
namespace imaging::tiff {

// Whether the current directory, with this layout, has to be read this way.
bool needsWideSampleReader(TIFF *tif, const PageLayout &layout);

// Page `page` (1-based) of the TIFF at path, reduced to 8 bits a sample and put upright;
// tif is the same file at that page. A failure's reason says whether the data is damaged
// or whole in samples of a kind the program cannot show.
Result<Raster> decodeWideSamples(TIFF *tif, const QString &path, int page, const PageLayout &layout);

// The largest BitsPerSample of any page of the TIFF at path, read in one walk of its
// directories; 0 when the file cannot be opened.
int widestStoredSample(const QString &path);

} // namespace imaging::tiff
