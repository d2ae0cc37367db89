// The main window's construction, load, first activation, layout on resize and unload.
#include "document/frmImgClnt.h"

#include "common/modVars.h"
#include "archive/ArchiveCommands.h"
#include "collections/frmAlbum.h"
#include "dialogs/Registration.h"
#include "document/RunningScan.h"
#include "document/ThumbnailStrip.h"
#include "document/model/Document.h"
#include "platform/Twips.h"
#include "document/WindowLayout.h"
#include "platform/annotation/AnnotationControl.h"
#include "platform/AppDirs.h"
#include "platform/Dialogs.h"
#include "platform/LongWork.h"
#include "platform/view/ImageView.h"
#include "platform/Registry.h"
#include "platform/SettingsNotice.h"
#include "platform/scan/ScanControl.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

namespace {

// Layout constants of the window (twips).
constexpr int kFrameGap = 30;            // below the cool bar; left edge of the thumbnail frame
constexpr int kStartTmbFrameWidth = 2100;
constexpr int kInnerLeft = 30;
constexpr int kInnerTop = 120;
using layout::kInnerHeightMargin;
using layout::kInnerWidthMargin;
constexpr int kRightMargin = layout::kFrameRightMargin;
constexpr int kBottomMargin = 1180;
constexpr int kDividerWidth = 75;
// The narrowest the strip and the page may be dragged: the divider stays this far from
// either edge of the window.
constexpr int kSplitterMinLeft = 2100;
constexpr int kSplitterMinRoom = 2100;
constexpr int kStartWidth = 11000;
constexpr int kStartHeight = 11200;

// The window's outer size in twips, as the layout rules count it, is the client area plus
// what the rules set aside for borders, status bar and title (so the frames end just inside
// the client area).
constexpr int kOuterExtraWidth = kRightMargin - 10;
constexpr int kOuterExtraHeight = kBottomMargin - 30;

const QString kChangingPage = QStringLiteral("Changing the page...");

frmImgClnt *g_instance = nullptr;

} // namespace

frmImgClnt::frmImgClnt(QWidget *parent)
    : QMainWindow(parent)
{
    g_instance = this;
    setObjectName(QStringLiteral("frmImgClnt"));
    buildToolbars();
    buildMenus();
    buildControls();
    buildStatusBar();
    qApp->installEventFilter(this);
    Form_Load();
}

frmImgClnt::~frmImgClnt()
{
    qApp->removeEventFilter(this);
    if (g_instance == this)
        g_instance = nullptr;
}

frmImgClnt *frmImgClnt::instance()
{
    return g_instance;
}

void frmImgClnt::setCommandLine(const QString &commandLine)
{
    m_commandLine = commandLine;
}

namespace {

bool namesAnAlbum(const QString &commandLine)
{
    return commandLine.right(4).toUpper() == QLatin1String(".DVL");
}

} // namespace

void frmImgClnt::decodeAheadFor(const QString &commandLine)
{
    const QString path = commandLine.trimmed();
    if (path.isEmpty() || namesAnAlbum(path))
        return;
    imaging::LoadRequest firstPage;
    firstPage.page = 1;
    imaging::decodeAhead(path, firstPage);
}

