#pragma once

#include <QImage>

// Pages stored turned or mirrored, as TIFF's Orientation tag and a camera's EXIF data mark
// them (the two share the codes 1 to 8): other programs show them upright, and so does
// this one.
namespace imaging {

// The page put upright; rows and columns arrive as stored. Codes outside 2..8 leave it as it is.
QImage upright(const QImage &image, int orientation);

// Whether the orientation swaps the page's sides (5 to 8: the page is stored on its side).
bool swapsSides(int orientation);

} // namespace imaging
