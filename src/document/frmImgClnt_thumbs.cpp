// The thumbnail strip: page elements, layout, scrolling, marking and the splitter.
#include "document/frmImgClnt.h"

#include "common/VbMath.h"
#include "common/modVars.h"
#include "document/ThumbnailStrip.h"
#include "document/model/Document.h"
#include "platform/KeyCodes.h"
#include "platform/Twips.h"
#include "document/WindowLayout.h"
#include "platform/view/ImageView.h"

#include <QCursor>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>

namespace {

// Geometry of the strip (twips).
constexpr int kCellWidth = 1740;
// Space around and between the cells, also added below the last row and kept above and below a
// thumbnail when scrolling to it.
constexpr int kGap = 280;
constexpr int kThumbWidth = 1460;
constexpr int kThumbHeight = 1825;
// Smaller thumbnails, used only when the scroll bar has narrowed a one-column canvas below
// kNarrowCanvasWidth.
constexpr int kNarrowThumbWidth = 1220;
constexpr int kNarrowThumbHeight = 1525;
constexpr int kNarrowCanvasWidth = 2020;
constexpr int kCellHeight = 2105;
// Width kept free between the strip's frame and the viewport.
constexpr int kViewportInset = layout::kInnerWidthMargin;
// Twips per scroll bar step: a value of 3 puts the canvas top at -600.
constexpr int kScrollUnit = 200;

} // namespace

// The marked set ends as this one page.
void frmImgClnt::markOnly(int index)
{
    m_picChild->clearMarks();
    m_picChild->setMarked(index, true);
}

void frmImgClnt::ixTmb_Click(int index)
{
    // An index outside the document is ignored.
    if (index < 0 || index >= pageCount())
        return;
    // A floating paste belongs to the page it was pasted on, wherever the focus is.
    CommitPendingPaste();
    fnClearSelection();
    // In a single-page document the shown image is copied into the clicked slot and marked;
    // CurPage and the display stay as they are.
    if (isSinglePageDocument()) {
        m_document->replacePage(index, m_ixMain->CopyImageHandle());
        m_picChild->setMarked(index, true);
        return;
    }
    // Shift adds the page to the marked set without showing it or moving CurPage.
    if (m_shiftHeld) {
        m_picChild->setMarked(index, true);
        return;
    }
    // fnStoreCurrentPage writes to CurPage, so edits must be stored before CurPage moves, or they
    // would land on the clicked page.
    if (modVars.PageModified) {
        fnStoreCurrentPage();
        modVars.PageModified = false;
    }
    markOnly(index);
    modVars.CurPage = index;
    // The display takes a one-based page number.
    fnRefreshMainDisplay(index + 1);
    fnScrollTmbToCurrent();
}

void frmImgClnt::fnStoreCurrentPage()
{
    // A single-page document always stores its image at index 0 and keeps no annotations;
    // otherwise an invalid CurPage stores nothing.
    if (isSinglePageDocument()) {
        m_document->replacePage(0, m_ixMain->CopyImageHandle());
        return;
    }
    if (m_document->isValidPage(modVars.CurPage)) {
        m_document->replacePage(modVars.CurPage, m_ixMain->CopyImageHandle());
        fnStorePageAnnotations(modVars.CurPage);
    }
}

void frmImgClnt::fnOrganizeThumbs()
{
    // A single page keeps its thumbnail where it is.
    if (isSinglePageDocument())
        return;
    const int viewportWidth = twips::Width(m_picMain);
    const int viewportHeight = twips::Height(m_picMain);
    const int count = pageCount();

    // The largest number of cells whose total is strictly less than the room, at least one.
    int columns = 0;
    // Worked example: a width of 5000 leaves 4720. The loop stops at 3 (5220), minus one gives 2,
    // and 2 × 1740 = 3480 is the largest total still under 4720.
    while (columns * kCellWidth < viewportWidth - kGap)
        ++columns;
    columns = std::max(1, columns - 1);
    // Rows round up: 5 pages in 2 columns take 3 rows.
    const int rows = (count + columns - 1) / columns;

    int thumbWidth = kThumbWidth;
    int thumbHeight = kThumbHeight;
    // The grid is taller than the viewport, so room is made beside it for the scroll bar before
    // the canvas height is worked out.
    if (viewportHeight < rows * kCellHeight + kGap) {
        twips::setWidth(m_picMain, twips::Width(m_fraTmb) - kViewportInset - int(twips::fromPixelsX(m_vsTmb->sizeHint().width())));
        picMain_Resize();
        if (twips::Width(m_picChild) < kNarrowCanvasWidth && columns == 1) {
            thumbWidth = kNarrowThumbWidth;
            thumbHeight = kNarrowThumbHeight;
        }
        // Three rows of normal thumbnails give (1825 + 280) × 3 + 280 = 6595.
        twips::setHeight(m_picChild, (thumbHeight + kGap) * rows + kGap);
        if (twips::Height(m_picChild) > twips::Height(m_picMain)) {
            twips::setGeometry(m_vsTmb, twips::Left(m_picMain) + twips::Width(m_picMain), twips::Top(m_picMain),
                               int(twips::fromPixelsX(m_vsTmb->sizeHint().width())), twips::Height(m_picMain));
            // With a canvas of 6595 and a viewport of 5000, 1595 / 200 = 7.975 rounds to a maximum
            // of 8.
            m_vsTmb->setMaximum(roundHalfEven(double(twips::Height(m_picChild) - twips::Height(m_picMain)) / kScrollUnit));
            m_vsTmb->show();
        } else {
            // If the canvas fits after all, the bar is dropped and the viewport gets its full
            // width again.
            twips::setWidth(m_picMain, twips::Width(m_fraTmb) - kViewportInset);
            picMain_Resize();
            twips::setHeight(m_picChild, twips::Height(m_picMain));
            m_vsTmb->hide();
        }
    } else {
        twips::setWidth(m_picMain, twips::Width(m_fraTmb) - kViewportInset);
        picMain_Resize();
        m_vsTmb->hide();
    }

    // Cells run left to right, then downwards (the strip places them by this grid).
    m_picChild->setGrid(columns, thumbWidth, thumbHeight);
    // Re-apply the scroll position to the (possibly resized) canvas.
    vsTmb_Change();
}

