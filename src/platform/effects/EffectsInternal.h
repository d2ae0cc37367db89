#pragma once

#include "platform/base/Result.h"

#include <QImage>
#include <QSize>

#include <functional>

namespace Magick {
class Image;
}

// Shared machinery of the effects: promoting a page to a working format, running a pixel
// loop on it, bringing the result back to the page's kind, and the door to ImageMagick
// for what is left to it.
namespace effects::detail {

// What an operation does to the page's nature (see Effects.h).
enum class Kind { Shape, Tonal, Colour };

bool isBitonal(const QImage &image);
// Grey pages: 8-bit grey, bitonal, or a palette whose entries are all grey.
bool isGreyPage(const QImage &image);

// The format an operation of kind works in: 8-bit grey for grey pages (unless it is a
// colour operation), ARGB32 for pages with alpha, RGB32 otherwise.
QImage promote(const QImage &source, Kind kind);

// Brings result (in a working format) back to the nature of source for an operation of kind.
QImage finish(QImage result, const QImage &source, Kind kind);

// Whether a and b (same size, any formats) show the same colour at every pixel.
bool sameColours(const QImage &a, const QImage &b);

// Grey at or above 128 becomes the lighter entry of like's two-colour table.
QImage threshold(const QImage &grey, const QImage &like);

// At most colours palette entries chosen from image's colours (no dithering), as Indexed8.
QImage quantize(const QImage &image, int colours);

// An image of at most 256 colours (RGB32) as Indexed8 holding exactly its colours.
QImage indexExactly(const QImage &rgb);

// Pixels between QImage working formats (Grayscale8, RGB32, ARGB32) and ImageMagick. A
// page larger than imaging::formats::magick::pageLimit() is refused before ImageMagick sees it (ImageMagick
// aborts the process on some such pages instead of failing).
Magick::Image toMagick(const QImage &working);
QImage fromMagick(Magick::Image &image, QImage::Format format);

// Runs work, turning library and memory exceptions into failures with a message of our
// own (never the library's text).
Result<QImage> guardedWork(const std::function<Result<QImage>()> &work);

// Runs loop(in, out) on a working copy of source: in is source promoted for kind, out a
// new image of in's size and format that the loop fills. The result is brought back to
// source's nature; a result showing the same colours as source is source itself, so an
// operation that changes nothing leaves the page as it was, depth included.
Result<QImage> filtered(const QImage &source, Kind kind, const std::function<void(const QImage &in, QImage &out)> &loop);

// Runs op on a working copy of source (a detached image in the working format), with
// the same return rules as filtered().
Result<QImage> byHand(const QImage &source, Kind kind, const std::function<void(QImage &)> &op);

// The maximum channel value of ImageMagick's pixels.
double quantumRange();

} // namespace effects::detail
