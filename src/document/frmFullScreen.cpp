#include "document/frmFullScreen.h"

#include "common/modVars.h"
#include "platform/Twips.h"
#include "document/frmImgClnt.h"
#include "document/model/Document.h"
#include "platform/annotation/AnnotationControl.h"
#include "platform/view/ImageView.h"
#include "platform/view/ScreenFit.h"
#include "platform/KeyCodes.h"
#include "platform/Screen.h"

#include <QLabel>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

// Geometry (twips): the message line owns the top band; the page keeps a margin all round.
constexpr int kMessageLeft = 50;
constexpr int kMessageTop = 60;
constexpr int kMessageHeight = 240;
constexpr int kMessageSideRoom = 150;

const QString kLimitHint = QStringLiteral("'L' to Limit zoom to 100%");
const QString kMaximizeHint = QStringLiteral("'M' to Maximize zoom");
const QString kNavigateHint = QStringLiteral(";  'Arrows' to navigate");
const QString kExitHint = QStringLiteral(";  ESC to exit");

enum : int { KeyL = 'L', KeyM = 'M' };

bool isNextKey(int code)
{
    return code == keycodes::VkNext || code == keycodes::VkDown || code == keycodes::VkRight
        || code == keycodes::VkReturn;
}

bool isPreviousKey(int code)
{
    return code == keycodes::VkPrior || code == keycodes::VkUp || code == keycodes::VkLeft;
}

} // namespace

frmFullScreen::frmFullScreen(frmImgClnt &mainWindow)
    : PictureScreen(&mainWindow, QStringLiteral("ixFS")), m_main(mainWindow)
{
    setObjectName(QStringLiteral("frmFullScreen"));
    m_lblMsg = makeTextLabel(QStringLiteral("lblMsg"));
    twips::setGeometry(m_lblMsg, kMessageLeft, kMessageTop, twips::Width(m_lblMsg), kMessageHeight);


    // No tool is chosen, so the page's annotations are shown and cannot be edited here.
    m_nxFS = new AnnotationControl(this);
    m_nxFS->setClientControlName(QStringLiteral("ixFS"));

    // Full screen on the screen the main window is on.
    if (const QScreen *s = mainWindow.screen())
        setGeometry(s->geometry());
    setWindowState(Qt::WindowFullScreen);
}

frmFullScreen::~frmFullScreen() = default;

// --- Opening and closing ---

void frmFullScreen::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The page and mode are taken once per showing: switching to another program and back
    // must not throw the reader back to the page the main window shows.
    if (!m_activated)
        Form_Activate();
}

void frmFullScreen::Form_Activate()
{
    m_limitZoom = false;
    layOutMessageLine();
    m_fsPageCount = m_main.pageCount();
    m_fsCurPage = std::clamp(modVars.CurPage, 0, std::max(0, m_fsPageCount - 1));
    m_activated = true;
    showPage(m_fsCurPage);
    fnFitToScreen();
}

void frmFullScreen::done(int result)
{
    if (m_activated && !m_unloaded) {
        m_unloaded = true;
        Form_Unload();
    }
    QDialog::done(result);
}

void frmFullScreen::Form_Unload()
{
    // Runs even when the page did not change: the main window then stores its shown page
    // if it has edits, as any click on its thumbnail does.
    m_main.ixTmb_Click(m_fsCurPage);
}

// --- Pages ---

void frmFullScreen::showPage(int page)
{
    // The main view holds the newest state of its page (edits not yet stored back), so
    // that page is always shown from there; every other page from its thumbnail and its
    // stored annotations.
    if (page == modVars.CurPage) {
        QByteArray layer;
        const AnnotationControl *nxMain = m_main.nxMain();
        if (nxMain->CurrentLayer() != 0)
            nxMain->SaveLayerToVariant(layer, nxMain->CurrentLayer(), 0);
        showImageAndLayer(m_main.ixMain()->CopyImageHandle(), layer);
        return;
    }
    const Result<Raster> image = m_main.document().pageImage(page);
    showImageAndLayer(image ? *image : Raster(), m_main.document().PageData(page));
}

void frmFullScreen::showImageAndLayer(const Raster &image, const QByteArray &layer)
{
    // The previous page's annotations go before the next page is shown.
    m_nxFS->ClearAnnotations();
    view()->setImageHandle(image);
    if (!layer.isEmpty()) {
        // A layer that cannot be read leaves the page without annotations, as the main
        // view shows it.
        if (const Result<qint32> loaded = m_nxFS->LoadLayerFromVariant(layer); loaded.ok())
            m_nxFS->ActivateLayer(*loaded);
    }
    view()->Refresh();
}

void frmFullScreen::stepPage(int step)
{
    const int page = m_fsCurPage + step;
    if (page < 0 || page > m_fsPageCount - 1)
        return;
    m_fsCurPage = page;
    showPage(page);
    fnFitToScreen();
}

// --- Layout ---

void frmFullScreen::layOutMessageLine()
{
    const int formWidth = int(std::lround(twips::fromPixelsX(width())));
    const int lineWidth = formWidth - 2 * kMessageSideRoom;
    twips::setGeometry(m_lblMsg, formWidth - lineWidth - kMessageSideRoom, kMessageTop, std::max(0, lineWidth),
                       kMessageHeight);
}

void frmFullScreen::fnFitToScreen()
{
    QString message = m_limitZoom ? kMaximizeHint : kLimitHint;
    if (m_fsPageCount > 1)
        message += kNavigateHint;
    message += kExitHint;
    m_lblMsg->setText(message);

    const int iw = view()->ImageWidth();
    const int ih = view()->ImageHeight();
    if (iw <= 0 || ih <= 0) {
        // A page that could not be read leaves the screen black with the message line.
        view()->hide();
        return;
    }
    const ScreenFit fit = fitPictureOnScreen(QSize(iw, ih), QSizeF(twips::fromPixelsX(width()), twips::fromPixelsY(height())),
                                             m_limitZoom, screen::twipsPerPixelX(), screen::twipsPerPixelY());
    const QRectF g = fit.geometry;
    twips::setGeometry(view(), int(std::lround(g.left())), int(std::lround(g.top())), int(std::lround(g.width())),
                       int(std::lround(g.height())));
    const bool actualSize = fit.naturalSize;
    if (actualSize)
        view()->ZoomToFactor(1.0);
    else
        view()->ZoomToFit(2);
    view()->setScrollX(0);
    view()->setScrollY(0);
    view()->show();
    view()->Refresh();
}

void frmFullScreen::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The screen's size arrives once the window system has made the window full screen.
    if (m_activated) {
        layOutMessageLine();
        fnFitToScreen();
    }
}

// --- Keys and mouse ---

void frmFullScreen::Form_KeyUp(int keyCode)
{
    if (keyCode == keycodes::VkEscape) {
        reject();
    } else if (keyCode == KeyL) {
        m_limitZoom = true;
        fnFitToScreen();
    } else if (keyCode == KeyM) {
        m_limitZoom = false;
        fnFitToScreen();
    } else if (isNextKey(keyCode)) {
        stepPage(+1);
    } else if (isPreviousKey(keyCode)) {
        stepPage(-1);
    }
}
