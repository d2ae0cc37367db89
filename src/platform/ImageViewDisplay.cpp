/*
 * Draws an image view and keeps the geometry that maps image pixels to widget pixels: the viewport
 * left after the scroll bars and a thumbnail's frame margin, the zoom in use, and the origin that
 * the scroll offset moves. Scroll bars are created on first need and kept in step with the scroll
 * offset. A resize runs layoutBars, then clampScroll, then syncBars, since each reads what the one
 * before it set. Painting either blits a smoothed reduced copy, cached by source key and size, or
 * converts crisp 1:1 or enlarged pieces only where exposed. A lazy view paints a placeholder and
 * asks ThumbnailRenderer for a rendition, dropping any answer whose generation has changed.
 */
#include "platform/ImageView.h"

#include "platform/codec/Conversions.h"
#include "platform/view/ImageViewPrivate.h"
#include "platform/view/ThumbnailRenderer.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace {

// Used twice: as a thumbnail's margin on every side and as the width of each strip of the
// highlight frame painted last in paint.
constexpr int kFrameWidth = 3;           // the highlighted frame of a selected view
// Both zoom setters clamp to this range, so a fit to a huge or tiny image never gets a zoom of 0
// or one without bound.
constexpr double kMinZoom = 0.01;
constexpr double kMaxZoom = 64.0;
const QColor kPlaceholder(236, 236, 236);
const QColor kPlaceholderEdge(208, 208, 208);

// The magnifier pointer: a lens with a handle, hot spot in the lens's centre.
QCursor magnifierCursor()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // A wider white stroke sits under each black one, so the pointer stays visible on dark
        // pixels as well as light ones.
        painter.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(19, 19), QPointF(28, 28));
        painter.drawEllipse(QPointF(12, 12), 8, 8);
        painter.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(19, 19), QPointF(28, 28));
        painter.setPen(QPen(Qt::black, 2));
        // The translucent white brush tints the lens without hiding what lies under it.
        painter.setBrush(QColor(255, 255, 255, 90));
        painter.drawEllipse(QPointF(12, 12), 8, 8);
    }
    // The hot spot is the lens centre (12, 12), so a click magnifies the point seen through the
    // lens.
    return QCursor(pixmap, 12, 12);
}

// Images drawn at display size once, in a format the painter blits without converting.
QImage displayFormat(const QImage &image)
{
    // These two formats come back as the same image with no copy or conversion; any other is
    // converted to premultiplied ARGB32 when it has alpha, or to RGB32 when it has none.
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return image;
    default:
        return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    }
}

// The part of a 1-bit page in RGB, read straight from the bits: the common case of a fax
// page at 100 % or more, where copying and converting through Qt costs twice as much.
QImage monoPart(const QImage &mono, const QRect &part)
{
    QImage out(part.size(), QImage::Format_RGB32);
    // An empty part gives a null image, which is handed back as it is.
    if (out.isNull())
        return out;
    // Palette entry 0 is the paper and entry 1 the ink, with white and black when the page has no
    // such entries; OR-ing 0xff000000 makes both fully opaque.
    const QRgb paper = (mono.colorCount() > 0 ? mono.color(0) : qRgb(255, 255, 255)) | 0xff000000u;
    const QRgb ink = (mono.colorCount() > 1 ? mono.color(1) : qRgb(0, 0, 0)) | 0xff000000u;
    const bool lsb = mono.format() == QImage::Format_MonoLSB;
    for (int y = 0; y < part.height(); ++y) {
        const uchar *src = mono.constScanLine(part.top() + y);
        QRgb *dst = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < part.width(); ++x) {
            const int sx = part.left() + x;
            // MonoLSB keeps the leftmost pixel in the low bit of a byte, and Mono keeps it in the
            // high bit. For sx = 10 both read byte 1: MonoLSB takes bit 2, and Mono shifts right
            // by 5.
            const bool bit = lsb ? (src[sx >> 3] >> (sx & 7)) & 1 : (src[sx >> 3] >> (7 - (sx & 7))) & 1;
            dst[x] = bit ? ink : paper;
        }
    }
    return out;
}

} // namespace

// --- Geometry ---

