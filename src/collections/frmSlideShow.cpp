/*
 * Runs the slide show from the shared slide-show parameters. Activation copies the picture list,
 * places the labels and shows the first picture. After that, the timer (auto mode) or the keys
 * (manual mode) step m_curSlide through nextSlide and previousSlide, and each step redraws through
 * fnShowSlide. Each load failure adds to m_failedInARow, and once SlideCount pictures have failed
 * in a row the show ends through endNothingToShow. When the first picture fails, a worker on the
 * global thread pool checks the rest of the list and ends the show if none can be shown. The
 * worker shares a stop flag with the window, so closing the window or ending the show cancels it.
 */
#include "collections/frmSlideShow.h"

#include "collections/ShownText.h"

#include "common/modVars.h"
#include "platform/Dialogs.h"
#include "platform/KeyCodes.h"
#include "platform/Screen.h"
#include "platform/Twips.h"
#include "platform/annotation/AnnotationControl.h"
#include "platform/view/ImageView.h"
#include "platform/view/ScreenFit.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <cmath>

namespace {

// Label geometry (twips).
constexpr int kLabelTop = 105;
constexpr int kLabelHeight = 240;
constexpr int kInfoWidth = 3360;
constexpr int kInfoRightRoom = 150;
constexpr int kPathLeft = 90;
constexpr int kPathWidth = 7050;

const QString kAutoRunning = QStringLiteral("'P' to pause; 'ESC' to exit");
const QString kAutoPaused = QStringLiteral("'C' to continue; 'ESC' to exit");
const QString kManualHint = QStringLiteral("'ESC' to exit");
const QString kLoadError = QStringLiteral("Error encountered for file ");
const QString kNothingToShow = QStringLiteral(
    "The slide show has ended: none of the album's files can be shown (each is missing, unreadable, or no "
    "picture Image Sorvane reads).");

// Letter keys are compared with their upper-case code, which is the form Form_KeyUp receives them
// in.
enum : int { KeyC = 'C', KeyP = 'P' };

bool isAuto()
{
    // Any mode other than exactly "AUTO" behaves as manual: there is no timer, and the keys step
    // through the pictures.
    return modVars.SlideMode == QLatin1String("AUTO");
}

} // namespace

frmSlideShow::frmSlideShow(QWidget *owner)
    : PictureScreen(owner, QStringLiteral("ixSS"))
{
    setObjectName(QStringLiteral("frmSlideShow"));
    view()->setSizingMode(4);

    // No tool is chosen: each picture's annotations are shown, not edited.
    m_nxSS = new AnnotationControl(this);
    m_nxSS->setClientControlName(QStringLiteral("ixSS"));

    m_lblInfo = makeTextLabel(QStringLiteral("lblInfo"));
    m_lblPath = makeTextLabel(QStringLiteral("lblPath"));

    // The one-second default is replaced by SlideInterval when the show runs in auto mode.
    m_tmrInt = new QTimer(this);
    m_tmrInt->setObjectName(QStringLiteral("tmrInt"));
    m_tmrInt->setInterval(1000);
    connect(m_tmrInt, &QTimer::timeout, this, &frmSlideShow::tmrInt_Timer);

    // The window first covers the owner's screen, or the primary screen when there is no owner,
    // and is then maximised; with no screen at all, only the maximised state applies.
    const QScreen *s = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (s)
        setGeometry(s->geometry());
    setWindowState(Qt::WindowMaximized);
}

frmSlideShow::~frmSlideShow()
{
    // Tells a look-out that is still running to stop, so its queued end is dropped once the window
    // is gone.
    if (m_stopLooking)
        *m_stopLooking = true;
}

void frmSlideShow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Activation runs on the first show only; showing the window again does not restart the show.
    if (!m_activated)
        Form_Activate();
}

void frmSlideShow::Form_Activate()
{
    m_activated = true;
    m_curSlide = 0;
    m_failedInARow = 0;
    // The list is held by shared pointer, so this show and its worker keep their copy even if
    // modVars.Slides is replaced later.
    m_slides = modVars.Slides;
    m_lblPath->setVisible(modVars.SlideShowPath);
    placeLabels();
    if (isAuto()) {
        m_lblInfo->setText(kAutoRunning);
        m_tmrInt->setInterval(modVars.SlideInterval);
        m_tmrInt->start();
    } else {
        m_lblInfo->setText(kManualHint);
    }
    fnShowSlide();
    // A failed first picture is the case where the whole list may be unshowable; the check over
    // the rest runs off the window's thread.
    if (m_failedInARow > 0)
        lookForAPictureToShow();
}

void frmSlideShow::lookForAPictureToShow()
{
    // With no list, or with a look-out already started (the flag is never cleared), there is
    // nothing more to start.
    if (!m_slides || m_stopLooking)
        return;
    m_stopLooking = std::make_shared<std::atomic<bool>>(false);
    // The worker captures copies of the list and flag pointers, plus a QPointer that becomes null
    // when the window is destroyed.
    QThreadPool::globalInstance()->start([slides = m_slides, stop = m_stopLooking, show = QPointer<frmSlideShow>(this)] {
        if (anySlideCanBeShown(*slides, *stop))
            return;
        // Queued to the window's thread; the end runs only if the window still exists and nobody
        // has set the stop flag in the meantime.
        QMetaObject::invokeMethod(show, [show, stop] {
            if (show && !*stop)
                show->endNothingToShow();
        }, Qt::QueuedConnection);
    });
}

void frmSlideShow::endNothingToShow()
{
    // Both the pictures shown and the look-out may ask; the first ends the show.
    if (!isVisible())
        return;
    m_tmrInt->stop();
    if (m_stopLooking)
        *m_stopLooking = true;
    // The owner is taken before reject(), so the error box appears over it once the show has
    // closed.
    QWidget *owner = parentWidget();
    reject();
    dialogs::showError(kNothingToShow, owner);
}

