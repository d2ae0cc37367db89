#include "collections/frmBrowseDir.h"

#include "platform/FolderChooser.h"
#include "collections/BrowseCellDelegate.h"
#include "collections/BrowsePane.h"
#include "collections/ImageFileCheck.h"
#include "collections/PageButtons.h"
#include "collections/FittedText.h"
#include "collections/FolderWalk.h"
#include "collections/ThumbCaption.h"
#include "document/magnifier/frmMagWindow.h"
#include "platform/Dialogs.h"
#include "platform/Screen.h"
#include "platform/Twips.h"
#include "platform/base/ReadableFile.h"
#include "platform/base/UnreachableNames.h"
#include "platform/codec/ImageCodec.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QListView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kPageSize = 40;
constexpr int kColumns = 5;
// Grid geometry (twips, on the canvas).
constexpr int kGridOrigin = 280;
constexpr int kColumnPitch = 1740;
constexpr int kCellWidth = 1460;
constexpr int kCellHeight = 1825;
constexpr int kCaptionWidth = 1755;
constexpr int kCaptionHeight = 195;
constexpr int kCaptionGap = 50;

const QString kFolderNotReadable = QStringLiteral("This folder cannot be read: its files cannot be listed.");
const QString kListingStopped = QStringLiteral("The listing was stopped: %1 image files had been listed.");
const QString kListingStoppedOne = QStringLiteral("The listing was stopped: 1 image file had been listed.");

const char *const kExtensions[] = {"BMP", "DIB", "DCX", "GIF", "JIF", "JPG", "LJP", "PCX",
                                   "PBM", "PGM", "PIC", "PPM", "PNG", "TGA", "TIF", "WPG"};


} // namespace

