/*
 * Paints each thumbnail cell from the cells model and a fixed geometry. The geometry's rectangles
 * are moved to the item's place, the picture is asked for at the device-pixel size of the framed
 * interior, and the caption is fitted to its rectangle. The same fitting decides whether the whole
 * caption shows as a tooltip.
 */
#include "collections/BrowseCellDelegate.h"

#include "collections/BrowseCells.h"
#include "collections/ShownText.h"
#include "collections/ThumbCaption.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPaintDevice>
#include <QPainter>
#include <QToolTip>

#include <cmath>

namespace {

const QColor kCaptionGrey(0x80, 0x80, 0x80);
const QColor kPlaceholder(236, 236, 236);
const QColor kPlaceholderEdge(208, 208, 208);

// Geometry rectangles are relative to an item's top-left: a caption at (0,100) in an item at
// (220,40) lands at (220,140).
QRect placed(const QRect &part, const QRect &item)
{
    return part.translated(item.topLeft());
}

} // namespace

BrowseCellDelegate::BrowseCellDelegate(BrowseCells &cells, const BrowseCellGeometry &geometry, QObject *parent)
    : QAbstractItemDelegate(parent)
    , m_cells(cells)
    , m_geometry(geometry)
{
}

QSize BrowseCellDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return m_geometry.item;
}

QString BrowseCellDelegate::shownCaption(const QModelIndex &index, const QFont &font) const
{
    // A row outside the model, or the empty cell, has no caption.
    if (!index.isValid() || index.row() >= m_cells.count())
        return {};
    const BrowseCells::Cell &cell = m_cells.cell(index.row());
    if (cell.path.isEmpty())
        return {};
    const QFont fitted = thumbCaptionFont(font, m_geometry.caption.height());
    return fittedThumbCaption(QFontMetrics(fitted), m_geometry.caption.width(), cell.number, cell.name);
}

void BrowseCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int row = index.row();
    if (row < 0 || row >= m_cells.count())
        return;
    const BrowseCells::Cell &cell = m_cells.cell(row);
    const QRect picture = placed(m_geometry.picture, option.rect);
    const QRect caption = placed(m_geometry.caption, option.rect);
    painter->save();

    painter->fillRect(caption, kCaptionGrey);
    if (!cell.path.isEmpty()) {
        const QRect inner = picture.adjusted(kFrameWidth, kFrameWidth, -kFrameWidth, -kFrameWidth);
        // The box is in device pixels: an interior of 100 by 80 at ratio 1.5 asks for 150 by 120,
        // with lround and the floor of 1 keeping it nonzero.
        const double ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QSize box(std::max(1, int(std::lround(inner.width() * ratio))), std::max(1, int(std::lround(inner.height() * ratio))));
        const QImage image = m_cells.picture(row, box);
        // Until a decode arrives, or when it failed, a light grey box with a darker edge stands
        // in.
        if (image.isNull()) {
            painter->fillRect(inner, kPlaceholder);
            painter->setPen(kPlaceholderEdge);
            painter->drawRect(inner.adjusted(0, 0, -1, -1));
        } else {
            // Dividing by the ratio maps device pixels back to logical ones, so a 150 by 120 image
            // at ratio 1.5 fills 100 by 80, centred in the interior.
            const QSizeF shown(image.width() / ratio, image.height() / ratio);
            const QRectF target(inner.left() + (inner.width() - shown.width()) / 2, inner.top() + (inner.height() - shown.height()) / 2,
                                shown.width(), shown.height());
            painter->drawImage(target, image);
        }
        // Four bands of kFrameWidth inside the picture rectangle, over the margin the image left
        // free; bottom() and right() are inclusive, hence the +1.
        if (row == m_cells.marked()) {
            const QColor colour = option.palette.color(QPalette::Highlight);
            painter->fillRect(QRect(picture.left(), picture.top(), picture.width(), kFrameWidth), colour);
            painter->fillRect(QRect(picture.left(), picture.bottom() - kFrameWidth + 1, picture.width(), kFrameWidth), colour);
            painter->fillRect(QRect(picture.left(), picture.top(), kFrameWidth, picture.height()), colour);
            painter->fillRect(QRect(picture.right() - kFrameWidth + 1, picture.top(), kFrameWidth, picture.height()), colour);
        }
        const QFont font = thumbCaptionFont(option.font, caption.height());
        painter->setFont(font);
        painter->setPen(option.palette.color(QPalette::WindowText));
        painter->drawText(caption, Qt::AlignCenter, fittedThumbCaption(QFontMetrics(font), caption.width(), cell.number, cell.name));
    }
    painter->restore();
}

bool BrowseCellDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                   const QModelIndex &index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid() || index.row() >= m_cells.count())
        return QAbstractItemDelegate::helpEvent(event, view, option, index);
    const BrowseCells::Cell &cell = m_cells.cell(index.row());
    const QRect caption = placed(m_geometry.caption, option.rect);
    const QString whole = thumbCaption(cell.number, cell.name);
    // The tooltip needs the pointer over the caption and a fitted caption that differs from the
    // whole; the caption rectangle bounds it.
    if (!cell.path.isEmpty() && caption.contains(event->pos()) && shownCaption(index, option.font) != whole) {
        QToolTip::showText(event->globalPos(), shownText(whole), view->viewport(), caption);
        return true;
    }
    // Returning true even here keeps the base class from handling the tooltip itself.
    QToolTip::hideText();
    event->ignore();
    return true;
}
