#pragma once

#include "platform/base/Raster.h"
#include "platform/base/Result.h"
#include "platform/codec/ImageCodec.h"

#include <QImage>

// GIF files written with giflib, for pages ImageMagick cannot hold (beyond the policy's
// pixel limits or its pixel cache): the same choices as the ImageMagick writer (GIF87a or
// GIF89a, interlaced rows, a transparent colour), colour pages brought to a palette by
// Leptonica's median cut.
namespace imaging::formats::gifwriter {

// page: brought to a depth GIF holds (see MagickWriters.cpp); options.fileType is 3.
Result<QByteArray> encode(const Raster &page, const SaveOptions &options);

// The page on a palette of at most `colours` entries (Format_Indexed8): its own colours
// when it has no more, an adaptive palette with error diffusion otherwise. A null image
// when memory runs out.
QImage onPalette(const QImage &page, int colours);

} // namespace imaging::formats::gifwriter