frmBrowseDir::frmBrowseDir(QWidget *owner)
    : WalkingDialog(owner)
{
    setObjectName(QStringLiteral("frmBrowseDir"));
    setWindowTitle(QStringLiteral("   Browse Directory"));

    auto *frmDir = new QFrame(this);
    frmDir->setObjectName(QStringLiteral("frmDir"));
    m_dirSel = new FolderChooser(frmDir);
    m_fleSel = new QListWidget(frmDir);
    m_fleSel->setObjectName(QStringLiteral("fleSel"));
    // A folder of thousands of files is laid out a part at a time, the window painting between.
    m_fleSel->setLayoutMode(QListView::Batched);
    m_cmdDisplay40 = new QPushButton(QStringLiteral("&Display 40s"), frmDir);
    m_cmdDisplay40->setObjectName(QStringLiteral("cmdDisplay40"));
    m_cmdDisplayAll = new QPushButton(QStringLiteral("Display &All"), frmDir);
    m_cmdDisplayAll->setObjectName(QStringLiteral("cmdDisplayAll"));
    m_lblLeftOut = new FittedText(2, Qt::ElideRight, frmDir);
    m_lblLeftOut->setObjectName(QStringLiteral("lblLeftOut"));
    m_lblLeftOut->hide();
    auto *dirLayout = new QVBoxLayout(frmDir);
    dirLayout->setContentsMargins(0, 0, 0, 0);
    dirLayout->addWidget(m_dirSel, 2);
    dirLayout->addWidget(m_fleSel, 1);
    dirLayout->addWidget(m_lblLeftOut);
    auto *displayRow = new QHBoxLayout;
    displayRow->addWidget(m_cmdDisplay40);
    displayRow->addWidget(m_cmdDisplayAll);
    dirLayout->addLayout(displayRow);

    auto *fraSelImage = new QFrame(this);
    fraSelImage->setObjectName(QStringLiteral("fraSelImage"));
    fraSelImage->setFrameShape(QFrame::StyledPanel);
    buildPane(fraSelImage);
    m_prev = makePageButton(fraSelImage, QStringLiteral("prev"), QStringLiteral("Previous"), Qt::LeftArrow);
    m_next = makePageButton(fraSelImage, QStringLiteral("next"), QStringLiteral("Next"), Qt::RightArrow);
    auto *paneLayout = new QVBoxLayout(fraSelImage);
    paneLayout->addWidget(m_picMain, 1);
    auto *pageRow = new QHBoxLayout;
    pageRow->addWidget(m_prev);
    pageRow->addWidget(m_next);
    pageRow->addStretch();
    paneLayout->addLayout(pageRow);

    m_cmdSelect = new QPushButton(QStringLiteral("&Select"), this);
    m_cmdSelect->setObjectName(QStringLiteral("cmdSelect"));
    m_cmdSelect->setEnabled(false);
    m_cmdClose = new QPushButton(QStringLiteral("&Close"), this);
    m_cmdClose->setObjectName(QStringLiteral("cmdClose"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cmdSelect);
    buttons->addWidget(m_cmdClose);

    auto *layout = new QGridLayout(this);
    layout->addWidget(frmDir, 0, 0);
    layout->addWidget(fraSelImage, 0, 1);
    layout->addLayout(buttons, 1, 0, 1, 2);
    layout->setColumnStretch(1, 1);
    const int paneWidth = m_picMain->minimumWidth() + 30;
    resize(paneWidth + 300, 640);

    connect(m_dirSel, &FolderChooser::pathChanged, this, [this] { fillFileList(); });
    connect(m_fleSel, &QListWidget::itemClicked, this, [this] { fleSel_Click(); });
    connect(m_cmdDisplay40, &QPushButton::clicked, this, &frmBrowseDir::cmdDisplay40_Click);
    connect(m_cmdDisplayAll, &QPushButton::clicked, this, &frmBrowseDir::cmdDisplayAll_Click);
    connect(m_prev, &QToolButton::clicked, this, [this] { tlbBar_ButtonClick(QStringLiteral("prev")); });
    connect(m_next, &QToolButton::clicked, this, [this] { tlbBar_ButtonClick(QStringLiteral("next")); });
    connect(m_cmdSelect, &QPushButton::clicked, this, &frmBrowseDir::cmdSelect_Click);
    connect(m_cmdClose, &QPushButton::clicked, this, &QDialog::reject);

    fnArrangeThumbs();
}

void frmBrowseDir::showEvent(QShowEvent *event)
{
    WalkingDialog::showEvent(event);
    // The folder the browser opens on is listed once it is up (and modal): the listing runs
    // off the window's thread while the window waits, and nothing else may take input then.
    QTimer::singleShot(0, this, [this] {
        if (m_listFolder != m_dirSel->path() && !isWalking())
            fillFileList();
    });
}

frmBrowseDir::~frmBrowseDir()
{
    stopFilling();
    if (m_magnifier)
        m_magnifier->close();
}

void frmBrowseDir::buildPane(QWidget *fraSelImage)
{
    // The cells stand on the grid of the pane's design: a cell and its caption under it, a
    // gap around them, five to a row.
    BrowseCellGeometry geometry;
    geometry.gap = twips::pixelsX(kGridOrigin);
    geometry.item = QSize(twips::pixelsX(kCellWidth), twips::pixelsY(kCellHeight + kCaptionGap + kCaptionHeight));
    geometry.picture = QRect(0, 0, twips::pixelsX(kCellWidth), twips::pixelsY(kCellHeight));
    // The caption reaches into the gap beside its cell, up to the next cell's caption.
    geometry.caption = QRect(0, twips::pixelsY(kCellHeight + kCaptionGap), twips::pixelsX(std::min(kCaptionWidth, kColumnPitch)),
                             twips::pixelsY(kCaptionHeight));

    m_cells = new BrowseCells(this);
    m_cells->setInSight([this](int row) { return cellInSight(row); });
    connect(m_cells, &BrowseCells::unreadable, this, &frmBrowseDir::passOverUnreadable);
    m_delegate = new BrowseCellDelegate(*m_cells, geometry, this);

    m_picMain = new BrowsePane(kColumns, geometry.item.width() + geometry.gap, geometry.gap, fraSelImage);
    m_picMain->setObjectName(QStringLiteral("picMain"));
    m_picMain->setViewMode(QListView::IconMode);
    m_picMain->setMovement(QListView::Static);
    m_picMain->setFlow(QListView::LeftToRight);
    m_picMain->setWrapping(true);
    m_picMain->setResizeMode(QListView::Adjust);
    m_picMain->setUniformItemSizes(true);
    m_picMain->setSpacing(geometry.gap);
    m_picMain->setSelectionMode(QAbstractItemView::NoSelection);
    m_picMain->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_picMain->setDragEnabled(false);
    m_picMain->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_picMain->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_picMain->setFrameShape(QFrame::NoFrame);
    m_picMain->setItemDelegate(m_delegate);
    m_picMain->setModel(m_cells);
    // The canvas keeps the window's colour, as the pane always had.
    QPalette canvas = m_picMain->palette();
    canvas.setColor(QPalette::Base, canvas.color(QPalette::Window));
    m_picMain->setPalette(canvas);
    m_picMain->viewport()->installEventFilter(this);
    connect(m_picMain->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &current) {
        // The arrow keys move the mark from cell to cell.
        if (current.isValid())
            fnSyncSelection(current.row());
    });
}

