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
#include <QSizePolicy>
#include <QVBoxLayout>
#include <QHBoxLayout>
#include <QGridLayout>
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

// One toolbar button. Its key becomes the action's text, its data, the end of its object name and
// the argument its dispatch method receives; separatorBefore puts a separator ahead of it.
struct ToolButtonSpec {
    const char *key;
    const char *toolTip;
    const char *icon;      // freedesktop icon names, tried in order, separated by "|"
    bool separatorBefore = false;
};

namespace {

// The album toolbar's buttons in the order shown. "list" and "thumbs" are made checkable and
// exclusive once the bar is built, and Form_Load enables only new, open, list and thumbs.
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

// The page toolbar under the preview; Form_Load disables all three.
const ToolButtonSpec kMultiButtons[] = {
    {"prev", "Previous", "go-previous-symbolic|go-previous"},
    {"next", "Next", "go-next-symbolic|go-next"},
    {"set", "Set Current Page", "document-properties-symbolic|bookmark-new"},
};

const ToolButtonSpec kSSButtons[] = {
    {"run", "Run Slide Show", "media-playback-start-symbolic|media-playback-start"},
};

// Design geometry, twips.
constexpr int kPicMainLeft = 60;
constexpr int kPicMainTop = 120;
// The thumbnail scroll bar's width; fitThumbPane puts the bar just right of the canvas.
constexpr int kScrollBarWidth = 255;
// The side panel never grows wider than this, and the preview never grows larger than kPreviewSize
// on either edge.
constexpr int kSideWidth = 4500;
constexpr int kPreviewSize = 4200;
constexpr int kFormWidth = 16020;
constexpr int kFormHeight = 10650;
// The least a view of the records takes: a row of six thumbnails beside their scroll bar.
constexpr int kViewLeastWidth = 10845;
// The least the side takes: its check boxes, and a preview still worth looking at.
constexpr int kSideLeastWidth = 3150;
// The smallest edge of the preview; with kPreviewSize it bounds how the preview follows the side
// panel's size.
constexpr int kPreviewLeast = 1800;

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text = {})
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    // A long value (a format's name) is cut, rather than widening the window.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

} // namespace

// Every widget is built before Form_Load gives it its first state, because Form_Load reaches the
// cells, captions and toolbar actions that buildWindow creates.
frmAlbum::frmAlbum(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAlbum"));
    setWindowTitle(album::kTitle);
    buildWindow();
    Form_Load();
}

frmAlbum::~frmAlbum() = default;

// Adds one action per spec and names it BAR_KEY, so "tlbRec" and "save" give tlbRec_save. Each
// action goes into buttons under its key, which is how the rest of the window finds it, and its
// triggered signal calls dispatch with that key.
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
        // The names are tried from left to right; when the theme has none of them, the icon stays
        // null.
        for (const QString &iconName : QString::fromLatin1(entry.icon).split(QLatin1Char('|'))) {
            icon = QIcon::fromTheme(iconName);
            if (!icon.isNull())
                break;
        }
        QAction *action = bar->addAction(icon, key);
        action->setObjectName(QString::fromLatin1(name) + QLatin1Char('_') + key);
        action->setToolTip(QString::fromLatin1(entry.toolTip));
        action->setData(key);
        // The key is captured by value, so each action hands its own key to dispatch.
        connect(action, &QAction::triggered, this, [this, dispatch, key] { (this->*dispatch)(key); });
        buttons.insert(key, action);
    }
    return bar;
}

