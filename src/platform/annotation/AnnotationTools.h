#pragma once

#include "platform/annotation/Annotation.h"
#include "platform/annotation/ToolDefaults.h"

#include <QList>
#include <QString>

#include <optional>

namespace annotation {

// What the mouse editing needs of its owner.
class EditorHost {
public:
    virtual ~EditorHost() = default;
    virtual Layer *currentLayer() = 0;                 // nullptr when there is none
    virtual Layer &ensureCurrentLayer() = 0;           // creates and activates one if needed
    virtual const ToolDefaults &defaults() const = 0;
    virtual double pixelsPerPoint() const = 0;
    virtual double hitTolerance() const = 0;           // image pixels a few screen pixels cover
    // Asks for an annotation's text; nullopt when the user cancels.
    virtual std::optional<QString> askText(const QString &title, const QString &initial) = 0;
    virtual void changed(qint32 code) = 0;             // AnnotationChanged(code, ...)
    virtual void repaint() = 0;
};

// Mouse and key editing with the current tool, in image pixels.
//   pointer   click selects (Shift adds or removes), drag moves the selection, the eight
//             handles of the selection box resize it, double-click edits a text, Delete
//             deletes the selection when the owner lets the key do so
//   text, rectangle, ellipse, image, button, line
//             drag from corner to corner (image: a click places the picture at its own size)
//   polygon, polyline
//             each click adds a corner, double-click (or Enter) ends, Esc abandons
//   freehand  drag draws
//   stamp     click places the stamp text with its top-left corner there
// Only the left button draws. Each finished edit raises one change: 1001 added,
// 1002 moved, resized or edited, 1003 deleted.
class ToolEditor {
public:
    explicit ToolEditor(EditorHost &host);

    qint32 tool() const { return m_tool; }
    void setTool(qint32 tool);       // abandons any shape in progress
    void setDeleteKeyDeletes(bool on) { m_deleteKey = on; }
    bool deleteKeyDeletes() const { return m_deleteKey; }

    bool press(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPointF p);
    bool move(Qt::MouseButtons buttons, QPointF p);
    bool release(Qt::MouseButton button, QPointF p);
    bool doubleClick(Qt::MouseButton button, QPointF p);
    bool key(int key);

    // Abandons a shape in progress and any drag (the layer is being replaced).
    void cancel();
    // The shape being drawn, for painting; nullptr when none.
    const Annotation *pending() const { return m_pending ? &*m_pending : nullptr; }

    static const QString kTextPrompt;

private:
    enum class Drag { None, Drawing, Moving, Resizing };

    Annotation newAnnotation() const;
    bool pointerPress(Qt::KeyboardModifiers modifiers, QPointF p);
    void dragSelection(QPointF p);
    bool editText(QPointF p);
    bool finishPending();
    bool finishPointed(bool dropRubberPoint);
    void commit(Annotation a);

    EditorHost &m_host;
    qint32 m_tool = 0;
    Drag m_drag = Drag::None;
    std::optional<Annotation> m_pending;
    QPointF m_start;
    // Pointer drags: the selection as it was when the drag began.
    QList<QPair<int, Annotation>> m_snapshot;
    QRectF m_startBox;
    int m_handle = -1;
    bool m_dragChanged = false;
    bool m_deleteKey = false;
};

} // namespace annotation
