#include "collections/BrowsePane.h"

#include <QStyle>

#include <algorithm>

BrowsePane::BrowsePane(int columns, int pitch, int gap, QWidget *parent)
    : QListView(parent)
    // One pixel more than the cells and their gaps take: a row of them, and no room for one
    // more (a cell is wider than the scroll bar that may leave room to spare).
    , m_canvasWidth(gap + columns * pitch + 1)
{
    setMinimumWidth(m_canvasWidth + barWidth() + 2 * frameWidth());
}

int BrowsePane::barWidth() const
{
    return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
}

void BrowsePane::resizeEvent(QResizeEvent *event)
{
    // The viewport keeps the canvas's width (and the bar's, while no bar is shown), so the
    // row breaks where it always did.
    const int spare = contentsRect().width() - m_canvasWidth - barWidth();
    setViewportMargins(0, 0, std::max(0, spare), 0);
    QListView::resizeEvent(event);
}