void frmAlbum::buildWindow()
{
    // Opens centred on its owner at its designed size; where the screen is smaller or
    // scaled, the records' view and the preview give up room and every button stays in view.
    resize(twips::pixelsX(kFormWidth), twips::pixelsY(kFormHeight));

    // value() below finds "list" and "thumbs" only because kRecButtons holds both; a key missing
    // from the table would give a null action.
    m_tlbRec = buildToolbar("tlbRec", kRecButtons, std::size(kRecButtons), &frmAlbum::tlbRec_ButtonClick, m_recButtons);
    for (const char *key : {"list", "thumbs"})
        m_recButtons.value(QString::fromLatin1(key))->setCheckable(true);
    // An exclusive group: checking one view's button unchecks the other.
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
    // The page column takes whichever is wider: 600 twips, or the sample text plus the margins on
    // both sides of the cell.
    const int pageWidth = m_lsvAlbum->fontMetrics().horizontalAdvance(QStringLiteral("-8.8E88")) + textMargins;
    m_lsvAlbum->header()->resizeSection(AlbumListModel::PageColumn, std::max(twips::pixelsX(600), pageWidth));
    m_lsvAlbum->header()->resizeSection(AlbumListModel::RemarksColumn, twips::pixelsX(5400));
    // The list and the thumbnail pane share one grid cell and take the same least width, so
    // switching views never changes the layout.
    m_lsvAlbum->setMinimumWidth(twips::pixelsX(kViewLeastWidth));
    connect(m_lsvAlbum, &QTreeView::clicked, this, [this] { lsvAlbum_Click(); });
    connect(m_lsvAlbum, &QTreeView::doubleClicked, this, [this] { lsvAlbum_DblClick(); });
    // The filter previews the record reached with the keys (see eventFilter).
    m_lsvAlbum->installEventFilter(this);

    m_fraTmb = new QFrame(this);
    m_fraTmb->setObjectName(QStringLiteral("fraTmb"));
    m_fraTmb->setFrameShape(QFrame::StyledPanel);
    m_fraTmb->setMinimumWidth(twips::pixelsX(kViewLeastWidth));
    // The pane's canvas and scroll bar follow the pane's size.
    m_fraTmb->installEventFilter(this);
    m_picMain = new QWidget(m_fraTmb);
    m_picMain->setObjectName(QStringLiteral("picMain"));
    // A 1×1 placeholder; fitThumbPane sizes the canvas once the pane has a size.
    twips::setGeometry(m_picMain, kPicMainLeft, kPicMainTop, 1, 1);
    m_picChild = new QWidget(m_picMain);
    m_picChild->setObjectName(QStringLiteral("picChild"));
    // Starts hidden. Its value scrolls the thumbnails through vsTmb_Change.
    m_vsTmb = new QScrollBar(Qt::Vertical, m_fraTmb);
    m_vsTmb->setObjectName(QStringLiteral("vsTmb"));
    m_vsTmb->setMinimum(0);
    m_vsTmb->hide();
    connect(m_vsTmb, &QScrollBar::valueChanged, this, [this] { vsTmb_Change(); });
    // The kCellsPerPage cells and their captions are made once and reused for every page, each
    // hidden until filled. Cell i carries index i, which its MouseDown and renditionFailed signals
    // report back.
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
        // A placeholder spot and size.
        twips::setGeometry(caption, 280, 280, 1755, 195);
        m_lblTmb[size_t(i)] = caption;
    }
    // Filtering the canvas, each cell and each caption lets the wheel turned over any of them
    // reach the scroll bar.
    m_picChild->installEventFilter(this);
    for (int i = 0; i < kCellsPerPage; ++i) {
        m_ixTmb[size_t(i)]->installEventFilter(this);
        m_lblTmb[size_t(i)]->installEventFilter(this);
    }
    m_fraTmb->hide();

    // The preview of the chosen record with its file facts.
    m_ixPre = new ImageView(this);
    m_ixPre->setObjectName(QStringLiteral("ixPre"));
    // The preview follows the side panel's size, between kPreviewLeast and kPreviewSize on each
    // edge.
    m_ixPre->setMinimumSize(twips::pixelsX(kPreviewLeast), twips::pixelsY(kPreviewLeast));
    m_ixPre->setMaximumSize(twips::pixelsX(kPreviewSize), twips::pixelsY(kPreviewSize));
    m_ixPre->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    makeFittedPreview(m_ixPre);
    m_tlbMulti = buildToolbar("tlbMulti", kMultiButtons, std::size(kMultiButtons), &frmAlbum::tlbMulti_ButtonClick, m_multiButtons);
    auto *facts = new QGridLayout;
    facts->setVerticalSpacing(2);
    facts->addWidget(makeLabel(this, "lblInfo1", QStringLiteral("File Format :")), 0, 0);
    facts->addWidget(m_lblFileFormat = makeLabel(this, "lblFileFormat"), 0, 1);
    facts->addWidget(makeLabel(this, "lblInfo2", QStringLiteral("File Size :")), 1, 0);
    facts->addWidget(m_lblFileSize = makeLabel(this, "lblFileSize"), 1, 1);
    facts->addWidget(makeLabel(this, "lblInfo3", QStringLiteral("No. of Pages :")), 2, 0);
    facts->addWidget(m_lblNumPages = makeLabel(this, "lblNumPages"), 2, 1);
    facts->addWidget(makeLabel(this, "lblInfo4", QStringLiteral("Bits Per Pixel :")), 3, 0);
    facts->addWidget(m_lblBPP = makeLabel(this, "lblBPP"), 3, 1);
    facts->setColumnMinimumWidth(0, twips::pixelsX(1300));
    facts->setColumnStretch(1, 1);

    m_chkSort = new QCheckBox(QStringLiteral("   Sort"), this);
    m_chkSort->setObjectName(QStringLiteral("chkSort"));
    connect(m_chkSort, &QCheckBox::toggled, this, [this] { chkSort_Click(); });

    // The slide-show options; they start disabled, unticked, neither option chosen.
    m_fraTransition = new QGroupBox(QStringLiteral("Transition"), this);
    m_fraTransition->setObjectName(QStringLiteral("fraTransition"));
    // Names a slide-show control and disables it, returning it so that it goes straight into
    // addWidget.
    auto named = [](QWidget *w, const char *name) {
        w->setObjectName(QString::fromLatin1(name));
        w->setEnabled(false);
        return w;
    };
    m_chkLoop = new QCheckBox(QStringLiteral("Loop"), m_fraTransition);
    m_chkPath = new QCheckBox(QStringLiteral("Show File Path"), m_fraTransition);
    m_chkLimitZoom = new QCheckBox(QStringLiteral("Limit Zoom Factor to 100"), m_fraTransition);
    m_optManual = new QRadioButton(QStringLiteral("Manual"), m_fraTransition);
    m_optAuto = new QRadioButton(QStringLiteral("Automatic"), m_fraTransition);
    // The group makes Manual and Automatic exclusive; until one is chosen, neither enables nor
    // clears the interval.
    m_transitionGroup = new QButtonGroup(this);
    m_transitionGroup->addButton(m_optManual);
    m_transitionGroup->addButton(m_optAuto);
    m_lblInt = new QLabel(QStringLiteral("Interval (Secs):"), m_fraTransition);
    m_txtInt = new QLineEdit(m_fraTransition);
    // Three characters at most; txtInt_Validate checks the value when editing ends.
    m_txtInt->setMaxLength(3);
    m_txtInt->setMaximumWidth(twips::pixelsX(700));
    m_tlbSS = buildToolbar("tlbSS", kSSButtons, std::size(kSSButtons), &frmAlbum::tlbSS_ButtonClick, m_ssButtons);
    // Inside the group box, so that disabling the box disables the run button as well.
    m_tlbSS->setParent(m_fraTransition);
    auto *options = new QGridLayout(m_fraTransition);
    options->setVerticalSpacing(2);
    options->addWidget(named(m_chkLoop, "chkLoop"), 0, 0, 1, 2);
    options->addWidget(named(m_chkPath, "chkPath"), 1, 0, 1, 2);
    options->addWidget(named(m_chkLimitZoom, "chkLimitZoom"), 2, 0, 1, 2);
    options->addWidget(named(m_optManual, "optManual"), 3, 0);
    options->addWidget(named(m_optAuto, "optAuto"), 3, 1);
    options->addWidget(named(m_lblInt, "lblInt"), 4, 0);
    options->addWidget(named(m_txtInt, "txtInt"), 4, 1);
    options->addWidget(m_tlbSS, 5, 0, 1, 2);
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
    // Disabled on its own too, so enabling the group box alone does not enable it.
    m_ssButtons.value(QStringLiteral("run"))->setEnabled(false);

    m_cmdClose = new QPushButton(QStringLiteral("&Close"), this);
    m_cmdClose->setObjectName(QStringLiteral("cmdClose"));
    // Not an auto-default button, so Enter pressed in the dialog does not press Close.
    m_cmdClose->setAutoDefault(false);
    m_cmdClose->setMinimumWidth(twips::pixelsX(1300));
    // Close goes through reject and so through done, where the save question is asked.
    connect(m_cmdClose, &QPushButton::clicked, this, [this] { reject(); });

    // The toolbar above; below it the records' view (the list, or in its place the
    // thumbnails) beside the preview and the slide-show options, Close at the foot.
    auto *side = new QVBoxLayout;
    // The stretch gives spare height to the preview, up to its maximum size.
    side->addWidget(m_ixPre, 1);
    side->addWidget(m_tlbMulti, 0, Qt::AlignHCenter);
    side->addLayout(facts);
    side->addWidget(m_chkSort);
    side->addWidget(m_fraTransition);
    side->addStretch(0);
    side->addWidget(m_cmdClose, 0, Qt::AlignRight);
    auto *sidePanel = new QWidget(this);
    sidePanel->setObjectName(QStringLiteral("sidePanel"));
    sidePanel->setLayout(side);
    side->setContentsMargins(0, 0, 0, 0);
    // The side keeps its check boxes and a usable preview at its least width, and stops at
    // kSideWidth, so spare width goes to the views.
    sidePanel->setMinimumWidth(twips::pixelsX(kSideLeastWidth));
    sidePanel->setMaximumWidth(twips::pixelsX(kSideWidth));
    auto *views = new QGridLayout;
    views->addWidget(m_lsvAlbum, 0, 0);
    // The thumbnail pane sits over the list in the same cell; one of the two is hidden at a time.
    views->addWidget(m_fraTmb, 0, 0);
    auto *body = new QHBoxLayout;
    // The stretch gives all spare width to the views.
    body->addLayout(views, 1);
    body->addWidget(sidePanel);
    auto *window = new QVBoxLayout(this);
    window->setContentsMargins(3, 2, 3, 3);
    window->setSpacing(2);
    window->addWidget(m_tlbRec);
    window->addLayout(body, 1);
}

