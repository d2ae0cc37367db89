// The album manager's window: its controls, loading and closing.
#include "collections/frmAlbum.h"

#include "collections/AlbumListModel.h"
#include "collections/AlbumMessages.h"
#include "collections/FittedPreview.h"
#include "platform/Dialogs.h"
#include "platform/Twips.h"
#include "platform/view/ImageView.h"

#include <QAction>
#include <QActionGroup>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QToolBar>
#include <QTreeView>

struct ToolButtonSpec {
    const char *key;
    const char *toolTip;
    const char *icon;      // freedesktop icon names, tried in order, separated by "|"
    bool separatorBefore = false;
};

namespace {

const ToolButtonSpec kRecButtons[] = {
    {"new", "New Album", "document-new-symbolic|document-new"},
    {"open", "Open Album", "document-open-symbolic|document-open"},
    {"close", "Close Album", "window-close-symbolic|window-close"},
    {"save", "Save Album", "document-save-symbolic|document-save"},
    {"verify", "Verify Files", "object-select-symbolic|emblem-default", true},
    {"prev", "Previous", "go-previous-symbolic|go-previous", true},
    {"next", "Next", "go-next-symbolic|go-next"},
    {"list", "List View", "view-list-symbolic|view-list", true},
    {"thumbs", "Thumb View", "view-grid-symbolic|view-grid"},
    {"search", "Search For Images", "system-search-symbolic|edit-find", true},
    {"add", "Add", "list-add-symbolic|list-add"},
    {"delete", "Delete", "list-remove-symbolic|list-remove"},
    {"all", "Select All", "edit-select-all-symbolic|edit-select-all", true},
    {"none", "Deselect All", "edit-clear-symbolic|edit-clear"},
    {"up", "Move Up", "go-up-symbolic|go-up", true},
    {"down", "Move Down", "go-down-symbolic|go-down"},
};

const ToolButtonSpec kMultiButtons[] = {
    {"prev", "Previous", "go-previous-symbolic|go-previous"},
    {"next", "Next", "go-next-symbolic|go-next"},
    {"set", "Set Current Page", "document-properties-symbolic|bookmark-new"},
};

const ToolButtonSpec kSSButtons[] = {
    {"run", "Run Slide Show", "media-playback-start-symbolic|media-playback-start"},
};

// Design geometry, twips.
constexpr int kViewTop = 480;
constexpr int kViewWidth = 11250;
constexpr int kViewHeight = 10080;
constexpr int kPicMainLeft = 60;
constexpr int kPicMainTop = 120;
constexpr int kScrollBarWidth = 255;
constexpr int kSideLeft = 11400;
constexpr int kSideWidth = 4500;
constexpr int kPreviewSize = 4200;
constexpr int kFormWidth = 16020;
constexpr int kFormHeight = 10650;

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, int left, int top, int width, int height = 240)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    twips::setGeometry(label, left, top, width, height);
    return label;
}

} // namespace

frmAlbum::frmAlbum(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAlbum"));
    setWindowTitle(album::kTitle);
    buildWindow();
    Form_Load();
}

frmAlbum::~frmAlbum() = default;

QToolBar *frmAlbum::buildToolbar(const char *name, const ToolButtonSpec *first, size_t count,
                                 void (frmAlbum::*dispatch)(const QString &), QHash<QString, QAction *> &buttons)
{
    auto *bar = new QToolBar(this);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setIconSize(QSize(20, 20));
    for (size_t i = 0; i < count; ++i) {
        const ToolButtonSpec &entry = first[i];
        if (entry.separatorBefore)
            bar->addSeparator();
        const QString key = QString::fromLatin1(entry.key);
        QIcon icon;
        for (const QString &iconName : QString::fromLatin1(entry.icon).split(QLatin1Char('|'))) {
            icon = QIcon::fromTheme(iconName);
            if (!icon.isNull())
                break;
        }
        QAction *action = bar->addAction(icon, key);
        action->setObjectName(QString::fromLatin1(name) + QLatin1Char('_') + key);
        action->setToolTip(QString::fromLatin1(entry.toolTip));
        action->setData(key);
        connect(action, &QAction::triggered, this, [this, dispatch, key] { (this->*dispatch)(key); });
        buttons.insert(key, action);
    }
    return bar;
}

