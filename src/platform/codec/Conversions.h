#pragma once

#include <array>

#include <QImage>
#include <QSize>

// Pixel conversions the codecs need when a format cannot hold a page as it is.
namespace imaging::convert {

// Otsu's threshold: the grey level that best splits a 256-level histogram into two classes
// (largest between-class variance). Levels at or below it are ink (black), levels above it
// paper. A histogram with a single grey level has no split: 127, black below 128.
int otsuThreshold(const std::array<quint64, 256> &histogram);

// 1 bit per pixel (Format_Mono, colour table {white, black}) by a global threshold
// chosen from the image's histogram (Otsu), so a grey or colour scan keeps its text.
QImage toMono(const QImage &image);

// 8-bit grey (Format_Grayscale8).
QImage toGray8(const QImage &image);

// 24-bit colour (Format_RGB32); alpha is flattened onto white.
QImage toRgb32(const QImage &image);

// The colour as it shows on white paper (opaque).
QRgb onWhite(QRgb colour);

// A rendition that fits inside box, keeping the aspect ratio, for display at reduced
// size: 1-bit and grey images are averaged (scale-to-grey) rather than dropped-pixel, a
// 1-bit image of two colours that are not greys into colour; colour images are smoothly
// filtered. Never enlarges.
QImage scaleToFit(const QImage &image, QSize box);

} // namespace imaging::convert
