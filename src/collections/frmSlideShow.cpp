#include "collections/frmSlideShow.h"

#include "common/modVars.h"
#include "platform/KeyCodes.h"
#include "platform/Screen.h"
#include "platform/Twips.h"
#include "platform/annotation/AnnotationControl.h"
#include "platform/view/ImageView.h"
#include "platform/view/ScreenFit.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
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

enum : int { KeyC = 'C', KeyP = 'P' };

bool isAuto()
{
    return modVars.SlideMode == QLatin1String("AUTO");
}

QLabel *makeLabel(QWidget *parent, const QString &name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(8.25);
    font.setBold(true);
    label->setFont(font);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, Qt::white);
    colours.setColor(QPalette::Window, Qt::black);
    label->setPalette(colours);
    return label;
}

} // namespace

frmSlideShow::frmSlideShow(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmSlideShow"));
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);

    m_ixSS = new ImageView(this);
    m_ixSS->setObjectName(QStringLiteral("ixSS"));
    m_ixSS->setBackColor(Qt::black);
    m_ixSS->setSizingMode(4);
    m_ixSS->setFocusPolicy(Qt::NoFocus);
    m_ixSS->installEventFilter(this);
    m_ixSS->hide();
    connect(m_ixSS, &ImageView::MouseUp, this, [this] { reject(); });

    // No tool is chosen: each picture's annotations are shown, not edited.
    m_nxSS = new AnnotationControl(this);
    m_nxSS->setClientControlName(QStringLiteral("ixSS"));

    m_lblInfo = makeLabel(this, QStringLiteral("lblInfo"));
    m_lblPath = makeLabel(this, QStringLiteral("lblPath"));

    m_tmrInt = new QTimer(this);
    m_tmrInt->setObjectName(QStringLiteral("tmrInt"));
    m_tmrInt->setInterval(1000);
    connect(m_tmrInt, &QTimer::timeout, this, &frmSlideShow::tmrInt_Timer);

    const QScreen *s = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (s)
        setGeometry(s->geometry());
    setWindowState(Qt::WindowMaximized);
}

frmSlideShow::~frmSlideShow() = default;

void frmSlideShow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_activated)
        Form_Activate();
}

void frmSlideShow::Form_Activate()
{
    m_activated = true;
    m_curSlide = 0;
    m_lblPath->setVisible(modVars.SlideShowPath);
    placeLabels();
    fnShowSlide();
    if (isAuto()) {
        m_lblInfo->setText(kAutoRunning);
        m_tmrInt->setInterval(modVars.SlideInterval);
        m_tmrInt->start();
    } else {
        m_lblInfo->setText(kManualHint);
    }
}

void frmSlideShow::placeLabels()
{
    const int formWidth = int(std::lround(twips::fromPixelsX(width())));
    twips::setGeometry(m_lblInfo, formWidth - kInfoWidth - kInfoRightRoom, kLabelTop, kInfoWidth, kLabelHeight);
    twips::setGeometry(m_lblPath, kPathLeft, kLabelTop, kPathWidth, kLabelHeight);
}

void frmSlideShow::fnShowSlide()
{
    m_ixSS->hide();
    if (const qint32 layer = m_nxSS->CurrentLayer(); layer != 0)
        m_nxSS->DeleteLayer(layer);
    const QString path = modVars.SlideFiles.value(m_curSlide);
    m_ixSS->setPageNumber(std::max(1, modVars.SlidePages.value(m_curSlide, 1)));
    m_ixSS->setFileName(path);
    if (m_ixSS->FileType() == 0) {
        // The show goes on; the error is seen only where the path is shown.
        m_lblPath->setText(kLoadError + path.toUpper());
        return;
    }
    fitPicture();
    m_lblPath->setText(path.toUpper());
    m_ixSS->show();
    if (isAuto() && !m_tmrInt->isActive())
        m_tmrInt->start();
}

void frmSlideShow::fitPicture()
{
    const ScreenFit fit = fitPictureOnScreen(QSize(m_ixSS->ImageWidth(), m_ixSS->ImageHeight()),
                                             QSizeF(twips::fromPixelsX(width()), twips::fromPixelsY(height())),
                                             modVars.SlideLimitZoom, screen::twipsPerPixelX(),
                                             screen::twipsPerPixelY());
    const QRectF g = fit.geometry;
    twips::setGeometry(m_ixSS, int(std::lround(g.left())), int(std::lround(g.top())), int(std::lround(g.width())),
                       int(std::lround(g.height())));
    if (fit.naturalSize)
        m_ixSS->ZoomToFactor(1.0);
    else
        m_ixSS->ZoomToFit(2);
    m_ixSS->setScrollX(0);
    m_ixSS->setScrollY(0);
}

void frmSlideShow::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The screen's size arrives once the window system has maximised the window.
    if (m_activated) {
        placeLabels();
        if (m_ixSS->FileType() != 0)
            fitPicture();
    }
}

void frmSlideShow::nextSlide()
{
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

bool frmSlideShow::handleKey(QKeyEvent *event)
{
    const int code = keycodes::virtualKey(event->key(), event->modifiers());
    if (event->type() == QEvent::KeyPress) {
        if (!event->isAutoRepeat())
            m_keysDown.insert(code);
        return true;
    }
    if (!event->isAutoRepeat() && m_keysDown.remove(code))
        Form_KeyUp(code);
    return true;
}

void frmSlideShow::keyPressEvent(QKeyEvent *event)
{
    // Esc acts on its release, Enter is a step: neither is the dialog's own key here.
    handleKey(event);
    event->accept();
}

void frmSlideShow::keyReleaseEvent(QKeyEvent *event)
{
    handleKey(event);
    event->accept();
}

bool frmSlideShow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ixSS && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        handleKey(static_cast<QKeyEvent *>(event));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void frmSlideShow::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // The labels close nothing; the black background does.
    QWidget *under = childAt(event->position().toPoint());
    if (under == m_lblInfo || under == m_lblPath)
        return;
    reject();
}
