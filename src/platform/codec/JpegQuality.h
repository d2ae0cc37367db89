#pragma once

#include <algorithm>
#include <cmath>

// The save options carry JPEG compression as a quantisation factor, 0..255, where a
// larger factor means coarser quantisation. libjpeg describes the same thing as a
// scaling of its standard quantisation tables, in percent (jpeg_add_quant_table's
// scale_factor), and derives that scaling from a 1..100 "quality" by
//   scale = quality < 50 ? 5000 / quality : 200 - 2 * quality.
// The factor is taken as 2.5 % of table scaling per step, so factor 0 keeps the tables
// at their finest, factor 8 (the default luminance) scales them to 20 % (quality 90),
// factor 40 leaves them as they are (quality 50) and factor 255 scales them to 637 %
// (quality 8). Every JPEG writer of the program uses these two functions, so a factor
// means the same thing in a JPEG file and in a JPEG-compressed TIFF.
namespace imaging {

// libjpeg's table scaling in percent for a factor (for jpeg_add_quant_table).
inline int jpegTableScaleFromFactor(int factor)
{
    return std::max(1, int(std::lround(std::clamp(factor, 0, 255) * 2.5)));
}

// libjpeg's 1..100 quality for a factor (for jpeg_set_quality or TIFFTAG_JPEGQUALITY).
inline int jpegQualityFromFactor(int factor)
{
    const double scale = std::clamp(factor, 0, 255) * 2.5;
    const double quality = scale <= 100.0 ? (200.0 - scale) / 2.0 : 5000.0 / scale;
    return std::clamp(int(std::lround(quality)), 1, 100);
}

} // namespace imaging
