#pragma once

#include "platform/base/Raster.h"
#include "platform/base/Result.h"
#include "platform/annotation/Annotation.h"

#include <QList>
#include <QRgb>

namespace annotation {

// Light changed pixels stay white on a 1-bit page; darker ones (grey level below this,
// 0..255) become black. A translucent yellow highlighter over white paper therefore leaves
// the paper white, and black text under it stays black.
constexpr int kBitonalThreshold = 192;

// Image pixels per font point on a page of this resolution (unit 2 inches, 3 centimetres);
// a page without a usable resolution counts as a 96 dpi screen image.
double pagePixelsPerPoint(int resolutionUnit, double resolutionY);

// The entry of a palette closest to colour (by the sum of squared channel differences; the
// first of equals).
int nearestPaletteEntry(const QList<QRgb> &table, QRgb colour);

// Draws the annotations into the page's own pixels, keeping its depth and kind:
//   24 and 32 bits  drawn directly
//   8-bit grey      drawn on a colour copy; changed pixels take their grey level
//   palettes (4 and 8 bits)
//                   drawn on a colour copy; changed pixels take the nearest entry of the
//                   page's own palette (the palette itself is not changed)
//   1 bit           drawn on a colour copy; changed pixels become black or white by
//                   kBitonalThreshold
// Pixels the annotations do not touch keep their exact value.
Status burnIn(Raster &raster, const QList<Annotation> &items);

// What becomes of a bitonal or grey page whose annotations draw in colour.
enum class PageColour {
    KeepDepth,     // as burnIn above: the colours are reduced to the page's own kind
    TakeColour,    // the page becomes a 24-bit colour page, so the colours survive
};

// burnIn, except that with PageColour::TakeColour a 1-bit or grey page on which the
// annotations leave a coloured pixel is burnt into a 24-bit colour copy instead.
Status burnIn(Raster &raster, const QList<Annotation> &items, PageColour colour);

// Whether burning items into the page at its own depth would lose colours the annotations
// draw in (a 1-bit or grey page under a coloured annotation).
bool burnInLosesColour(const Raster &raster, const QList<Annotation> &items);

} // namespace annotation
