/*
 * Lays the page thumbnails out as a grid in twips, converts each cell to pixels for painting and
 * hit testing, and turns mouse, key and wheel input into the window's thumbnail events.
 * PageThumbDelegate draws one cell; ThumbnailStrip picks the cells to paint, tells PageListModel
 * which rows are in sight and how many cells it drew, and decides per cell whether painting may
 * ask for the rendition. Two single-shot timers hold those requests back: one for cells peeking in
 * at an edge, one until the strip stops moving.
 */
#include "document/ThumbnailStrip.h"

#include "platform/KeyCodes.h"
#include "platform/Twips.h"

#include <QApplication>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr int kGap = 280;           // around cells (twips)
constexpr int kCaptionGap = 10;     // caption below its thumbnail
constexpr int kCaptionHeight = 240;
const QColor kCaptionBack(0x80, 0x80, 0x80);
const QColor kPlaceholder(0xF4, 0xF4, 0xF4);
const QColor kPlaceholderEdge(0xC8, 0xC8, 0xC8);
// How long a peeking cell waits for its picture, and how much of it counts as peeking.
constexpr int kPeekWaitMs = 1000;
constexpr int kPeekingPart = 4;   // less than a quarter of the thumbnail shown
// A strip that has not moved for this long is at rest.
constexpr int kRestMs = 150;

// True when less than a quarter of the thumbnail's height or width lies inside shown: of a
// 100-pixel-high thumbnail, 24 rows in view peek (96 < 100) and 25 do not. A thumbnail wholly out
// of view peeks too, its intersection being empty.
bool peeks(const QRect &thumb, const QRect &shown)
{
    const QRect part = thumb.intersected(shown);
    return part.height() * kPeekingPart < thumb.height() || part.width() * kPeekingPart < thumb.width();
}

} // namespace

// --- PageThumbDelegate ---

void PageThumbDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    paintCell(painter, option, index, true);
}

void PageThumbDelegate::paintCell(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                                  bool askForPicture) const
{
    // option.rect is the thumbnail; the caption's rectangle comes in the option's
    // decoration size as (its top offset, its height).
    const QRect area = option.rect;
    // DecorationRole starts the reduction of a page not yet made; ReadyRenditionRole only reads
    // what is held, so a cell painted without asking gets a null image and the placeholder.
    const QImage rendition =
        index.data(askForPicture ? int(Qt::DecorationRole) : int(PageListModel::ReadyRenditionRole)).value<QImage>();
    painter->fillRect(area, option.palette.color(QPalette::Window));
    if (rendition.isNull()) {
        painter->fillRect(area, kPlaceholder);
        painter->setPen(kPlaceholderEdge);
        painter->drawRect(area.adjusted(0, 0, -1, -1));
        if (index.data(PageListModel::RenditionFailedRole).toBool()) {
            // A page that could not be read shows a cross rather than staying blank.
            painter->setPen(QPen(QColor(190, 60, 60), 1));
            // The cross spans the middle third each way: a 90 by 120 thumbnail gets a 30 by 40
            // mark.
            const QRect mark = area.adjusted(area.width() / 3, area.height() / 3, -area.width() / 3, -area.height() / 3);
            painter->drawLine(mark.topLeft(), mark.bottomRight());
            painter->drawLine(mark.topRight(), mark.bottomLeft());
        }
    } else {
        // Fitted keeping its proportions and set at the top-left corner: a 200 by 100 rendition in
        // 90 by 120 shows as 90 by 45, the window colour below it.
        const QSize shown = rendition.size().scaled(area.size(), Qt::KeepAspectRatio);
        const QRect target(area.topLeft(), shown);
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter->drawImage(target, rendition);
    }
    if (option.state & QStyle::State_Selected) {
        const QColor colour = option.palette.color(QPalette::Highlight);
        painter->fillRect(QRect(area.left(), area.top(), area.width(), kFrameWidth), colour);
        // bottom() is the last pixel row, so for rows 0 to 119 and a frame of 3 the band covers
        // rows 117 to 119.
        painter->fillRect(QRect(area.left(), area.bottom() - kFrameWidth + 1, area.width(), kFrameWidth), colour);
        painter->fillRect(QRect(area.left(), area.top(), kFrameWidth, area.height()), colour);
        painter->fillRect(QRect(area.right() - kFrameWidth + 1, area.top(), kFrameWidth, area.height()), colour);
    }
    const QRect captionRect(area.left(), area.top() + option.decorationSize.width(), area.width(),
                            option.decorationSize.height());
    painter->fillRect(captionRect, kCaptionBack);
    painter->setPen(option.palette.color(QPalette::WindowText));
    painter->setFont(option.font);
    painter->drawText(captionRect, Qt::AlignCenter, index.data(Qt::DisplayRole).toString());
    // The strip holding the keyboard shows it around the marked page's caption.
    if ((option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_Selected)) {
        painter->setPen(QPen(option.palette.color(QPalette::Highlight), 2, Qt::DotLine));
        painter->drawRect(captionRect.adjusted(1, 1, -1, -1));
    }
}

