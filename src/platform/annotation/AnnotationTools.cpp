/*
 * Turns left-button mouse events and keys, given in image coordinates, into new, moved, resized,
 * deleted or re-texted annotations on the host's current layer. The active tool picks the path:
 * drawing tools build m_pending from press to release, or over several presses for polygons and
 * polylines, then hand it to finishPending or finishPointed. The pointer tool selects by hit test
 * and drags a snapshot of the selected items through dragSelection. Every new annotation enters
 * the layer through commit, which trims its text and checks layerCanTake first. m_drag, m_start,
 * m_startBox, m_handle and m_snapshot carry the drag state from press through move to release, and
 * cancel clears them.
 */
#include "platform/annotation/AnnotationTools.h"

#include "platform/annotation/AnnotationControl.h"
#include "platform/annotation/AnnotationFormat.h"
#include "platform/annotation/AnnotationPainter.h"

#include <QLineF>

#include <utility>

namespace annotation {

namespace {

constexpr double kSamePoint = 0.5;   // image pixels: closer points are one point

QString titleFor(Kind kind)
{
    switch (kind) {
    case Kind::Stamp: return QStringLiteral("Stamp Annotation");
    case Kind::Button: return QStringLiteral("Button Annotation");
    default: return QStringLiteral("Text Annotation");
    }
}

// These tools take one corner per press and stay pending across presses until a double-click or
// Enter.
bool isPointed(qint32 tool) { return tool == AnnoToolPolygon || tool == AnnoToolPolyline; }

// The selection box with the edges of one handle moved to p.
QRectF movedBox(const QRectF &box, int handle, QPointF p)
{
    // Handle numbers follow selectionHandles: corners move two edges and midpoints move one, so
    // handle 3 moves only the right edge. The result is not normalised, so dragging past the
    // opposite edge gives a negative size, which boxToBox turns into a mirror image.
    QRectF r = box;
    if (handle == 0 || handle == 6 || handle == 7)
        r.setLeft(p.x());
    if (handle == 2 || handle == 3 || handle == 4)
        r.setRight(p.x());
    if (handle == 0 || handle == 1 || handle == 2)
        r.setTop(p.y());
    if (handle == 4 || handle == 5 || handle == 6)
        r.setBottom(p.y());
    return r;
}

// Maps `from` onto `to` (which may be mirrored); a zero extent keeps its scale on that axis.
QTransform boxToBox(const QRectF &from, const QRectF &to)
{
    // A scale of 1 on an axis where the start box has no extent avoids dividing by zero and leaves
    // that coordinate's offset unscaled.
    const double sx = from.width() != 0 ? to.width() / from.width() : 1;
    const double sy = from.height() != 0 ? to.height() / from.height() : 1;
    // From (10,10,20,20) to (10,10,40,10): sx 2 and sy 0.5, so the corner (30,30) goes to (50,20).
    return QTransform::fromTranslate(-from.left(), -from.top()) * QTransform::fromScale(sx, sy)
        * QTransform::fromTranslate(to.left(), to.top());
}

} // namespace

const QString ToolEditor::kTextPrompt = QStringLiteral("Please enter the annotation text");

ToolEditor::ToolEditor(EditorHost &host) : m_host(host) {}

void ToolEditor::setTool(qint32 tool)
{
    // Cancelled first so a half-drawn annotation of the previous tool never finishes under the new
    // one.
    cancel();
    m_tool = tool;
}

void ToolEditor::cancel()
{
    const bool had = m_pending.has_value();
    m_pending.reset();
    m_drag = Drag::None;
    m_snapshot.clear();
    m_handle = -1;
    // Repaints only when a pending preview was on screen.
    if (had)
        m_host.repaint();
}

Annotation ToolEditor::newAnnotation() const
{
    const ToolDefaults &defaults = m_host.defaults();
    Annotation a;
    a.kind = kindForTool(m_tool);
    a.attributes = defaults.attributes(m_tool);
    // Only kinds with text get the tool's font and default text, and only images get its picture.
    if (hasText(a.kind)) {
        a.font = defaults.fontFor(m_tool);
        a.text = defaults.textFor(m_tool);
    }
    if (a.kind == Kind::Image)
        a.picture = defaults.image();
    return a;
}

void ToolEditor::commit(Annotation a)
{
    // Text is cut before the capacity check so layerCanTake measures what will be stored.
    a.text = a.text.left(kMaxTextChars);
    Layer &layer = m_host.ensureCurrentLayer();
    if (!layerCanTake(layer.items, {a}))
        return;   // a full layer takes nothing more (it could not be stored)
    // New annotations join the layer unselected.
    a.selected = false;
    layer.items.append(std::move(a));
    m_host.repaint();
    m_host.changed(AnnoChangeAdded);
}

bool ToolEditor::press(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPointF p)
{
    // Other buttons return false, leaving them to the caller.
    if (button != Qt::LeftButton)
        return false;
    if (m_tool == AnnoToolPointer)
        return pointerPress(modifiers, p);
    if (!isDrawingTool(m_tool))
        return false;

    if (isPointed(m_tool)) {
        if (!m_pending) {
            m_pending = newAnnotation();
            // Two points: the fixed first corner and a rubber point that move keeps under the
            // mouse.
            m_pending->points = {p, p};
        } else {
            // The rubber point becomes a corner and a new rubber point follows the mouse.
            m_pending->points.last() = p;
            m_pending->points.append(p);
        }
        m_host.repaint();
        return true;
    }

    if (m_tool == AnnoToolStamp) {
        Annotation a = newAnnotation();
        // A stamp is placed in one click, with its top-left at p and the size its default text
        // needs; it never becomes pending.
        a.rect = QRectF(p, textBoxSize(a.text, a.font, a.attributes.penWidth, m_host.pixelsPerPoint(),
                                       a.attributes.textOrientation));
        commit(std::move(a));
        return true;
    }

    if (m_tool == AnnoToolImage && m_host.defaults().image().isNull())
        return true;   // nothing to place until the tool has a picture

    m_pending = newAnnotation();
    m_start = p;
    // Freehand starts with one point and grows in move; a line keeps two points, the second
    // following the mouse; every other tool starts a zero-size box at p.
    if (m_tool == AnnoToolFreehand || m_tool == AnnoToolLine)
        m_pending->points = m_tool == AnnoToolLine ? QList<QPointF>{p, p} : QList<QPointF>{p};
    else
        m_pending->rect = QRectF(p, QSizeF(0, 0));
    m_drag = Drag::Drawing;
    m_host.repaint();
    return true;
}

bool ToolEditor::move(Qt::MouseButtons buttons, QPointF p)
{
    // For pointed tools the rubber point follows the mouse whether or not a button is held.
    if (m_pending && isPointed(m_tool)) {
        m_pending->points.last() = p;
        m_host.repaint();
        return true;
    }
    if (m_drag == Drag::None)
        return false;
    if (!(buttons & Qt::LeftButton))
        return true;   // the button came up outside the view; the release will end the drag
    switch (m_drag) {
    case Drag::Drawing:
        if (m_tool == AnnoToolFreehand) {
            // A point is added only once the mouse is at least kSamePoint from the last one, so
            // small jitter does not pile up points.
            if (QLineF(m_pending->points.last(), p).length() >= kSamePoint)
                m_pending->points.append(p);
        } else if (m_tool == AnnoToolLine) {
            m_pending->points.last() = p;
        } else {
            // Normalised from the press point, so dragging up or left still gives a positive size.
            m_pending->rect = QRectF(m_start, p).normalized();
        }
        m_host.repaint();
        break;
    case Drag::Moving:
    case Drag::Resizing:
        dragSelection(p);
        break;
    case Drag::None:
        break;
    }
    return true;
}

bool ToolEditor::release(Qt::MouseButton button, QPointF p)
{
    // Other buttons are swallowed while a drag or a pending annotation is in progress.
    if (button != Qt::LeftButton)
        return m_drag != Drag::None || m_pending.has_value();
    // A pointed annotation ignores releases; its corners come from presses.
    if (m_pending && isPointed(m_tool))
        return true;
    switch (m_drag) {
    case Drag::None:
        return false;
    case Drag::Moving:
    case Drag::Resizing:
        // The release position is applied once more before the drag ends, and a change is reported
        // only if some item actually changed.
        dragSelection(p);
        m_drag = Drag::None;
        m_snapshot.clear();
        if (m_dragChanged)
            m_host.changed(AnnoChangeModified);
        return true;
    case Drag::Drawing:
        // Takes the release position as a last move, then ends the drag before finishPending runs,
        // since it may show a text dialog.
        move(Qt::LeftButton, p);
        m_drag = Drag::None;
        finishPending();
        return true;
    }
    return true;
}

bool ToolEditor::doubleClick(Qt::MouseButton button, QPointF p)
{
    if (button != Qt::LeftButton)
        return false;
    if (m_pending && isPointed(m_tool)) {
        // The double-click position becomes the last corner and is kept; when it lies on the
        // corner the preceding press placed, finishPointed merges the two.
        m_pending->points.last() = p;
        finishPointed(false);
        return true;
    }
    if (m_tool == AnnoToolPointer)
        return editText(p);
    // Other tools: the double-click's second press starts nothing new.
    return isDrawingTool(m_tool);
}

bool ToolEditor::key(int key)
{
    if (m_pending && isPointed(m_tool)) {
        if (key == Qt::Key_Escape) {
            cancel();
            return true;
        }
        // Enter drops the rubber point, which only followed the mouse and was never placed.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            finishPointed(true);
            return true;
        }
    }
    // Escape also cancels any other pending annotation, such as a box still being dragged.
    if (key == Qt::Key_Escape && m_pending) {
        cancel();
        return true;
    }
    // Deletes every selected item, but only with the pointer tool, m_deleteKey set and no drag
    // running.
    if (key == Qt::Key_Delete && m_deleteKey && m_tool == AnnoToolPointer && m_drag == Drag::None) {
        Layer *layer = m_host.currentLayer();
        // Returns false when there is nothing to delete, so the key can be handled elsewhere.
        if (!layer || layer->selectedCount() == 0)
            return false;
        layer->items.removeIf([](const Annotation &a) { return a.selected; });
        m_host.repaint();
        m_host.changed(AnnoChangeDeleted);
        return true;
    }
    return false;
}

