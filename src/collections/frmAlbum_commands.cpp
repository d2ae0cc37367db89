// The record toolbar's commands and the modes they leave the album manager in.
#include "collections/frmAlbum.h"

#include "collections/AlbumFile.h"
#include "collections/AlbumListModel.h"
#include "collections/AlbumMessages.h"
#include "collections/AlbumSlides.h"
#include "collections/SelectedRows.h"
#include "collections/frmAlbumSrch.h"
#include "collections/frmSlideShow.h"
#include "common/modVars.h"
#include "platform/Dialogs.h"
#include "platform/NumberText.h"
#include "platform/Screen.h"
#include "platform/view/ImageView.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTreeView>

#include <algorithm>
#include <cmath>

namespace {

// The first message is given only by the run button, for an empty box in automatic mode;
// `intervalSeconds` gives the other two.
const QString kIntervalMissing = QStringLiteral("Please enter interval value!");
const QString kIntervalNotNumeric = QStringLiteral("Please enter a numeric value for interval!");
const QString kIntervalTooShort = QStringLiteral("Please enter an interval of greater or equal with 1 second!");

// The interval box's text as seconds; false (with the reason) when it is no number or
// under one second.
bool intervalSeconds(const QString &text, double &seconds, QString &reason)
{
    // `seconds` is set even when the text is no number (to 0), so the caller never reads an unset
    // value.
    const std::optional<double> typed = numbertext::read(text);
    seconds = typed.value_or(0.0);
    if (!typed) {
        reason = kIntervalNotNumeric;
        return false;
    }
    // The bound is inclusive: "1" passes, "0.5" is refused as too short.
    if (seconds < 1) {
        reason = kIntervalTooShort;
        return false;
    }
    return true;
}

// The row the list's current record has once the rows removed (in order) are gone, as
// removing them one at a time from the last would leave it: its own row when it stays, else
// the nearest row left before it, else the nearest after it; -1 when there is none.
int currentAfterRemoval(int current, const QList<int> &removed, int rowCount)
{
    // Precondition: `removed` is in ascending order without repeats, as `binary_search` and
    // `lower_bound` need. A current row out of range, or a removal as large as the list, leaves no
    // row to be current.
    if (current < 0 || current >= rowCount || removed.size() >= rowCount)
        return -1;
    const auto isRemoved = [&removed](int row) { return std::binary_search(removed.cbegin(), removed.cend(), row); };
    // A kept row moves up by the number of removed rows before it. Example: 6 rows, removed {1,3},
    // current 4 stays and becomes 4-2 = 2; current 3 is removed, row 2 is kept and becomes 2-1 =
    // 1.
    const auto shifted = [&removed](int row) { return row - int(std::lower_bound(removed.cbegin(), removed.cend(), row) - removed.cbegin()); };
    if (!isRemoved(current))
        return shifted(current);
    // Rows before the removed current row are tried first, nearest first; only when all of them go
    // are the rows after it tried.
    for (int row = current - 1; row >= 0; --row) {
        if (!isRemoved(row))
            return shifted(row);
    }
    for (int row = current + 1; row < rowCount; ++row) {
        if (!isRemoved(row))
            return shifted(row);
    }
    return -1;
}

} // namespace

// `QHash::value` gives null for a key with no button, so callers must test the result.
QAction *frmAlbum::tlbRecButton(const QString &key) const { return m_recButtons.value(key); }
QAction *frmAlbum::tlbMultiButton(const QString &key) const { return m_multiButtons.value(key); }
QAction *frmAlbum::tlbSSButton(const QString &key) const { return m_ssButtons.value(key); }

void frmAlbum::setRecButton(const char *key, bool enabled)
{
    const QString k = QString::fromLatin1(key);
    // A key with no button in the record toolbar is ignored.
    if (QAction *a = m_recButtons.value(k))
        a->setEnabled(enabled);
}

void frmAlbum::setMultiButton(const char *key, bool enabled)
{
    if (QAction *a = m_multiButtons.value(QString::fromLatin1(key)))
        a->setEnabled(enabled);
}

QList<int> frmAlbum::selectedRows() const
{
    return selectedRowsOf(*m_lsvAlbum->selectionModel());
}