void frmAlbum::buildWindow()
{
    // Opens centred on its owner; where the screen is smaller, its content scrolls.
    setFixedSize(twips::pixelsX(kFormWidth), twips::pixelsY(kFormHeight));

    m_tlbRec = buildToolbar("tlbRec", kRecButtons, std::size(kRecButtons), &frmAlbum::tlbRec_ButtonClick, m_recButtons);
    twips::setGeometry(m_tlbRec, 45, 30, kFormWidth - 90, 420);
    for (const char *key : {"list", "thumbs"})
        m_recButtons.value(QString::fromLatin1(key))->setCheckable(true);
    auto *viewGroup = new QActionGroup(this);
    viewGroup->addAction(m_recButtons.value(QStringLiteral("list")));
    viewGroup->addAction(m_recButtons.value(QStringLiteral("thumbs")));

    // The records list and, in its place, the thumbnail pane.
    m_records = new AlbumListModel(this);
    m_lsvAlbum = new QTreeView(this);
    m_lsvAlbum->setObjectName(QStringLiteral("lsvAlbum"));
    m_lsvAlbum->setModel(m_records);
    m_lsvAlbum->setRootIsDecorated(false);
    m_lsvAlbum->setUniformRowHeights(true);   // rows are measured once, not per record
    m_lsvAlbum->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_lsvAlbum->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_lsvAlbum->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lsvAlbum->setAllColumnsShowFocus(true);
    m_lsvAlbum->setAutoFillBackground(true);
    m_lsvAlbum->header()->setStretchLastSection(false);
    m_lsvAlbum->header()->resizeSection(AlbumListModel::PathColumn, twips::pixelsX(5400));
    // Wide enough for a page such as "-2.5E1" beside the cell's own margins.
    const int textMargins = 2 * (m_lsvAlbum->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_lsvAlbum) + 1);
    const int pageWidth = m_lsvAlbum->fontMetrics().horizontalAdvance(QStringLiteral("-8.8E88")) + textMargins;
    m_lsvAlbum->header()->resizeSection(AlbumListModel::PageColumn, std::max(twips::pixelsX(600), pageWidth));
    m_lsvAlbum->header()->resizeSection(AlbumListModel::RemarksColumn, twips::pixelsX(5400));
    twips::setGeometry(m_lsvAlbum, 45, kViewTop, kViewWidth, kViewHeight);
    connect(m_lsvAlbum, &QTreeView::clicked, this, [this] { lsvAlbum_Click(); });
    connect(m_lsvAlbum, &QTreeView::doubleClicked, this, [this] { lsvAlbum_DblClick(); });
    m_lsvAlbum->installEventFilter(this);

    m_fraTmb = new QFrame(this);
    m_fraTmb->setObjectName(QStringLiteral("fraTmb"));
    m_fraTmb->setFrameShape(QFrame::StyledPanel);
    twips::setGeometry(m_fraTmb, 45, kViewTop, kViewWidth, kViewHeight);
    m_picMain = new QWidget(m_fraTmb);
    m_picMain->setObjectName(QStringLiteral("picMain"));
    twips::setGeometry(m_picMain, kPicMainLeft, kPicMainTop, 1, 1);
    m_picChild = new QWidget(m_picMain);
    m_picChild->setObjectName(QStringLiteral("picChild"));
    m_vsTmb = new QScrollBar(Qt::Vertical, m_fraTmb);
    m_vsTmb->setObjectName(QStringLiteral("vsTmb"));
    m_vsTmb->setMinimum(0);
    m_vsTmb->hide();
    connect(m_vsTmb, &QScrollBar::valueChanged, this, [this] { vsTmb_Change(); });
    for (int i = 0; i < kCellsPerPage; ++i) {
        auto *cell = new ImageView(m_picChild);
        cell->setObjectName(QStringLiteral("ixTmb"));
        cell->setIndex(i);
        cell->setFocusPolicy(Qt::NoFocus);
        cell->hide();
        connect(cell, &ImageView::MouseDown, this, [this](int index) { ixTmb_MouseDown(index); });
        connect(cell, &ImageView::MouseUp, this, [this] { ixTmb_MouseUp(); });
        connect(cell, &ImageView::renditionFailed, this, [this](int index) { passOverUnreadable(index); });
        m_ixTmb[size_t(i)] = cell;
        auto *caption = new QLabel(m_picChild);
        caption->setObjectName(QStringLiteral("lblTmb"));
        caption->setAutoFillBackground(true);
        caption->hide();
        twips::setGeometry(caption, 280, 280, 1755, 195);
        m_lblTmb[size_t(i)] = caption;
    }
    m_picChild->installEventFilter(this);
    for (int i = 0; i < kCellsPerPage; ++i) {
        m_ixTmb[size_t(i)]->installEventFilter(this);
        m_lblTmb[size_t(i)]->installEventFilter(this);
    }
    m_fraTmb->hide();

    // The preview of the chosen record with its file facts.
    const int side = kSideLeft;
    m_ixPre = new ImageView(this);
    m_ixPre->setObjectName(QStringLiteral("ixPre"));
    twips::setGeometry(m_ixPre, side, kViewTop, kPreviewSize, kPreviewSize);
    makeFittedPreview(m_ixPre);
    m_tlbMulti = buildToolbar("tlbMulti", kMultiButtons, std::size(kMultiButtons), &frmAlbum::tlbMulti_ButtonClick, m_multiButtons);
    twips::setGeometry(m_tlbMulti, side + kPreviewSize / 2 - 720, kViewTop + kPreviewSize + 60, 1500, 420);
    int top = kViewTop + kPreviewSize + 540;
    makeLabel(this, "lblInfo1", QStringLiteral("File Format :"), side, top, 1300);
    m_lblFileFormat = makeLabel(this, "lblFileFormat", {}, side + 1300, top, kSideWidth - 1300);
    top += 270;
    makeLabel(this, "lblInfo2", QStringLiteral("File Size :"), side, top, 1300);
    m_lblFileSize = makeLabel(this, "lblFileSize", {}, side + 1300, top, kSideWidth - 1300);
    top += 270;
    makeLabel(this, "lblInfo3", QStringLiteral("No. of Pages :"), side, top, 1300);
    m_lblNumPages = makeLabel(this, "lblNumPages", {}, side + 1300, top, kSideWidth - 1300);
    top += 270;
    makeLabel(this, "lblInfo4", QStringLiteral("Bits Per Pixel :"), side, top, 1300);
    m_lblBPP = makeLabel(this, "lblBPP", {}, side + 1300, top, kSideWidth - 1300);
    top += 360;

    m_chkSort = new QCheckBox(QStringLiteral("   Sort"), this);
    m_chkSort->setObjectName(QStringLiteral("chkSort"));
    twips::setGeometry(m_chkSort, side, top, kSideWidth, 300);
    connect(m_chkSort, &QCheckBox::toggled, this, [this] { chkSort_Click(); });
    top += 390;

    // The slide-show options; they start disabled, unticked, neither option chosen.
    m_fraTransition = new QGroupBox(QStringLiteral("Transition"), this);
    m_fraTransition->setObjectName(QStringLiteral("fraTransition"));
    twips::setGeometry(m_fraTransition, side, top, kSideWidth, 2520);
    auto place = [this](QWidget *w, const char *name, int left, int t, int width) {
        w->setObjectName(QString::fromLatin1(name));
        twips::setGeometry(w, left, t, width, 270);
        w->setEnabled(false);
    };
    m_chkLoop = new QCheckBox(QStringLiteral("Loop"), m_fraTransition);
    place(m_chkLoop, "chkLoop", 150, 300, 3100);
    m_chkPath = new QCheckBox(QStringLiteral("Show File Path"), m_fraTransition);
    place(m_chkPath, "chkPath", 150, 600, 3100);
    m_chkLimitZoom = new QCheckBox(QStringLiteral("Limit Zoom Factor to 100"), m_fraTransition);
    place(m_chkLimitZoom, "chkLimitZoom", 150, 900, 3100);
    m_optManual = new QRadioButton(QStringLiteral("Manual"), m_fraTransition);
    place(m_optManual, "optManual", 150, 1260, 1500);
    m_optAuto = new QRadioButton(QStringLiteral("Automatic"), m_fraTransition);
    place(m_optAuto, "optAuto", 1650, 1260, 1600);
    m_transitionGroup = new QButtonGroup(this);
    m_transitionGroup->addButton(m_optManual);
    m_transitionGroup->addButton(m_optAuto);
    m_lblInt = new QLabel(QStringLiteral("Interval (Secs):"), m_fraTransition);
    place(m_lblInt, "lblInt", 150, 1620, 1500);
    m_txtInt = new QLineEdit(m_fraTransition);
    m_txtInt->setMaxLength(3);
    place(m_txtInt, "txtInt", 1650, 1590, 700);
    twips::setHeight(m_txtInt, 330);
    m_fraTransition->setEnabled(false);
    // Choosing a mode enables the interval only for the automatic show.
    connect(m_optManual, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            m_lblInt->setEnabled(false);
            m_txtInt->setEnabled(false);
            m_txtInt->clear();
        }
    });
    connect(m_optAuto, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            m_lblInt->setEnabled(true);
            m_txtInt->setEnabled(true);
            m_txtInt->clear();
            m_txtInt->setFocus();
        }
    });
    connect(m_txtInt, &QLineEdit::editingFinished, this, &frmAlbum::txtInt_Validate);
    m_tlbSS = buildToolbar("tlbSS", kSSButtons, std::size(kSSButtons), &frmAlbum::tlbSS_ButtonClick, m_ssButtons);
    m_tlbSS->setParent(m_fraTransition);
    twips::setGeometry(m_tlbSS, 150, 2000, 600, 420);
    m_ssButtons.value(QStringLiteral("run"))->setEnabled(false);

    m_cmdClose = new QPushButton(QStringLiteral("&Close"), this);
    m_cmdClose->setObjectName(QStringLiteral("cmdClose"));
    m_cmdClose->setAutoDefault(false);
    twips::setGeometry(m_cmdClose, side + kSideWidth - 1300, kViewTop + kViewHeight - 400, 1300, 400);
    connect(m_cmdClose, &QPushButton::clicked, this, [this] { reject(); });
}

