// The records list, the preview of the chosen record and the switch between list and thumbnails.
#include "collections/frmAlbum.h"

#include "collections/AlbumListModel.h"
#include "collections/AlbumMessages.h"
#include "collections/FittedPreview.h"
#include "common/FileTypes.h"
#include "platform/Dialogs.h"
#include "platform/LongWork.h"
#include "platform/view/ImageView.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTreeView>

#include <algorithm>
#include <numeric>

namespace {

const QString kSorting = QStringLiteral("Sorting the album...");

} // namespace

// The selection is kept as one flag per old row, the list is sorted, and the flags are turned back
// into ranges over the new rows. order[newRow] gives the old row that now sits there, so chosen is
// always indexed through order.
void frmAlbum::sortRecords()
{
    // The selection is carried across by hand: the list's own way keeps a handle on every
    // selected row, hundreds of megabytes when a million are selected.
    QItemSelectionModel *selection = m_lsvAlbum->selectionModel();
    const int current = selection->currentIndex().row();
    // Rows in each selected range, top to bottom inclusive, are flagged by their position before
    // the sort.
    std::vector<bool> chosen(size_t(m_records->rowCount()), false);
    for (const QItemSelectionRange &range : selection->selection())
        std::fill(chosen.begin() + range.top(), chosen.begin() + range.bottom() + 1, true);
    // Clearing the selection before the rows move leaves the flags as the only record of it.
    selection->clear();
    // A long album is sorted off the window's thread.
    std::vector<int> order = m_records->setSorted(true, [](const std::function<void()> &work) {
        longwork::runToEnd<bool>(
            [&work] {
                work();
                return true;
            },
            kSorting);
    });
    // An empty order is taken to mean the rows did not move: the identity order maps every flag
    // back onto its own row.
    if (order.empty()) {
        order.resize(chosen.size());
        std::iota(order.begin(), order.end(), 0);
    }
    // One range per run of selected rows in their new order.
    QItemSelection kept;
    const int lastColumn = m_records->columnCount() - 1;
    int currentRow = -1;
    // Example: order [2,0,1] with old rows 0 and 1 selected; new row 0 holds old row 2 and is
    // skipped, rows 1 and 2 both hold chosen rows, so one range covers new rows 1 to 2.
    for (size_t row = 0; row < order.size();) {
        // The current row is found on both paths, selected or not; with no current index current
        // is -1 and matches no entry.
        if (order[row] == current)
            currentRow = int(row);
        if (!chosen[size_t(order[row])]) {
            ++row;
            continue;
        }
        size_t last = row;
        while (last + 1 < order.size() && chosen[size_t(order[last + 1])]) {
            ++last;
            if (order[last] == current)
                currentRow = int(last);
        }
        kept.append(QItemSelectionRange(m_records->index(int(row), 0), m_records->index(int(last), lastColumn)));
        row = last + 1;
    }
    selection->select(kept, QItemSelectionModel::Select);
    if (currentRow >= 0)
        selection->setCurrentIndex(m_records->index(currentRow, 0), QItemSelectionModel::NoUpdate);
}

// The preview is filled from the selected row's resolved path and stored page. Format and size are
// always written; page count and bit depth only when the file type is nonzero.
void frmAlbum::lsvAlbum_Click()
{
    const int row = selectedItem();
    if (row < 0)
        return;
    emptyPreview();
    // A record whose file cannot be read (or a path no file system takes) loads nothing.
    showPreviewPage(m_ixPre, AlbumPathResolver().resolve(m_records->path(row)), AlbumFile::pageNumber(m_records->page(row)));
    m_lblFileFormat->setText(fnGetFormatDesc(m_ixPre->FileType()));
    m_lblFileSize->setText(QString::number(m_ixPre->FileSize()) + QStringLiteral(" bytes"));
    if (m_ixPre->FileType() != 0) {
        m_lblNumPages->setText(QString::number(m_ixPre->PageCount(m_ixPre->FileName())));
        m_lblBPP->setText(QString::number(m_ixPre->BitsPerPixel()));
    }
    if (fnIsMultiPageType(m_ixPre->FileType())) {
        m_previewPageCount = m_ixPre->PageCount(m_ixPre->FileName());
        setMultiButton("prev", m_ixPre->PageNumber() > 1);
        // A multi-page type with a single page leaves only the backward button to the page number,
        // and that is off on page 1.
        if (m_previewPageCount < 2) {
            setMultiButton("set", false);
            setMultiButton("next", false);
        } else {
            setMultiButton("set", true);
            setMultiButton("next", m_ixPre->PageNumber() < m_previewPageCount);
        }
    } else {
        for (const char *key : {"set", "prev", "next"})
            setMultiButton(key, false);
    }
    setUpDownButtons();
}