// Returns the current row when it is selected, else the lowest selected row.
int frmAlbum::selectedItem() const
{
    const QItemSelectionModel *selection = m_lsvAlbum->selectionModel();
    if (!selection->hasSelection())
        return -1;
    const QModelIndex current = selection->currentIndex();
    // The current index can sit on a row that is not selected, for instance after a control-click
    // takes that row out of the selection.
    if (current.isValid() && selection->isRowSelected(current.row()))
        return current.row();
    int first = -1;
    // Selection ranges come in no set order, so every range's top is compared to find the
    // smallest.
    for (const QItemSelectionRange &range : selection->selection()) {
        if (first < 0 || range.top() < first)
            first = range.top();
    }
    return first;
}

void frmAlbum::tlbRec_ButtonClick(const QString &key)
{
    // Keys compared exactly, in the toolbar's order; an unknown key does nothing.
    if (key == QLatin1String("new"))
        cmdNew();
    else if (key == QLatin1String("open"))
        cmdOpen();
    else if (key == QLatin1String("close"))
        cmdClose();
    else if (key == QLatin1String("save"))
        fnSaveAlbum();
    else if (key == QLatin1String("verify"))
        fnVerifyAlbum(true);
    else if (key == QLatin1String("prev"))
        fnFillThumbPage(--m_thumbPage);
    else if (key == QLatin1String("next"))
        fnFillThumbPage(++m_thumbPage);
    else if (key == QLatin1String("list"))
        fnShowListView();
    else if (key == QLatin1String("thumbs"))
        fnShowThumbView();
    else if (key == QLatin1String("search"))
        cmdSearch();
    else if (key == QLatin1String("add"))
        cmdAdd();
    else if (key == QLatin1String("delete"))
        cmdDelete();
    else if (key == QLatin1String("all"))
        selectAll(true);
    else if (key == QLatin1String("none"))
        selectAll(false);
    else if (key == QLatin1String("up"))
        cmdMove(-1);
    else if (key == QLatin1String("down"))
        cmdMove(+1);
}

// Runs when the box is left; the run button makes its own check.
void frmAlbum::txtInt_Validate()
{
    // The box loses the focus to the very message that refuses it: that is no second leaving.
    if (m_refusingInterval)
        return;
    // Surrounding spaces are ignored, both here and by the run button.
    const QString text = m_txtInt->text().trimmed();
    double seconds = 0;
    QString reason;
    // An empty box is let pass on leaving; the run button refuses it only when automatic mode is
    // chosen.
    if (text.isEmpty() || intervalSeconds(text, seconds, reason))
        return;
    refuseInterval(reason);
}

void frmAlbum::refuseInterval(const QString &reason)
{
    // The flag stays up for as long as the modal message is shown, so the focus loss the message
    // causes is not taken as a second leaving.
    m_refusingInterval = true;
    dialogs::showError(reason, this);
    m_refusingInterval = false;
    // Once the message is closed, the refused text is selected and the box is focused, so that
    // typing replaces it.
    m_txtInt->selectAll();
    m_txtInt->setFocus();
}

void frmAlbum::tlbSS_ButtonClick(const QString &key)
{
    if (key != QLatin1String("run"))
        return;
    // The show is automatic only while the Auto option is both enabled and checked; while the
    // slide options are switched off, it is neither.
    const bool automatic = m_optAuto->isEnabled() && m_optAuto->isChecked();
    const QString interval = m_txtInt->text().trimmed();
    if (automatic && interval.isEmpty()) {
        // The same guard as in `refuseInterval`: the message must not set off the box's own check.
        // The box gets the focus only if it can take it.
        m_refusingInterval = true;
        dialogs::showError(kIntervalMissing, this);
        m_refusingInterval = false;
        if (m_txtInt->isEnabled())
            m_txtInt->setFocus();
        return;
    }
    // The box is checked again here: the run button takes no focus, so a value typed just
    // before pressing it never passed the box's own check (a show a tick of 0 ms apart).
    double seconds = 0;
    QString reason;
    if (automatic && !intervalSeconds(interval, seconds, reason)) {
        refuseInterval(reason);
        return;
    }
    // The show reads the album's own records, as they stand now, a picture at a time.
    modVars.Slides = std::make_shared<const AlbumSlides>(m_records->records());
    modVars.SlideCount = m_records->rowCount();
    modVars.SlideLoop = m_chkLoop->isChecked();
    modVars.SlideShowPath = m_chkPath->isChecked();
    modVars.SlideLimitZoom = m_chkLimitZoom->isChecked();
    if (automatic) {
        modVars.SlideMode = QStringLiteral("AUTO");
        // Seconds are rounded to a whole number, then turned into milliseconds: 2.6 gives 3000 and
        // 1.4 gives 1000. Under the default rounding mode, 2.5 gives 2000.
        modVars.SlideInterval = int(std::nearbyint(seconds)) * 1000;
    } else {
        modVars.SlideMode = QStringLiteral("MANUAL");
    }
    // The show lives on the stack and is destroyed as soon as its modal run returns.
    frmSlideShow show(this);
    dialogs::provider().showModal(&show);
}

