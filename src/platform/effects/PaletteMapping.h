#pragma once

#include <QImage>
#include <QList>

// Putting a page onto a palette by hand, for pages beyond ImageMagick's limits: the
// palette chosen by ImageMagick on a reduced copy, each pixel then mapped to it.
namespace effects::detail {

// A copy of working (Grayscale8 or RGB32) reduced to fit ImageMagick's limits and a few
// million pixels, enough to choose a palette from.
QImage paletteSample(const QImage &working);

// working (Grayscale8 or RGB32) as Indexed8 on the colours of palette, each pixel the
// nearest entry, or with dither the error spread onto the pixels to come (Floyd and
// Steinberg). The table holds only the entries used.
QImage mapToPalette(const QImage &working, const QList<QRgb> &palette, bool dither);

} // namespace effects::detail
