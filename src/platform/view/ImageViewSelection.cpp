/*
 * Handles the rubber-band selection, a free polygon region and a floating image, all held in image
 * pixels. At paint time, imageToWidget maps each of them to the widget. The region and the
 * floating image share antsTimer, and antsPhase sets the dash offset of their outlines.
 */
#include "platform/view/ImageView.h"

#include "platform/view/ImageViewPrivate.h"

#include <QPainter>

#include <cmath>

namespace {

// A line visible on any page: white underneath, black dashes on top.
void drawContrastOutline(QPainter &painter, const QPolygonF &outline, bool closed, int dashOffset)
{
    // Cosmetic pens stay one device pixel wide at any zoom. The solid white line keeps the black
    // 4-on, 4-off dashes visible on dark pages.
    QPen under(Qt::white, 1);
    under.setCosmetic(true);
    QPen over(Qt::black, 1, Qt::CustomDashLine);
    over.setCosmetic(true);
    over.setDashPattern({4, 4});
    over.setDashOffset(dashOffset);
    painter.setBrush(Qt::NoBrush);
    for (const QPen &pen : {under, over}) {
        painter.setPen(pen);
        if (closed)
            painter.drawPolygon(outline);
        else
            painter.drawPolyline(outline);
    }
}

} // namespace

void ImageView::Private::clearSelectionState()
{
    bandOn = false;
    selection = QRect();
    region.clear();
    regionClosed = false;
    regionActive = false;
    antsTimer.stop();
}

void ImageView::Private::updateSelection()
{
    if (!bandOn) {
        selection = QRect();
        return;
    }
    // The endpoints are rounded to whole image pixels and the end is exclusive. Anchor (10.4, 5)
    // and end (3.6, 9) give the rectangle at (4, 5) of size 6×4.
    const int x1 = int(std::lround(bandAnchor.x()));
    const int y1 = int(std::lround(bandAnchor.y()));
    const int x2 = int(std::lround(bandEnd.x()));
    const int y2 = int(std::lround(bandEnd.y()));
    const QRect band(std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1), std::abs(y2 - y1));
    // A band with zero width or height selects nothing; otherwise it is clipped to the image.
    selection = band.isEmpty() ? QRect() : band.intersected(QRect(QPoint(0, 0), imageSize()));
}

void ImageView::Private::paintSelection(QPainter &painter)
{
    const QTransform toWidget = q->imageToWidget();
    if (bandOn && !selection.isEmpty()) {
        // The rectangle is shrunk by one so that the outline falls on its last pixels rather than
        // just outside them.
        const QRectF shown = toWidget.mapRect(QRectF(selection)).adjusted(0, 0, -1, -1);
        drawContrastOutline(painter, QPolygonF(shown), true, 0);
    }
    // A region needs at least two points, and it is drawn open until it is closed.
    if (regionActive && region.size() >= 2)
        drawContrastOutline(painter, toWidget.map(QPolygonF(region)), regionClosed, antsPhase);
}