int ImageView::Private::frameMargin() const
{
    // A thumbnail keeps room for its frame whether it is marked or not, so marking it
    // does not move its picture.
    return thumbnailMode == 1 ? kFrameWidth : 0;
}

// The widget rect loses a bar's extent on the right or bottom for each bar shown, then the frame
// margin on all four sides.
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

// A thumbnail fits the whole image with the smaller of the two ratios. For example, 200×100 in a
// 100×100 viewport gives min(0.5, 1.0) = 0.5. Any other view, or an empty image or viewport, uses
// the stored zoom.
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

// Each side is rounded and kept at least 1. A 1000-pixel side at zoom 0.0004 gives 0.4, which
// rounds to 0 and is then raised to 1.
QSize ImageView::Private::zoomedSize() const
{
    const QSize size = imageSize();
    if (size.isEmpty())
        return {};
    const double z = displayZoom();
    return QSize(std::max(1, int(std::lround(size.width() * z))), std::max(1, int(std::lround(size.height() * z))));
}

// A thumbnail is centred in its viewport. Any other view places the image's top-left at the
// viewport corner less the scroll offset, so a positive scroll moves the picture up and left.
QPoint ImageView::Private::origin() const
{
    const QRect area = viewport();
    if (thumbnailMode == 1) {
        const QSize shown = zoomedSize();
        return QPoint(area.left() + (area.width() - shown.width()) / 2, area.top() + (area.height() - shown.height()) / 2);
    }
    return area.topLeft() - scroll;
}

// This is the inverse of imageToWidget; a zoom of zero or less divides by 1 instead.
QPointF ImageView::Private::widgetToImage(QPointF p) const
{
    const double z = displayZoom();
    return (p - QPointF(origin())) / (z > 0 ? z : 1.0);
}

int ImageView::Private::barExtent() const
{
    return q->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, q);
}