void frmImgClnt::buildControls()
{
    m_central = new QWidget(this);
    m_central->setObjectName(QStringLiteral("central"));
    setCentralWidget(m_central);
    m_central->installEventFilter(this);

    // The strip and the page share the width; the strip keeps its width when the window
    // is resized, and neither can be dragged narrower than the room it needs.
    m_splitter = new QSplitter(Qt::Horizontal, m_central);
    m_splitter->setObjectName(QStringLiteral("splitter"));
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(twips::pixelsX(kDividerWidth));

    m_fraTmb = new QFrame(m_splitter);
    m_fraTmb->setObjectName(QStringLiteral("fraTmb"));
    m_fraTmb->setFrameShape(QFrame::StyledPanel);
    m_fraTmb->setMinimumWidth(twips::pixelsX(kSplitterMinLeft - kFrameGap));
    m_fraTmb->installEventFilter(this);

    m_picMain = new QWidget(m_fraTmb);
    m_picMain->setObjectName(QStringLiteral("picMain"));
    m_picMain->installEventFilter(this);

    m_document = new Document(modVars, this);
    m_document->setObjectName(QStringLiteral("document"));
    m_pageList = new PageListModel(*m_document, this);
    m_picChild = new ThumbnailStrip(*m_pageList, m_picMain);
    m_picChild->setObjectName(QStringLiteral("picChild"));
    connect(m_picChild, &ThumbnailStrip::Click, this, [this](int i) { ixTmb_Click(i); });
    connect(m_picChild, &ThumbnailStrip::DblClick, this, &frmImgClnt::ixTmb_DblClick);
    connect(m_picChild, &ThumbnailStrip::MouseDown, this, &frmImgClnt::ixTmb_MouseDown);
    connect(m_picChild, &ThumbnailStrip::KeyDown, this, &frmImgClnt::ixTmb_KeyDown);

    m_vsTmb = new QScrollBar(Qt::Vertical, m_fraTmb);
    m_vsTmb->setObjectName(QStringLiteral("vsTmb"));
    m_vsTmb->setSingleStep(1);
    m_vsTmb->setPageStep(5);
    m_vsTmb->hide();
    connect(m_vsTmb, &QScrollBar::valueChanged, this, &frmImgClnt::vsTmb_Change);
    // The wheel over the strip moves its scroll bar, three units a notch.
    connect(m_picChild, &ThumbnailStrip::wheelTurned, this, [this](int steps) {
        if (!m_vsTmb->isHidden())
            m_vsTmb->setValue(m_vsTmb->value() - steps * 3);
    });

    m_fraEdt = new QFrame(m_splitter);
    m_fraEdt->setObjectName(QStringLiteral("fraEdt"));
    m_fraEdt->setFrameShape(QFrame::StyledPanel);
    m_fraEdt->setMinimumWidth(twips::pixelsX(kSplitterMinRoom - kRightMargin));
    m_fraEdt->installEventFilter(this);
    m_splitter->addWidget(m_fraTmb);
    m_splitter->addWidget(m_fraEdt);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    connect(m_splitter, &QSplitter::splitterMoved, this, [this] { rememberStripWidth(); });

    m_ixMain = new ImageView(m_fraEdt);
    m_ixMain->setObjectName(QStringLiteral("ixMain"));
    // Edits of the page run off the window's thread; one that takes long can be cancelled,
    // since it works on a copy of the page.
    m_ixMain->setWorkRunner([](std::function<void()> job) {
        return longwork::runJob(std::move(job), {kChangingPage, true});
    });
    connect(m_ixMain, &ImageView::LostFocus, this, [this](int) { CommitPendingPaste(); });
    // The strip shows the page as edited (rotated, cropped, undone) before it is stored back.
    connect(m_ixMain, &ImageView::imageChanged, this, [this] {
        if (m_document->isValidPage(modVars.CurPage))
            m_picChild->model().renditionEdited(modVars.CurPage, m_ixMain->CopyImageHandle());
    });
    connectMainViewMouse();

    m_nxMain = new AnnotationControl(this);
    m_nxMain->setObjectName(QStringLiteral("nxMain"));
    connect(m_nxMain, &AnnotationControl::AnnotationChanged, this, &frmImgClnt::nxMain_AnnotationChanged);
    connect(m_nxMain, &AnnotationControl::CurrentLayerChanged, this, &frmImgClnt::nxMain_CurrentLayerChanged);

    buildScanner();
}

void frmImgClnt::Form_Load()
{
    m_loaded = false;
    modVars.MainActivated = false;

    // Layout.
    m_ixMain->setBackColor(QColor(0xC0, 0xC0, 0xC0));
    resize(twips::pixelsX(kStartWidth), twips::pixelsY(kStartHeight));
    m_stripWidth = twips::pixelsX(kStartTmbFrameWidth);
    placeSplitter();
    restoreStripWidth();
    m_picChild->setGrid(1, 1460, 1825);

    // The shared document, identity, directory and rights variables start afresh.
    modVars.CurPage = 0;
    modVars.PopupThumbIndex = 0;
    for (QString *text : {&modVars.CurFileName, &modVars.AppendSourceFile, &modVars.IndexDir, &modVars.BatchDir,
                          &modVars.ScanMode, &modVars.AchID, &modVars.Parm1, &modVars.Parm2})
        text->clear();
    modVars.CurFileType = 0;
    modVars.AlbumAddCount = 0;
    modVars.AnnoLayer = 0;
    for (bool *flag : {&modVars.ImageModified, &modVars.PageModified, &modVars.SavingForCommit,
                       &modVars.RightRetrieve, &modVars.RightArchive})
        *flag = false;

    // Scanner and view menus.
    m_twnMain->setShowSourceUI(false);
    menuItem(QStringLiteral("mnuScanUI"))->setChecked(false);
    // No layout is marked until a document chooses one.
    setLayoutChecks(false, false, false);

    m_shiftHeld = false;
    m_pastePending = false;
    m_floatDragging = false;
    m_lastPointerX = m_lastPointerY = 0;
    m_floatGrabX = m_floatGrabY = 0;

    m_nxMain->setStartupFlag(true);
    m_nxMain->setClientControlName(QStringLiteral("ixMain"));

    openScannerSession();

    fnSetNoDocState();
    m_registrationSaved = fnRegisterProgID();
    setWindowTitleText(QStringLiteral("   Image Sorvane"));
    m_loaded = true;
}

