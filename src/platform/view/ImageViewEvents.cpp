/*
 * Qt input events are turned into the view's own events, each carrying its index, with positions
 * converted from pixels to twips. The live overlay sees each mouse and key event first, with the
 * position mapped into image coordinates. Because a handler or a connected slot may destroy the
 * view, a QPointer is checked before the view is touched again. Press, move, release and double
 * click share the pressed, dragged and suppressClick flags that decide when a release is also a
 * Click. Wheel and keys scroll, and drops accept only a named control from the same window.
 */
#include "platform/view/ImageView.h"

#include "platform/KeyCodes.h"
#include "platform/Screen.h"
#include "platform/view/ImageViewPrivate.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>

#include <algorithm>
#include <limits>

namespace {

// The drag format that names a dragged control of the same window by object name.
const QString kControlMime = QStringLiteral("application/x-sorvane-control");

// Pixels are scaled by the screen's twips per pixel, so the numbers in the events are in twips.
double twipsX(double pixels) { return pixels * screen::twipsPerPixelX(); }
double twipsY(double pixels) { return pixels * screen::twipsPerPixelY(); }

} // namespace

void ImageView::mousePressEvent(QMouseEvent *event)
{
    // The pointer turns null if the overlay or a slot deletes the view, and d must not be touched
    // after that.
    const QPointer<ImageView> self(this);
    const QPoint pos = event->position().toPoint();
    d->pointer = pos;
    d->pressPos = pos;
    d->pressed = true;
    d->dragged = false;
    d->suppressClick = false;
    if (ViewOverlay *o = d->liveOverlay())
        o->overlayMousePress(event, d->widgetToImage(event->position()));
    if (!self)
        return;
    emit MouseDown(d->index, keycodes::buttonCode(event->button()), keycodes::shiftState(event->modifiers()),
                   twipsX(event->position().x()), twipsY(event->position().y()));
    event->accept();
}

void ImageView::mouseMoveEvent(QMouseEvent *event)
{
    const QPointer<ImageView> self(this);
    const QPoint pos = event->position().toPoint();
    d->pointer = pos;
    // A drag starts once the Manhattan distance from the press reaches the drag distance, e.g. 6
    // across and 4 down against 10. It lasts until the next press.
    if (d->pressed && (pos - d->pressPos).manhattanLength() >= QApplication::startDragDistance())
        d->dragged = true;
    if (ViewOverlay *o = d->liveOverlay())
        o->overlayMouseMove(event, d->widgetToImage(event->position()));
    if (!self)
        return;
    emit MouseMove(d->index, keycodes::buttonCode(event->buttons()), keycodes::shiftState(event->modifiers()),
                   twipsX(event->position().x()), twipsY(event->position().y()));
    event->accept();
}

void ImageView::mouseReleaseEvent(QMouseEvent *event)
{
    const QPointer<ImageView> self(this);
    d->pointer = event->position().toPoint();
    // Whether this is a click is decided before the overlay and the slots can change the flags:
    // left button, no drag, not ending a double click.
    const bool click = d->pressed && !d->dragged && !d->suppressClick && event->button() == Qt::LeftButton;
    // The press ends only when every button is up, so releasing one of two held buttons keeps it.
    if (event->buttons() == Qt::NoButton)
        d->pressed = false;
    if (ViewOverlay *o = d->liveOverlay())
        o->overlayMouseRelease(event, d->widgetToImage(event->position()));
    if (!self)
        return;
    emit MouseUp(d->index, keycodes::buttonCode(event->button()), keycodes::shiftState(event->modifiers()),
                 twipsX(event->position().x()), twipsY(event->position().y()));
    if (!self)
        return;
    if (click && rect().contains(event->position().toPoint()))
        emit Click(d->index);
    // The double click's release has now been swallowed; the next press starts clean.
    if (self && event->buttons() == Qt::NoButton)
        d->suppressClick = false;
    event->accept();
}

void ImageView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPointer<ImageView> self(this);
    d->pointer = event->position().toPoint();
    // Marking a press makes the release that ends the double click look like one, and
    // suppressClick then keeps it from becoming a Click.
    d->pressed = true;
    d->pressPos = d->pointer;
    // The release that follows a double click is not a click of its own.
    d->suppressClick = true;
    if (ViewOverlay *o = d->liveOverlay())
        o->overlayMouseDoubleClick(event, d->widgetToImage(event->position()));
    if (!self)
        return;
    emit DblClick(d->index);
    event->accept();
}

