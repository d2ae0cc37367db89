#include "platform/view/ImageView.h"

#include "platform/codec/Conversions.h"
#include "platform/view/ImageViewPrivate.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPrinter>

#include <cmath>

int ImageView::PrintLeft() const { return d->printRect.x(); }
void ImageView::setPrintLeft(int twips) { d->printRect.moveLeft(twips); }
int ImageView::PrintTop() const { return d->printRect.y(); }
void ImageView::setPrintTop(int twips) { d->printRect.moveTop(twips); }
int ImageView::PrintWidth() const { return d->printRect.width(); }
void ImageView::setPrintWidth(int twips) { d->printRect.setWidth(twips); }
int ImageView::PrintHeight() const { return d->printRect.height(); }
void ImageView::setPrintHeight(int twips) { d->printRect.setHeight(twips); }

void ImageView::PrintToDC(QPainter &painter)
{
    if (!painter.isActive())
        return;
    const Result<Raster> full = d->decodeFull();
    if (!full)
        return;
    printImage(painter, full->image, d->printRect);
}

void printImage(QPainter &painter, const QImage &page, const QRect &r)
{
    if (!painter.isActive() || page.isNull())
        return;
    QPaintDevice *device = painter.device();
    if (!device)
        return;
    // Twips become device pixels at the device's own resolution; a printer reports its
    // resolution, other devices their logical DPI.
    double dpiX = device->logicalDpiX();
    double dpiY = device->logicalDpiY();
    const auto *printer = dynamic_cast<const QPrinter *>(device);
    if (printer) {
        dpiX = dpiY = printer->resolution();
    }
    if (dpiX <= 0 || dpiY <= 0)
        return;
    const QRectF target(r.x() / 1440.0 * dpiX, r.y() / 1440.0 * dpiY, r.width() / 1440.0 * dpiX, r.height() / 1440.0 * dpiY);
    if (target.width() <= 0 || target.height() <= 0)
        return;

    painter.save();
    if (printer) {
        // The printer (or PDF writer) takes the page as it is, at its own depth; it
        // scales far better at its own resolution than a screen rendition would.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, page.depth() > 1);
        painter.drawImage(target, page);
    } else {
        const QSize device(int(std::lround(target.width())), int(std::lround(target.height())));
        if (device.width() < page.width() && device.height() < page.height()) {
            // Shrinking: a filtered rendition keeps thin strokes of a bitonal page visible.
            const QImage reduced = imaging::convert::scaleToFit(page, device);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(target, reduced);
        } else {
            painter.setRenderHint(QPainter::SmoothPixmapTransform, page.depth() > 1);
            painter.drawImage(target, page);
        }
    }
    painter.restore();
}
