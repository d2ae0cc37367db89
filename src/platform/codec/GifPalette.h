#pragma once

#include <QImage>

#include <functional>

// The palette a GIF page is written with when one colour is to be transparent.
namespace imaging::formats::gif {

// rgb's pixels (Format_RGB32) as indexes into a table of its own colours; null when it has
// more than `most`, or when memory runs out.
QImage ownColours(const QImage &rgb, int most);

// The page as a GIF that marks no colour transparent holds it: as the page shows on white
// paper, in a palette of exactly its own colours when it has at most 256 (a palette page
// keeps its palette); otherwise in 24-bit colour, to be quantised. Null when memory runs out.
QImage shownOnWhite(const QImage &page);

// The page as a palette image (Format_Indexed8) whose entry 0 is `colour` with alpha 0 and
// is used by exactly the pixels of that colour (alpha ignored); every other pixel keeps its
// colour when the page holds at most 255 others. A page with more is first brought down to
// 255 colours by `reduce`, which returns a palette image of at most 255 entries. A null image
// when memory runs out.
QImage paletteMarkingTransparent(const QImage &page, QRgb colour,
                                 const std::function<QImage(const QImage &)> &reduce);

// The page read back from such a GIF as the document shows it: the pixels the file marks
// transparent show `colour` again, opaque (the colour is transparent for other programs, and
// still the page's own colour here).
QImage withTransparentShownAs(const QImage &page, QRgb colour);

} // namespace imaging::formats::gif
