#include "platform/WindowFit.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLayout>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace windowfit {
namespace {

// Set on a window whose content has been put into a scroll area, so it happens once.
const char *const kScrolled = "sorvaneContentScrolls";
// Set on a window fitted with a frame guessed before the window system told its own.
const char *const kFrameGuessed = "sorvaneFrameGuessed";
// The size a window had when it was first fitted, and the size the fit gave it.
const char *const kDesigned = "sorvaneDesignedSize";
const char *const kGiven = "sorvaneFittedSize";

bool isFittable(const QWidget *window)
{
    if (!window || !window->isWindow() || window->testAttribute(Qt::WA_DontShowOnScreen))
        return false;
    switch (window->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Desktop:
        return false;
    default:
        break;
    }
    return !(window->windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized));
}

// The screen a window opens on: its owner's, else its own.
QScreen *screenOf(const QWidget *window)
{
    if (const QWidget *owner = window->parentWidget()) {
        if (QScreen *s = owner->window()->screen())
            return s;
    }
    if (QScreen *s = window->screen())
        return s;
    return QGuiApplication::primaryScreen();
}

QMargins knownFrame(const QWidget *window)
{
    const QWindow *handle = window->windowHandle();
    return handle && handle->isVisible() ? handle->frameMargins() : QMargins();
}

// The frame the window system puts around window: its own once known; before that, as
// Qt's dialogs guess it, its owner's or another shown window's; failing those, a title
// bar a line of text high and thin borders.
QMargins expectedFrame(const QWidget *window, bool &guessed)
{
    guessed = false;
    if (window->windowFlags() & Qt::FramelessWindowHint)
        return {};
    if (const QMargins own = knownFrame(window); !own.isNull())
        return own;
    guessed = true;
    if (const QWidget *owner = window->parentWidget()) {
        if (const QMargins m = knownFrame(owner->window()); !m.isNull())
            return m;
    }
    const auto windows = QApplication::topLevelWidgets();
    for (const QWidget *other : windows) {
        if (const QMargins m = knownFrame(other); !m.isNull())
            return m;
    }
    constexpr int kBorder = 4;
    return QMargins(kBorder, QFontMetrics(window->font()).height() + 2 * kBorder, kBorder, kBorder);
}

// A message box takes its size from its text and buttons only as it is shown (after this
// filter has seen the Show), and cuts a text too long for the screen itself: it is fitted
// once it has laid itself out, and never scrolls.
bool laysItselfOutOnShow(const QWidget *window)
{
    return qobject_cast<const QMessageBox *>(window) != nullptr;
}

// The least client size the window's content can take.
QSize leastSize(const QWidget *window)
{
    QSize least = window->minimumSize();
    if (window->layout())
        least = least.expandedTo(window->minimumSizeHint());
    return least;
}

// Shows a window's content in a scroll area filling the window, so the window can be
// smaller than its content. Children placed by hand keep their places in a content of the
// designed size; a laid-out content moves with its layout.
void scrollContent(QWidget *window, QSize designed)
{
    if (window->property(kScrolled).toBool())
        return;
    window->setProperty(kScrolled, true);
    auto *area = new QScrollArea;
    area->setObjectName(QStringLiteral("windowScrollArea"));
    area->setFrameShape(QFrame::NoFrame);
    if (auto *main = qobject_cast<QMainWindow *>(window)) {
        if (QWidget *central = main->takeCentralWidget()) {
            area->setWidgetResizable(true);
            area->setWidget(central);
        }
        main->setCentralWidget(area);
        return;
    }
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("windowContent"));
    if (QLayout *layout = window->layout()) {
        content->setLayout(layout);   // the layout brings its widgets with it
        area->setWidgetResizable(true);
    } else {
        const auto children = window->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        for (QWidget *child : children) {
            if (child->isWindow())
                continue;
            const QRect place = child->geometry();
            const bool shown = !child->isHidden();
            child->setParent(content);
            child->setGeometry(place);
            child->setVisible(shown);
        }
        content->setFixedSize(designed);
    }
    // The window no longer needs the room its content needs, nor more than it.
    window->setMinimumSize(0, 0);
    window->setMaximumSize(designed);
    area->setWidget(content);
    auto *frame = new QVBoxLayout(window);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(area);
    area->show();
}

