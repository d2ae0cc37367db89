#pragma once

#include "platform/base/Raster.h"
#include "platform/base/Result.h"

#include <QImage>
#include <QRect>
#include <QTransform>

// Pixel operations of the imaging view. Each keeps the image's nature where the operation
// allows: a 1-bit page stays 1 bit (thresholded back when the operation needs grey levels),
// a palette image stays a palette image (colours mapped to the nearest entry).
// Colours are passed as red + 256 green + 65536 blue.
namespace rasterops {

QRgb rgbFromColour(quint32 colour);

// A blank page of depth 1, 4, 8 or 24 filled with colour. 1 bit is white/black (the
// colour goes to the nearer of the two); 4 and 8 bits are palettes holding the exact
// colour; 24 bits is RGB.
Result<Raster> blankRaster(int width, int height, int bitsPerPixel, quint32 colour);

// Converts an RGB rendition of an operation's result back to the format of like: 1 bit
// by a mid-grey threshold, palettes to their nearest entry, grey to grey.
QImage matchFormat(const QImage &rgb, const QImage &like);

// Counter-clockwise rotation. Multiples of 90 degrees are exact and keep the format;
// other angles enlarge the canvas to hold the whole turned page and fill the corners white.
QImage rotated(const QImage &image, double degrees);

// Where a point of a page of size `before` lies once the page is turned counter-clockwise
// by degrees about its centre onto a canvas of size `after` (as rotated() and deskewed()
// turn it).
QTransform turnPlacement(QSize before, double degrees, QSize after);

// Left-right mirror image.
QImage mirrored(const QImage &image);

// The skew of the text lines in degrees, by a projection-profile search over +-10 degrees:
// positive when lines fall to the right (the page was turned clockwise). 0 when the page
// has too little ink to tell.
double estimateSkew(const QImage &image);

// The page turned back by its estimated skew, same size, corners white. skew receives the
// estimate. Returns the image unchanged when the skew is negligible.
QImage deskewed(const QImage &image, double *skew = nullptr);

// Removes isolated specks: on 1-bit pages, black components no larger than a few pixels
// (scaled by resolution, dpi 0 for unknown); on grey and colour pages, single pixels far
// darker or lighter than all their neighbours. Strokes and edges stay.
Result<QImage> despeckled(const QImage &image, double dpi);

// Stretches the luminance range (0.5 % clipped at either end) to full scale, the same
// mapping on every channel so hues stay. 1-bit pages and pages already at full range
// come back unchanged (changed is false).
QImage autoContrasted(const QImage &image, bool *changed = nullptr);

// Every pixel in area (the whole image when area is empty) whose colour lies between from
// and to (per channel, inclusive) becomes with. Returns whether any pixel changed.
bool replaceColors(QImage &image, const QRect &area, quint32 from, quint32 to, quint32 with);

// Draws patch over page with its top-left at `at` (alpha blended), keeping page's format.
void storePixels(QImage &page, const QImage &patch, QPoint at);

} // namespace rasterops