// A bar is created lazily, parented to the widget, hidden and without focus. Its valueChanged
// signal drives setScrollX or setScrollY, except while syncingBars is set, which stops syncBars's
// own setValue calls from feeding back.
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
            if (orientation == Qt::Horizontal)
                q->setScrollX(value);
            else
                q->setScrollY(value);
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
    // Bars are never shown for a thumbnail, in sizing mode 4, or for an empty image.
    if (thumbnailMode != 1 && sizingMode != 4 && !shown.isEmpty()) {
        needH = shown.width() > q->width();
        needV = shown.height() > q->height();
        // One bar's extent can make the other needed. In a 500×400 widget with a 16-pixel extent,
        // an image shown at 510×395 needs the horizontal bar, and 395 > 400 − 16 then needs the
        // vertical one.
        if (needH && !needV)
            needV = shown.height() > q->height() - extent;
        if (needV && !needH)
            needH = shown.width() > q->width() - extent;
    }
    hbarShown = needH;
    vbarShown = needV;
    const QRect area = viewport();
    if (needH) {
        // The horizontal bar stops at the viewport's width, so it never runs under the vertical
        // bar.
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

// Scrolling normally runs from 0 to the shown size less the viewport; an 800-wide image in a
// 500-wide viewport allows 0..300, and an image that fits allows only 0.
void ImageView::Private::clampScroll()
{
    const QSize shown = zoomedSize();
    const QRect area = viewport();
    if (thumbnailMode == 1 || shown.isEmpty()) {
        scroll = QPoint();
        return;
    }
    if (sizingMode == 4) {
        // The caller scrolls freely, so a point near an edge can still be centred.
        scroll.setX(std::clamp(scroll.x(), -area.width(), shown.width()));
        scroll.setY(std::clamp(scroll.y(), -area.height(), shown.height()));
        return;
    }
    scroll.setX(std::clamp(scroll.x(), 0, std::max(0, shown.width() - area.width())));
    scroll.setY(std::clamp(scroll.y(), 0, std::max(0, shown.height() - area.height())));
}

// The bar ranges match clampScroll's normal range, a page step is one viewport, and a step setting
// of 0 or less becomes 1. A bar that exists but is hidden is still updated.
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

// --- Painting ---

bool ImageView::Private::renditionUsable() const
{
    if (rendition.isNull())
        return false;
    // A lazy view takes any rendition. Any other view takes one only when it was made from the
    // raster now held, matched by cache key, and a key of 0 means no match was ever recorded.
    return lazy || (renditionSourceKey != 0 && !raster.isNull() && raster.image.cacheKey() == renditionSourceKey);
}

// The reduced copy is rebuilt only when the source's cache key or the target size changes. The
// returned reference is to the member, so it is valid until a later call rebuilds it.
const QImage &ImageView::Private::reducedImage(const QImage &source, QSize size)
{
    if (scaled.isNull() || scaledSourceKey != source.cacheKey() || scaledSize != size) {
        const QImage fitted = source.size() == size ? source : imaging::convert::scaleToFit(source, size);
        scaled = displayFormat(fitted);
        scaledSourceKey = source.cacheKey();
        scaledSize = size;
    }
    return scaled;
}

void ImageView::Private::requestRendition()
{
    // Nothing is asked while a request is pending; after a failure nothing is asked again, so the
    // view keeps showing the cross.
    if (!lazy || renditionRequested || renditionFailed)
        return;
    const QRect area = viewport();
    if (area.isEmpty())
        return;
    const double ratio = q->devicePixelRatioF();
    // The box is in device pixels; a 300×200 viewport at a pixel ratio of 2 asks for 600×400.
    const QSize box(std::max(1, int(std::lround(area.width() * ratio))), std::max(1, int(std::lround(area.height() * ratio))));
    if (!rendition.isNull()) {
        // Ask again only when the view has grown well beyond what the rendition holds.
        const QSize need = renditionFullSize.scaled(box, Qt::KeepAspectRatio);
        const bool complete = rendition.size() == renditionFullSize;
        // It asks again only when the rendition is short of the full size and more than 2 pixels
        // short of the fitted need on both sides. With a 2000×1000 page and a 600×400 box the need
        // is 600×300, so a 300×150 rendition is asked for again.
        if (complete || (rendition.width() + 2 >= need.width() || rendition.height() + 2 >= need.height()))
            return;
    }
    renditionRequested = true;
    // Each callback checks the generation captured here and the QPointer, so an answer for a
    // replaced page or a deleted view is ignored.
    const quint64 wanted = generation;
    QPointer<ImageView> view(q);
    ThumbnailRenderer::instance().request(
        q, fileName, pageNumber, box,
        [view, wanted]() {
            if (!view || view->d->generation != wanted)
                return false;
            if (view->visibleRegion().isEmpty()) {
                // Scrolled away before its turn came: it asks again when painted.
                view->d->renditionRequested = false;
                return false;
            }
            return true;
        },
        [view, wanted](const Result<imaging::DecodedPage> &page) {
            if (!view || view->d->generation != wanted)
                return;
            Private *p = view->d.get();
            p->renditionRequested = false;
            if (!page || page->raster.isNull()) {
                p->renditionFailed = true;
                p->lastError = page ? QStringLiteral("The page could not be read.") : page.error();
            } else {
                p->rendition = page->raster.image;
                p->renditionFullSize = page->fullSize.isValid() ? page->fullSize : page->raster.image.size();
                if (!p->lazy)
                    p->renditionSourceKey = p->raster.image.cacheKey();
            }
            p->imageReplaced();
        });
}

void ImageView::Private::paintPlaceholder(QPainter &painter)
{
    const QRect area = viewport();
    painter.fillRect(area, kPlaceholder);
    painter.setPen(kPlaceholderEdge);
    // drawRect covers its right and bottom edges as well, so the rect is shrunk by one to keep the
    // edge inside the viewport.
    painter.drawRect(area.adjusted(0, 0, -1, -1));
    if (renditionFailed) {
        // A page that could not be read shows a cross rather than staying blank.
        painter.setPen(QPen(QColor(190, 60, 60), 1));
        // The cross spans the middle third of the viewport on each axis.
        const QRect mark = area.adjusted(area.width() / 3, area.height() / 3, -area.width() / 3, -area.height() / 3);
        painter.drawLine(mark.topLeft(), mark.bottomRight());
        painter.drawLine(mark.topRight(), mark.bottomLeft());
    }
}

void ImageView::Private::paintImage(QPainter &painter, const QRect &target)
{
    const QSize shown = zoomedSize();
    const QPoint at = origin();
    const double z = displayZoom();
    const double ratio = q->devicePixelRatioF();
    const bool useRendition = renditionUsable();
    const QImage &source = useRendition ? rendition : raster.image;
    if (source.isNull() || shown.isEmpty())
        return;

    // This path is taken when a rendition is in use or when there are fewer device pixels than
    // image pixels, that is zoom × ratio < 1.
    if (useRendition || z * ratio < 1.0) {
        // Reduced display: a filtered rendition at the shown size (bitonal pages turn to
        // grey so that small print stays readable), kept until the zoom or the image changes.
        const QSize device(std::max(1, int(std::lround(shown.width() * ratio))),
                           std::max(1, int(std::lround(shown.height() * ratio))));
        const QImage &reduced = reducedImage(source, device);
        // sx and sy map widget pixels into the reduced copy. With the image shown 400 wide at
        // ratio 2, the copy is 800 wide and sx is 2, so a target left of 50 with the origin at x =
        // 10 reads from x = 80.
        const double sx = double(reduced.width()) / shown.width();
        const double sy = double(reduced.height()) / shown.height();
        const QRectF from((target.left() - at.x()) * sx, (target.top() - at.y()) * sy, target.width() * sx, target.height() * sy);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(QRectF(target), reduced, from);
        return;
    }

    // Enlarged or 1:1: crisp pixels, converting only the part that is exposed.
    const QRectF wanted((target.left() - at.x()) / z, (target.top() - at.y()) / z, target.width() / z, target.height() / z);
    const QRect part = wanted.toAlignedRect().intersected(source.rect());
    if (part.isEmpty())
        return;
    const bool mono = source.format() == QImage::Format_Mono || source.format() == QImage::Format_MonoLSB;
    const QImage piece = mono ? monoPart(source, part) : displayFormat(source.copy(part));
    const QRectF placed(at.x() + part.left() * z, at.y() + part.top() * z, part.width() * z, part.height() * z);
    painter.save();
    painter.setClipRect(target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Transparent pixels show white beneath them rather than what was painted before.
    if (piece.hasAlphaChannel())
        painter.fillRect(placed, Qt::white);
    painter.drawImage(placed, piece);
    painter.restore();
}

void ImageView::Private::paint(QPainter &painter, const QRegion &exposed)
{
    const QRect area = viewport();
    const bool placeholder = lazy && !renditionUsable();
    QRect imageRect;
    // imageRect stays empty for a placeholder or when there is nothing to show, so the whole
    // exposed region gets the back colour.
    if (!placeholder && (!raster.isNull() || renditionUsable()))
        imageRect = QRect(origin(), zoomedSize()).intersected(area);

    QRegion background = exposed - QRegion(imageRect);
    for (const QRect &r : background)
        painter.fillRect(r, backColor);
    if (hbarShown && vbarShown) {
        // The corner between the two scroll bars.
        painter.fillRect(QRect(area.right() + 1, area.bottom() + 1, q->width(), q->height()), q->palette().color(QPalette::Window));
    }

    if (placeholder) {
        requestRendition();
        paintPlaceholder(painter);
    } else if (!imageRect.isEmpty()) {
        if (lazy)
            requestRendition();   // a grown view may want a larger rendition
        // Each exposed rectangle is drawn on its own, so only the exposed pixels are converted.
        for (const QRect &r : exposed.intersected(imageRect))
            paintImage(painter, r);
    }

    painter.save();
    // The clip is the viewport grown by the frame margin: overlays and selections may reach into a
    // thumbnail's margin but never over the scroll bars.
    painter.setClipRect(area.adjusted(-frameMargin(), -frameMargin(), frameMargin(), frameMargin()));
    if (ViewOverlay *o = liveOverlay(); o && !placeholder)
        o->paintOverlay(painter, q->imageToWidget());
    paintFloat(painter);
    paintSelection(painter);
    painter.restore();

    // The frame is four strips inside the widget rect, painted over the image and overlays. On a
    // thumbnail the strips cover exactly its margin.
    if (frameStyle == 3) {
        const QColor colour = q->palette().color(QPalette::Highlight);
        const QRect outer = q->rect();
        painter.fillRect(QRect(outer.left(), outer.top(), outer.width(), kFrameWidth), colour);
        painter.fillRect(QRect(outer.left(), outer.bottom() - kFrameWidth + 1, outer.width(), kFrameWidth), colour);
        painter.fillRect(QRect(outer.left(), outer.top(), kFrameWidth, outer.height()), colour);
        painter.fillRect(QRect(outer.right() - kFrameWidth + 1, outer.top(), kFrameWidth, outer.height()), colour);
    }
}

void ImageView::paintEvent(QPaintEvent *event)
{
    // While redraw is disabled nothing is painted, not even the background.
    if (!d->redrawEnabled)
        return;
    QPainter painter(this);
    d->paint(painter, event->region());
}

void ImageView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Bars first, because the viewport that clampScroll and syncBars read depends on which bars
    // are shown.
    d->layoutBars();
    d->clampScroll();
    d->syncBars();
    update();
}

// --- Cursor ---

void ImageView::Private::updateCursor()
{
    // Any code not listed gets the arrow. Code 99 uses mouseIcon with its hot spot at the icon's
    // centre, or the arrow when no icon is set.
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

void ImageView::ZoomToFactor(double factor)
{
    // Non-finite, zero and negative factors are ignored; any other factor is clamped.
    if (!std::isfinite(factor) || factor <= 0)
        return;
    factor = std::clamp(factor, kMinZoom, kMaxZoom);
    const double old = d->zoom;
    // A thumbnail only stores the zoom, since displayZoom ignores it there.
    if (d->thumbnailMode == 1) {
        d->zoom = factor;
        return;
    }
    // The image point at the centre of the view stays there.
    const QRect before = d->viewport();
    // The image point at the viewport centre is found with the old zoom. layoutBars runs before
    // the new viewport is read because a bar shown or hidden changes its size. With scroll (0, 0),
    // a 400×300 viewport and the zoom going from 1 to 2, the centre (200, 150) gives a new scroll
    // of (200, 150).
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
    // A lazy view with no image loaded yet fits to the reported page size.
    const QSize size = d->imageSize().isEmpty() && d->lazy ? QSize(ImageWidth(), ImageHeight()) : d->imageSize();
    if (size.isEmpty())
        return;
    const int margin = 2 * d->frameMargin();
    const double w = std::max(1, width() - margin);
    const double h = std::max(1, height() - margin);
    const int extentV = d->barExtent();
    const int extentH = extentV;
    const bool bars = d->thumbnailMode != 1 && d->sizingMode != 4;
    double factor = 1.0;
    switch (mode) {
    case 0:
        factor = w / size.width();
        // Mode 0 fits the width. If the result is taller than the view, a vertical bar will take
        // its extent, so it fits the width left over. A 1000×2000 image in a view 500 wide and 400
        // high first gets 0.5, is 1000 high, and so with a 16-pixel extent gets 484 / 1000 =
        // 0.484.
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
    d->zoom = std::clamp(factor, kMinZoom, kMaxZoom);
    d->scroll = QPoint();
    d->imageReplaced();
}

int ImageView::ScrollX() const { return d->scroll.x(); }

// The value is clamped and the bars synced first; a repaint is asked only when the clamped offset
// actually changed.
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
// The step is stored as given; the bars use at least 1.
void ImageView::setScrollStepX(int step) { d->scrollStepX = step; d->syncBars(); }
int ImageView::ScrollStepY() const { return d->scrollStepY; }
void ImageView::setScrollStepY(int step) { d->scrollStepY = step; d->syncBars(); }
int ImageView::PointerX() const { return d->pointer.x(); }
int ImageView::PointerY() const { return d->pointer.y(); }
bool ImageView::RedrawEnabled() const { return d->redrawEnabled; }

// Turning redraw back on schedules one update to show whatever changed while it was off.
void ImageView::setRedrawEnabled(bool on)
{
    if (d->redrawEnabled == on)
        return;
    d->redrawEnabled = on;
    if (on)
        update();
}

// repaint() paints at once rather than queuing an update; while redraw is disabled nothing
// happens.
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

// The cursor is refreshed only while pointer code 99 is selected; otherwise the icon is kept for
// later.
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

// Scales by the display zoom, then moves to the origin; overlays paint through it and
// widgetToImage undoes it.
QTransform ImageView::imageToWidget() const
{
    const double z = d->displayZoom();
    const QPoint at = d->origin();
    return QTransform(z, 0, 0, z, at.x(), at.y());
}
