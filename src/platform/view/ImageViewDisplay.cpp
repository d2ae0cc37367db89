/*
 * Maps the page image onto the widget through a zoom and a scroll offset, places the scroll bars,
 * picks the pointer shape and implements the display members. A thumbnail (ThumbnailMode 1)
 * ignores the stored zoom and scroll: it shrinks or grows the whole picture to fit inside its
 * frame margin and centres it. Outside thumbnails, any change of size, zoom or scroll goes through
 * layoutBars, then clampScroll, then syncBars. That order is needed because clamping depends on
 * the viewport left once the bars take their room, and the bars' ranges depend on the clamped
 * scroll. The syncingBars flag keeps the bar values that syncBars sets from coming back as user
 * scrolls.
 */
#include "platform/view/ImageView.h"

#include "platform/view/ImageViewPrivate.h"

#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace {

// Bounds for ZoomToFactor; ZoomToFit uses only the lower one.
constexpr double kMinZoom = 0.01;
constexpr double kMaxZoom = 64.0;

// The magnifier pointer: a lens with a handle, hot spot in the lens's centre.
QCursor magnifierCursor()
{
    // The white wide strokes are drawn under narrower black ones, so the lens shows on dark and
    // light pages alike.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    {
        // The painter is scoped so that it finishes with the pixmap before the pixmap becomes a
        // cursor.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(19, 19), QPointF(28, 28));
        painter.drawEllipse(QPointF(12, 12), 8, 8);
        painter.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(19, 19), QPointF(28, 28));
        painter.setPen(QPen(Qt::black, 2));
        painter.setBrush(QColor(255, 255, 255, 90));
        painter.drawEllipse(QPointF(12, 12), 8, 8);
    }
    return QCursor(pixmap, 12, 12);
}

} // namespace

// --- Geometry ---

int ImageView::Private::frameMargin() const
{
    // A thumbnail keeps room for its frame whether it is marked or not, so marking it
    // does not move its picture.
    return thumbnailMode == 1 ? kFrameWidth : 0;
}

// The widget's rectangle, minus the room of each shown bar and the frame margin on every side; for
// example a 400x300 widget with only a vertical bar of extent 16 gives a 384x300 area.
QRect ImageView::Private::viewport() const
{
    QRect area = q->rect();
    if (vbarShown)
        area.setRight(area.right() - barExtent());
    if (hbarShown)
        area.setBottom(area.bottom() - barExtent());
    const int margin = frameMargin();
    return area.adjusted(margin, margin, -margin, -margin);
}

// A thumbnail fits both sides: an area of 100x80 and an image of 400x200 give min(0.25, 0.4) =
// 0.25. An empty image or area falls back to the stored zoom.
double ImageView::Private::displayZoom() const
{
    if (thumbnailMode != 1)
        return zoom;
    const QSize size = imageSize();
    const QRect area = viewport();
    if (size.isEmpty() || area.isEmpty())
        return zoom;
    return std::min(double(area.width()) / size.width(), double(area.height()) / size.height());
}

// Each side is rounded and kept at least 1, so a thin image at a tiny zoom still has a non-empty
// shown size.
QSize ImageView::Private::zoomedSize() const
{
    const QSize size = imageSize();
    if (size.isEmpty())
        return {};
    const double z = displayZoom();
    return QSize(std::max(1, int(std::lround(size.width() * z))), std::max(1, int(std::lround(size.height() * z))));
}

// A thumbnail is centred: an area at left 2, top 2 of 100x80 holding a 100x50 picture puts its
// top-left at (2, 17). Otherwise the area's top-left is moved back by the scroll.
QPoint ImageView::Private::origin() const
{
    const QRect area = viewport();
    if (thumbnailMode == 1) {
        const QSize shown = zoomedSize();
        return QPoint(area.left() + (area.width() - shown.width()) / 2, area.top() + (area.height() - shown.height()) / 2);
    }
    return area.topLeft() - scroll;
}

// The inverse of imageToWidget; a zoom of 0 is treated as 1 so the division cannot fail.
QPointF ImageView::Private::widgetToImage(QPointF p) const
{
    const double z = displayZoom();
    return (p - QPointF(origin())) / (z > 0 ? z : 1.0);
}