bool ToolEditor::pointerPress(Qt::KeyboardModifiers modifiers, QPointF p)
{
    Layer *layer = m_host.currentLayer();
    if (!layer)
        return false;
    const double tolerance = m_host.hitTolerance();
    const bool adding = modifiers & Qt::ShiftModifier;

    m_dragChanged = false;
    m_start = p;
    // Handles are tried only on a plain click with a selection, within 1.5 times the tolerance;
    // the first close enough handle in order wins.
    if (!adding && layer->selectedCount() > 0) {
        const QList<QPointF> handles = selectionHandles(layer->selectedBounds());
        for (int h = 0; h < handles.size(); ++h) {
            if (QLineF(handles[h], p).length() <= tolerance * 1.5) {
                m_handle = h;
                m_startBox = layer->selectedBounds();
                m_drag = Drag::Resizing;
                break;
            }
        }
    }

    if (m_drag != Drag::Resizing) {
        int hit = -1;
        // Searched from the end, the item drawn last and so on top.
        for (int i = int(layer->items.size()) - 1; i >= 0 && hit < 0; --i) {
            if (hitTest(layer->items[i], p, tolerance))
                hit = i;
        }
        if (hit < 0) {
            const bool hadSelection = layer->selectedCount() > 0;
            if (!adding && hadSelection) {
                for (Annotation &a : layer->items)
                    a.selected = false;
                m_host.repaint();
            }
            // A miss is consumed only when a selection existed, and Shift keeps that selection.
            return hadSelection;
        }
        Annotation &target = layer->items[hit];
        // Shift toggles the hit item; a plain click on an unselected item selects only it, while a
        // plain click on a selected item keeps the whole selection so it moves as a group.
        if (adding) {
            target.selected = !target.selected;
        } else if (!target.selected) {
            for (Annotation &a : layer->items)
                a.selected = false;
            target.selected = true;
        }
        m_host.repaint();
        // An item just toggled off starts no drag.
        if (!target.selected)
            return true;
        m_drag = Drag::Moving;
    }

    // Originals and their indices are kept so each drag step is computed from the start state
    // instead of adding to the last step.
    m_snapshot.clear();
    for (int i = 0; i < layer->items.size(); ++i) {
        if (layer->items[i].selected)
            m_snapshot.append({i, layer->items[i]});
    }
    return true;
}

