/*
 * Paints the view: the background outside the image, then a placeholder or the page, then the
 * overlay, floating image and selection, and finally the highlighted frame. A lazy thumbnail has
 * no decoded page, so it asks ThumbnailRenderer for a rendition sized to the viewport. The two
 * callbacks check the view's generation, so a result for an earlier page is ignored. Reduced
 * display draws from one cached, filtered image (scaled, scaledSourceKey, scaledSize). Enlarged or
 * 1:1 display converts only the exposed part of the page, and 1-bit pages take a direct
 * bit-reading path.
 */
#include "platform/view/ImageView.h"

#include "platform/codec/Conversions.h"
#include "platform/view/ImageViewPrivate.h"
#include "platform/view/ThumbnailRenderer.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

const QColor kPlaceholder(236, 236, 236);
const QColor kPlaceholderEdge(208, 208, 208);

// Images drawn at display size once, in a format the painter blits without converting.
QImage displayFormat(const QImage &image)
{
    // The two formats the painter blits directly are returned unchanged.
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return image;
    default:
        // Any other format is converted: to premultiplied ARGB when it has alpha, otherwise to
        // RGB32.
        return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    }
}

// The part of a 1-bit page in RGB, read straight from the bits: the common case of a fax
// page at 100 % or more, where copying and converting through Qt costs twice as much. Whole
// bytes go through a table of their eight pixels.
QImage monoPart(const QImage &mono, const QRect &part)
{
    QImage out(part.size(), QImage::Format_RGB32);
    if (out.isNull())
        return out;
    // Colour index 0 is paper and index 1 is ink, with alpha forced opaque. A page with no colour
    // table falls back to white paper and black ink.
    const QRgb paper = (mono.colorCount() > 0 ? mono.color(0) : qRgb(255, 255, 255)) | 0xff000000u;
    const QRgb ink = (mono.colorCount() > 1 ? mono.color(1) : qRgb(0, 0, 0)) | 0xff000000u;
    const bool lsb = mono.format() == QImage::Format_MonoLSB;
    auto bitAt = [lsb](const uchar *src, int sx) {
        // MonoLSB keeps the leftmost pixel in the lowest bit, Mono in the highest. For example, sx
        // = 10 reads byte 1, bit 2 (LSB) or bit 5 (MSB).
        return lsb ? (src[sx >> 3] >> (sx & 7)) & 1 : (src[sx >> 3] >> (7 - (sx & 7))) & 1;
    };
    // Each byte value maps to its eight pixels in the same bit order as bitAt, so a whole byte is
    // filled by one 32-byte copy.
    std::array<std::array<QRgb, 8>, 256> pixels;
    for (int byte = 0; byte < 256; ++byte)
        for (int bit = 0; bit < 8; ++bit)
            pixels[size_t(byte)][size_t(bit)] = (lsb ? (byte >> bit) & 1 : (byte >> (7 - bit)) & 1) ? ink : paper;
    const int left = part.left();
    const int right = left + part.width();             // one past the last pixel
    // firstWhole is the first multiple of 8 at or after left; lastWhole is the last at or before
    // right, never below firstWhole. Left 5, width 20 gives pixels 5–7 singly, 8–23 as two bytes,
    // then 24. Left 3, width 2 gives 5 and 5, so only the single-pixel loop runs.
    const int firstWhole = std::min(right, (left + 7) / 8 * 8);
    const int lastWhole = std::max(firstWhole, right / 8 * 8);
    for (int y = 0; y < part.height(); ++y) {
        const uchar *src = mono.constScanLine(part.top() + y);
        // Shifted by -left so dst can be indexed by source column; out's column 0 is source column
        // left.
        QRgb *dst = reinterpret_cast<QRgb *>(out.scanLine(y)) - left;
        for (int sx = left; sx < firstWhole; ++sx)
            dst[sx] = bitAt(src, sx) ? ink : paper;
        for (int sx = firstWhole; sx < lastWhole; sx += 8)
            std::memcpy(dst + sx, pixels[src[sx >> 3]].data(), sizeof(QRgb) * 8);
        for (int sx = lastWhole; sx < right; ++sx)
            dst[sx] = bitAt(src, sx) ? ink : paper;
    }
    return out;
}

} // namespace

// A lazy view accepts any rendition. Otherwise the rendition counts only while its recorded key
// equals the current raster's cacheKey, so a raster replaced by an edit makes it stale, and a key
// of 0 is never accepted.
bool ImageView::Private::renditionUsable() const
{
    if (rendition.isNull())
        return false;
    return lazy || (renditionSourceKey != 0 && !raster.isNull() && raster.image.cacheKey() == renditionSourceKey);
}

const QImage &ImageView::Private::reducedImage(const QImage &source, QSize size)
{
    // Only one entry is cached: a different source key or size rebuilds it.
    if (scaled.isNull() || scaledSourceKey != source.cacheKey() || scaledSize != size) {
        const QImage fitted = source.size() == size ? source : imaging::convert::scaleToFit(source, size);
        scaled = displayFormat(fitted);
        scaledSourceKey = source.cacheKey();
        scaledSize = size;
    }
    return scaled;
}