QSize PageThumbDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return option.rect.size();
}

// --- ThumbnailStrip ---

ThumbnailStrip::ThumbnailStrip(PageListModel &model, QWidget *parent)
    : QWidget(parent), m_model(model), m_selection(new QItemSelectionModel(&model, this))
{
    // Tab reaches the strip too, so the pages can be chosen with the keyboard alone.
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent fills every exposed pixel itself, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Each timer is restarted by its event, the peek wait by every peeking paint and the rest wait
    // by every move, so it fires only once those events stop for its interval.
    m_peekWait.setSingleShot(true);
    m_peekWait.setInterval(kPeekWaitMs);
    connect(&m_peekWait, &QTimer::timeout, this, &ThumbnailStrip::askForPeekingPictures);
    m_restWait.setSingleShot(true);
    m_restWait.setInterval(kRestMs);
    connect(&m_restWait, &QTimer::timeout, this, &ThumbnailStrip::askForPicturesInSight);
    // A changed range, such as a rendition arriving, repaints just those rows' cells.
    connect(&model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &from, const QModelIndex &to) {
        for (int row = from.row(); row <= to.row(); ++row)
            updateRow(row);
    });
    connect(&model, &QAbstractItemModel::rowsInserted, this, [this] { update(); });
    connect(&model, &QAbstractItemModel::rowsRemoved, this, [this] { update(); });
    // After a reset the pressed page and the page keys go to may no longer exist.
    connect(&model, &QAbstractItemModel::modelReset, this, [this] {
        m_pressed = m_focusPage = -1;
        update();
    });
    connect(m_selection, &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection &selected, const QItemSelection &deselected) {
                for (const QModelIndex &index : selected.indexes())
                    updateRow(index.row());
                for (const QModelIndex &index : deselected.indexes())
                    updateRow(index.row());
            });
}

void ThumbnailStrip::setGrid(int columns, int thumbWidth, int thumbHeight)
{
    // At least one column, so the index % and / in thumbRectTwips never divide by zero.
    columns = std::max(1, columns);
    if (columns == m_columns && thumbWidth == m_thumbWidth && thumbHeight == m_thumbHeight)
        return;
    m_columns = columns;
    m_thumbWidth = thumbWidth;
    m_thumbHeight = thumbHeight;
    // The model works in device pixels, so at a ratio of 2 the box is twice the thumbnail's pixel
    // size.
    const double ratio = devicePixelRatioF();
    m_model.setRenditionBox(QSize(int(std::lround(twips::pixelsX(thumbWidth) * ratio)),
                                  int(std::lround(twips::pixelsY(thumbHeight) * ratio))));
    update();
}

QRect ThumbnailStrip::thumbRectTwips(int index) const
{
    // Cells fill rows left to right: with 3 columns page 7 is row 2, column 1, at x =
    // (m_thumbWidth + kGap) + kGap.
    const int c = index % m_columns;
    const int r = index / m_columns;
    return QRect((m_thumbWidth + kGap) * c + kGap, (m_thumbHeight + kGap) * r + kGap, m_thumbWidth, m_thumbHeight);
}

QRect ThumbnailStrip::captionRectTwips(int index) const
{
    const QRect thumb = thumbRectTwips(index);
    return QRect(thumb.left(), thumb.top() + thumb.height() + kCaptionGap, thumb.width(), kCaptionHeight);
}

// Both corners are converted rather than the size, so rectangles sharing an edge in twips still
// share it in pixels.
QRect ThumbnailStrip::pixelRect(const QRect &r) const
{
    const int left = twips::pixelsX(r.left());
    const int top = twips::pixelsY(r.top());
    return QRect(left, top, twips::pixelsX(r.left() + r.width()) - left, twips::pixelsY(r.top() + r.height()) - top);
}

