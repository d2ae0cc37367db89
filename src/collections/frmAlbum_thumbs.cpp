// The thumbnail pages: 48 cells a page, 6 a row, scrolled in steps of 200 twips.
#include "collections/frmAlbum.h"

#include "collections/AlbumListModel.h"
#include "collections/FittedPreview.h"
#include "collections/ThumbCaption.h"
#include "common/FileTypes.h"
#include "platform/Dialogs.h"
#include "platform/Screen.h"
#include "platform/Twips.h"
#include "platform/view/ImageView.h"

#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QItemSelectionModel>
#include <QLabel>
#include <QScrollBar>
#include <QTreeView>

#include <cmath>

namespace {

// Scroll-bar values are multiplied by this to give the child's offset in twips.
constexpr int kScrollUnit = 200;     // twips per scroll-bar step
constexpr int kCellLeft = 280;
// Horizontal distance between the left edges of neighbouring cells.
constexpr int kCellPitchX = 1740;
constexpr int kRowGap = 2155;        // row pitch less the caption height
// Space between a picture's bottom and its caption.
constexpr int kCaptionGap = 50;

// nearbyint follows the current floating-point rounding mode; under the default mode 2.5 gives 2
// and 3.5 gives 4.
int roundHalfEven(double value) { return int(std::nearbyint(value)); }

QString nameOf(const QString &path)
{
    // Either separator ends the folder part; with neither, -1 + 1 keeps the whole string, so
    // "a\b/c.jpg" gives "c.jpg".
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(slash + 1);
}

} // namespace

// The list rows shown on the page, one per filled cell, in cell order.
QList<int> frmAlbum::thumbCellRecords() const
{
    QList<int> rows;
    for (int k = 0; k < m_thumbCount; ++k)
        rows.append(m_cellRecord[size_t(k)]);
    return rows;
}

void frmAlbum::fnClearThumbs()
{
    // Every cell is reset, not just the filled ones, and the arrangement then sizes the area for
    // zero rows.
    for (int k = 0; k < kCellsPerPage; ++k) {
        m_ixTmb[size_t(k)]->setFileName(QString());
        m_lblTmb[size_t(k)]->clear();
        m_lblTmb[size_t(k)]->setToolTip(QString());
        m_ixTmb[size_t(k)]->hide();
        m_lblTmb[size_t(k)]->hide();
        m_ixTmb[size_t(k)]->setFrameStyle(0);
        m_ixTmb[size_t(k)]->setToolTip(QString());
    }
    m_cellRecord.fill(-1);
    m_thumbCount = 0;
    fnArrangeThumbs(m_thumbCount);
}

// Pages are counted from 1 and cover list positions from (page - 1) * kCellsPerPage. visited
// counts records, not cells, so records that are skipped leave the page short instead of pulling
// in records from the next page.
void frmAlbum::fnFillThumbPage(int page)
{
    screen::BusyPointer busy;
    fnClearThumbs();
    m_thumbCount = 0;
    const int count = m_records->rowCount();
    const QItemSelectionModel *selection = m_lsvAlbum->selectionModel();
    AlbumPathResolver paths;
    int cell = 0;
    // Only the type of each file is learnt here; the cells decode their pictures off the
    // UI thread when they are painted.
    for (int i = std::max(0, (page - 1) * kCellsPerPage), visited = 0; i < count && visited < kCellsPerPage; ++i, ++visited) {
        const QString path = m_records->path(i);
        ImageView *view = m_ixTmb[size_t(cell)];
        const QString real = paths.resolve(path);
        if (real.isEmpty())
            continue;   // nothing to read: the record takes no cell
        view->setFileName(real);
        // The cell index does not move on, so the next record writes over this cell's file name.
        if (view->FileType() == 0)
            continue;
        // The remark is the tooltip; a long one shows its start alone.
        view->setToolTip(m_records->shownRemarks(i));
        setThumbCaption(m_lblTmb[size_t(cell)], i + 1, nameOf(path));
        if (selection->isRowSelected(i))
            view->setFrameStyle(3);
        // m_cellRecord ties each cell to its list row; scrolling to the selection and
        // passOverUnreadable rely on it.
        m_cellRecord[size_t(cell)] = i;
        ++cell;
        m_thumbCount = cell;
    }
    // A cell that took a file that did not load holds nothing.
    if (cell < kCellsPerPage)
        m_ixTmb[size_t(cell)]->setFileName(QString());
    setRecButton("prev", page > 1);
    // The product is widened so a large page number cannot overflow int; page 3 of 150 records
    // gives 144 < 150, so next stays on.
    setRecButton("next", qint64(page) * kCellsPerPage < count);
    m_vsTmb->setValue(0);
    fnArrangeThumbs(m_thumbCount);
    if (const int row = selectedItem(); row >= 0)
        fnScrollTmbToSelected(row);
}