void frmImgClnt::fnScrollTmbToCurrent()
{
    if (isSinglePageDocument())
        return;
    // Scrolling follows the first marked thumbnail; with none marked the strip stays put.
    const int marked = m_picChild->firstMarked();
    if (marked < 0)
        return;
    const QRect thumb = m_picChild->thumbRectTwips(marked);
    const int top = thumb.top();
    const int height = thumb.height();
    const int value = m_vsTmb->value();
    const int viewport = twips::Height(m_picMain);
    // Below the view, the thumbnail's bottom plus the gap is brought to the bottom edge. Example:
    // viewport 5000, value 0, top 4490, height 1825: 5000 < 6595, so the value becomes round(1595
    // / 200) = 8. Above the view, the top minus the gap is brought to the top edge.
    if (viewport + value * kScrollUnit < top + height + kGap)
        m_vsTmb->setValue(roundHalfEven(double(top + height + kGap - viewport) / kScrollUnit));
    else if (top + kGap < value * kScrollUnit)
        m_vsTmb->setValue(roundHalfEven(double(top - kGap) / kScrollUnit));
}

void frmImgClnt::vsTmb_Change()
{
    twips::setTop(m_picChild, -kScrollUnit * m_vsTmb->value());
}

void frmImgClnt::picMain_Resize()
{
    // The canvas takes the viewport's size; fnOrganizeThumbs then sets its height for the grid.
    twips::setGeometry(m_picChild, 0, 0, twips::Width(m_picMain), twips::Height(m_picMain));
}

void frmImgClnt::ixTmb_DblClick(int index)
{
    ixTmb_Click(index);
    // With shift held the click only marks, so the layout stays.
    if (!m_shiftHeld)
        mnuViewPageOnly_Click();
}

void frmImgClnt::ixTmb_MouseDown(int index, int button, int, double, double)
{
    // Only button 2 acts: it selects the page first and remembers it for the popup's commands.
    if (button != 2)
        return;
    ixTmb_Click(index);
    modVars.PopupThumbIndex = index;
    m_mnuPopTmb->popup(QCursor::pos());
}

void frmImgClnt::ixTmb_KeyDown(int, int keyCode, int shift)
{
    // Arrows are taken only with no modifier held; other keys go to deleteOrEscapeKey.
    if (shift == 0 && stepByArrowKey(keyCode))
        return;
    deleteOrEscapeKey(keyCode);
}

bool frmImgClnt::stepByArrowKey(int keyCode)
{
    // On the strip the arrows move to the page beside, or above and below in the grid of
    // Thumbs Only, as a click on it would; at either end the page stays.
    const int columns = std::max(1, m_picChild->columns());
    // Up and down move a whole row. With 3 columns and CurPage 4, Up goes to 1 and Down goes to 7
    // if that page exists.
    int step = 0;
    switch (keyCode) {
    case keycodes::VkLeft: step = -1; break;
    case keycodes::VkRight: step = 1; break;
    case keycodes::VkUp: step = -columns; break;
    case keycodes::VkDown: step = columns; break;
    default: return false;
    }
    const int page = modVars.CurPage + step;
    if (page >= 0 && page < pageCount())
        ixTmb_Click(page);
    // Even at an end, where no page changes, the strip and navigation are refreshed and the key
    // counts as handled.
    fnScrollTmbToCurrent();
    fnSetPageNavState();
    return true;
}