QRect ThumbnailStrip::thumbRect(int index) const
{
    return pixelRect(thumbRectTwips(index));
}

int ThumbnailStrip::indexAt(QPoint position) const
{
    const int count = m_model.rowCount();
    if (count == 0)
        return -1;
    // Only the cells of the row under the position can hold it.
    const int rowHeight = m_thumbHeight + kGap;
    // A position above the first cell clamps to row 0; that row's cells and the next row's are
    // tested in pixels, and a position in a gap matches none and gives -1.
    const int row = std::max(0, int((twips::fromPixelsY(position.y()) - kGap) / rowHeight));
    for (int i = row * m_columns; i < std::min(count, (row + 2) * m_columns); ++i) {
        if (thumbRect(i).contains(position))
            return i;
    }
    return -1;
}

bool ThumbnailStrip::isMarked(int index) const
{
    return m_selection->isSelected(m_model.index(index));
}

void ThumbnailStrip::setMarked(int index, bool marked)
{
    const QModelIndex at = m_model.index(index);
    if (at.isValid())
        m_selection->select(at, marked ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

void ThumbnailStrip::clearMarks()
{
    m_selection->clearSelection();
}

int ThumbnailStrip::firstMarked() const
{
    const QList<int> marked = markedPages();
    return marked.isEmpty() ? -1 : marked.first();
}

QList<int> ThumbnailStrip::markedPages() const
{
    QList<int> rows;
    for (const QModelIndex &index : m_selection->selectedIndexes())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void ThumbnailStrip::updateRow(int row)
{
    if (row < 0)
        return;
    const QRect thumb = thumbRect(row);
    // The cell's thumbnail and caption together, grown a pixel each way: the delegate places the
    // caption by an offset converted apart from the caption's own position, and the two may round
    // a pixel apart.
    update(thumb.united(pixelRect(captionRectTwips(row))).adjusted(-1, -1, 1, 1));
}

void ThumbnailStrip::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect exposed = event->rect();
    painter.fillRect(exposed, palette().color(QPalette::Window));
    const int count = m_model.rowCount();
    if (count == 0)
        return;
    // Only the rows the exposed area crosses are drawn, so only they ask for renditions.
    const int rowHeight = m_thumbHeight + kGap;
    // Exposed pixels map to rows of cells, widened by a row each way: with rows 2105 twips apart,
    // an area from 3000 to 5000 twips gives rows 0 to 3.
    const int firstRow = std::max(0, int((twips::fromPixelsY(exposed.top()) - kGap) / rowHeight) - 1);
    const int lastRow = int(twips::fromPixelsY(exposed.bottom()) / rowHeight) + 1;
    const int first = std::min(count, firstRow * m_columns);
    const int last = std::min(count - 1, (lastRow + 1) * m_columns - 1);
    const int captionOffset = twips::pixelsY(m_thumbHeight + kCaptionGap);
    const int captionHeight = twips::pixelsY(kCaptionHeight);
    // The unobscured part of the canvas, the cells in sight; exposed may be a smaller damaged
    // piece, so peeking and the rows reported to the model are judged against this instead.
    const QRect shown = visibleRegion().boundingRect();
    if (!shown.isEmpty()) {
        const int firstShownRow = std::max(0, int((twips::fromPixelsY(shown.top()) - kGap) / rowHeight));
        const int lastShownRow = int(twips::fromPixelsY(shown.bottom()) / rowHeight);
        // Both ends are clamped to the last page; the model drops waiting reductions for pages
        // outside this range.
        m_model.noteRowsShown(std::min(count - 1, firstShownRow * m_columns),
                              std::min(count - 1, (lastShownRow + 1) * m_columns - 1));
    }
    int painted = 0;
    for (int i = first; i <= last; ++i) {
        const QRect thumb = thumbRect(i);
        if (!exposed.intersects(thumb.adjusted(0, 0, 0, captionOffset + captionHeight)))
            continue;
        QStyleOptionViewItem option;
        option.initFrom(this);
        option.rect = thumb;
        option.decorationSize = QSize(captionOffset, captionHeight);
        const QModelIndex index = m_model.index(i);
        if (m_selection->isSelected(index))
            option.state |= QStyle::State_Selected;
        // A peeking cell is remembered and the peek wait restarted, so its picture is asked for
        // only once peeking paints stop.
        const bool peeking = peeks(thumb, shown);
        if (peeking) {
            m_peeking.insert(i);
            m_peekWait.start();
        }
        // While moving, each cell shows only what the model already holds; askForPicturesInSight
        // asks afterwards.
        m_delegate.paintCell(&painter, option, index, !peeking && !m_moving);
        ++painted;
    }
    m_model.noteCellsShown(painted);
}

void ThumbnailStrip::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (event->pos() == event->oldPos())
        return;   // placed anew where it was
    // One move (a page shown, the document opened) asks for what comes into sight; a move
    // close behind another is the strip on its way somewhere.
    if (m_restWait.isActive())
        m_moving = true;
    // m_moving is set only by a move arriving within kRestMs of the one before, so a single move's
    // paint still asks for its pictures at once.
    m_restWait.start();
}

void ThumbnailStrip::askForPicturesInSight()
{
    // Clears the flag either way; after a single move the cells already asked while painting.
    if (!std::exchange(m_moving, false))
        return;
    const QRect shown = visibleRegion().boundingRect();
    // Cells in page order up to the first whose top lies below the view; peeking ones are left to
    // the peek wait, and reading the decoration role is what starts the model's reduction, its
    // value being discarded.
    for (int i = 0; i < m_model.rowCount(); ++i) {
        const QRect thumb = thumbRect(i);
        if (thumb.top() > shown.bottom())
            break;
        if (thumb.intersects(shown) && !peeks(thumb, shown))
            m_model.index(i).data(Qt::DecorationRole);
    }
}

void ThumbnailStrip::askForPeekingPictures()
{
    // Takes and empties the set, so each row is asked once per wait; rows gone since are skipped.
    const QSet<int> rows = std::exchange(m_peeking, {});
    for (const int row : rows) {
        if (row < m_model.rowCount())
            m_model.index(row).data(Qt::DecorationRole);
    }
}

void ThumbnailStrip::mousePressEvent(QMouseEvent *event)
{
    const int index = indexAt(event->position().toPoint());
    m_suppressClick = false;
    m_pressed = event->button() == Qt::LeftButton ? index : -1;
    if (index < 0) {
        // A press outside every cell gets QWidget's default handling and sends no MouseDown.
        QWidget::mousePressEvent(event);
        return;
    }
    m_focusPage = index;
    const QRect thumb = thumbRect(index);
    const QPointF local = event->position() - thumb.topLeft();
    emit MouseDown(index, keycodes::buttonCode(event->button()), keycodes::shiftState(event->modifiers()),
                   twips::fromPixelsX(int(local.x())), twips::fromPixelsY(int(local.y())));
    event->accept();
}

void ThumbnailStrip::mouseReleaseEvent(QMouseEvent *event)
{
    const int index = indexAt(event->position().toPoint());
    // A click needs the left release over the cell the left press went down on, and not right
    // after a double click.
    const bool click = event->button() == Qt::LeftButton && index >= 0 && index == m_pressed && !m_suppressClick;
    // State resets only once every button is up, so releasing another button mid-press keeps the
    // pending click.
    if (event->buttons() == Qt::NoButton) {
        m_pressed = -1;
        m_suppressClick = false;
    }
    if (click)
        emit Click(index);
    event->accept();
}

void ThumbnailStrip::mouseDoubleClickEvent(QMouseEvent *event)
{
    const int index = indexAt(event->position().toPoint());
    // The release that follows a double click is not a click of its own.
    m_suppressClick = true;
    if (index >= 0)
        emit DblClick(index);
    event->accept();
}

void ThumbnailStrip::keyPressEvent(QKeyEvent *event)
{
    // Reached with Tab rather than a click, the keys go to the marked page.
    const int page = m_focusPage >= 0 && m_focusPage < m_model.rowCount() ? m_focusPage : firstMarked();
    if (page < 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    emit KeyDown(page, keycodes::virtualKey(event->key(), event->modifiers()), keycodes::shiftState(event->modifiers()));
    event->accept();
}

void ThumbnailStrip::wheelEvent(QWheelEvent *event)
{
    // Notches of 120; a fine-grained wheel adds up until it makes one.
    m_wheelRemainder += event->angleDelta().y();
    // Integer division rounds toward zero, so partial turns carry either way: deltas of 60 then 90
    // give one step and leave 30.
    const int steps = m_wheelRemainder / 120;
    m_wheelRemainder -= steps * 120;
    if (steps != 0)
        emit wheelTurned(steps);
    event->accept();
}