// Fits window as it is shown (mapped false: the window system has not shown it yet) or
// once the window system has framed it (mapped true).
void fit(QWidget *window, bool mapped)
{
    if (!isFittable(window))
        return;
    const QScreen *screen = screenOf(window);
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    bool guessed = false;
    const QMargins frame = expectedFrame(window, guessed);
    window->setProperty(kFrameGuessed, guessed);

    // Fitted again with its real frame, a window the user has not resized since goes by
    // its designed size, not by the size a guessed frame left it.
    QSize designed = window->size();
    const QSize wasDesigned = window->property(kDesigned).toSize();
    if (mapped && wasDesigned.isValid() && window->size() == window->property(kGiven).toSize())
        designed = wasDesigned;
    window->setProperty(kDesigned, designed);

    const QSize size = fittedSize(designed, available, frame);
    // Only content that cannot shrink into the screen scrolls: a window not laid out yet
    // (smaller now than its content) takes its size from its layout.
    const QSize room = fittedSize(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX), available, frame);
    const QSize least = leastSize(window);
    if ((least.width() > room.width() || least.height() > room.height()) && !laysItselfOutOnShow(window))
        scrollContent(window, designed);
    if (size != window->size())
        window->resize(size);
    window->setProperty(kGiven, window->size());

    // A window not yet shown and not placed by hand is placed by Qt (a dialog centred on
    // its owner within the screen) or by the window manager; any other is kept inside.
    if (mapped || window->testAttribute(Qt::WA_Moved)) {
        const QRect outer(window->pos(), window->size().grownBy(frame));
        const QPoint at = fittedPosition(outer, available);
        if (at != outer.topLeft())
            window->move(at);
    }
}

class EveryWindow final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize)
            return false;
        if (!watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (!widget->isWindow())
            return false;
        if (type == QEvent::Show && laysItselfOutOnShow(widget)) {
            fitLater(widget, false);
        } else if (type == QEvent::Show) {
            fit(widget, false);
        } else if (widget->property(kFrameGuessed).toBool() && !knownFrame(widget).isNull()) {
            // The window system has now framed the window: fit it with its real frame.
            widget->setProperty(kFrameGuessed, false);
            fitLater(widget, true);
        }
        return false;
    }

private:
    // Fits window once the events now under way are handled, if it is still shown then.
    static void fitLater(QWidget *window, bool mapped)
    {
        const QPointer<QWidget> alive(window);
        QMetaObject::invokeMethod(window, [alive, mapped] {
            if (alive && alive->isVisible())
                fit(alive, mapped);
        }, Qt::QueuedConnection);
    }
};

} // namespace

QSize fittedSize(QSize designed, QRect available, QMargins frame)
{
    const QSize room(std::max(1, available.width() - frame.left() - frame.right()),
                     std::max(1, available.height() - frame.top() - frame.bottom()));
    return designed.boundedTo(room);
}

QPoint fittedPosition(QRect outer, QRect available)
{
    QPoint at = outer.topLeft();
    if (outer.right() > available.right())
        at.rx() -= outer.right() - available.right();
    if (outer.bottom() > available.bottom())
        at.ry() -= outer.bottom() - available.bottom();
    at.setX(std::max(at.x(), available.left()));
    at.setY(std::max(at.y(), available.top()));
    return at;
}

EveryWindowFitsItsScreen::EveryWindowFitsItsScreen()
    : m_filter(new EveryWindow)
{
    qApp->installEventFilter(m_filter);
}

EveryWindowFitsItsScreen::~EveryWindowFitsItsScreen()
{
    delete m_filter;   // an object's destruction takes it off the application's filters
}

} // namespace windowfit
