#include "collections/frmBrowseDir.h"

#include "platform/FolderChooser.h"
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
#include "platform/view/ImageView.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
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
constexpr int kRowPitch = kCaptionHeight + 2155;
constexpr int kCaptionGap = 50;

const QString kFolderNotReadable = QStringLiteral("This folder cannot be read: its files cannot be listed.");

const char *const kExtensions[] = {"BMP", "DIB", "DCX", "GIF", "JIF", "JPG", "LJP", "PCX",
                                   "PBM", "PGM", "PIC", "PPM", "PNG", "TGA", "TIF", "WPG"};


} // namespace

frmBrowseDir::frmBrowseDir(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmBrowseDir"));
    setWindowTitle(QStringLiteral("   Browse Directory"));

    auto *frmDir = new QFrame(this);
    frmDir->setObjectName(QStringLiteral("frmDir"));
    m_dirSel = new FolderChooser(frmDir);
    m_fleSel = new QListWidget(frmDir);
    m_fleSel->setObjectName(QStringLiteral("fleSel"));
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
    m_picMain = new QScrollArea(fraSelImage);
    m_picMain->setObjectName(QStringLiteral("picMain"));
    m_picMain->setFrameShape(QFrame::NoFrame);
    m_picMain->setWidgetResizable(false);
    m_picMain->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_picChild = new QWidget;
    m_picChild->setObjectName(QStringLiteral("picChild"));
    m_picMain->setWidget(m_picChild);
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
    const int paneWidth = twips::pixelsX(kGridOrigin + kColumns * kColumnPitch) + 30;
    fraSelImage->setMinimumWidth(paneWidth);
    resize(paneWidth + 300, 640);

    connect(m_dirSel, &FolderChooser::pathChanged, this, [this] { fillFileList(); });
    connect(m_fleSel, &QListWidget::itemClicked, this, [this] { fleSel_Click(); });
    connect(m_cmdDisplay40, &QPushButton::clicked, this, &frmBrowseDir::cmdDisplay40_Click);
    connect(m_cmdDisplayAll, &QPushButton::clicked, this, &frmBrowseDir::cmdDisplayAll_Click);
    connect(m_prev, &QToolButton::clicked, this, [this] { tlbBar_ButtonClick(QStringLiteral("prev")); });
    connect(m_next, &QToolButton::clicked, this, [this] { tlbBar_ButtonClick(QStringLiteral("next")); });
    connect(m_cmdSelect, &QPushButton::clicked, this, &frmBrowseDir::cmdSelect_Click);
    connect(m_cmdClose, &QPushButton::clicked, this, &QDialog::reject);

    fillFileList();
    m_cells << makeCell(0);
    fnArrangeThumbs();
}

frmBrowseDir::~frmBrowseDir()
{
    if (m_magnifier)
        m_magnifier->close();
}

frmBrowseDir::FolderImages frmBrowseDir::imagesOf(const QString &folder)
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
    m_listFolder = m_dirSel->path();
    m_fleSel->clear();
    const FolderImages images = imagesOf(m_listFolder);
    m_fleSel->addItems(images.names);
    m_lblLeftOut->setText(images.readable ? leftOutNote(images.leftOut) : kFolderNotReadable);
    m_lblLeftOut->setVisible(!m_lblLeftOut->text().isEmpty());
}

QToolButton *frmBrowseDir::tlbBarButton(const QString &key) const
{
    return key == QLatin1String("prev") ? m_prev : key == QLatin1String("next") ? m_next : nullptr;
}

ImageView *frmBrowseDir::ixTmb(int index) const
{
    return index >= 0 && index < m_cells.size() ? m_cells[index].view : nullptr;
}

QLabel *frmBrowseDir::lblTmb(int index) const
{
    return index >= 0 && index < m_cells.size() ? m_cells[index].caption : nullptr;
}

QString frmBrowseDir::cellPath(int index) const
{
    return index >= 0 && index < m_cells.size() ? m_cells[index].path : QString();
}

frmBrowseDir::Cell frmBrowseDir::makeCell(int index)
{
    Cell cell;
    cell.view = new ImageView(m_picChild);
    cell.view->setObjectName(QStringLiteral("ixTmb(%1)").arg(index));
    cell.view->setIndex(index);
    cell.view->setThumbnailMode(1);
    cell.view->setFrameStyle(0);
    cell.view->hide();
    connect(cell.view, &ImageView::MouseDown, this, [this](int i) { ixTmb_MouseDown(i); });
    connect(cell.view, &ImageView::MouseUp, this, [this](int i) { ixTmb_MouseUp(i); });
    connect(cell.view, &ImageView::DblClick, this, [this](int i) { ixTmb_DblClick(i); });
    // A file whose picture turns out unreadable when first shown takes no cell after all.
    connect(cell.view, &ImageView::renditionFailed, this, [this, view = cell.view] { passOverUnreadable(view); });
    // Every caption is a copy of caption 0, grey background included.
    cell.caption = new QLabel(m_picChild);
    cell.caption->setObjectName(QStringLiteral("lblTmb(%1)").arg(index));
    cell.caption->setAlignment(Qt::AlignCenter);
    cell.caption->setAutoFillBackground(true);
    QPalette grey = cell.caption->palette();
    grey.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    cell.caption->setPalette(grey);
    twips::setGeometry(cell.caption, kGridOrigin, kGridOrigin + kCellHeight + kCaptionGap, kCaptionWidth, kCaptionHeight);
    cell.caption->hide();
    return cell;
}

