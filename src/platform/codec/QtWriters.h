#pragma once

#include "platform/base/Raster.h"
#include "platform/base/Result.h"
#include "platform/codec/ImageCodec.h"

// The save types Qt's image writers also write: BMP, PNG and binary PPM, PGM and PBM. They
// take pages of any size, so a page that ImageMagick cannot hold (beyond the policy's
// pixel limits or its pixel cache) is written with them instead.
namespace imaging::formats::qtwriters {

bool writes(const SaveOptions &options);
// page: already brought to a depth the format holds (see MagickWriters.cpp).
Result<QByteArray> encode(const Raster &page, const SaveOptions &options);

} // namespace imaging::formats::qtwriters