void frmAlbum::setSlideOptions(bool on)
{
    // Switching off disables every slide control and clears every choice and the interval, so the
    // next switch-on starts from defaults.
    if (!on) {
        for (QWidget *w : std::initializer_list<QWidget *>{m_chkPath, m_chkLimitZoom, m_chkLoop, m_optManual, m_optAuto,
                                                           m_lblInt, m_txtInt, m_fraTransition})
            w->setEnabled(false);
        for (QCheckBox *box : {m_chkPath, m_chkLimitZoom, m_chkLoop})
            box->setChecked(false);
        // Neither option chosen: the group must let go of its checked button first.
        m_transitionGroup->setExclusive(false);
        m_optManual->setChecked(false);
        m_optAuto->setChecked(false);
        m_transitionGroup->setExclusive(true);
        m_txtInt->clear();
        return;
    }
    for (QWidget *w : std::initializer_list<QWidget *>{m_chkPath, m_chkLimitZoom, m_chkLoop, m_optManual, m_optAuto, m_fraTransition})
        w->setEnabled(true);
    for (QCheckBox *box : {m_chkPath, m_chkLimitZoom, m_chkLoop})
        box->setChecked(false);
    // Switching on starts in manual mode with every check box cleared; the interval label and box
    // stay disabled, because manual mode has no interval.
    m_optManual->setChecked(true);
    m_lblInt->setEnabled(false);
    m_txtInt->setEnabled(false);
    m_txtInt->clear();
}

void frmAlbum::emptyPreview()
{
    m_ixPre->setFileName(QString());
    for (QLabel *label : {m_lblFileFormat, m_lblFileSize, m_lblBPP, m_lblNumPages})
        label->clear();
}

void frmAlbum::setRecordDependentButtons(bool enabled)
{
    for (const char *key : {"verify", "delete", "all", "none"})
        setRecButton(key, enabled);
    // The run button follows the record buttons: a show needs at least one record.
    m_ssButtons.value(QStringLiteral("run"))->setEnabled(enabled);
}

void frmAlbum::setUpDownButtons()
{
    // Moving needs two records, and the list must not be kept in path order, because sorting would
    // undo a move.
    const bool movable = m_records->rowCount() >= 2 && !m_chkSort->isChecked();
    setRecButton("up", movable);
    setRecButton("down", movable);
}

