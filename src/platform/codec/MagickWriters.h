#pragma once

#include "platform/codec/ImageCodec.h"

// The save types ImageMagick writes: TGA, PCX, GIF, BMP, PNG, PBM/PGM/PPM; and CALS,
// written by libtiff (CalsPages.h). Each first brings the page to a depth its format can
// hold (a colour page saved as GIF is quantised to a palette, a page saved as PBM or CALS
// is thresholded to 1 bit). A page ImageMagick cannot hold (beyond the policy's pixel
// limits or its pixel cache) is written by another library where one writes the format
// (Qt: BMP, PNG, binary Netpbm; Leptonica: plain Netpbm; giflib: GIF) and refused with a
// message naming the limit otherwise (TGA, PCX, DCX).
namespace imaging::formats::writers {

// The file's bytes for save type options.fileType (1, 2, 3, 5, 10, 21, 22, 23 or 33; 24
// gives one page of a DCX file, a PCX image).
Result<QByteArray> encode(const Raster &raster, const SaveOptions &options);

} // namespace imaging::formats::writers