void frmAlbum::Form_Load()
{
    m_thumbPage = 1;
    m_albumModified = false;
    m_albumSaved = false;
    setListBackground(false);
    m_ixPre->setBackColor(palette().color(QPalette::Window));
    QPalette grey = m_lblTmb[0]->palette();
    grey.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    const int picMainWidth = twips::Width(m_fraTmb) - 2 * twips::Left(m_picMain);
    twips::setGeometry(m_picMain, kPicMainLeft, kPicMainTop, picMainWidth, twips::Height(m_fraTmb) - kPicMainTop - 50);
    twips::setGeometry(m_picChild, 0, 0, picMainWidth, twips::Height(m_picMain));
    twips::setGeometry(m_vsTmb, kPicMainLeft + picMainWidth, kPicMainTop, kScrollBarWidth, twips::Height(m_picMain));
    for (int i = 0; i < kCellsPerPage; ++i) {
        ImageView *cell = m_ixTmb[size_t(i)];
        twips::setGeometry(cell, 280, 280, 1460, 1825);
        cell->setPageNumber(1);
        cell->setThumbnailMode(1);
        cell->setFrameStyle(0);
        m_lblTmb[size_t(i)]->setPalette(grey);
        m_lblTmb[size_t(i)]->clear();
    }
    // Until an album is new or open only "new" and "open" make sense.
    for (auto it = m_recButtons.cbegin(); it != m_recButtons.cend(); ++it)
        it.value()->setEnabled(it.key() == QLatin1String("new") || it.key() == QLatin1String("open")
                               || it.key() == QLatin1String("list") || it.key() == QLatin1String("thumbs"));
    for (QAction *a : std::as_const(m_multiButtons))
        a->setEnabled(false);
    m_recButtons.value(QStringLiteral("list"))->setChecked(true);
    m_thumbCount = 0;
    fnArrangeThumbs(0);
}