// The mode is one of NEW, CLOSE, OPEN, SAVE, SEARCH, ADD or DELETE; any other string changes
// nothing. `n` and `named` are read before any step that clears them.
void frmAlbum::fnSetAlbumMode(const QString &mode)
{
    const int n = m_records->rowCount();
    const bool named = !m_albumFileName.isEmpty();
    auto uncheckSort = [this] {
        if (m_chkSort->isChecked())
            m_chkSort->setChecked(false);
    };
    // NEW and CLOSE both drop the name, records, thumbnails and preview. They differ only in
    // whether Search and Add stay usable, and in the title.
    if (mode == QLatin1String("NEW") || mode == QLatin1String("CLOSE")) {
        const bool isNew = mode == QLatin1String("NEW");
        m_albumFileName.clear();
        m_albumModified = false;
        m_albumSaved = false;
        emptyPreview();
        m_records->clear();
        fnClearThumbs();
        setRecButton("new", true);
        setRecButton("open", true);
        setRecButton("save", false);
        setRecButton("close", false);
        setRecButton("search", isNew);
        setRecButton("add", isNew);
        setRecordDependentButtons(false);
        setRecButton("up", false);
        setRecButton("down", false);
        for (const char *key : {"next", "prev", "set"})
            setMultiButton(key, false);
        uncheckSort();
        setWindowTitle(isNew ? album::kTitleNew : album::kTitle);
    } else if (mode == QLatin1String("OPEN")) {
        m_albumModified = false;
        m_albumSaved = false;
        emptyPreview();
        for (const char *key : {"new", "open", "save", "close", "search", "add"})
            setRecButton(key, true);
        // An opened album with records starts with its first record current and selected, and that
        // record previewed.
        if (n >= 1) {
            m_lsvAlbum->selectionModel()->setCurrentIndex(m_records->index(0, 0),
                                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
            lsvAlbum_Click();
        }
        setRecordDependentButtons(n >= 1);
        setUpDownButtons();
        uncheckSort();
        // OPEN does not touch the records; `fnOpenAlbum` has filled them already.
        setWindowTitle(album::kTitleNamed + m_albumFileName);
    } else if (mode == QLatin1String("SAVE")) {
        m_albumModified = false;
        m_albumSaved = true;
        for (const char *key : {"new", "open", "save", "close", "search", "add"})
            setRecButton(key, true);
        setRecordDependentButtons(n >= 1);
        setUpDownButtons();
        setWindowTitle(album::kTitleNamed + m_albumFileName);
    } else if (mode == QLatin1String("SEARCH") || mode == QLatin1String("ADD")) {
        for (const char *key : {"new", "open", "save", "close", "search", "add"})
            setRecButton(key, true);
        setRecButton("close", named);
        setRecordDependentButtons(n >= 1);
        setUpDownButtons();
    } else if (mode == QLatin1String("DELETE")) {
        // An unnamed album that a delete left empty counts as unmodified, so no save is offered
        // for it. Any other album after a delete counts as modified.
        m_albumModified = named || n > 0;
        m_albumSaved = false;
        for (const char *key : {"new", "open", "search", "add"})
            setRecButton(key, true);
        setRecButton("save", named || n >= 1);
        setRecButton("close", named);
        if (n < 1)
            emptyPreview();
        setRecordDependentButtons(n >= 1);
        setUpDownButtons();
    }
}

void frmAlbum::cmdNew()
{
    // The user cancelled the save question, so the album stays as it is.
    if (!passSaveQuestion())
        return;
    setSlideOptions(false);
    setListBackground(true);
    fnSetAlbumMode(QStringLiteral("NEW"));
}

void frmAlbum::cmdOpen()
{
    if (!passSaveQuestion())
        return;
    dialogs::FileRequest request;
    request.title = album::kOpenTitle;
    request.filter = album::kAlbumFilter;
    const std::optional<QString> chosen = dialogs::provider().openFile(request, this);
    if (!chosen)
        return;
    // A file that cannot be read leaves the current album in place; only the error text is shown.
    const Status opened = fnOpenAlbum(*chosen);
    if (!opened)
        dialogs::showError(opened.error(), this);
}

void frmAlbum::cmdClose()
{
    if (!passSaveQuestion())
        return;
    setSlideOptions(false);
    setListBackground(false);
    fnSetAlbumMode(QStringLiteral("CLOSE"));
}

void frmAlbum::cmdSearch()
{
    // The search window adds its finds to the records and counts them in AlbumAddCount
    // (-1 when cancelled).
    modVars.AlbumAddCount = 0;
    {
        // The search window lives in its own block, so it is gone before the count it left is
        // acted on.
        frmAlbumSrch search(*m_records, this);
        dialogs::provider().showModal(&search);
    }
    // A count of 0 means the search added nothing new. A count of -1 means it was cancelled, and
    // nothing is said.
    if (modVars.AlbumAddCount == 0) {
        dialogs::showInformation(album::kNoUniqueItems, this);
    } else if (modVars.AlbumAddCount > 0) {
        {
            // The busy pointer is released at the end of the block, before the message box opens.
            screen::BusyPointer busy;
            markModified();
            fnSetAlbumMode(QStringLiteral("SEARCH"));
            lsvAlbum_Click();
        }
        dialogs::showInformation(QString::number(modVars.AlbumAddCount) + album::kUniqueItemsAdded, this);
    }
    // A count equal to the row total means the album held nothing before the search, so the slide
    // options are switched on for the first time.
    if (m_records->rowCount() == modVars.AlbumAddCount)
        setSlideOptions(true);
}

void frmAlbum::selectOnly(int row)
{
    // The row becomes both the sole selection and the current record.
    m_lsvAlbum->selectionModel()->setCurrentIndex(m_records->index(row, 0),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void frmAlbum::cmdAdd()
{
    dialogs::FileRequest request;
    request.title = album::kAddTitle;
    request.filter = album::kImageFilter;
    const std::optional<QString> chosen = dialogs::provider().openFile(request, this);
    if (!chosen)
        return;
    // A path the album could not read back as it is (a comma in it) is refused here.
    if (!AlbumFile::canHoldPath(chosen->trimmed())) {
        dialogs::showInformation(album::kCommaInPath, this);
        return;
    }
    // Paths are stored upper-cased, like the search's results, so the duplicate test compares like
    // with like.
    const QString path = chosen->trimmed().toUpper();
    if (m_records->rowCount() >= 1 && m_records->find(path) >= 0) {
        dialogs::showInformation(album::kAlreadyInList, this);
    } else {
        AlbumRecord record;
        record.path = path;
        // `append` returns the new record's row, which then becomes the only one chosen.
        selectOnly(m_records->append(record));
        dialogs::showInformation(album::kItemAdded, this);
    }
    // Whether the path was added or was already there, the preview, the modified flag and the mode
    // are all updated from here on.
    lsvAlbum_Click();
    markModified();
    // The first record of an album switches the slide options on.
    if (m_records->rowCount() == 1)
        setSlideOptions(true);
    fnSetAlbumMode(QStringLiteral("ADD"));
}

void frmAlbum::cmdDelete()
{
    // Any answer other than Yes leaves the records untouched.
    if (dialogs::askConfirmation(album::kDeleteQuestion, dialogs::Buttons::YesNo, this) != dialogs::Answer::Yes)
        return;
    if (selectedItem() >= 0) {
        const QList<int> rows = selectedRows();
        // The next current row is worked out before the removal, against the old row count.
        // Example: with rows {2,3} of 5 removed and row 3 current, row 1 is next and keeps its
        // number.
        const int next = currentAfterRemoval(m_lsvAlbum->selectionModel()->currentIndex().row(), rows, m_records->rowCount());
        // All at once: the list keeps its place, and the chosen record comes into sight.
        const int scrolled = m_lsvAlbum->verticalScrollBar()->value();
        m_records->removeAll(rows);
        // The scroll position is restored after the removal, so the list does not jump.
        m_lsvAlbum->verticalScrollBar()->setValue(scrolled);
        markModified();
        if (next >= 0) {
            selectOnly(next);
            lsvAlbum_Click();
        }
    }
    // An emptied album cannot run a show, so the slide options are switched off.
    if (m_records->rowCount() == 0)
        setSlideOptions(false);
    fnSetAlbumMode(QStringLiteral("DELETE"));
}

void frmAlbum::selectAll(bool select)
{
    if (select) {
        // Selecting everything changes no buttons here; the list gets the focus so the keyboard
        // acts on it.
        m_lsvAlbum->selectAll();
        m_lsvAlbum->setFocus();
        return;
    }
    // Choosing none also empties the preview and turns off the moving and paging buttons, which
    // all need a chosen record.
    m_lsvAlbum->selectionModel()->clearSelection();
    emptyPreview();
    setRecButton("up", false);
    setRecButton("down", false);
    for (const char *key : {"next", "prev", "set"})
        setMultiButton(key, false);
    m_lsvAlbum->setFocus();
}

void frmAlbum::cmdMove(int step)
{
    // Only the current record moves, one row at a time; other selected rows keep their selection
    // but stay where they are.
    const int row = selectedItem();
    if (row < 0)
        return;
    const int target = row + step;
    // The top record cannot move up and the bottom record cannot move down: such a step does
    // nothing.
    if (target < 0 || target >= m_records->rowCount())
        return;
    // Other records keep their selection through the move.
    QList<int> selected = selectedRows();
    m_records->move(row, target);
    markModified();
    QItemSelectionModel *selection = m_lsvAlbum->selectionModel();
    // The two rows swap places, so their selection swaps with them. Example: selected {3,5}, with
    // row 3 moving up, becomes {2,5}.
    for (int &r : selected) {
        if (r == row)
            r = target;
        else if (r == target)
            r = row;
    }
    selection->clearSelection();
    for (int r : selected)
        selection->select(m_records->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The moved record stays current, so a second press moves it again.
    selection->setCurrentIndex(m_records->index(target, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    lsvAlbum_Click();
}

void frmAlbum::markModified()
{
    // Any change makes the album unsaved again until the next save.
    m_albumModified = true;
    m_albumSaved = false;
}
