#pragma once

#include <QByteArray>
#include <QPointF>
#include <QTransform>

class QPainter;
class QMouseEvent;
class QKeyEvent;

// What an annotation layer bound to an imaging view does with it. The view draws the
// overlay above its image, offers it the mouse first, tells it when a page of a file has
// come in, and asks it for the layer to store with a saved page.
class ViewOverlay {
public:
    virtual ~ViewOverlay() = default;

    // imageToWidget maps image pixels to the view's widget pixels at the current zoom and scroll.
    virtual void paintOverlay(QPainter &painter, const QTransform &imageToWidget) = 0;

    // Mouse events in image pixels; return true when the overlay used the event (the
    // view then neither pans nor selects with it, but still raises its own events).
    virtual bool overlayMousePress(QMouseEvent *event, QPointF imagePos) = 0;
    virtual bool overlayMouseMove(QMouseEvent *event, QPointF imagePos) = 0;
    virtual bool overlayMouseRelease(QMouseEvent *event, QPointF imagePos) = 0;
    virtual bool overlayMouseDoubleClick(QMouseEvent *event, QPointF imagePos) = 0;
    virtual bool overlayKeyPress(QKeyEvent *event) = 0;

    // A page of a file was loaded into the view; storedLayer is the layer stored with it
    // (empty when the page carries none).
    virtual void pageLoaded(const QByteArray &storedLayer) = 0;

    // The layer to store with a page the view is about to save (empty for none).
    virtual QByteArray layerForSave() = 0;

    // The page was turned, mirrored, cropped or resized (or such an edit undone): each point
    // of the page as it was lies at placement.map(point) now.
    virtual void pageMoved(const QTransform &) {}
};
