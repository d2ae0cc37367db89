/*
 * Carries the splitter across the thumbnail strip by drag and drop. The handle starts a move drag
 * whose only data is its own object name; the canvas accepts drags of that format, finds the named
 * object among its window's children and reports it with the drop point in twips.
 */
#include "document/ThumbCanvas.h"

#include "platform/Twips.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>

ThumbCanvas::ThumbCanvas(QWidget *parent)
    : QWidget(parent)
{
    setAcceptDrops(true);
}

void ThumbCanvas::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasFormat(QLatin1String(kControlMimeType)))
        event->acceptProposedAction();
}

void ThumbCanvas::dropEvent(QDropEvent *event)
{
    const QString name = QString::fromUtf8(event->mimeData()->data(QLatin1String(kControlMimeType)));
    // A name matching no child gives a null source, which is still emitted.
    QObject *source = window()->findChild<QObject *>(name);
    const QPointF p = event->position();
    emit DragDrop(source, twips::fromPixelsX(int(p.x())), twips::fromPixelsY(int(p.y())));
    event->acceptProposedAction();
}

SplitterHandle::SplitterHandle(QWidget *parent)
    : QFrame(parent)
{
    setCursor(Qt::SizeHorCursor);
    setFrameShape(QFrame::VLine);
    setFrameShadow(QFrame::Raised);
}

void SplitterHandle::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    auto *mime = new QMimeData;
    mime->setData(QLatin1String(kControlMimeType), objectName().toUtf8());
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->exec(Qt::MoveAction);
}
