/*
 * Keyword search over albums: the user picks a root folder, and a search walks it and every folder
 * below it for files ending in .DVL, reads each album's lines and lists the images whose remarks
 * contain the upper-cased keyword. The walk and the reading run through runWalk while the window
 * shows the folder or album reached, and only a search that completes adds rows. Each result row
 * keeps its image path in its UserRole data and its remarks at the same index in m_resultRemarks,
 * so rows and remarks are appended together and cleared together. Picking a row previews the
 * image, with page buttons for multi-page types; a double-click closes the dialog with the file
 * found on disk.
 */
#include "collections/frmSearch.h"

#include "collections/AlbumFile.h"
#include "collections/FittedPreview.h"
#include "platform/FolderChooser.h"
#include "collections/PageButtons.h"
#include "collections/FolderWalk.h"
#include "collections/FittedText.h"
#include "collections/ShownText.h"
#include "common/FileTypes.h"
#include "platform/Dialogs.h"
#include "platform/base/ReadableFile.h"
#include "platform/view/ImageView.h"

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString kNoResults = QStringLiteral("No matching results found!");
const QString kNoAlbums = QStringLiteral("No album was found in this folder or in the folders below it.");
const QString kSearching = QStringLiteral("Searching in : ");
const QString kRemarks = QStringLiteral("Remarks: ");
constexpr int kRemarksLines = 4;


// The file an upper-cased album path names on disk, readable or not, so that opening it
// fails (when it does) with its own name and its own reason; the path itself when nothing
// is there.
QString realPath(const QString &storedPath)
{
    const QString found = AlbumPathResolver().locate(storedPath);
    return found.isEmpty() ? storedPath : found;
}

} // namespace

// The name is trimmed, then the last three characters are returned when the fourth from the end is
// a dot, otherwise an empty string. For example "photo.dvl " gives "dvl", while ".dvl" (only four
// characters) and "x.jpeg" (a four-letter extension) give an empty string, so the album walk
// passes them over.
QString fnGetShortExt(const QString &name)
{
    const QString t = name.trimmed();
    if (t.size() > 4 && t.at(t.size() - 4) == QLatin1Char('.'))
        return t.right(3);
    return {};
}