frmBrowseDir::FolderImages frmBrowseDir::imagesOf(const QString &folder, const std::atomic_bool *stop)
{
    // Extensions match in any case, as they do on the systems the files often come from.
    // Only files that can be read are listed: a named pipe (or a link to one) would hold
    // the browser waiting for a writer, and an unreadable file shows nothing. What is left
    // out is counted, so that the window can say so.
    const auto isImage = [](const QString &name) {
        const QString extension = QFileInfo(name).suffix().toUpper();
        return std::any_of(std::begin(kExtensions), std::end(kExtensions),
                           [&](const char *candidate) { return extension == QLatin1String(candidate); });
    };
    FolderImages found;
    const QDir dir(folder);
    found.readable = dir.isReadable();
    for (const QString &name : dir.entryList(QDir::Files | QDir::System, QDir::Name | QDir::IgnoreCase)) {
        if (stop && *stop)
            return found;
        if (!isImage(name))
            continue;
        if (isReadableRegularFile(dir.filePath(name)))
            found.names << name;
        else
            ++found.leftOut;
    }
    // Names not valid in the file system's encoding are missing from Qt's listings of files
    // and of folders alike.
    const UnreachableNames unreachable = unreachableNames(folder);
    found.leftOut += int(std::count_if(unreachable.files.cbegin(), unreachable.files.cend(), isImage));
    found.leftOut += int(unreachable.folders.size());
    return found;
}

QStringList frmBrowseDir::imageFilesOf(const QString &folder)
{
    return imagesOf(folder).names;
}

void frmBrowseDir::fillFileList()
{
    // A folder of thousands of files takes a while to list: it is listed off the window's
    // thread. A folder chosen meanwhile ends that listing and is listed in its place.
    if (isWalking()) {
        m_listAgain = true;
        stopWalk();
        return;
    }
    QString folder;
    FolderImages images;
    bool completed = false;
    do {
        m_listAgain = false;
        folder = m_dirSel->path();
        images = FolderImages();
        completed = runWalk([&folder, &images](const std::atomic_bool &stop) { images = imagesOf(folder, &stop); }, {});
        if (closeIfAsked())
            return;
    } while (m_listAgain);
    m_listFolder = folder;
    m_fleSel->clear();
    m_fleSel->addItems(images.names);
    // A listing stopped by Escape keeps what it found, and says that it is not the whole.
    const QString note = !completed       ? (images.names.size() == 1 ? kListingStoppedOne : kListingStopped.arg(images.names.size()))
                         : images.readable ? leftOutNote(images.leftOut)
                                           : kFolderNotReadable;
    m_lblLeftOut->setText(note);
    m_lblLeftOut->setVisible(!m_lblLeftOut->text().isEmpty());
}

QToolButton *frmBrowseDir::tlbBarButton(const QString &key) const
{
    return key == QLatin1String("prev") ? m_prev : key == QLatin1String("next") ? m_next : nullptr;
}

int frmBrowseDir::cellCount() const
{
    return m_cells->count();
}

QString frmBrowseDir::cellPath(int index) const
{
    return index >= 0 && index < m_cells->count() ? m_cells->cell(index).path : QString();
}

QString frmBrowseDir::cellCaption(int index) const
{
    return m_cells->data(m_cells->index(index), Qt::DisplayRole).toString();
}

QString frmBrowseDir::shownCaption(int index) const
{
    return m_delegate->shownCaption(m_cells->index(index), m_picMain->font());
}

QRect frmBrowseDir::cellRect(int index) const
{
    const QRect item = m_picMain->visualRect(m_cells->index(index));
    return item.isValid() ? m_delegate->geometry().picture.translated(item.topLeft()) : QRect();
}

