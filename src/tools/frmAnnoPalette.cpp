/*
 * A floating, fixed-size palette for the annotation control. It holds one checkable button per
 * tool in a two-column grid, and the button group lets only one be checked. A click sets the
 * control's current tool. On creation the button for the control's tool is pressed. A right-button
 * release on the checked button is caught by the event filter, turned into toolbar twips and
 * matched against the same row and column grid, and pops up that tool's menu from the toolmenus
 * data. Closing sets the control back to the pointer tool, emits `closed` and deletes the window.
 */
#include "tools/frmAnnoPalette.h"

#include "platform/Twips.h"
#include "platform/annotation/AnnotationControl.h"
#include "tools/ToolMenus.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QGridLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <cmath>

namespace {

// The right-click grid of the toolbar, in hundredths of a twip.
constexpr qint64 kColumnBoundary = 32995;
// Row lines fall every 345.25 twips, and the column split falls at 329.95 twips. Keeping them in
// hundredths lets a position rounded to 0.01 twip be compared exactly.
constexpr qint64 kRowHeight = 34525;
constexpr int kCellWidth = 330;
constexpr int kCellHeight = 345;

// `row` and `column` place the button in the grid, and `toolKeyAt` matches against them. Both must
// stay in step with the grid constants.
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
    // An unknown key leaves the picture blank and transparent.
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
    // Closing the window also deletes this object, so nothing should keep using it once `closed`
    // has fired.
    setAttribute(Qt::WA_DeleteOnClose);
    // The toolbar sits 60 twips in; its cells are the grid the right-click test uses
    // (330 twips wide, 345 high), so what is seen and what is hit agree.
    m_tlbTools = new QWidget(this);
    m_tlbTools->setObjectName(QStringLiteral("tlbTools"));
    auto *outer = new QGridLayout(this);
    outer->setContentsMargins(twips::pixelsX(60), twips::pixelsY(60), twips::pixelsX(60), twips::pixelsY(60));
    outer->addWidget(m_tlbTools);
    auto *grid = new QGridLayout(m_tlbTools);
    grid->setContentsMargins(0, 0, 0, 0);
    // With no spacing, the buttons abut, so each button's rectangle is exactly its grid cell.
    grid->setSpacing(0);
    auto *group = new QButtonGroup(this);
    // Exclusive: checking one button unchecks the rest, which `fnShowCurrTool` relies on.
    group->setExclusive(true);
    for (const ToolButton &b : kButtons) {
        const QString key = QString::fromLatin1(b.key);
        auto *button = new QToolButton(this);
        button->setObjectName(key);
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setIcon(toolPicture(key));
        button->setIconSize(QSize(16, 16));
        button->setFixedSize(twips::pixelsX(kCellWidth), twips::pixelsY(kCellHeight));
        // The buttons cover the whole toolbar, so right-button releases on them are taken in
        // `eventFilter` rather than by the toolbar.
        button->installEventFilter(this);
        button->setToolTip(QString::fromLatin1(b.toolTip));
        group->addButton(button);
        grid->addWidget(button, b.row, b.column);
        m_buttons.insert(key, button);
        connect(button, &QToolButton::clicked, this, [this, key] { fnSelectTool(key); });
    }
    // The size is fixed from the hint once every button is placed.
    setFixedSize(sizeHint());
    // The menus are built before the current tool is shown.
    buildToolMenus();
    fnShowCurrTool();
}

void frmAnnoPalette::placeOver(const QWidget *anchor)
{
    const QPoint origin = anchor->mapToGlobal(QPoint(0, 0));
    // 150 twips right and down from the anchor's top-left, in global coordinates.
    move(origin.x() + twips::pixelsX(150), origin.y() + twips::pixelsY(150));
}

void frmAnnoPalette::fnSelectTool(const QString &key)
{
    // An unknown key leaves the control's tool as it is.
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
        // A tool without a button shows the arrow pressed, just as the pointer does.
        if (b.tool == tool && b.tool != AnnoToolPointer)
            pressed = QString::fromLatin1(b.key);
    }
    // The arrow button always exists, because the constructor inserts every key in `kButtons`.
    m_buttons.value(pressed)->setChecked(true);
}

void frmAnnoPalette::closeEvent(QCloseEvent *event)
{
    // The tool is reset before `closed` is emitted, so receivers already see the pointer tool.
    m_control.setCurrentTool(AnnoToolPointer);
    emit closed();
    QWidget::closeEvent(event);
}

QString frmAnnoPalette::toolKeyAt(double x, double y)
{
    // Position (100, 400) twips gives x100 = 10000, which is below the split, so column 0. It
    // gives y100 = 40000, and 40000 / 34525 = 1, so row 1: "rectangle".
    const qint64 x100 = qint64(std::nearbyint(x * 100));
    const qint64 y100 = qint64(std::nearbyint(y * 100));
    // Exactly on the column split, on a row line, or at or above the top edge, no cell is hit.
    // Negative x is not tested and falls into column 0.
    if (x100 == kColumnBoundary || y100 <= 0 || y100 % kRowHeight == 0)
        return {};
    const int column = x100 < kColumnBoundary ? 0 : 1;
    // Rows past the table, and row 5 column 1, match no button and give an empty key.
    const int row = int(y100 / kRowHeight);
    for (const ToolButton &b : kButtons) {
        // The pointer's cell opens nothing: it has no menu.
        if (b.row == row && b.column == column && b.tool != AnnoToolPointer)
            return QString::fromLatin1(b.key);
    }
    return {};
}

void frmAnnoPalette::tlbTools_MouseUp(int button, int /*shift*/, double x, double y)
{
    // 2 is the right button; `eventFilter` passes 2 for `Qt::RightButton`.
    if (button != 2)
        return;
    const QString key = toolKeyAt(x, y);
    QToolButton *cell = m_buttons.value(key);
    // An empty key finds no button. A menu opens only over the checked tool, so right-clicking
    // another tool does nothing.
    if (!cell || !cell->isChecked())
        return;
    fnCheckToolMenu(key);
    const QPoint where = m_tlbTools->mapToGlobal(QPoint(twips::pixelsX(x), twips::pixelsY(y)));
    // `toolMenu` is non-null here, because every non-pointer key in `kButtons` has a menu in
    // toolmenus.
    m_menus.value(toolmenus::toolMenu(key)->menuName)->popup(where);
}

bool frmAnnoPalette::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        auto *button = qobject_cast<QWidget *>(watched);
        if (button && mouse->button() == Qt::RightButton) {
            // Maps from the button's own coordinates to the toolbar's, so the position can be
            // tested against the whole grid.
            const QPoint onBar = button->mapTo(m_tlbTools, mouse->position().toPoint());
            tlbTools_MouseUp(2, 0, twips::fromPixelsX(onBar.x()), twips::fromPixelsY(onBar.y()));
            // The release is consumed, so the button never sees it. Left-button releases fall
            // through and still select tools.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