void frmAlbum::Form_Load()
{
    // Form_Load sets the state a window with no album shows: page 1, nothing modified or saved,
    // the list on the window's colour and the thumbnails at zero.
    m_thumbPage = 1;
    m_albumModified = false;
    m_albumSaved = false;
    setListBackground(false);
    m_ixPre->setBackColor(palette().color(QPalette::Window));
    // One grey palette, copied from the first caption, is given to every caption.
    QPalette grey = m_lblTmb[0]->palette();
    grey.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    // The canvas is sized to the pane before the cells are placed on it.
    fitThumbPane();
    for (int i = 0; i < kCellsPerPage; ++i) {
        ImageView *cell = m_ixTmb[size_t(i)];
        // Every cell starts at the same size and spot; fnArrangeThumbs places them.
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
    // With no thumbnails counted, arranging leaves the pane empty.
    m_thumbCount = 0;
    fnArrangeThumbs(0);
}

// The canvas keeps its left offset as a margin on both sides, so a pane 12000 twips wide gives a
// canvas 11880 wide. Its height leaves kPicMainTop above and 50 twips below: a pane 8000 high
// gives 7830. The scroll bar sits just right of the canvas at the same top and height.
void frmAlbum::fitThumbPane()
{
    const int picMainWidth = twips::Width(m_fraTmb) - 2 * twips::Left(m_picMain);
    twips::setGeometry(m_picMain, kPicMainLeft, kPicMainTop, picMainWidth, twips::Height(m_fraTmb) - kPicMainTop - 50);
    twips::setGeometry(m_picChild, 0, 0, picMainWidth, twips::Height(m_picMain));
    twips::setGeometry(m_vsTmb, kPicMainLeft + picMainWidth, kPicMainTop, kScrollBarWidth, twips::Height(m_picMain));
}

// An open album shows the application palette's Base colour; with none open, the list takes the
// dialog's Window colour. The viewport gets the palette too, since that is where the rows are
// drawn.
void frmAlbum::setListBackground(bool albumOpen)
{
    QPalette p = m_lsvAlbum->palette();
    const QColor colour = albumOpen ? QPalette().color(QPalette::Base) : palette().color(QPalette::Window);
    p.setColor(QPalette::Base, colour);
    m_lsvAlbum->setPalette(p);
    m_lsvAlbum->viewport()->setPalette(p);
}

// Asks only when something could be lost: a new album without a file name that holds at least one
// record, or a modified one. Yes passes only if the save set m_albumSaved; No passes; Cancel or
// any other answer keeps the window open.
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
        // Cleared first, so a save that fails or is given up reads as not passed.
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
    if (watched == m_fraTmb && event->type() == QEvent::Resize) {
        // The scroll position is kept across the new layout. vsTmb_Change is called directly
        // because setValue emits nothing when the value is unchanged, and the canvas must still
        // follow.
        const int scrolled = m_vsTmb->value();
        fitThumbPane();
        fnArrangeThumbs(m_thumbCount);
        m_vsTmb->setValue(scrolled);
        vsTmb_Change();
        // False lets the pane handle its own resize as well.
        return false;
    }
    // The wheel over the thumbnails, their captions or the canvas turns the pane's scroll bar
    // (a cell leaves the wheel alone, and the canvas is no scroll area).
    if (event->type() == QEvent::Wheel && watched != m_vsTmb && watched->isWidgetType()
        && m_picMain->isAncestorOf(static_cast<QWidget *>(watched))) {
        // The wheel is forwarded only when there is a bar to turn; either way it is consumed, so
        // nothing else scrolls.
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
            // Auto-repeated releases are skipped, so holding a key down previews once, on its
            // final release, rather than at each step.
            if (!static_cast<QKeyEvent *>(event)->isAutoRepeat())
                lsvAlbum_Click();
            break;
        default:
            break;
        }
    }
    // The key still reaches the list afterwards, so the list moves as usual.
    return QDialog::eventFilter(watched, event);
}

void frmAlbum::done(int result)
{
    // Every way of closing passes the save question; Cancel keeps the window open.
    if (!passSaveQuestion())
        return;
    // The magnifier closes only once the save question has passed and the window is sure to close.
    if (m_magnifier)
        m_magnifier->close();
    QDialog::done(result);
}