int ImageView::Private::barExtent() const
{
    return q->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, q);
}

// Bars are made on first need, parented to the view, without focus and hidden. Moving a bar goes
// through setScrollX or setScrollY so clamping applies, and Scroll is sent only when the position
// really changed.
QScrollBar *ImageView::Private::bar(Qt::Orientation orientation)
{
    QScrollBar *&slot = orientation == Qt::Horizontal ? hbar : vbar;
    if (!slot) {
        slot = new QScrollBar(orientation, q);
        slot->setFocusPolicy(Qt::NoFocus);
        slot->hide();
        QObject::connect(slot, &QScrollBar::valueChanged, q, [this, orientation](int value) {
            if (syncingBars)
                return;
            const QPoint before = scroll;
            if (orientation == Qt::Horizontal)
                q->setScrollX(value);
            else
                q->setScrollY(value);
            if (scroll != before)
                emit q->Scroll(index);
        });
    }
    return slot;
}

void ImageView::Private::layoutBars()
{
    const QSize shown = zoomedSize();
    bool needH = false;
    bool needV = false;
    const int extent = barExtent();
    // One bar takes room from the other side. Example: an image of 500x390 in a 400x400 widget
    // with extent 16 needs a horizontal bar, and then 390 > 384 needs a vertical bar too.
    if (thumbnailMode != 1 && sizingMode != 4 && !shown.isEmpty()) {
        needH = shown.width() > q->width();
        needV = shown.height() > q->height();
        if (needH && !needV)
            needV = shown.height() > q->height() - extent;
        if (needV && !needH)
            needH = shown.width() > q->width() - extent;
    }
    // The flags are set before viewport() is read, so the bars are sized to the area left by both
    // bars and the corner where they meet stays free.
    hbarShown = needH;
    vbarShown = needV;
    const QRect area = viewport();
    if (needH) {
        bar(Qt::Horizontal)->setGeometry(0, q->height() - extent, area.width(), extent);
        hbar->show();
    } else if (hbar) {
        hbar->hide();
    }
    if (needV) {
        bar(Qt::Vertical)->setGeometry(q->width() - extent, 0, extent, area.height());
        vbar->show();
    } else if (vbar) {
        vbar->hide();
    }
}

// Thumbnails and empty images keep no scroll. Otherwise the scroll runs from 0 to the shown size
// minus the area, so an image smaller than the view always sits at scroll 0.
void ImageView::Private::clampScroll()
{
    const QSize shown = zoomedSize();
    const QRect area = viewport();
    if (thumbnailMode == 1 || shown.isEmpty()) {
        scroll = QPoint();
        return;
    }
    // In mode 4 the scroll may reach one area width or height before the image and up to its full
    // size.
    if (sizingMode == 4) {
        // The caller scrolls freely, so a point near an edge can still be centred.
        scroll.setX(std::clamp(scroll.x(), -area.width(), shown.width()));
        scroll.setY(std::clamp(scroll.y(), -area.height(), shown.height()));
        return;
    }
    scroll.setX(std::clamp(scroll.x(), 0, std::max(0, shown.width() - area.width())));
    scroll.setY(std::clamp(scroll.y(), 0, std::max(0, shown.height() - area.height())));
}

// Single and page steps are kept at least 1. Setting values under syncingBars keeps the bars' own
// handlers from treating them as user scrolls.
void ImageView::Private::syncBars()
{
    const QSize shown = zoomedSize();
    const QRect area = viewport();
    syncingBars = true;
    if (hbar) {
        hbar->setRange(0, std::max(0, shown.width() - area.width()));
        hbar->setPageStep(std::max(1, area.width()));
        hbar->setSingleStep(std::max(1, scrollStepX));
        hbar->setValue(scroll.x());
    }
    if (vbar) {
        vbar->setRange(0, std::max(0, shown.height() - area.height()));
        vbar->setPageStep(std::max(1, area.height()));
        vbar->setSingleStep(std::max(1, scrollStepY));
        vbar->setValue(scroll.y());
    }
    syncingBars = false;
}

