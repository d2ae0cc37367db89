#pragma once

#include "platform/codec/ImageCodec.h"

// JPEG through libjpeg directly: Qt's writer offers one quality for both components and
// neither progressive scans nor a choice of subsampling.
namespace imaging::formats::jpeg {

// The JPEG bytes of raster: quantisation from options.jpegLuminance and
// jpegChrominance, grey when asked or when the page has no colour, progressive, the
// chroma subsampling asked for, and the page's resolution as the JFIF density.
Result<QByteArray> encode(const Raster &raster, const SaveOptions &options);

// Whether the page is coded as grey: when asked, or when it holds no colour (grey pixels,
// or a palette of greys only; the two colours of a 1-bit page count as its palette).
bool codedAsGrey(const Raster &raster, const SaveOptions &options);

// One coded strip of a JPEG-compressed TIFF: a whole JPEG stream of pixels (Format_RGB888
// or Format_Grayscale8) with the same tables and subsampling as encode, no JFIF header (the
// TIFF's own tags describe the page), and always baseline: TIFF has no progressive JPEG.
Result<QByteArray> encodeStrip(const QImage &pixels, const SaveOptions &options);

// The luminance sampling factors (horizontal, vertical) the options ask for: 2 x 2 for
// both, 2 x 1 horizontal, 1 x 2 vertical, 1 x 1 none.
struct Sampling {
    int horizontal = 2;
    int vertical = 2;
};
Sampling lumaSampling(const SaveOptions &options);

} // namespace imaging::formats::jpeg