void frmAlbum::setListBackground(bool albumOpen)
{
    QPalette p = m_lsvAlbum->palette();
    const QColor colour = albumOpen ? QPalette().color(QPalette::Base) : palette().color(QPalette::Window);
    p.setColor(QPalette::Base, colour);
    m_lsvAlbum->setPalette(p);
    m_lsvAlbum->viewport()->setPalette(p);
}

bool frmAlbum::passSaveQuestion()
{
    QString question;
    if (m_albumFileName.isEmpty() && m_records->rowCount() >= 1)
        question = album::kNewNotSaved;
    else if (m_albumModified)
        question = album::kModified;
    if (question.isEmpty())
        return true;
    switch (dialogs::askConfirmation(question, dialogs::Buttons::YesNoCancel, this)) {
    case dialogs::Answer::Yes:
        m_albumSaved = false;
        fnSaveAlbum();
        return m_albumSaved;
    case dialogs::Answer::No:
        return true;
    default:
        return false;
    }
}

bool frmAlbum::eventFilter(QObject *watched, QEvent *event)
{
    // The wheel over the thumbnails, their captions or the canvas turns the pane's scroll bar
    // (a cell leaves the wheel alone, and the canvas is no scroll area).
    if (event->type() == QEvent::Wheel && watched != m_vsTmb && watched->isWidgetType()
        && m_picMain->isAncestorOf(static_cast<QWidget *>(watched))) {
        if (m_vsTmb->isVisible())
            QCoreApplication::sendEvent(m_vsTmb, event);
        return true;
    }
    // Moving through the list with the keys previews the record reached, as a click does.
    if (watched == m_lsvAlbum && event->type() == QEvent::KeyRelease) {
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            if (!static_cast<QKeyEvent *>(event)->isAutoRepeat())
                lsvAlbum_Click();
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmAlbum::done(int result)
{
    // Every way of closing passes the save question; Cancel keeps the window open.
    if (!passSaveQuestion())
        return;
    if (m_magnifier)
        m_magnifier->close();
    QDialog::done(result);
}
