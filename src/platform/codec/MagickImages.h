#pragma once

#include "platform/base/Raster.h"
#include "platform/base/Result.h"

#include <QByteArray>
#include <QSize>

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

// The largest page ImageMagick takes here: the program's limits, lowered by the system's
// policy where it sets smaller ones (a program cannot raise them).
QSize pageLimit();
bool fitsPageLimit(const QSize &size);
// How a refusal of a larger page ends, worded the same wherever a page is refused:
// "pages of at most 16000 x 16000 pixels; this page is 2000 x 17000 pixels." (without the
// second clause when the page's size is not known).
QString pageLimitText(const QSize &page = {});


// Runs work, turning every ImageMagick or standard exception into a failure whose
// message starts with what (e.g. "Cannot read the PCX file") and goes on in the program's
// own words: the library's text names its source files and is not for the user.
// A failure for want of room (a page beyond pageLimit() or beyond what the pixel cache can
// hold, page being its size when known) sets *outOfRoom.
Status guarded(const QString &what, const std::function<Status()> &work, const QSize &page = {},
               bool *outOfRoom = nullptr);

// Decodes image `index` (from 0) of bytes with the coder named magick ("PCX", "TGA", ...),
// CMYK brought to RGB. A failure for want of room sets *outOfRoom (see guarded()).
Result<Raster> decode(const QByteArray &bytes, const char *magick, const QString &what, int index = 0,
                      bool *outOfRoom = nullptr);

// The same, a colour page reduced to fit box as its rows are read (palette and grey pages
// come back whole), with the page's own size in *fullSize.
Result<Raster> decodeReduced(const QByteArray &bytes, const char *magick, const QString &what, QSize box,
                             QSize *fullSize, int index = 0, bool *outOfRoom = nullptr);

// The image's pixels in the page's nature; a colour page reduced to reducedTo when that is
// valid and smaller than the page.
Raster toRaster(const Magick::Image &image, QSize reducedTo = {});
// An image holding raster's pixels: bitonal and palette rasters become a palette image
// with exactly their colours, grey stays grey, alpha is kept. A page beyond pageLimit()
// is refused (guarded() reports it with pageLimitText()) before ImageMagick sees it: some
// of its constructors abort the process on such a page instead of failing.
Magick::Image fromRaster(const Raster &raster);

} // namespace imaging::formats::magick