void frmBrowseDir::clearCells()
{
    for (const Cell &cell : std::as_const(m_cells)) {
        cell.view->deleteLater();
        cell.caption->deleteLater();
    }
    m_cells.clear();
    m_marked = -1;
}

void frmBrowseDir::fnLoadThumbs(bool paged, int first, int last, int page)
{
    screen::BusyPointer busy;
    setWindowTitle(QStringLiteral("   Browse Directory - ") + QDir::toNativeSeparators(m_listFolder));
    clearCells();
    const int count = m_fleSel->count();
    if (paged) {
        first = (page - 1) * kPageSize + 1;
        last = std::min(first + kPageSize - 1, count);
    }
    // One cell per file that loads; a file that does not takes no cell and its number is
    // skipped in the captions.
    Cell cell = makeCell(0);
    for (int position = first; position <= last; ++position) {
        const QString name = m_fleSel->item(position - 1)->text();
        const QString path = QDir(m_listFolder).filePath(name);
        cell.view->setFileName(path);
        if (cell.view->FileType() == 0)
            continue;
        cell.path = path;
        setThumbCaption(cell.caption, position, name);
        m_cells << cell;
        cell = makeCell(int(m_cells.size()));
    }
    if (m_cells.isEmpty()) {
        cell.view->setFileName(QString());
        m_cells << cell;
    } else {
        cell.view->deleteLater();
        cell.caption->deleteLater();
    }
    for (const Cell &c : std::as_const(m_cells))
        c.view->setFrameStyle(0);
    if (m_cells[0].view->FileType() != 0)
        fnSyncSelection(0);
    fnArrangeThumbs();
}

void frmBrowseDir::fnArrangeThumbs()
{
    layOutCells();
    m_picMain->verticalScrollBar()->setValue(0);
}

void frmBrowseDir::passOverUnreadable(ImageView *view)
{
    const auto at = std::find_if(m_cells.cbegin(), m_cells.cend(), [view](const Cell &c) { return c.view == view; });
    if (at == m_cells.cend() || at->path.isEmpty())
        return;
    const int k = int(at - m_cells.cbegin());
    at->view->deleteLater();
    at->caption->deleteLater();
    m_cells.removeAt(k);
    // The cells after it close up; their numbers in the captions stay.
    for (int i = k; i < m_cells.size(); ++i)
        m_cells[i].view->setIndex(i);
    if (m_marked > k)
        --m_marked;
    else if (m_marked == k)
        m_marked = -1;
    if (m_cells.isEmpty()) {
        m_cells << makeCell(0);
        m_cmdSelect->setEnabled(false);
    } else if (m_marked < 0) {
        fnSyncSelection(0);
    }
    layOutCells();
}

void frmBrowseDir::layOutCells()
{
    const int n = int(m_cells.size());
    const int rows = (n + kColumns - 1) / kColumns;
    const int canvasHeight = kRowPitch * rows + kGridOrigin;
    m_picChild->resize(twips::pixelsX(kGridOrigin + kColumns * kColumnPitch),
                       std::max(twips::pixelsY(canvasHeight), m_picMain->viewport()->height()));
    for (int k = 0; k < n; ++k) {
        const int left = kGridOrigin + kColumnPitch * (k % kColumns);
        const int top = kGridOrigin + kRowPitch * (k / kColumns);
        twips::setGeometry(m_cells[k].view, left, top, kCellWidth, kCellHeight);
        twips::setGeometry(m_cells[k].caption, left, top + kCellHeight + kCaptionGap, kCaptionWidth, kCaptionHeight);
        m_cells[k].view->show();
        m_cells[k].caption->show();
    }
}

void frmBrowseDir::cmdDisplay40_Click()
{
    m_browsePage = 1;
    fnLoadThumbs(true, 0, 0, 1);
    m_prev->setEnabled(false);
    m_next->setEnabled(m_fleSel->count() > kPageSize);
    m_cmdSelect->setEnabled(m_cells[0].view->FileType() != 0);
}

void frmBrowseDir::cmdDisplayAll_Click()
{
    m_browsePage = 1;
    fnLoadThumbs(false, 1, m_fleSel->count(), 0);
    m_prev->setEnabled(false);
    m_next->setEnabled(false);
    m_cmdSelect->setEnabled(m_cells[0].view->FileType() != 0);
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
    if (m_cells.isEmpty() || m_cells[0].path.isEmpty() || index < 0 || index >= m_cells.size())
        return;
    for (const Cell &c : std::as_const(m_cells))
        c.view->setFrameStyle(0);
    m_cells[index].view->setFrameStyle(3);
    m_marked = index;
    selectCellFile(index);
}

void frmBrowseDir::selectCellFile(int index)
{
    // Only while the list still shows the cell's folder can its file be selected there.
    const QFileInfo file(m_cells[index].path);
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
    for (int k = 0; k < m_cells.size(); ++k) {
        if (m_cells[k].path.compare(path, Qt::CaseInsensitive) == 0) {
            fnSyncSelection(k);
            return;
        }
    }
}

void frmBrowseDir::ixTmb_MouseDown(int index)
{
    fnSyncSelection(index);
    ImageView *view = ixTmb(index);
    if (!view)
        return;
    if (!m_magnifier)
        m_magnifier = new frmMagWindow(this);
    m_magnifier->showOverCell(view, view->FileType() != 0 ? view->CopyImageHandle() : ImageHandle());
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
    if (m_cells.isEmpty() || m_cells[0].view->FileType() == 0 || m_marked < 0)
        return;
    // The cell keeps the path it was loaded from: a folder chosen since does not change it.
    m_chosenPath = m_cells[m_marked].path;
    accept();
}