// Bars first, then the clamp against the new viewport, then the bar ranges from the clamped
// scroll.
void ImageView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    d->layoutBars();
    d->clampScroll();
    d->syncBars();
    update();
}

// --- Cursor ---

void ImageView::Private::updateCursor()
{
    // Pointer codes without a case here (0, 1 and any other) show the arrow. Code 99 uses the icon
    // with its hot spot at the centre, or the arrow while no icon is set.
    switch (mousePointer) {
    case 2: q->setCursor(Qt::CrossCursor); break;
    case 3: q->setCursor(Qt::IBeamCursor); break;
    case 5:
    case 15:
    case 43: q->setCursor(Qt::SizeAllCursor); break;
    case 6: q->setCursor(Qt::SizeBDiagCursor); break;
    case 7: q->setCursor(Qt::SizeVerCursor); break;
    case 8: q->setCursor(Qt::SizeFDiagCursor); break;
    case 9: q->setCursor(Qt::SizeHorCursor); break;
    case 10: q->setCursor(Qt::UpArrowCursor); break;
    case 11: q->setCursor(Qt::WaitCursor); break;
    case 12: q->setCursor(Qt::ForbiddenCursor); break;
    case 13: q->setCursor(Qt::BusyCursor); break;
    case 14: q->setCursor(Qt::WhatsThisCursor); break;
    case 30: q->setCursor(magnifierCursor()); break;
    case 99:
        if (mouseIcon.isNull())
            q->setCursor(Qt::ArrowCursor);
        else
            q->setCursor(QCursor(mouseIcon, mouseIcon.width() / 2, mouseIcon.height() / 2));
        break;
    default: q->setCursor(Qt::ArrowCursor); break;
    }
}

// --- Display members ---

double ImageView::ZoomFactor() const { return d->displayZoom(); }

// Non-finite or non-positive factors are ignored. A thumbnail only stores the zoom, which
// displayZoom disregards while it is one.
void ImageView::ZoomToFactor(double factor)
{
    if (!std::isfinite(factor) || factor <= 0)
        return;
    factor = std::clamp(factor, kMinZoom, kMaxZoom);
    const double old = d->zoom;
    if (d->thumbnailMode == 1) {
        d->zoom = factor;
        return;
    }
    // The image point at the centre of the view stays there.
    const QRect before = d->viewport();
    // Example: scroll (100, 50), a 400x300 viewport and old zoom 1 give a centre of (300, 200). At
    // zoom 2 with the same viewport the new scroll is (400, 250). Bars are laid out before `after`
    // is measured because the new zoom may add or remove one.
    const QPointF centre = (QPointF(d->scroll) + QPointF(before.width() / 2.0, before.height() / 2.0)) / old;
    d->zoom = factor;
    d->layoutBars();
    const QRect after = d->viewport();
    d->scroll = QPoint(int(std::lround(centre.x() * factor - after.width() / 2.0)),
                       int(std::lround(centre.y() * factor - after.height() / 2.0)));
    d->imageReplaced();
}

void ImageView::ZoomToFit(int mode)
{
    // When no pixels are held yet but the view is lazy, the fit uses the reported ImageWidth and
    // ImageHeight.
    const QSize size = d->imageSize().isEmpty() && d->lazy ? QSize(ImageWidth(), ImageHeight()) : d->imageSize();
    if (size.isEmpty())
        return;
    const int margin = 2 * d->frameMargin();
    const double w = std::max(1, width() - margin);
    const double h = std::max(1, height() - margin);
    const int extentV = d->barExtent();
    const int extentH = extentV;
    // Bars only take room where they can appear. Example for mode 0: a 416-wide view, an image of
    // 400x1000 and extent 16 give 1.04, and since 1040 exceeds the height the factor becomes (416
    // - 16) / 400 = 1.0.
    const bool bars = d->thumbnailMode != 1 && d->sizingMode != 4;
    double factor = 1.0;
    switch (mode) {
    case 0:
        factor = w / size.width();
        if (bars && size.height() * factor > h)
            factor = (w - extentV) / size.width();   // a vertical scroll bar will take its room
        break;
    case 1:
        factor = h / size.height();
        if (bars && size.width() * factor > w)
            factor = (h - extentH) / size.height();
        break;
    default:
        factor = std::min(w / size.width(), h / size.height());
        break;
    }
    // A fit fills the view however small the picture is: the largest zoom a user can set
    // does not hold for it.
    d->zoom = std::max(factor, kMinZoom);
    // A fit always starts at the image's top-left.
    d->scroll = QPoint();
    d->imageReplaced();
}

