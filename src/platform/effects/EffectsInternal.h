#pragma once

#include "platform/base/Result.h"

#include <QImage>

#include <functional>

namespace Magick {
class Image;
}

// Shared machinery of the effects: promoting a page to a working format, handing it to
// ImageMagick and bringing the result back to the page's kind.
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
QImage finish(const QImage &result, const QImage &source, Kind kind);

// Grey at or above 128 becomes the lighter entry of like's two-colour table.
QImage threshold(const QImage &grey, const QImage &like);

// At most colours palette entries chosen from image's colours (no dithering), as Indexed8.
QImage quantize(const QImage &image, int colours);

// An image of at most 256 colours (RGB32) as Indexed8 holding exactly its colours.
QImage indexExactly(const QImage &rgb);

// Pixels between QImage working formats (Grayscale8, RGB32, ARGB32) and ImageMagick.
Magick::Image toMagick(const QImage &working);
QImage fromMagick(Magick::Image &image, QImage::Format format);

// Runs work, turning ImageMagick and memory exceptions into failures.
Result<QImage> guardedWork(const std::function<Result<QImage>()> &work);

// Runs op on a working copy of source inside ImageMagick and finishes the result.
// An operation that changes the image's size is a fault and is reported as a failure.
// margin: how many rows around a pixel the operation reads, for operations that can run
// on strips of the page (0 for point operations); -1 runs it on the whole page at once.
Result<QImage> throughMagick(const QImage &source, Kind kind, const std::function<void(Magick::Image &)> &op,
                             int margin = -1);

// An image of at most 256 colours (RGB32) as Indexed8 holding exactly its colours.
QImage indexExactly(const QImage &rgb);

// Pixels between QImage working formats (Grayscale8, RGB32, ARGB32) and ImageMagick.
Magick::Image toMagick(const QImage &working);
QImage fromMagick(Magick::Image &image, QImage::Format format);

// Runs work, turning ImageMagick and memory exceptions into failures.
Result<QImage> guardedWork(const std::function<Result<QImage>()> &work);

// Runs op on a working copy of source (a detached image in the working format).
Result<QImage> byHand(const QImage &source, Kind kind, const std::function<void(QImage &)> &op);

// The maximum channel value of ImageMagick's pixels.
double quantumRange();

} // namespace effects::detail
