#pragma once

#include "platform/base/Raster.h"
#include "platform/base/Result.h"

#include <QByteArray>

#include <functional>

namespace Magick {
class Image;
}

// The program's one door to ImageMagick: start-up and resource limits, decoding a blob
// with an explicitly named coder (never by sniffing, so a file cannot pick a coder the
// program did not mean to run), and moving pixels between Raster and Magick::Image
// without losing the page's nature.
namespace imaging::formats::magick {

void initialise();

// Runs work, turning every ImageMagick or standard exception into a failure whose
// message starts with what (e.g. "Cannot read the PCX file").
Status guarded(const QString &what, const std::function<Status()> &work);

// Decodes image `index` (from 0) of bytes with the coder named magick ("PCX", "TGA", ...),
// CMYK brought to RGB.
Result<Raster> decode(const QByteArray &bytes, const char *magick, const QString &what, int index = 0);

Raster toRaster(const Magick::Image &image);
// An image holding raster's pixels: bitonal and palette rasters become a palette image
// with exactly their colours, grey stays grey, alpha is kept.
Magick::Image fromRaster(const Raster &raster);

} // namespace imaging::formats::magick
