#include "collections/frmAlbumSrch.h"

#include "collections/AlbumFile.h"
#include "collections/BackgroundWork.h"
#include "collections/AlbumListModel.h"
#include "collections/AlbumMessages.h"
#include "collections/FittedPreview.h"
#include "platform/FolderChooser.h"
#include "collections/FolderWalk.h"
#include "collections/FittedText.h"
#include "collections/SelectedRows.h"
#include "common/modVars.h"
#include "platform/Dialogs.h"
#include "platform/view/ImageView.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <numeric>
#include <utility>

namespace {

// The status line of a search stopped before its end, with the number of files listed.
const QString kStopped = QStringLiteral("The search was stopped: %1 image files had been found.");
const QString kStoppedOne = QStringLiteral("The search was stopped: 1 image file had been found.");

// The image files the search lists, by extension.
const char *const kImageExtensions[] = {"CAL", "BMP", "DIB", "DCA", "DCX", "JIF", "JPG", "JPEG", "MOD", "PCX", "PBM",
                                        "PGM", "PIC", "PPM", "PNG", "RLE", "TGA", "TIF", "WMF", "WPG", "GIF"};

bool isImageExtension(const QString &extension)
{
    const QString upper = extension.trimmed().toUpper();
    for (const char *candidate : kImageExtensions) {
        if (upper == QLatin1String(candidate))
            return true;
    }
    return false;
}

} // namespace

frmAlbumSrch::frmAlbumSrch(AlbumListModel &album, QWidget *owner)
    : WalkingDialog(owner), m_album(album)
{
    setObjectName(QStringLiteral("frmAlbumSrch"));
    setWindowTitle(QStringLiteral("   Search"));

    auto *fraDir = new QFrame(this);
    fraDir->setObjectName(QStringLiteral("fraDir"));
    m_dirSel = new FolderChooser(fraDir);
    m_cmdSearch = new QPushButton(QStringLiteral("Sear&ch"), fraDir);
    m_cmdSearch->setObjectName(QStringLiteral("cmdSearch"));
    auto *dirLayout = new QVBoxLayout(fraDir);
    dirLayout->setContentsMargins(0, 0, 0, 0);
    dirLayout->addWidget(m_dirSel, 1);
    dirLayout->addWidget(m_cmdSearch);

    m_lsvResults = new QTreeWidget(this);
    m_lsvResults->setObjectName(QStringLiteral("lsvResults"));
    m_lsvResults->setHeaderLabels({QStringLiteral("Image File Path")});
    m_lsvResults->setRootIsDecorated(false);
    m_lsvResults->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_lsvResults->setUniformRowHeights(true);   // rows measured once, not once per result
    // The rows of a deep tree differ at their ends: a long path gives way in its middle.
    m_lsvResults->setTextElideMode(Qt::ElideMiddle);

    auto *fraImg = new QFrame(this);
    fraImg->setObjectName(QStringLiteral("fraImg"));
    fraImg->setFrameShape(QFrame::StyledPanel);
    m_ixPre = new ImageView(fraImg);
    m_ixPre->setObjectName(QStringLiteral("ixPre"));
    auto *imgLayout = new QVBoxLayout(fraImg);
    imgLayout->addWidget(m_ixPre);
    makeFittedPreview(m_ixPre);
    fraImg->setMinimumSize(220, 220);

    m_cmdAdd = new QPushButton(QStringLiteral("&Add"), this);
    m_cmdAdd->setObjectName(QStringLiteral("cmdAdd"));
    m_cmdAdd->setEnabled(false);
    m_cmdAddAll = new QPushButton(QStringLiteral("Ad&d All"), this);
    m_cmdAddAll->setObjectName(QStringLiteral("cmdAddAll"));
    m_cmdAddAll->setEnabled(false);
    m_cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    m_cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    m_stsDir = new FittedText(1, Qt::ElideMiddle, this);
    m_stsDir->setObjectName(QStringLiteral("stsDir"));
    m_stsDir->setFrameShape(QFrame::StyledPanel);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cmdAdd);
    buttons->addWidget(m_cmdAddAll);
    buttons->addWidget(m_cmdCancel);
    auto *layout = new QGridLayout(this);
    layout->addWidget(fraDir, 0, 0);
    layout->addWidget(m_lsvResults, 0, 1);
    layout->addWidget(fraImg, 0, 2);
    layout->addLayout(buttons, 1, 0, 1, 3);
    layout->addWidget(m_stsDir, 2, 0, 1, 3);
    layout->setColumnStretch(1, 1);
    resize(900, 420);

    connect(m_cmdSearch, &QPushButton::clicked, this, &frmAlbumSrch::cmdSearch_Click);
    connect(m_lsvResults, &QTreeWidget::itemClicked, this, &frmAlbumSrch::lsvResults_Click);
    // Add acts on the chosen results: it is there exactly while one is chosen.
    connect(m_lsvResults->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { m_cmdAdd->setEnabled(!isWalking() && m_lsvResults->selectionModel()->hasSelection()); });
    connect(m_cmdAdd, &QPushButton::clicked, this, &frmAlbumSrch::cmdAdd_Click);
    connect(m_cmdAddAll, &QPushButton::clicked, this, &frmAlbumSrch::cmdAddAll_Click);
    connect(m_cmdCancel, &QPushButton::clicked, this, &frmAlbumSrch::cmdCancel_Click);
}