void frmImgClnt::Form_Activate()
{
    if (modVars.MainActivated)
        return;
    modVars.MainActivated = true;
    registry::tellIfNotRead(this);
    registry::tellIfNotSaved(m_registrationSaved, this);
    if (const Status kept = keepDesktopFilesCurrent(); !kept)
        dialogs::showError(kept.error(), this);

    const QString commandLine = m_commandLine.trimmed();
    if (!commandLine.isEmpty()) {
        if (namesAnAlbum(commandLine)) {
            // Shown without owner; an album that cannot be read is reported and the program goes on.
            frmAlbum album(nullptr);
            if (const Status opened = album.fnOpenAlbum(commandLine); !opened)
                dialogs::showError(opened.error());
            dialogs::provider().showModal(&album);
        } else {
            fnOpenImgFile(commandLine);
        }
        return;
    }

    // Offer the file associations once.
    const QString offered = registry::appValue(QStringLiteral("FileAssoc"));
    if (!registry::keyExists(registry::Hive::LocalMachine, registry::kAppKey))
        registry::tellIfNotSaved(registry::setAppValue(QStringLiteral("FileAssoc"), QStringLiteral("0")), this);
    // Unsaved, the offer would come back at every start without a word.
    if (offered != QLatin1String("1") && showFileAssociationOffer())
        registry::tellIfNotSaved(registry::setAppValue(QStringLiteral("FileAssoc"), QStringLiteral("1")), this);
}

void frmImgClnt::activateOnceOnScreen()
{
    // A window manager places the window before it maps it: a message shown before then
    // (a bad file on the command line) would be centred on where the window was not.
    if (!windowHandle() || !windowHandle()->isExposed()) {
        m_awaitingExposure = true;
        return;
    }
    Form_Activate();
}

int frmImgClnt::formWidth() const
{
    return int(twips::fromPixelsX(m_central->width())) + kOuterExtraWidth;
}

int frmImgClnt::formHeight() const
{
    return int(twips::fromPixelsY(m_central->height())) + kOuterExtraHeight;
}

void frmImgClnt::Form_Resize()
{
    if (!m_loaded || isMinimized())
        return;
    placeSplitter();
}

void frmImgClnt::placeSplitter()
{
    // The frames fill the window below the cool bar, short of its right and bottom margins;
    // the splitter shares that width between them.
    twips::setGeometry(m_splitter, kFrameGap, kFrameGap, std::max(1, formWidth() - kFrameGap - kRightMargin),
                       std::max(1, formHeight() - kFrameGap - kBottomMargin));
    // A frame just shown or hidden takes or gives up its room now, not at the next layout
    // pass; each frame fits its view when its size changes (its resize event).
    m_splitter->refresh();
}

void frmImgClnt::fitStripFrame()
{
    twips::setGeometry(m_picMain, kInnerLeft, kInnerTop, std::max(1, twips::Width(m_fraTmb) - kInnerWidthMargin),
                       std::max(1, twips::Height(m_fraTmb) - kInnerHeightMargin));
    picMain_Resize();
    if (m_loaded)
        fnOrganizeThumbs();
}

void frmImgClnt::fitPageFrame()
{
    twips::setGeometry(m_ixMain, kInnerLeft, kInnerTop, std::max(1, twips::Width(m_fraEdt) - kInnerWidthMargin),
                       std::max(1, twips::Height(m_fraEdt) - kInnerHeightMargin));
}

void frmImgClnt::rememberStripWidth()
{
    if (m_fraTmb->isVisibleTo(m_splitter) && m_fraEdt->isVisibleTo(m_splitter))
        m_stripWidth = m_fraTmb->width();
}

void frmImgClnt::restoreStripWidth()
{
    const int room = m_splitter->width() - m_splitter->handleWidth();
    m_splitter->setSizes({m_stripWidth, std::max(1, room - m_stripWidth)});
}