void frmSlideShow::placeLabels()
{
    const int formWidth = int(std::lround(twips::fromPixelsX(width())));
    // The info label sits at the right edge: for a form 19200 twips wide, its left is 19200 - 3360
    // - 150 = 15690.
    twips::setGeometry(m_lblInfo, formWidth - kInfoWidth - kInfoRightRoom, kLabelTop, kInfoWidth, kLabelHeight);
    twips::setGeometry(m_lblPath, kPathLeft, kLabelTop, kPathWidth, kLabelHeight);
}

void frmSlideShow::fnShowSlide()
{
    // Hidden first, so a picture that fails to load leaves the black background rather than the
    // previous picture.
    view()->hide();
    // The previous picture's annotation layer is removed before the next file loads.
    if (const qint32 layer = m_nxSS->CurrentLayer(); layer != 0)
        m_nxSS->DeleteLayer(layer);
    // Without a list the path is empty, and the load fails like any other.
    const QString path = m_slides ? m_paths.realPath(m_slides->file(m_curSlide)) : QString();
    // Pages are 1-based; a page of 0 or below, or no list, shows page 1.
    view()->setPageNumber(std::max(1, m_slides ? m_slides->page(m_curSlide) : 1));
    view()->setFileName(path);
    if (view()->FileType() == 0) {
        // The show goes on; the error is seen only where the path is shown. Once every
        // picture has failed in a row, there is nothing to show.
        m_lblPath->setText(kLoadError + shownText(path).toUpper());
        // Example: with SlideCount 4, the fourth failure in a row queues the end; queuing lets the
        // current call, such as Form_Activate, finish first.
        if (++m_failedInARow >= modVars.SlideCount)
            QMetaObject::invokeMethod(this, &frmSlideShow::endNothingToShow, Qt::QueuedConnection);
        return;
    }
    // A picture that is shown resets the run of failures.
    m_failedInARow = 0;
    fitPicture();
    m_lblPath->setText(shownText(path).toUpper());
    view()->show();
    if (isAuto() && !m_tmrInt->isActive())
        m_tmrInt->start();
}

void frmSlideShow::fitPicture()
{
    const ScreenFit fit = fitPictureOnScreen(QSize(view()->ImageWidth(), view()->ImageHeight()),
                                             QSizeF(twips::fromPixelsX(width()), twips::fromPixelsY(height())),
                                             modVars.SlideLimitZoom, screen::twipsPerPixelX(),
                                             screen::twipsPerPixelY());
    const QRectF g = fit.geometry;
    twips::setGeometry(view(), int(std::lround(g.left())), int(std::lround(g.top())), int(std::lround(g.width())),
                       int(std::lround(g.height())));
    // A picture shown at natural size is zoomed 1:1; otherwise ZoomToFit fits it to the view's new
    // geometry.
    if (fit.naturalSize)
        view()->ZoomToFactor(1.0);
    else
        view()->ZoomToFit(2);
    // The scroll is reset so each picture starts at its top-left corner.
    view()->setScrollX(0);
    view()->setScrollY(0);
}

void frmSlideShow::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The screen's size arrives once the window system has maximised the window.
    if (m_activated) {
        placeLabels();
        // A failed picture has nothing to fit, so only the labels move.
        if (view()->FileType() != 0)
            fitPicture();
    }
}

void frmSlideShow::nextSlide()
{
    // Example: with 5 pictures and m_curSlide at 4, looping wraps to 0; without looping it returns
    // without redrawing.
    if (m_curSlide + 1 < modVars.SlideCount)
        ++m_curSlide;
    else if (modVars.SlideLoop)
        m_curSlide = 0;
    else
        return;
    fnShowSlide();
}

void frmSlideShow::previousSlide()
{
    if (m_curSlide > 0)
        --m_curSlide;
    else if (modVars.SlideLoop)
        m_curSlide = std::max(0, modVars.SlideCount - 1);
    else
        return;
    fnShowSlide();
}

void frmSlideShow::tmrInt_Timer()
{
    // The timer stops and the last picture stays on screen.
    if (m_curSlide + 1 >= modVars.SlideCount && !modVars.SlideLoop) {
        // The last picture stays; the hint keeps its text.
        m_tmrInt->stop();
        return;
    }
    nextSlide();
}

void frmSlideShow::Form_KeyUp(int keyCode)
{
    using namespace keycodes;
    if (keyCode == VkEscape) {
        reject();
        return;
    }
    // In auto mode the label text holds the pause state: the running hint contains "'P'", and the
    // paused one contains "'C'" but no "'P'". So P acts only while running and C only while
    // paused; arrow and page keys are ignored.
    if (isAuto()) {
        if (keyCode == KeyP && m_lblInfo->text().contains(QLatin1String("'P'"))) {
            m_tmrInt->stop();
            m_lblInfo->setText(kAutoPaused);
        } else if (keyCode == KeyC && !m_lblInfo->text().contains(QLatin1String("'P'"))
                   && m_lblInfo->text().contains(QLatin1String("'C'"))) {
            m_tmrInt->start();
            m_lblInfo->setText(kAutoRunning);
        }
        return;
    }
    if (keyCode == VkNext || keyCode == VkRight || keyCode == VkReturn || keyCode == VkDown)
        nextSlide();
    else if (keyCode == VkPrior || keyCode == VkUp || keyCode == VkLeft)
        previousSlide();
}

bool frmSlideShow::clickCloses(QWidget *child) const
{
    // The labels close nothing; the picture and the black background do.
    return child != m_lblInfo && child != m_lblPath;
}