frmSearch::frmSearch(QWidget *owner)
    : WalkingDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmSearch"));
    setWindowTitle(QStringLiteral("   Keyword Search"));

    auto *keyRow = new QHBoxLayout;
    auto *lblKeyWord = new QLabel(QStringLiteral("Keyword :"), this);
    m_txtKeyWord = new QLineEdit(this);
    m_txtKeyWord->setObjectName(QStringLiteral("txtKeyWord"));
    m_txtKeyWord->setMaxLength(20);
    keyRow->addWidget(lblKeyWord);
    keyRow->addWidget(m_txtKeyWord, 1);

    // The search page: the root folder and its files.
    m_fraRoot = new QFrame(this);
    m_fraRoot->setObjectName(QStringLiteral("fraRoot"));
    m_fraRoot->setFrameShape(QFrame::StyledPanel);
    auto *rootLayout = new QGridLayout(m_fraRoot);
    rootLayout->addWidget(new QLabel(QStringLiteral("Search In All Albums Within (Root Directory) :"), m_fraRoot), 0, 0, 1, 2);
    m_dirSel = new FolderChooser(m_fraRoot);
    m_fleSel = new QListWidget(m_fraRoot);
    m_fleSel->setObjectName(QStringLiteral("fleSel"));
    rootLayout->addWidget(m_dirSel, 1, 0);
    rootLayout->addWidget(m_fleSel, 1, 1);

    // The results page, shown over the search page.
    m_fraResults = new QFrame(this);
    m_fraResults->setObjectName(QStringLiteral("fraResults"));
    m_fraResults->setFrameShape(QFrame::StyledPanel);
    m_lsvResults = new QTreeWidget(m_fraResults);
    m_lsvResults->setObjectName(QStringLiteral("lsvResults"));
    m_lsvResults->setHeaderLabels({QStringLiteral("Results")});
    m_lsvResults->setRootIsDecorated(false);
    m_lsvResults->setUniformRowHeights(true);
    // The rows of a deep tree differ at their ends: a long path gives way in its middle.
    m_lsvResults->setTextElideMode(Qt::ElideMiddle);
    // A remark of any length takes four lines at most; the whole of it is in the tooltip.
    m_lblRemarks = new FittedText(kRemarksLines, Qt::ElideRight, m_fraResults);
    m_lblRemarks->setText(QStringLiteral("Remarks :"));
    m_lblRemarks->setObjectName(QStringLiteral("lblRemarks"));
    m_ixPre = new ImageView(m_fraResults);
    m_ixPre->setObjectName(QStringLiteral("ixPre"));
    m_ixPre->setMinimumSize(218, 218);
    makeFittedPreview(m_ixPre);
    m_prev = makePageButton(m_fraResults, QStringLiteral("prev"), QStringLiteral("Previous"), Qt::LeftArrow);
    m_next = makePageButton(m_fraResults, QStringLiteral("next"), QStringLiteral("Next"), Qt::RightArrow);
    m_cmdClear = new QPushButton(QStringLiteral("&Clear"), m_fraResults);
    m_cmdClear->setObjectName(QStringLiteral("cmdClear"));
    auto *resultsLayout = new QGridLayout(m_fraResults);
    auto *pages = new QHBoxLayout;
    pages->addStretch();
    pages->addWidget(m_prev);
    pages->addWidget(m_next);
    pages->addStretch();
    resultsLayout->addWidget(m_lsvResults, 0, 0);
    resultsLayout->addWidget(m_ixPre, 0, 1);
    resultsLayout->addWidget(m_lblRemarks, 1, 0);
    resultsLayout->addLayout(pages, 1, 1);
    resultsLayout->addWidget(m_cmdClear, 2, 0, Qt::AlignLeft);
    m_fraResults->hide();

    m_cmdSearch = new QPushButton(QStringLiteral("&Search"), this);
    m_cmdSearch->setObjectName(QStringLiteral("cmdSearch"));
    m_cmdSearch->setEnabled(false);
    m_cmdSearch->setDefault(true);
    m_cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    m_cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    m_stsDir = new FittedText(1, Qt::ElideMiddle, this);
    m_stsDir->setObjectName(QStringLiteral("stsDir"));
    m_stsDir->hide();
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_stsDir, 1);
    buttons->addStretch();
    buttons->addWidget(m_cmdSearch);
    buttons->addWidget(m_cmdCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(keyRow);
    layout->addWidget(m_fraRoot, 1);
    layout->addWidget(m_fraResults, 1);
    layout->addLayout(buttons);
    resize(640, 480);

    // Search stays disabled until the keyword holds something besides spaces; the keyword itself
    // is only trimmed and upper-cased when editing finishes or a search starts.
    connect(m_txtKeyWord, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_cmdSearch->setEnabled(!text.trimmed().isEmpty()); });
    connect(m_txtKeyWord, &QLineEdit::editingFinished, this, &frmSearch::txtKeyWord_Validate);
    connect(m_dirSel, &FolderChooser::pathChanged, this, &frmSearch::fillFileList);
    connect(m_cmdSearch, &QPushButton::clicked, this, &frmSearch::cmdSearch_Click);
    connect(m_cmdCancel, &QPushButton::clicked, this, &frmSearch::reject);   // during a search, ends it
    connect(m_cmdClear, &QPushButton::clicked, this, &frmSearch::cmdClear_Click);
    // Both signals refresh the preview: currentItemChanged follows the arrow keys and rows made
    // current by code, and itemClicked runs it again for a click on the row that is already
    // current.
    connect(m_lsvResults, &QTreeWidget::itemClicked, this, &frmSearch::lsvResults_Click);
    connect(m_lsvResults, &QTreeWidget::currentItemChanged, this, &frmSearch::lsvResults_Click);
    connect(m_lsvResults, &QTreeWidget::itemDoubleClicked, this, &frmSearch::lsvResults_DblClick);
    connect(m_prev, &QToolButton::clicked, this, [this] { tlbMulti_ButtonClick(QStringLiteral("prev")); });
    connect(m_next, &QToolButton::clicked, this, [this] { tlbMulti_ButtonClick(QStringLiteral("next")); });
    fillFileList(m_dirSel->path());
}

frmSearch::~frmSearch() = default;

QToolButton *frmSearch::tlbMultiButton(const QString &key) const
{
    return key == QLatin1String("prev") ? m_prev : key == QLatin1String("next") ? m_next : nullptr;
}

// Every file of the folder is listed, not only albums, in name order ignoring case; a missing or
// unreadable folder gives an empty list.
void frmSearch::fillFileList(const QString &folder)
{
    m_fleSel->clear();
    m_fleSel->addItems(QDir(folder).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase));
}

void frmSearch::txtKeyWord_Validate()
{
    // Upper-casing matches readAlbum, which upper-cases each album line before looking for the
    // keyword.
    m_txtKeyWord->setText(m_txtKeyWord->text().trimmed().toUpper());
}