// The remark is stored trimmed and in capitals, so "  old box " is kept as "OLD BOX".
void frmAlbum::lsvAlbum_DblClick()
{
    const int row = selectedItem();
    if (row < 0)
        return;
    const QString old = m_records->record(row).remarks;
    const std::optional<QString> answer = dialogs::provider().inputBox(album::kRemarksPrompt, album::kRemarksTitle, old, this);
    // Cancelling the box keeps the remark as it was.
    if (!answer)
        return;
    const QString remark = answer->trimmed().toUpper();
    // Only a real change marks the album modified, though setRemarks runs either way.
    if (remark != old)
        markModified();
    m_records->setRemarks(row, remark);
}

void frmAlbum::tlbMulti_ButtonClick(const QString &key)
{
    if (key == QLatin1String("prev") || key == QLatin1String("next")) {
        const bool back = key == QLatin1String("prev");
        // The step is not bounded here; the first and last pages are kept by the buttons being
        // turned off at the ends.
        showPreviewPage(m_ixPre, m_ixPre->FileName(), m_ixPre->PageNumber() + (back ? -1 : 1));
        if (back) {
            if (m_ixPre->PageNumber() <= 1)
                setMultiButton("prev", false);
            setMultiButton("next", true);
        } else {
            if (m_ixPre->PageNumber() >= m_previewPageCount)
                setMultiButton("next", false);
            setMultiButton("prev", true);
        }
    } else if (key == QLatin1String("set")) {
        // With no record chosen there is nothing to store the page in.
        const int row = selectedItem();
        if (row < 0)
            return;
        // The page is stored as text in the record.
        m_records->setPage(row, QString::number(m_ixPre->PageNumber()));
        markModified();
    }
}

// With three or more records the sort is asked about first; with fewer it sorts at once and does
// not mark the album modified.
void frmAlbum::chkSort_Click()
{
    if (m_sortChanging)
        return;
    if (m_chkSort->isChecked()) {
        if (m_records->rowCount() >= 3) {
            if (dialogs::askConfirmation(album::kSortQuestion, dialogs::Buttons::YesNo, this) == dialogs::Answer::Yes) {
                sortRecords();
                setRecButton("up", false);
                setRecButton("down", false);
                markModified();
            } else {
                // m_sortChanging makes the click raised by unchecking the box in code return at
                // once instead of running this method again.
                m_sortChanging = true;
                m_chkSort->setChecked(false);
                m_sortChanging = false;
                m_records->setSorted(false);
                setRecButton("up", true);
                setRecButton("down", true);
            }
        } else {
            sortRecords();
            setRecButton("up", false);
            setRecButton("down", false);
        }
        return;
    }
    m_records->setSorted(false);
    setRecButton("up", true);
    setRecButton("down", true);
}

// Add and search turn on only when the title differs from album::kTitle, and the record buttons
// only when there is a record. None of these are turned off here. The preview is refreshed from
// the selection at the end.
void frmAlbum::fnShowListView()
{
    const int n = m_records->rowCount();
    setRecButton("new", true);
    if (windowTitle() != album::kTitle) {
        setRecButton("search", true);
        setRecButton("add", true);
    }
    if (n >= 1) {
        for (const char *key : {"verify", "delete", "all", "none"})
            setRecButton(key, true);
    }
    setUpDownButtons();
    m_chkSort->setEnabled(true);
    m_lsvAlbum->show();
    m_fraTmb->hide();
    setRecButton("prev", false);
    setRecButton("next", false);
    lsvAlbum_Click();
}

void frmAlbum::fnShowThumbView()
{
    for (const char *key : {"new", "verify", "search", "add", "delete", "all", "none", "up", "down"})
        setRecButton(key, false);
    m_lsvAlbum->hide();
    m_fraTmb->show();
    m_thumbPage = 1;
    // The page is taken from the list position: with 48 cells a page, row 100 opens page 100 / 48
    // + 1 = 3.
    if (const int row = selectedItem(); row >= 0)
        m_thumbPage = row / kCellsPerPage + 1;
    m_chkSort->setEnabled(false);
    fnFillThumbPage(m_thumbPage);
}