bool frmImgClnt::Form_Unload()
{
    if (!fnCloseFile(false))
        return false;
    m_nxMain->setClientControlName(QString());
    archive::fnLogoutAtExit(*this);
    return true;
}

void frmImgClnt::mnuFileExit_Click()
{
    close();
}

bool frmImgClnt::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::WindowActivate:
        m_shiftHeld = m_shiftHeld && QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
        Form_Activate();
        break;
    case QEvent::Show:
        // A window manager may never activate the window (a bare X server): the first
        // showing runs the activation too, once the window is on screen.
        QTimer::singleShot(0, this, &frmImgClnt::activateOnceOnScreen);
        break;
    case QEvent::Paint:
        if (m_awaitingExposure) {
            m_awaitingExposure = false;
            // After the events that came with the exposure, the window's place among them.
            QTimer::singleShot(0, this, &frmImgClnt::Form_Activate);
        }
        break;
    default:
        break;
    }
    return QMainWindow::event(event);
}

void frmImgClnt::closeEvent(QCloseEvent *event)
{
    if (Form_Unload())
        event->accept();
    else
        event->ignore();
}

bool frmImgClnt::eventFilter(QObject *watched, QEvent *event)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    // Pages pressed for are shown before anything else pressed afterwards acts.
    if (m_pagingPressed && widget && widget->window() == this && !isPagingButton(widget)) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
        case QEvent::Wheel:
            pageByPresses();
            break;
        default:
            break;
        }
    }
    // A key that may be a menu item's shortcut reaches the window's focus first (then its
    // parents): the item's state is settled before the shortcut is looked up, once.
    if (event->type() == QEvent::ShortcutOverride && widget && widget->window() == this
        && (widget == QApplication::focusWidget() || (!QApplication::focusWidget() && widget == this))) {
        if (!shortcutMayAct(*static_cast<QKeyEvent *>(event))) {
            event->accept();   // taken as an ordinary key: no shortcut acts
            return true;
        }
    }
    // A press anywhere on the cool bar (a toolbar's gap, a disabled button) merges a
    // floating paste, as a click on a toolbar button does.
    if (event->type() == QEvent::MouseButtonPress && widget && widget->window() == this && m_pastePending
        && isOnCoolBar(widget, static_cast<QMouseEvent *>(event)->position().toPoint()))
        CommitPendingPaste();
    // Whatever the user does after answering the session's question is asked about anew.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress) && widget && widget->window() == this)
        m_sessionEndAnswered = false;
    // The window previews keys: Shift is tracked wherever the focus is within the window.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Pressed within this window it counts; released anywhere it ends, so a Shift let
        // go over another window is never left held.
        if (key->key() == Qt::Key_Shift) {
            if (event->type() == QEvent::KeyRelease)
                m_shiftHeld = false;
            else if (widget && widget->window() == this)
                m_shiftHeld = true;
        }
    } else if (event->type() == QEvent::Resize) {
        if (watched == m_central)
            Form_Resize();
        else if (watched == m_picMain)
            picMain_Resize();
        else if (watched == m_fraTmb)
            fitStripFrame();
        else if (watched == m_fraEdt)
            fitPageFrame();
    }
    return QMainWindow::eventFilter(watched, event);
}

bool frmImgClnt::isOnCoolBar(const QWidget *widget, QPoint position) const
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<const QToolBar *>(w))
            return true;
    }
    // The window's own area around the toolbars (the menu bar, the page and the status bar
    // are widgets of their own).
    return widget == this && position.y() < centralWidget()->geometry().top();
}

QString frmImgClnt::loginPanelText() const
{
    return m_pnlLogin->text();
}

void frmImgClnt::setLoginPanelText(const QString &text)
{
    m_pnlLogin->setText(text);
}

QWidget *frmImgClnt::fraTmb() const { return m_fraTmb; }
QWidget *frmImgClnt::fraEdt() const { return m_fraEdt; }
QWidget *frmImgClnt::picMain() const { return m_picMain; }
QWidget *frmImgClnt::picChild() const { return m_picChild; }
QSplitter *frmImgClnt::splitter() const { return m_splitter; }
int frmImgClnt::pageCount() const { return m_document->pageCount(); }
bool frmImgClnt::isPageMarked(int index) const { return m_picChild->isMarked(index); }

void frmImgClnt::setWindowTitleText(const QString &title)
{
    setWindowTitle(title);
}