// Nothing is requested for a non-lazy view, while a request is pending, or after a failure. The
// box is the viewport in device pixels, at least 1 each way: 200×150 at ratio 1.5 gives 300×225.
void ImageView::Private::requestRendition()
{
    if (!lazy || renditionRequested || renditionFailed)
        return;
    const QRect area = viewport();
    if (area.isEmpty())
        return;
    const double ratio = q->devicePixelRatioF();
    const QSize box(std::max(1, int(std::lround(area.width() * ratio))), std::max(1, int(std::lround(area.height() * ratio))));
    if (!rendition.isNull()) {
        // Ask again only when the view has grown well beyond what the rendition holds.
        const QSize need = renditionFullSize.scaled(box, Qt::KeepAspectRatio);
        const bool complete = rendition.size() == renditionFullSize;
        // For a 2480×3508 page and a 300×225 box, need is 159×225. A 120×170 rendition is short by
        // more than 2 on both axes, so a new one is requested.
        if (complete || (rendition.width() + 2 >= need.width() || rendition.height() + 2 >= need.height()))
            return;
    }
    // Set before the request so that repaints while it is pending do not queue more requests.
    // wanted ties the result to the current page.
    renditionRequested = true;
    const quint64 wanted = generation;
    QPointer<ImageView> view(q);
    ThumbnailRenderer::instance().request(
        q, fileName, pageNumber, box,
        [view, wanted]() {
            // Returns false when the view is gone, holds another page, or is not visible. In the
            // last case the flag is cleared so that the next paint asks again.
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
            // Results for a destroyed view or a replaced page are dropped, so a rendition never
            // lands on another page.
            if (!view || view->d->generation != wanted)
                return;
            Private *p = view->d.get();
            p->renditionRequested = false;
            // Failure covers both an error result and a success with no pixels; only the latter
            // gets the fixed message. Once renditionFailed is set, requestRendition stops asking.
            const bool failed = !page || page->raster.isNull();
            if (failed) {
                p->renditionFailed = true;
                p->lastError = page ? QStringLiteral("The page could not be read.") : page.error();
            } else {
                p->rendition = page->raster.image;
                // Without a valid full size, the rendition's own size is used, so it counts as
                // complete.
                p->renditionFullSize = page->fullSize.isValid() ? page->fullSize : page->raster.image.size();
                if (!p->lazy)
                    p->renditionSourceKey = p->raster.image.cacheKey();
            }
            p->imageReplaced();
            if (failed)
                emit view->renditionFailed(view->Index());
        });
}

void ImageView::Private::paintPlaceholder(QPainter &painter)
{
    const QRect area = viewport();
    painter.fillRect(area, kPlaceholder);
    painter.setPen(kPlaceholderEdge);
    painter.drawRect(area.adjusted(0, 0, -1, -1));
    if (renditionFailed) {
        // A page that could not be read shows a cross rather than staying blank.
        painter.setPen(QPen(QColor(190, 60, 60), 1));
        // The cross spans the middle third: a 300×150 area marks the 100×50 rectangle at (100,
        // 50).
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

    // The reduced path is taken whenever image pixels shrink on the device. Zoom 0.75 at ratio 2
    // gives 1.5, which takes the crisp path instead.
    if (useRendition || z * ratio < 1.0) {
        // Reduced display: a filtered rendition at the shown size (bitonal pages turn to
        // grey so that small print stays readable), kept until the zoom or the image changes.
        const QSize device(std::max(1, int(std::lround(shown.width() * ratio))),
                           std::max(1, int(std::lround(shown.height() * ratio))));
        const QImage &reduced = reducedImage(source, device);
        // These factors map widget offsets within the shown image to pixels of the reduced image.
        // With 400 shown, ratio 2 and origin x 50, a target left of 150 reads from x 200.
        const double sx = double(reduced.width()) / shown.width();
        const double sy = double(reduced.height()) / shown.height();
        const QRectF from((target.left() - at.x()) * sx, (target.top() - at.y()) * sy, target.width() * sx, target.height() * sy);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(QRectF(target), reduced, from);
        return;
    }

    // Enlarged or 1:1: crisp pixels, converting only the part that is exposed.
    const QRectF wanted((target.left() - at.x()) / z, (target.top() - at.y()) / z, target.width() / z, target.height() / z);
    // Dividing by z maps the target into image pixels. toAlignedRect rounds outward so that partly
    // exposed pixels at the edges are included.
    const QRect part = wanted.toAlignedRect().intersected(source.rect());
    if (part.isEmpty())
        return;
    const bool mono = source.format() == QImage::Format_Mono || source.format() == QImage::Format_MonoLSB;
    const QImage piece = mono ? monoPart(source, part) : displayFormat(source.copy(part));
    // placed maps the whole pixels back to the widget and may overhang the target, hence the clip.
    const QRectF placed(at.x() + part.left() * z, at.y() + part.top() * z, part.width() * z, part.height() * z);
    painter.save();
    painter.setClipRect(target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Transparent pixels are drawn over white.
    if (piece.hasAlphaChannel())
        painter.fillRect(placed, Qt::white);
    painter.drawImage(placed, piece);
    painter.restore();
}

void ImageView::Private::paint(QPainter &painter, const QRegion &exposed)
{
    const QRect area = viewport();
    // A placeholder leaves imageRect empty, so the whole exposed area gets the background.
    const bool placeholder = lazy && !renditionUsable();
    QRect imageRect;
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
        for (const QRect &r : exposed.intersected(imageRect))
            paintImage(painter, r);
    }

    painter.save();
    painter.setClipRect(area.adjusted(-frameMargin(), -frameMargin(), frameMargin(), frameMargin()));
    // The overlay is not drawn over a placeholder.
    if (ViewOverlay *o = liveOverlay(); o && !placeholder)
        o->paintOverlay(painter, q->imageToWidget());
    paintFloat(painter);
    paintSelection(painter);
    painter.restore();

    // The frame is drawn last, as four highlight-coloured bands kFrameWidth wide along the
    // widget's edges, over anything painted before.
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
    // With redraw disabled, the event draws nothing at all.
    if (!d->redrawEnabled)
        return;
    QPainter painter(this);
    d->paint(painter, event->region());
}

