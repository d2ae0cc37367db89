/*
 * Computes where a picture goes on the presentation screen and whether it stays at natural size,
 * in twips, from the picture's pixel size, the client area and the twips per pixel on each axis.
 */
#include "platform/view/ScreenFit.h"

#include <algorithm>

namespace {

constexpr double kTextBand = 350;
constexpr double kMargin = 50;

} // namespace

ScreenFit fitPictureOnScreen(QSize imagePixels, QSizeF clientTwips, bool limitZoom, double tx, double ty)
{
    const int iw = imagePixels.width();
    const int ih = imagePixels.height();
    // An empty picture gets a default ScreenFit: empty geometry and naturalSize false.
    if (iw <= 0 || ih <= 0)
        return {};
    const double sw = clientTwips.width();
    const double sh = clientTwips.height();
    const double areaWidth = sw - 2 * kMargin;
    const double areaHeight = sh - kTextBand - 2 * kMargin;
    const double r = double(ih) / iw;

    ScreenFit fit;
    fit.naturalSize = limitZoom && float(ty * ih) < sh && float(tx * iw) < sw;
    double w = 0;
    double h = 0;
    if (fit.naturalSize) {
        h = ty * ih;
        w = tx * iw;
    } else if (ih > iw) {
        h = areaHeight;
        w = h / r;
        if (w > areaWidth) {
            w = areaWidth;
            h = w * r;
        }
    } else {
        w = areaWidth;
        h = w * r;
        if (h > areaHeight) {
            h = areaHeight;
            w = h / r;
        }
    }
    // A hair-thin picture (1 x 2000) keeps at least one screen pixel across, or its
    // fitted side would round to nothing and the screen would stay black.
    w = std::max(w, tx);
    h = std::max(h, ty);
    // Worked: 800 x 1200 pixels at 15 twips per pixel in a 12000 x 9000 client area is fitted,
    // since 18000 > 9000; portrait gives h = 8550, w = 5700, then left = 3150 and top = 400.
    const double top = (areaHeight - h) / 2 + kTextBand + kMargin;
    const double left = (areaWidth - w) / 2 + kMargin;
    fit.geometry = QRectF(left, top, w, h);
    return fit;
}