void ToolEditor::dragSelection(QPointF p)
{
    Layer *layer = m_host.currentLayer();
    if (!layer)
        return;
    QTransform t;
    // Moving translates by the offset from the press point; resizing maps the start box onto the
    // box with the grabbed handle moved to p.
    if (m_drag == Drag::Moving)
        t = QTransform::fromTranslate(p.x() - m_start.x(), p.y() - m_start.y());
    else
        t = boxToBox(m_startBox, movedBox(m_startBox, m_handle, p));
    for (const auto &[index, original] : std::as_const(m_snapshot)) {
        // Indices past the layer's end, after items were removed, are skipped.
        if (index >= layer->items.size())
            continue;
        Annotation moved = original;
        moved.selected = true;
        moved.transform(t);
        // Only real changes are written and flagged, so a press and release in place reports no
        // modification.
        if (!moved.sameContent(layer->items[index])) {
            layer->items[index] = moved;
            m_dragChanged = true;
        }
    }
    m_host.repaint();
}

bool ToolEditor::editText(QPointF p)
{
    Layer *layer = m_host.currentLayer();
    if (!layer)
        return false;
    const double tolerance = m_host.hitTolerance();
    // Items are tried from the top down, and the first hit decides.
    for (int i = int(layer->items.size()) - 1; i >= 0; --i) {
        if (!hitTest(layer->items[i], p, tolerance))
            continue;
        // A hit without text still consumes the double-click.
        if (!hasText(layer->items[i].kind))
            return true;
        const Kind kind = layer->items[i].kind;
        const std::optional<QString> answer = m_host.askText(titleFor(kind), layer->items[i].text);
        // The dialog ran an event loop: the layer may have changed meanwhile.
        layer = m_host.currentLayer();
        // A cancelled, blank or unchanged answer leaves the item alone, as does a layer that is
        // gone or is now too short.
        if (!answer || answer->trimmed().isEmpty() || !layer || i >= layer->items.size()
            || *answer == layer->items[i].text)
            return true;
        Annotation &a = layer->items[i];
        a.text = answer->left(kMaxTextChars);
        // Stamps are refitted to their new text; text boxes keep their size and rewrap.
        if (a.kind == Kind::Stamp)
            a.rect.setSize(textBoxSize(a.text, a.font, a.attributes.penWidth, m_host.pixelsPerPoint(),
                                       a.attributes.textOrientation));
        m_host.repaint();
        m_host.changed(AnnoChangeModified);
        return true;
    }
    return false;
}