QStringList frmSearch::fnFindAlbumFiles(const QString &root, WalkReport &report, const std::atomic_bool &stop)
{
    // Runs inside the search's worker: each callback feeds the walk's findings into albums or the
    // report, and stopped lets the walk check the flag that Cancel or Escape sets. Each album path
    // is the folder passed in, a slash and the file name.
    QStringList albums;
    FolderWalk walker;
    walker.enterFolder = [&report](const QString &folder) { report.enterFolder(folder); };
    walker.wanted = [](const QString &name) { return fnGetShortExt(name).trimmed().toUpper() == QLatin1String("DVL"); };
    walker.file = [&albums](const QString &folder, const QString &name) { albums << folder + QLatin1Char('/') + name; };
    walker.leftOut = [&report](const QString &) { report.leaveOut(); };
    walker.stopped = [&stop] { return stop.load(); };
    walker.walk(root);
    return albums;
}

void frmSearch::cmdSearch_Click()
{
    // A click while a walk is running is ignored rather than starting a second one.
    if (isWalking())
        return;
    // The keyword is compared with upper-cased remarks: a search started with Enter, before
    // the box was left, must not miss them.
    txtKeyWord_Validate();
    m_albumFiles.clear();
    m_albumPaths.clear();
    const QString root = m_dirSel->path();
    const QString keyword = m_txtKeyWord->text().trimmed();
    // The paths listed, so that each image is listed once however many lines name it.
    QSet<QString> listed;
    for (int i = 0; i < m_lsvResults->topLevelItemCount(); ++i)
        listed.insert(resultPath(i));

    // The walk and the reading run on a thread of their own: the window paints the folder
    // reached, and Cancel (or Escape) ends the search with nothing listed.
    m_stsDir->show();
    m_cmdSearch->hide();
    // The keyword box is disabled after a search that listed results, so its state is put back as
    // it was rather than simply enabled.
    const bool keywordWasEnabled = m_txtKeyWord->isEnabled();
    m_txtKeyWord->setEnabled(false);
    m_fraRoot->setEnabled(false);
    m_fraResults->setEnabled(false);   // no result is opened or cleared while more may come
    WalkReport report;
    QStringList albums;
    std::vector<KeywordResult> found;
    // The first callback does the walk and the reading; the second shows in the status line the
    // folder or album the report last took, when there is one.
    const bool completed = runWalk(
        [&](const std::atomic_bool &stop) {
            albums = fnFindAlbumFiles(root, report, stop);
            for (const QString &album : std::as_const(albums)) {
                if (stop)
                    return;
                // Album paths go through the report too, so the status line names the album being
                // read and not only folders.
                report.enterFolder(album);
                if (!readAlbum(album, keyword, listed, found))
                    report.leaveOut();
            }
        },
        [this, &report] {
            if (const QString folder = report.takeFolder(); !folder.isNull())
                m_stsDir->setText(kSearching + folder);
        });
    m_fraRoot->setEnabled(true);
    m_fraResults->setEnabled(true);
    m_txtKeyWord->setEnabled(keywordWasEnabled);
    m_cmdSearch->show();
    // What could not be read is said beside the buttons, not hidden.
    m_stsDir->setText(leftOutNote(report.leftOut()));
    m_stsDir->setVisible(!m_stsDir->text().isEmpty());
    // A stopped search keeps its left-out note but lists nothing: albums and found are dropped
    // here, and m_albumPaths stays empty.
    if (closeIfAsked() || !completed)
        return;
    m_albumPaths = albums;
    // m_albumFiles holds the same album paths upper-cased, index for index with m_albumPaths.
    for (const QString &album : std::as_const(albums))
        m_albumFiles << album.toUpper();
    if (m_albumPaths.isEmpty()) {
        // Said, or the search would seem to have done nothing at all.
        dialogs::showInformation(kNoAlbums, this);
        return;
    }

    QList<QTreeWidgetItem *> items;
    for (KeywordResult &result : found) {
        // Each remark is appended in step with its row, keeping entry i of m_resultRemarks the
        // remarks of row i.
        m_resultRemarks << std::move(result.remarks);
        auto *item = new QTreeWidgetItem({shownText(result.path)});
        item->setData(0, Qt::UserRole, result.path);
        items << item;
    }
    m_lsvResults->addTopLevelItems(items);

    // The count includes rows from earlier searches, so a search that finds nothing new still
    // shows the results page when older rows exist.
    if (m_lsvResults->topLevelItemCount() > 0) {
        m_lsvResults->setCurrentItem(m_lsvResults->topLevelItem(0));
        lsvResults_Click();
        showResultsPage(true);
        m_lsvResults->setFocus();
        m_txtKeyWord->setEnabled(false);
    } else {
        dialogs::showInformation(kNoResults, this);
        m_txtKeyWord->setEnabled(true);
    }
}

