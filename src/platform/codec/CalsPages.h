#pragma once

#include "platform/base/Raster.h"
#include "platform/base/Result.h"

#include <QByteArray>

// CALS type 1 raster files through libtiff's CCITT Group 4 coder: a header of 128-byte
// text records followed by one G4 stream. Drawings scanned for CALS are often larger than
// ImageMagick may hold, so pages beyond its limits are read and written here.
namespace imaging::formats::cals {

// The whole file for a 1-bit page (Format_Mono, either colour order: ink is the darker
// entry), with the page's resolution in its header.
Result<QByteArray> encode(const Raster &mono);

// The page of a CALS file of width x height pixels, whose G4 data starts after the
// 2048-byte header. The page is Format_Mono, white and black. A failure's message starts
// with what (e.g. "Cannot read the CALS file \"a.cal\"").
Result<Raster> decode(const QByteArray &file, int width, int height, int density, const QString &what);

} // namespace imaging::formats::cals
