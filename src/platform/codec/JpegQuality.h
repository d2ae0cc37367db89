#pragma once

#include <algorithm>
#include <cmath>

namespace imaging {

// The JPEG quantisation factors of the save options run 0..255, larger meaning coarser.
// A factor is read as the scaling, in units of 2.5 %, of the standard quantisation
// tables, and turned into the libjpeg quality that gives the same scaling: 0 -> 100,
// 8 (the luminance default) -> 90, 11 (the chrominance default) -> 86, 40 -> 50,
// 255 -> 8.
inline int jpegQualityFromFactor(int factor)
{
    const double scale = std::clamp(factor, 0, 255) * 2.5; // percent of the standard tables
    const double quality = scale <= 100.0 ? (200.0 - scale) / 2.0 : 5000.0 / scale;
    return std::clamp(int(std::lround(quality)), 1, 100);
}

} // namespace imaging
