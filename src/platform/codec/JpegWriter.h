#pragma once

#include "platform/codec/ImageCodec.h"

// JPEG through libjpeg directly: Qt's writer offers one quality for both components and
// neither progressive scans nor a choice of subsampling.
namespace imaging::formats::jpeg {

// The JPEG bytes of raster: quantisation from options.jpegLuminance and
// jpegChrominance, grey when asked or when the page has no colour, progressive, the
// chroma subsampling asked for, and the page's resolution as the JFIF density.
Result<QByteArray> encode(const Raster &raster, const SaveOptions &options);

} // namespace imaging::formats::jpeg