bool frmSearch::readAlbum(const QString &path, const QString &keyword, QSet<QString> &listed, std::vector<KeywordResult> &found)
{
    // Read only: an album that vanished or cannot be read is passed over, never created.
    QFile file(path);
    if (!isReadableRegularFile(path) || !file.open(QIODevice::ReadOnly))
        return false;
    AlbumLineReader reader(file);
    QString text;
    while (reader.next(text)) {
        // Lines are matched upper-cased: "c:\a.tif, 3, Sunset at sea" gives the image path
        // "C:\A.TIF", a middle field "3" that is ignored and the remarks "SUNSET AT SEA". A line
        // with fewer than two commas is skipped.
        const QString line = std::move(text).trimmed().toUpper();
        const int firstComma = int(line.indexOf(QLatin1Char(',')));
        if (firstComma < 0)
            continue;
        const QString imagePath = line.left(firstComma).trimmed();
        const QString rest = line.mid(firstComma + 1).trimmed();
        const int secondComma = int(rest.indexOf(QLatin1Char(',')));
        if (secondComma < 0)
            continue;
        // Everything after the second comma is the remarks, commas included.
        const QString remarks = rest.mid(secondComma + 1).trimmed();
        // A substring test: the keyword SEA also matches remarks holding SEASON.
        if (!remarks.contains(keyword))
            continue;
        // The first line to name an image wins; later lines naming the same path, in this album or
        // another, are dropped with their remarks.
        if (listed.contains(imagePath))
            continue;
        listed.insert(imagePath);
        found.push_back({imagePath, remarks});
    }
    // True only when reading ended without an I/O error; lines matched before an error stay in
    // found, and the caller counts the album as left out.
    return file.error() == QFileDevice::NoError;
}

QString frmSearch::resultPath(int row) const
{
    const QTreeWidgetItem *item = m_lsvResults->topLevelItem(row);
    // A row out of range gives a null string.
    return item ? item->data(0, Qt::UserRole).toString() : QString();
}

int frmSearch::currentResult() const
{
    QTreeWidgetItem *item = m_lsvResults->currentItem();
    // -1 when the tree has no current item, as after Clear.
    return item ? m_lsvResults->indexOfTopLevelItem(item) : -1;
}

void frmSearch::showResultsPage(bool results)
{
    // The two pages share the dialog's space, and only one of them is shown at a time.
    m_fraRoot->setVisible(!results);
    m_fraResults->setVisible(results);
}

void frmSearch::lsvResults_Click()
{
    const int row = currentResult();
    if (row < 0)
        return;
    m_ixPre->setFileName(QString());
    // The page last reached stays, as far as the next result has that page.
    showPreviewPage(m_ixPre, AlbumPathResolver().resolve(resultPath(row)), m_ixPre->PageNumber());
    m_lblRemarks->setText(kRemarks + shownText(m_resultRemarks.value(row)));
    // Page buttons are live only for a multi-page type: on page 1 of 3, Previous is off and Next
    // is on. Other files turn both off.
    if (m_ixPre->FileType() != 0 && fnIsMultiPageType(m_ixPre->FileType())) {
        m_previewPageCount = m_ixPre->PageCount(m_ixPre->FileName());
        m_prev->setEnabled(m_ixPre->PageNumber() > 1);
        m_next->setEnabled(m_previewPageCount >= 2 && m_ixPre->PageNumber() < m_previewPageCount);
    } else {
        m_prev->setEnabled(false);
        m_next->setEnabled(false);
    }
}

void frmSearch::tlbMulti_ButtonClick(const QString &key)
{
    const QString file = m_ixPre->FileName();
    // No bounds check here: the ends are guarded only by the buttons' enabled state. With 3 pages,
    // Next from page 2 shows page 3, which equals the count and turns Next off.
    if (key == QLatin1String("next")) {
        showPreviewPage(m_ixPre, file, m_ixPre->PageNumber() + 1);
        if (m_ixPre->PageNumber() == m_previewPageCount)
            m_next->setEnabled(false);
        m_prev->setEnabled(true);
    } else if (key == QLatin1String("prev")) {
        showPreviewPage(m_ixPre, file, m_ixPre->PageNumber() - 1);
        if (m_ixPre->PageNumber() == 1)
            m_prev->setEnabled(false);
        m_next->setEnabled(true);
    }
}

void frmSearch::lsvResults_DblClick()
{
    const int row = currentResult();
    if (row < 0)
        return;
    // The caller gets the on-disk name for the upper-cased path the album stored.
    m_chosenPath = realPath(resultPath(row));
    accept();
}

void frmSearch::cmdClear_Click()
{
    // Rows and remarks are cleared together to keep their indices aligned; with the rows gone, a
    // new search can list the same images again.
    m_lsvResults->clear();
    m_resultRemarks.clear();
    showResultsPage(false);
    m_txtKeyWord->setEnabled(true);
    m_txtKeyWord->selectAll();
    m_txtKeyWord->setFocus();
}