frmAlbumSrch::~frmAlbumSrch() = default;

QString frmAlbumSrch::fnGetFileExt(const QString &name)
{
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

void frmAlbumSrch::cmdSearch_Click()
{
    if (isWalking())
        return;
    m_lsvResults->clear();
    // The walk runs on a thread of its own: the window paints, lists what is found as it
    // comes, and its Cancel (or Escape) ends the walk, keeping what was found.
    WalkReport report;
    const QString root = m_dirSel->path();
    setWalking(true);
    const bool completed = runWalk(
        [&report, &root](const std::atomic_bool &stop) {
            FolderWalk walker;
            walker.enterFolder = [&report](const QString &folder) { report.enterFolder(folder); };
            walker.wanted = [](const QString &name) { return isImageExtension(fnGetFileExt(name)); };
            walker.file = [&report](const QString &folder, const QString &name) { report.addFile((folder + QLatin1Char('/') + name).toUpper()); };
            walker.leftOut = [&report](const QString &) { report.leaveOut(); };
            walker.stopped = [&stop] { return stop.load(); };
            walker.walk(root);
        },
        [this, &report] {
            if (const QString folder = report.takeFolder(); !folder.isNull())
                m_stsDir->setText(folder);
            QList<QTreeWidgetItem *> items;
            for (const QString &path : report.takeFiles())
                items << new QTreeWidgetItem(QStringList{path});
            m_lsvResults->addTopLevelItems(items);
        });
    setWalking(false);
    m_cmdAdd->setEnabled(m_lsvResults->selectionModel()->hasSelection());
    const int found = m_lsvResults->topLevelItemCount();
    m_cmdAddAll->setEnabled(found > 0);
    lsvResults_Click();
    // A stopped search says so, lest its list pass for all the folder holds; what the walk
    // could not read is said, not hidden; otherwise the line is emptied.
    QStringList notes;
    if (!completed)
        notes << (found == 1 ? kStoppedOne : kStopped.arg(found));
    if (const QString leftOut = leftOutNote(report.leftOut()); !leftOut.isEmpty())
        notes << leftOut;
    m_stsDir->setText(notes.join(QLatin1Char(' ')));
    closeIfAsked();
}

void frmAlbumSrch::setWalking(bool walking)
{
    for (QWidget *control : std::initializer_list<QWidget *>{m_dirSel, m_cmdSearch, m_cmdAdd, m_cmdAddAll})
        control->setEnabled(!walking);
}

void frmAlbumSrch::lsvResults_Click()
{
    const QTreeWidgetItem *item = m_lsvResults->currentItem();
    if (!item || !item->isSelected())
        return;
    m_cmdAdd->setEnabled(true);
    m_ixPre->setFileName(QString());
    // The listed path is upper-cased; the real file keeps its own case on disk.
    showPreviewPage(m_ixPre, AlbumPathResolver().resolve(item->text(0)), 1);
}

void frmAlbumSrch::addResults(bool selectedOnly)
{
    QList<int> rows;
    if (selectedOnly) {
        rows = selectedRowsOf(*m_lsvResults->selectionModel());
    } else {
        rows.resize(m_lsvResults->topLevelItemCount());
        std::iota(rows.begin(), rows.end(), 0);
    }
    // Each result is looked up once in an index of the album, and the new records go in
    // together: finding and adding them one at a time takes the square of their number.
    AlbumPathIndex held(m_album);
    AlbumRecords added;
    int leftOut = 0;
    for (const int row : std::as_const(rows)) {
        const QString path = m_lsvResults->topLevelItem(row)->text(0);
        // The rule of the album manager's own Add: a path the album could not read back as
        // it is stays out.
        if (!AlbumFile::canHoldPath(path)) {
            ++leftOut;
            continue;
        }
        // Records added earlier in this loop count as present: a path is never added twice.
        if (held.contains(path))
            continue;
        held.insert(path);
        added.push_back(AlbumRecord{path, QStringLiteral("1"), QString()});
    }
    modVars.AlbumAddCount += int(added.size());
    m_album.appendAll(std::move(added));
    if (leftOut > 0)
        dialogs::showInformation(album::kPathsLeftOutHead + QString::number(leftOut) + album::kPathsLeftOutTail, this);
    accept();
}

void frmAlbumSrch::cmdAdd_Click()
{
    addResults(true);
}

void frmAlbumSrch::cmdAddAll_Click()
{
    addResults(false);
}

void frmAlbumSrch::cmdCancel_Click()
{
    // During a walk Cancel ends the walk; otherwise it closes the window, adding nothing.
    if (isWalking()) {
        stopWalk();
        return;
    }
    modVars.AlbumAddCount = -1;
    reject();
}