// Drops one cell by shifting every later cell down a place, file, frame, caption, tooltips and row
// link together, then empties the freed last cell. A cell outside the filled range is ignored.
void frmAlbum::passOverUnreadable(int cell)
{
    if (cell < 0 || cell >= m_thumbCount)
        return;
    for (int k = cell; k + 1 < m_thumbCount; ++k) {
        ImageView *to = m_ixTmb[size_t(k)];
        const ImageView *from = m_ixTmb[size_t(k + 1)];
        to->setFileName(from->FileName());
        to->setToolTip(from->toolTip());
        to->setFrameStyle(from->FrameStyle());
        m_lblTmb[size_t(k)]->setText(m_lblTmb[size_t(k + 1)]->text());
        m_lblTmb[size_t(k)]->setToolTip(m_lblTmb[size_t(k + 1)]->toolTip());
        m_cellRecord[size_t(k)] = m_cellRecord[size_t(k + 1)];
    }
    // The count drops first, so with five cells the one emptied is index 4.
    const size_t last = size_t(--m_thumbCount);
    m_ixTmb[last]->setFileName(QString());
    m_ixTmb[last]->setFrameStyle(0);
    m_ixTmb[last]->setToolTip(QString());
    m_ixTmb[last]->hide();
    m_lblTmb[last]->clear();
    m_lblTmb[last]->setToolTip(QString());
    m_lblTmb[last]->hide();
    m_cellRecord[last] = -1;
    fnArrangeThumbs(m_thumbCount);
}

void frmAlbum::fnArrangeThumbs(int cellCount)
{
    const int captionHeight = twips::Height(m_lblTmb[0]);
    // Rows round up: with 6 cells a row, 13 cells need 3 rows.
    const int rows = (cellCount + kCellsPerRow - 1) / kCellsPerRow;
    twips::setHeight(m_picChild, (captionHeight + kRowGap) * rows + 280);
    const int viewportHeight = twips::Height(m_picMain);
    const int frameWidth = twips::Width(m_fraTmb);
    const int left = twips::Left(m_picMain);
    // The two tests are separate; when the heights are equal neither runs and the scroll bar and
    // width stay as they were.
    if (twips::Height(m_picChild) < viewportHeight) {
        m_vsTmb->hide();
        twips::setWidth(m_picMain, roundHalfEven(frameWidth - 2.5 * left));
        twips::setHeight(m_picChild, viewportHeight);
    }
    if (twips::Height(m_picChild) > viewportHeight) {
        m_vsTmb->show();
        twips::setWidth(m_picMain, roundHalfEven(frameWidth - 2.5 * left - twips::Width(m_vsTmb)));
        // The maximum counts the overflow in scroll units: a child 5000 twips high in a 3000
        // viewport gives 10.
        m_vsTmb->setMaximum(roundHalfEven((twips::Height(m_picChild) - viewportHeight) / double(kScrollUnit)));
        // At least one step, so a viewport lower than one unit still pages.
        m_vsTmb->setPageStep(std::max(1, viewportHeight / kScrollUnit));
    }
    twips::setLeft(m_vsTmb, left + twips::Width(m_picMain));
    picMain_Resize();
    // Only the first cellCount cells are placed and shown; the rest keep whatever hidden state
    // callers gave them.
    for (int k = 0; k < cellCount && k < kCellsPerPage; ++k) {
        ImageView *view = m_ixTmb[size_t(k)];
        QLabel *caption = m_lblTmb[size_t(k)];
        const int cellLeft = kCellLeft + kCellPitchX * (k % kCellsPerRow);
        // Rows stack from 280 twips down, each one caption height plus kRowGap below the last.
        const int cellTop = 280 + (captionHeight + kRowGap) * (k / kCellsPerRow);
        twips::setLeft(view, cellLeft);
        twips::setTop(view, cellTop);
        twips::setLeft(caption, cellLeft);
        twips::setTop(caption, cellTop + twips::Height(view) + kCaptionGap);
        view->show();
        caption->show();
    }
}

