#include "tools/frmAnnoPalette.h"

#include "platform/Twips.h"
#include "platform/annotation/AnnotationControl.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace {

struct ToolButton {
    const char *key;
    const char *toolTip;
    qint32 tool;
    int row;
    int column;
};

// In toolbar order, two to a row.
const ToolButton kButtons[] = {
    {"arrow", "Pointer Tool", AnnoToolPointer, 0, 0},
    {"text", "Text Tool", AnnoToolText, 0, 1},
    {"rectangle", "Rectangle Tool", AnnoToolRectangle, 1, 0},
    {"ellipse", "Ellipse Tool", AnnoToolEllipse, 1, 1},
    {"polygon", "Polygon Tool", AnnoToolPolygon, 2, 0},
    {"polyline", "PolyLine Tool", AnnoToolPolyline, 2, 1},
    {"line", "Line Tool", AnnoToolLine, 3, 0},
    {"freehand", "FreeHand Tool", AnnoToolFreehand, 3, 1},
    {"stamp", "Stamp Tool", AnnoToolStamp, 4, 0},
    {"button", "Button Tool", AnnoToolButton, 4, 1},
    {"image", "Image Tool", AnnoToolImage, 5, 0},
};

// A 16 x 16 picture telling the tool apart.
QIcon toolPicture(const QString &key)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 1.3));
    if (key == QLatin1String("arrow")) {
        p.setBrush(QColor(40, 40, 40));
        p.drawPolygon(QPolygonF({QPointF(4, 1), QPointF(4, 13), QPointF(7, 10), QPointF(9, 15), QPointF(11, 14),
                                 QPointF(9, 9), QPointF(13, 9)}));
    } else if (key == QLatin1String("text")) {
        QFont f = p.font();
        f.setPixelSize(13);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("A"));
    } else if (key == QLatin1String("rectangle")) {
        p.drawRect(QRectF(2, 4, 12, 8));
    } else if (key == QLatin1String("ellipse")) {
        p.drawEllipse(QRectF(1.5, 3.5, 13, 9));
    } else if (key == QLatin1String("polygon")) {
        p.drawPolygon(QPolygonF({QPointF(2, 13), QPointF(5, 3), QPointF(13, 5), QPointF(14, 13)}));
    } else if (key == QLatin1String("polyline")) {
        p.drawPolyline(QPolygonF({QPointF(1, 13), QPointF(5, 4), QPointF(10, 11), QPointF(15, 2)}));
    } else if (key == QLatin1String("line")) {
        p.drawLine(QPointF(2, 14), QPointF(14, 2));
    } else if (key == QLatin1String("freehand")) {
        QPainterPath path(QPointF(1, 10));
        path.cubicTo(4, 1, 7, 15, 10, 6);
        path.quadTo(12, 2, 15, 8);
        p.drawPath(path);
    } else if (key == QLatin1String("stamp")) {
        p.setPen(QPen(QColor(200, 0, 0), 1.3));
        p.drawRect(QRectF(1.5, 4.5, 13, 7));
        p.drawLine(QPointF(4, 8), QPointF(12, 8));
    } else if (key == QLatin1String("button")) {
        p.setBrush(QColor(210, 210, 210));
        p.drawRoundedRect(QRectF(1.5, 4.5, 13, 7), 2, 2);
    } else if (key == QLatin1String("image")) {
        p.drawRect(QRectF(1.5, 2.5, 13, 11));
        p.setBrush(QColor(40, 40, 40));
        p.drawPolygon(QPolygonF({QPointF(3, 12), QPointF(7, 7), QPointF(10, 10), QPointF(12, 8), QPointF(14, 12)}));
    }
    return QIcon(pixmap);
}

} // namespace

frmAnnoPalette::frmAnnoPalette(AnnotationControl &control, QWidget *owner)
    : QWidget(owner, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint)
    , m_control(control)
{
    setObjectName(QStringLiteral("frmAnnoPalette"));
    setWindowTitle(QString());
    setAttribute(Qt::WA_DeleteOnClose);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(1);
    auto *group = new QButtonGroup(this);
    group->setExclusive(true);
    for (const ToolButton &b : kButtons) {
        const QString key = QString::fromLatin1(b.key);
        auto *button = new QToolButton(this);
        button->setObjectName(key);
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setIcon(toolPicture(key));
        button->setIconSize(QSize(16, 16));
        button->setToolTip(QString::fromLatin1(b.toolTip));
        group->addButton(button);
        grid->addWidget(button, b.row, b.column);
        m_buttons.insert(key, button);
        connect(button, &QToolButton::clicked, this, [this, key] { fnSelectTool(key); });
    }
    setFixedSize(sizeHint());
    fnShowCurrTool();
}

void frmAnnoPalette::placeOver(const QWidget *anchor)
{
    const QPoint origin = anchor->mapToGlobal(QPoint(0, 0));
    move(origin.x() + twips::pixelsX(150), origin.y() + twips::pixelsY(150));
}

void frmAnnoPalette::fnSelectTool(const QString &key)
{
    for (const ToolButton &b : kButtons) {
        if (key == QLatin1String(b.key)) {
            m_control.setCurrentTool(b.tool);
            return;
        }
    }
}

void frmAnnoPalette::fnShowCurrTool()
{
    const qint32 tool = m_control.CurrentTool();
    QString pressed = QStringLiteral("arrow");
    for (const ToolButton &b : kButtons) {
        if (b.tool == tool && b.tool != AnnoToolPointer)
            pressed = QString::fromLatin1(b.key);
    }
    m_buttons.value(pressed)->setChecked(true);
}

void frmAnnoPalette::closeEvent(QCloseEvent *event)
{
    m_control.setCurrentTool(AnnoToolPointer);
    emit closed();
    QWidget::closeEvent(event);
}