bool ToolEditor::finishPending()
{
    Annotation a = std::move(*m_pending);
    m_pending.reset();
    // Repaints at once so the preview disappears whether or not the annotation is kept.
    m_host.repaint();

    // Box kinds under 1 pixel on either side are dropped, except that an image click places the
    // picture at its own size with its top-left at the press point. Lines under 1 pixel long are
    // dropped too, while freehand strokes have no minimum here.
    if (usesBox(a.kind)) {
        if (a.rect.width() < 1 || a.rect.height() < 1) {
            if (a.kind != Kind::Image)
                return false;
            a.rect = QRectF(m_start, a.picture.size());   // a click: the picture at its own size
        }
    } else if (a.kind == Kind::Line && QLineF(a.points[0], a.points[1]).length() < 1) {
        return false;
    }

    // A text box asks for its text only after the box is drawn, and a cancelled or blank answer
    // drops the box.
    if (a.kind == Kind::Text) {
        const std::optional<QString> answer = m_host.askText(titleFor(a.kind), QString());
        if (!answer || answer->trimmed().isEmpty())
            return false;
        a.text = *answer;
    }
    commit(std::move(a));
    return true;
}

bool ToolEditor::finishPointed(bool dropRubberPoint)
{
    Annotation a = std::move(*m_pending);
    m_pending.reset();
    // When finishing by key, the rubber point is dropped because its position was never placed.
    if (dropRubberPoint && !a.points.isEmpty())
        a.points.removeLast();
    QList<QPointF> corners;
    // Consecutive corners closer than kSamePoint merge into the first, so repeated clicks on one
    // spot add a single corner.
    for (const QPointF &q : std::as_const(a.points)) {
        if (corners.isEmpty() || QLineF(corners.last(), q).length() >= kSamePoint)
            corners.append(q);
    }
    a.points = corners;
    m_host.repaint();
    // If the merged corners are too few for the kind, the annotation is discarded.
    if (a.points.size() < minimumPoints(a.kind))
        return false;
    commit(std::move(a));
    return true;
}

} // namespace annotation