void frmAlbum::fnScrollTmbToSelected(int itemIndex)
{
    // The cell is looked up in the page's own table: records skipped on the page (files
    // that did not load) would throw arithmetic on list positions off.
    int cell = -1;
    for (int k = 0; k < m_thumbCount; ++k) {
        if (m_cellRecord[size_t(k)] == itemIndex) {
            cell = k;
            break;
        }
    }
    if (cell < 0)
        return;
    cell = std::max(cell, 1);   // cells 0 and 1 share the first row
    // The search above only finds cells below m_thumbCount, so this clamp acts only when the page
    // has one cell and the raise to 1 went past it.
    if (cell >= m_thumbCount)
        cell = m_thumbCount - 1;
    const QLabel *caption = m_lblTmb[size_t(cell)];
    const int bottom = twips::Top(caption) + twips::Height(caption) + 280;
    const int seen = twips::Height(m_picMain) + m_vsTmb->value() * kScrollUnit;
    const int cellTop = twips::Top(m_ixTmb[size_t(cell)]);
    // Example: bottom 6000, viewport 4000, value 0; 4000 < 6000, so the bar moves to (6000 - 4000)
    // / 200 = 10. Otherwise, a cell whose top lies above the scrolled-off part brings it back.
    if (seen < bottom)
        m_vsTmb->setValue(roundHalfEven((bottom - twips::Height(m_picMain)) / double(kScrollUnit)));
    else if (cellTop + 280 < m_vsTmb->value() * kScrollUnit)
        m_vsTmb->setValue(roundHalfEven((cellTop - 280) / double(kScrollUnit)));
}

void frmAlbum::vsTmb_Change()
{
    // Each step moves the child up one scroll unit, 200 twips.
    twips::setTop(m_picChild, -kScrollUnit * m_vsTmb->value());
}

void frmAlbum::picMain_Resize()
{
    twips::setWidth(m_picChild, twips::Width(m_picMain));
}

// Pressing a loaded cell frames it alone, loads its file into the preview and shows the magnifier
// over the cell. The magnifier is made on the first press and kept; releasing the mouse only
// closes it.
void frmAlbum::ixTmb_MouseDown(int index)
{
    ImageView *cell = m_ixTmb[size_t(index)];
    if (cell->FileType() == 0)
        return;
    for (ImageView *view : m_ixTmb)
        view->setFrameStyle(0);
    cell->setFrameStyle(3);
    // The preview keeps the page it showed last, as far as this file has that page.
    emptyPreview();
    showPreviewPage(m_ixPre, cell->FileName(), m_ixPre->PageNumber());
    m_lblFileFormat->setText(fnGetFormatDesc(m_ixPre->FileType()));
    m_lblFileSize->setText(QString::number(m_ixPre->FileSize()) + QStringLiteral(" bytes"));
    if (m_ixPre->FileType() != 0) {
        m_lblNumPages->setText(QString::number(m_ixPre->PageCount(m_ixPre->FileName())));
        m_lblBPP->setText(QString::number(m_ixPre->BitsPerPixel()));
    }
    if (fnIsMultiPageType(m_ixPre->FileType())) {
        m_previewPageCount = m_ixPre->PageCount(m_ixPre->FileName());
        setMultiButton("prev", m_ixPre->PageNumber() > 1);
        setMultiButton("next", m_previewPageCount >= 2 && m_ixPre->PageNumber() < m_previewPageCount);
    } else {
        setMultiButton("prev", false);
        setMultiButton("next", false);
    }
    // Storing a page stays off here whatever the file is.
    setMultiButton("set", false);
    if (!m_magnifier)
        m_magnifier = new frmMagWindow(this);
    m_magnifier->showOverCell(cell, cell->CopyImageHandle());
}

void frmAlbum::ixTmb_MouseUp()
{
    if (m_magnifier)
        m_magnifier->close();
}