QRect frmBrowseDir::captionRect(int index) const
{
    const QRect item = m_picMain->visualRect(m_cells->index(index));
    return item.isValid() ? m_delegate->geometry().caption.translated(item.topLeft()) : QRect();
}

int frmBrowseDir::markedCell() const
{
    return m_cells->marked();
}

bool frmBrowseDir::isFilling() const
{
    return m_fill && m_fill->isRunning();
}

int frmBrowseDir::cellAt(const QPoint &point) const
{
    const QModelIndex index = m_picMain->indexAt(point);
    return index.isValid() && cellRect(index.row()).contains(point) ? index.row() : -1;
}

bool frmBrowseDir::cellInSight(int row) const
{
    return m_picMain->isVisible() && m_picMain->visualRect(m_cells->index(row)).intersects(m_picMain->viewport()->rect());
}

void frmBrowseDir::stopFilling()
{
    delete m_fill;
    m_fill = nullptr;
}

void frmBrowseDir::fnLoadThumbs(bool paged, int first, int last, int page)
{
    screen::BusyPointer busy;
    setWindowTitle(QStringLiteral("   Browse Directory - ") + QDir::toNativeSeparators(m_listFolder));
    stopFilling();
    const int count = m_fleSel->count();
    if (paged) {
        first = (page - 1) * kPageSize + 1;
        last = std::min(first + kPageSize - 1, count);
    }
    // One cell per file that holds a picture; a file that does not takes no cell and its
    // number is skipped in the captions. A page's worth is checked here, the rest of a long
    // range off the window's thread, their cells joining as they are found.
    const QDir folder(m_listFolder);
    const auto fileAt = [&](int position) {
        const QString name = m_fleSel->item(position - 1)->text();
        return BrowseCells::Cell{folder.filePath(name), position, name};
    };
    QList<BrowseCells::Cell> shown;
    const int checkedHere = std::min(last, first + kPageSize - 1);
    for (int position = first; position <= checkedHere; ++position) {
        BrowseCells::Cell cell = fileAt(position);
        if (holdsReadablePicture(cell.path))
            shown.append(std::move(cell));
    }
    m_cells->reset(std::move(shown));
    if (m_cells->holdsFiles())
        fnSyncSelection(0);
    fnArrangeThumbs();
    if (checkedHere < last) {
        QList<BrowseCells::Cell> rest;
        rest.reserve(last - checkedHere);
        for (int position = checkedHere + 1; position <= last; ++position)
            rest.append(fileAt(position));
        m_fill = new ImageFileCheck(std::move(rest), this);
        connect(m_fill, &ImageFileCheck::found, this, &frmBrowseDir::takeFound);
        connect(m_fill, &ImageFileCheck::finished, this, &frmBrowseDir::filled);
        m_fill->start();
    }
}

void frmBrowseDir::takeFound(const QList<BrowseCells::Cell> &cells)
{
    const bool first = !m_cells->holdsFiles();
    m_cells->append(cells);
    if (first && m_cells->holdsFiles()) {
        fnSyncSelection(0);
        m_cmdSelect->setEnabled(true);
    }
}

void frmBrowseDir::fnArrangeThumbs()
{
    m_picMain->verticalScrollBar()->setValue(0);
}

void frmBrowseDir::passOverUnreadable(int row)
{
    if (row < 0 || row >= m_cells->count() || m_cells->cell(row).path.isEmpty())
        return;
    // The cells after it close up; their numbers in the captions stay.
    m_cells->remove(row);
    if (!m_cells->holdsFiles())
        m_cmdSelect->setEnabled(false);
    else if (m_cells->marked() < 0)
        fnSyncSelection(0);
}

void frmBrowseDir::cmdDisplay40_Click()
{
    m_browsePage = 1;
    fnLoadThumbs(true, 0, 0, 1);
    m_prev->setEnabled(false);
    m_next->setEnabled(m_fleSel->count() > kPageSize);
    m_cmdSelect->setEnabled(m_cells->holdsFiles());
}

void frmBrowseDir::cmdDisplayAll_Click()
{
    m_browsePage = 1;
    fnLoadThumbs(false, 1, m_fleSel->count(), 0);
    m_prev->setEnabled(false);
    m_next->setEnabled(false);
    m_cmdSelect->setEnabled(m_cells->holdsFiles());
}