void ImageView::Private::paintFloat(QPainter &painter)
{
    if (!floatOn || floatImage.isNull())
        return;
    const QRectF target = q->imageToWidget().mapRect(QRectF(floatPos, QSizeF(floatImage.image.size())));
    const double z = displayZoom();
    painter.save();
    // The floating image is smoothed only when the zoom shrinks it.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, z < 1.0);
    QImage shown = floatImage.image;
    // The image is converted on every paint, in the same way displayFormat does.
    if (shown.format() != QImage::Format_RGB32 && shown.format() != QImage::Format_ARGB32_Premultiplied)
        shown = shown.convertToFormat(shown.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    painter.drawImage(target, shown);
    painter.restore();
    drawContrastOutline(painter, QPolygonF(target.adjusted(0, 0, -1, -1)), true, antsPhase);
}

void ImageView::Private::endFloat()
{
    floatOn = false;
    floatImage = Raster();
}

// --- Rubber band and selection ---

void ImageView::RubberBand(bool on, int x, int y)
{
    // Turning the band off clears the rectangle selection only; the region is kept.
    if (!on) {
        d->bandOn = false;
        d->selection = QRect();
        update();
        return;
    }
    d->bandOn = true;
    // The anchor and end both start at the press point, so the selection stays empty until the
    // pointer moves.
    d->bandAnchor = d->bandEnd = d->widgetToImage(QPointF(x, y));
    d->updateSelection();
    update();
}

void ImageView::RubberBandTo(int x, int y)
{
    if (!d->bandOn)
        return;
    d->bandEnd = d->widgetToImage(QPointF(x, y));
    d->updateSelection();
    update();
}

// An empty selection reports zeros.
int ImageView::SelectionLeft() const { return d->selection.isEmpty() ? 0 : d->selection.left(); }
int ImageView::SelectionTop() const { return d->selection.isEmpty() ? 0 : d->selection.top(); }
int ImageView::SelectionWidth() const { return d->selection.isEmpty() ? 0 : d->selection.width(); }
int ImageView::SelectionHeight() const { return d->selection.isEmpty() ? 0 : d->selection.height(); }

void ImageView::setSelection(const QRect &imageRect)
{
    const QRect r = imageRect.normalized();
    if (r.isEmpty()) {
        RubberBand(false);
        return;
    }
    d->bandOn = true;
    d->bandAnchor = r.topLeft();
    // The end is exclusive, so updateSelection rebuilds r, clipped to the image.
    d->bandEnd = QPointF(r.left() + r.width(), r.top() + r.height());
    d->updateSelection();
    update();
}

// --- Region ---

void ImageView::RegionAddPoint(int x, int y)
{
    // Points are stored as given and drawn as image pixels. Adding a point reopens the region, and
    // the view repaints only while the region is shown.
    d->region << QPoint(x, y);
    d->regionClosed = false;
    if (d->regionActive)
        update();
}

void ImageView::RegionClose()
{
    d->regionClosed = true;
    if (d->regionActive)
        update();
}

void ImageView::RegionClear()
{
    d->region.clear();
    d->regionClosed = false;
    d->antsTimer.stop();
    update();
}

bool ImageView::RegionActive() const { return d->regionActive; }

void ImageView::setRegionActive(bool on)
{
    d->regionActive = on;
    if (on)
        d->antsTimer.start();
    else
        d->antsTimer.stop();
    update();
}

QPolygon ImageView::region() const { return d->region; }

// --- Floating image ---

void ImageView::FloatImageStart(const ImageHandle &image, double x, double y)
{
    // A null image is ignored. The start position is taken in image pixels, while FloatImageMove
    // converts a widget point.
    if (image.isNull())
        return;
    d->floatImage = image;
    d->floatPos = QPointF(x, y);
    d->floatOn = true;
    d->floatMode = true;
    if (!d->antsTimer.isActive())
        d->antsTimer.start();
    update();
}

void ImageView::FloatImageMove(int x, int y)
{
    if (!d->floatOn)
        return;
    d->floatPos = d->widgetToImage(QPointF(x, y));
    update();
}

void ImageView::FloatImageEnd()
{
    if (!d->floatOn)
        return;
    d->endFloat();
    // The timer keeps running while the region still needs its marching dashes.
    if (!d->regionActive)
        d->antsTimer.stop();
    update();
}

void ImageView::FloatImageMode(bool on)
{
    d->floatMode = on;
    // Leaving float mode also drops any floating image.
    if (!on)
        FloatImageEnd();
}

bool ImageView::floatImageActive() const { return d->floatOn; }

QPointF ImageView::floatImagePosition() const { return d->floatOn ? d->floatPos : QPointF(); }

QRect ImageView::floatImageRect() const
{
    if (!d->floatOn)
        return {};
    const QRectF shown = imageToWidget().mapRect(QRectF(d->floatPos, QSizeF(d->floatImage.image.size())));
    // The floating image's widget rectangle, with each coordinate rounded to the nearest pixel.
    return QRect(int(std::lround(shown.left())), int(std::lround(shown.top())), int(std::lround(shown.width())),
                 int(std::lround(shown.height())));
}
