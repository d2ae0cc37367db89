#pragma once

#include "platform/annotation/AnnotationControl.h"
#include "platform/annotation/AnnotationFormat.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

// Feeds an annotation control's overlay hooks the way its view does, in image pixels
// (the widget position is the same point: the tests run at zoom 1).
class OverlayDriver {
public:
    explicit OverlayDriver(AnnotationControl &control) : m_control(control) {}

    bool press(QPointF p, Qt::KeyboardModifiers mods = Qt::NoModifier, Qt::MouseButton button = Qt::LeftButton)
    {
        QMouseEvent e(QEvent::MouseButtonPress, p, p, button, button, mods);
        return m_control.overlayMousePress(&e, p);
    }
    bool move(QPointF p, Qt::MouseButtons buttons = Qt::LeftButton)
    {
        QMouseEvent e(QEvent::MouseMove, p, p, Qt::NoButton, buttons, Qt::NoModifier);
        return m_control.overlayMouseMove(&e, p);
    }
    bool release(QPointF p, Qt::MouseButton button = Qt::LeftButton)
    {
        QMouseEvent e(QEvent::MouseButtonRelease, p, p, button, Qt::NoButton, Qt::NoModifier);
        return m_control.overlayMouseRelease(&e, p);
    }
    bool doubleClick(QPointF p)
    {
        QMouseEvent e(QEvent::MouseButtonDblClick, p, p, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        return m_control.overlayMouseDoubleClick(&e, p);
    }
    bool key(int key)
    {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        return m_control.overlayKeyPress(&e);
    }
    void click(QPointF p, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        press(p, mods);
        release(p);
    }
    // A double-click as Qt delivers it: press, release, double-click, release.
    void doubleClickAt(QPointF p)
    {
        press(p);
        release(p);
        doubleClick(p);
        release(p);
    }
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        press(from, mods);
        move((from + to) / 2);
        move(to);
        release(to);
    }

private:
    AnnotationControl &m_control;
};

// The annotations of a layer, read back through the stored form.
inline QList<annotation::Annotation> layerItems(const AnnotationControl &control, qint32 layer)
{
    QByteArray data;
    control.SaveLayerToVariant(data, layer);
    if (data.isEmpty())
        return {};
    auto items = annotation::decodeLayer(data);
    EXPECT_TRUE(items.ok()) << items.error().toStdString();
    return items.ok() ? *items : QList<annotation::Annotation>{};
}

inline QList<annotation::Annotation> currentItems(const AnnotationControl &control)
{
    return layerItems(control, control.CurrentLayer());
}

// Puts annotations in as a stored layer and shows it, as a page change does.
inline qint32 showLayer(AnnotationControl &control, const QList<annotation::Annotation> &items)
{
    auto layer = control.LoadLayerFromVariant(annotation::encodeLayer(items));
    EXPECT_TRUE(layer.ok());
    control.ActivateLayer(*layer);
    return *layer;
}