void frmBrowseDir::tlbBar_ButtonClick(const QString &key)
{
    if (key == QLatin1String("next")) {
        ++m_browsePage;
        fnLoadThumbs(true, 0, 0, m_browsePage);
        m_prev->setEnabled(true);
        m_next->setEnabled(m_fleSel->count() > m_browsePage * kPageSize);
    } else if (key == QLatin1String("prev")) {
        --m_browsePage;
        fnLoadThumbs(true, 0, 0, m_browsePage);
        m_next->setEnabled(true);
        m_prev->setEnabled(m_browsePage > 1);
    }
}

void frmBrowseDir::fnSyncSelection(int index)
{
    if (!m_cells->holdsFiles() || index < 0 || index >= m_cells->count())
        return;
    m_cells->setMarked(index);
    {
        // The view's current cell follows the mark, so that the keys move on from it.
        const QSignalBlocker quiet(m_picMain->selectionModel());
        m_picMain->selectionModel()->setCurrentIndex(m_cells->index(index), QItemSelectionModel::NoUpdate);
    }
    selectCellFile(index);
}

void frmBrowseDir::selectCellFile(int index)
{
    // Only while the list still shows the cell's folder can its file be selected there.
    const QFileInfo file(m_cells->cell(index).path);
    if (QDir(file.absolutePath()) != QDir(m_listFolder))
        return;
    const QSignalBlocker quiet(m_fleSel);
    for (int i = 0; i < m_fleSel->count(); ++i) {
        if (m_fleSel->item(i)->text().trimmed().compare(file.fileName().trimmed(), Qt::CaseInsensitive) == 0) {
            m_fleSel->setCurrentRow(i);
            return;
        }
    }
}

void frmBrowseDir::fleSel_Click()
{
    const QListWidgetItem *item = m_fleSel->currentItem();
    if (!item)
        return;
    const QString path = QDir(m_listFolder).filePath(item->text().trimmed());
    for (int k = 0; k < m_cells->count(); ++k) {
        if (m_cells->cell(k).path.compare(path, Qt::CaseInsensitive) == 0) {
            fnSyncSelection(k);
            m_picMain->scrollTo(m_cells->index(k));
            return;
        }
    }
}

void frmBrowseDir::ixTmb_MouseDown(int index)
{
    fnSyncSelection(index);
    if (index < 0 || index >= m_cells->count())
        return;
    // The whole picture, read as the cell's own view read it when pressed.
    ImageHandle picture;
    if (const QString path = m_cells->cell(index).path; !path.isEmpty()) {
        imaging::LoadRequest request;
        request.page = 1;
        if (const Result<imaging::DecodedPage> page = imaging::loadPage(path, request); page)
            picture = page->raster;
    }
    if (!m_magnifier)
        m_magnifier = new frmMagWindow(this);
    const QRect cell = cellRect(index);
    m_magnifier->showOverArea(QRect(m_picMain->viewport()->mapToGlobal(cell.topLeft()), cell.size()), picture);
}

void frmBrowseDir::ixTmb_MouseUp(int)
{
    if (m_magnifier)
        m_magnifier->close();
}

void frmBrowseDir::ixTmb_DblClick(int index)
{
    fnSyncSelection(index);
    cmdSelect_Click();
}

void frmBrowseDir::cmdSelect_Click()
{
    const int marked = m_cells->marked();
    if (!m_cells->holdsFiles() || marked < 0)
        return;
    // The cell keeps the path it was loaded from: a folder chosen since does not change it.
    m_chosenPath = m_cells->cell(marked).path;
    accept();
}

bool frmBrowseDir::eventFilter(QObject *watched, QEvent *event)
{
    // A press on a cell marks it and shows the magnifier while held, whatever the button; the
    // view's own selection, dragging and rubber band take no part.
    if (watched == m_picMain->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            const int row = cellAt(mouse->position().toPoint());
            m_picMain->setFocus(Qt::MouseFocusReason);
            if (row >= 0) {
                if (event->type() == QEvent::MouseButtonDblClick)
                    ixTmb_DblClick(row);
                else
                    ixTmb_MouseDown(row);
            }
            return true;
        }
        case QEvent::MouseButtonRelease:
            ixTmb_MouseUp(-1);
            return true;
        case QEvent::MouseMove:
            return true;
        default:
            break;
        }
    }
    return WalkingDialog::eventFilter(watched, event);
}