int ImageView::ScrollX() const { return d->scroll.x(); }

// Clamps the position and moves the bar to match. It repaints only when the clamped position
// differs and sends no Scroll signal. setScrollY below works the same way.
void ImageView::setScrollX(int x)
{
    const QPoint before = d->scroll;
    d->scroll.setX(x);
    d->clampScroll();
    d->syncBars();
    if (d->scroll != before)
        update();
}

int ImageView::ScrollY() const { return d->scroll.y(); }

void ImageView::setScrollY(int y)
{
    const QPoint before = d->scroll;
    d->scroll.setY(y);
    d->clampScroll();
    d->syncBars();
    if (d->scroll != before)
        update();
}

int ImageView::ScrollOffsetX() const { return ScrollX(); }
void ImageView::setScrollOffsetX(int x) { setScrollX(x); }
int ImageView::ScrollOffsetY() const { return ScrollY(); }
void ImageView::setScrollOffsetY(int y) { setScrollY(y); }
int ImageView::ScrollStepX() const { return d->scrollStepX; }
void ImageView::setScrollStepX(int step) { d->scrollStepX = step; d->syncBars(); }
int ImageView::ScrollStepY() const { return d->scrollStepY; }
void ImageView::setScrollStepY(int step) { d->scrollStepY = step; d->syncBars(); }
int ImageView::PointerX() const { return d->pointer.x(); }
int ImageView::PointerY() const { return d->pointer.y(); }
bool ImageView::RedrawEnabled() const { return d->redrawEnabled; }

// Turning redraw back on schedules one repaint to catch up with changes made while it was off.
void ImageView::setRedrawEnabled(bool on)
{
    if (d->redrawEnabled == on)
        return;
    d->redrawEnabled = on;
    if (on)
        update();
}

// Paints at once rather than scheduling; does nothing while redraw is off. Refresh behaves
// identically.
void ImageView::Repaint()
{
    if (d->redrawEnabled)
        repaint();
}

void ImageView::Refresh()
{
    if (d->redrawEnabled)
        repaint();
}

// viewport() leaves out the bars, so they are not repainted.
void ImageView::updatePage()
{
    update(d->viewport());
}

int ImageView::FrameStyle() const { return d->frameStyle; }

void ImageView::setFrameStyle(int style)
{
    if (d->frameStyle == style)
        return;
    d->frameStyle = style;
    update();
}

int ImageView::MousePointer() const { return d->mousePointer; }

void ImageView::setMousePointer(int pointer)
{
    d->mousePointer = pointer;
    d->updateCursor();
}

// The cursor is refreshed only when the icon is the pointer in use.
void ImageView::setMouseIcon(const QPixmap &icon)
{
    d->mouseIcon = icon;
    if (d->mousePointer == 99)
        d->updateCursor();
}

QColor ImageView::BackColor() const { return d->backColor; }

void ImageView::setBackColor(const QColor &colour)
{
    d->backColor = colour;
    update();
}

int ImageView::SizingMode() const { return d->sizingMode; }

void ImageView::setSizingMode(int mode)
{
    d->sizingMode = mode;
    d->imageReplaced();
}

// Scales by the shown zoom, then moves by the origin: image pixel (10, 10) at zoom 2 with origin
// (5, -20) lands at widget pixel (25, 0).
QTransform ImageView::imageToWidget() const
{
    const double z = d->displayZoom();
    const QPoint at = d->origin();
    return QTransform(z, 0, 0, z, at.x(), at.y());
}