void ImageView::wheelEvent(QWheelEvent *event)
{
    QPoint delta = event->angleDelta();
    // With Shift, a vertical wheel scrolls sideways.
    if (event->modifiers() & Qt::ShiftModifier)
        delta = QPoint(delta.y(), delta.x());
    const bool canScroll = d->thumbnailMode != 1 && (d->hbarShown || d->vbarShown || d->sizingMode == 4);
    if (!canScroll || delta.isNull()) {
        event->ignore();   // let an enclosing scroll area have it
        return;
    }
    // Three steps per notch of a common wheel, as text views scroll three lines.
    const QPoint before = d->scroll;
    const int lines = QApplication::wheelScrollLines();
    // angleDelta counts 120 per notch, so one notch with 3 wheel lines and a step of 20 scrolls 60
    // pixels.
    setScrollX(d->scroll.x() - delta.x() * lines * d->scrollStepX / 120);
    setScrollY(d->scroll.y() - delta.y() * lines * d->scrollStepY / 120);
    // An unchanged position means the page is at its end, so the event is passed on.
    if (d->scroll == before) {
        event->ignore();
        return;
    }
    event->accept();
    emit Scroll(d->index);
}

void ImageView::keyPressEvent(QKeyEvent *event)
{
    const QPointer<ImageView> self(this);
    bool taken = false;
    if (ViewOverlay *o = d->liveOverlay())
        taken = o->overlayKeyPress(event);
    if (!self)
        return;
    const int code = keycodes::virtualKey(event->key(), event->modifiers());
    emit KeyDown(d->index, code, keycodes::shiftState(event->modifiers()));
    if (self && !taken)
        scrollByKey(event);
    event->accept();
}

void ImageView::scrollByKey(const QKeyEvent *event)
{
    // The arrows, Page Up and Down, Home and End scroll the page as in any scroll area;
    // with Ctrl or Alt a key is left to the menus.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return;
    if (d->thumbnailMode == 1)
        return;
    const QPoint before = d->scroll;
    const QRect area = d->viewport();
    switch (event->key()) {
    case Qt::Key_Left: setScrollX(d->scroll.x() - d->scrollStepX); break;
    case Qt::Key_Right: setScrollX(d->scroll.x() + d->scrollStepX); break;
    case Qt::Key_Up: setScrollY(d->scroll.y() - d->scrollStepY); break;
    case Qt::Key_Down: setScrollY(d->scroll.y() + d->scrollStepY); break;
    // Page keys move by the viewport's height, and by at least one pixel when the viewport is
    // empty.
    case Qt::Key_PageUp: setScrollY(d->scroll.y() - std::max(1, area.height())); break;
    case Qt::Key_PageDown: setScrollY(d->scroll.y() + std::max(1, area.height())); break;
    // Home and End ask for a position far beyond either end of the page.
    case Qt::Key_Home: setScrollY(std::numeric_limits<int>::min() / 2); break;
    case Qt::Key_End: setScrollY(std::numeric_limits<int>::max() / 2); break;
    default: return;
    }
    if (d->scroll != before)
        emit Scroll(d->index);
}

void ImageView::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // Switching to another program or opening a menu is not leaving the view.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    emit LostFocus(d->index);
}

void ImageView::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData() && event->mimeData()->hasFormat(kControlMime))
        event->acceptProposedAction();
    else
        event->ignore();
}

void ImageView::dropEvent(QDropEvent *event)
{
    if (!event->mimeData() || !event->mimeData()->hasFormat(kControlMime)) {
        event->ignore();
        return;
    }
    const QString name = QString::fromUtf8(event->mimeData()->data(kControlMime));
    QObject *source = nullptr;
    // The name is matched against the window itself before its descendants. With no match or no
    // name the source is null, and the drop is still accepted and reported.
    if (QWidget *top = window(); top && !name.isEmpty())
        source = top->objectName() == name ? top : top->findChild<QObject *>(name);
    event->acceptProposedAction();
    emit DragDrop(d->index, source, twipsX(event->position().x()), twipsY(event->position().y()));
}
