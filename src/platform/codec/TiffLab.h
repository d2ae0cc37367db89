#pragma once

#include "platform/base/Result.h"
#include "platform/codec/TiffDecode.h"

#include <QImage>

#include <tiffio.h>

// CIELab TIFF pages, shown in sRGB. libtiff's own conversion takes the Lab colours relative
// to a white it leaves unadapted to the screen's, which gives the common file without a
// WhitePoint tag (D50, the ICC profile connection space's white, as photo editors mean it)
// a yellow cast.
namespace imaging::tiff::lab {

// Whether decode takes the page: CIELab of 8 or 16 bits a sample, three samples a pixel,
// stored together or in planes, in strips or tiles.
bool decodes(const PageLayout &layout);

// The page in sRGB (Format_RGB32, rows as stored): Lab taken relative to the WhitePoint
// tag's white, or D50 without one, adapted to sRGB's D65 white (Bradford), so that L* 100
// with no a* or b* is white.
Result<QImage> decode(TIFF *tif, const PageLayout &layout);

} // namespace imaging::tiff::lab
