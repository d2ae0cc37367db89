#pragma once

#include <QRectF>
#include <QSize>
#include <QSizeF>

// Where a picture goes on a black presentation screen (full-screen view, slide show): the
// screen keeps a band of 350 twips at the top for its text line and a margin of 50 twips
// all round. Sizes and positions are in twips.
struct ScreenFit {
    QRectF geometry;          // the picture view's rectangle in the window's client area
    bool naturalSize = false; // shown at 100 % rather than fitted
};

// Fits a picture of imagePixels into a client area of clientTwips. With limitZoom a picture
// smaller than the whole client area (tested against the whole area, not the band below
// the text line) keeps its natural size; otherwise it fills the picture area's height
// (portrait) or width (landscape, square), or the other side where that would overflow,
// keeping its shape, and at least one screen pixel on each side. Either way it is centred
// in the picture area.
ScreenFit fitPictureOnScreen(QSize imagePixels, QSizeF clientTwips, bool limitZoom, double twipsPerPixelX,
                             double twipsPerPixelY);
