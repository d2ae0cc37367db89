#pragma once

#include <QImage>

// Scaling a working image (Grayscale8, RGB32 or ARGB32) to any size, in two passes of
// one-dimensional filters spread over every core.
namespace effects::detail {

enum class ScaleFilter {
    Triangle,   // linear, widened to average every source pixel when reducing
    Lanczos,    // windowed sinc of three lobes: sharp when enlarging
};

// in scaled to width x height (each at least 1); a null image when memory runs out.
QImage resampled(const QImage &in, int width, int height, ScaleFilter filter);

} // namespace effects::detail
