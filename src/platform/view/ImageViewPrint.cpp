/*
 * Prints the page into a rectangle held in twips. PrintToDC decodes the full page and passes it to
 * printImage. printImage converts twips to device pixels at the device's resolution and draws the
 * page. For a printer, printableForPrinter first rewrites a 1-bit page whose two colours are black
 * and white so that its colour table reads black, then white.
 */
#include "platform/view/ImageView.h"

#include "platform/codec/Conversions.h"
#include "platform/view/ImageViewPrivate.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPrinter>

#include <cmath>

int ImageView::PrintLeft() const { return d->printRect.x(); }
// Moving keeps the size, and setting the width or height keeps the left and top edges.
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
    // If the page cannot be decoded, nothing is printed.
    const Result<Raster> full = d->decodeFull();
    if (!full)
        return;
    printImage(painter, full->image, d->printRect);
}

QImage printableForPrinter(const QImage &page)
{
    const QImage::Format format = page.format();
    // Only 1-bit pages with exactly two colours are rewritten.
    if ((format != QImage::Format_Mono && format != QImage::Format_MonoLSB) || page.colorCount() != 2)
        return page;
    const QRgb first = page.color(0) | 0xFF000000u;
    const QRgb second = page.color(1) | 0xFF000000u;
    const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255);
    QImage mono = format == QImage::Format_Mono ? page : page.convertToFormat(QImage::Format_Mono);
    // A black/white table is set again on the Mono copy. For white/black, the pixels are inverted
    // and the table swapped, so the page looks the same with index 0 black. Any other colour pair
    // keeps its table, converted to Mono if it was MonoLSB.
    if (first == black && second == white) {
        mono.setColorTable({black, white});
    } else if (first == white && second == black) {
        mono.invertPixels();
        mono.setColorTable({black, white});
    }
    return mono;
}

void printImage(QPainter &painter, const QImage &source, const QRect &r)
{
    if (!painter.isActive() || source.isNull())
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
    const QImage page = printer ? printableForPrinter(source) : source;
    if (dpiX <= 0 || dpiY <= 0)
        return;
    // There are 1440 twips to an inch: 2880 twips at 300 dpi become 600 device pixels.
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
        // Only a page smaller on both axes is filtered first. Otherwise it is drawn directly,
        // smoothed only when it has more than 1 bit per pixel.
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
