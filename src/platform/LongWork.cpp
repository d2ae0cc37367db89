#include "platform/LongWork.h"

#include "platform/Dialogs.h"
#include "platform/Screen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QInputEvent>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <future>

namespace longwork {
namespace {

// Work that ends within this shows no busy pointer: most edits of an ordinary page, which
// would gain nothing but a flicker of the pointer.
constexpr int kQuietMs = 50;
// Work still running after this shows its progress box (as a progress dialog of known
// length does).
constexpr int kBoxAfterMs = 400;
// How often the waiting side looks whether the work ended, and asks the box about Cancel.
constexpr int kLookMs = 10;
constexpr int kAskMs = 50;

QThreadPool &workers()
{
    // A pool of its own: the shared pool may be busy with thumbnails and previews, and work
    // that was cancelled may still be running here. At the end of the program it waits for
    // what still runs.
    static QThreadPool pool;
    static const bool configured = [] {
        pool.setMaxThreadCount(16);
        pool.setExpiryTimeout(10000);
        return true;
    }();
    (void)configured;
    return pool;
}

bool isInput(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::Shortcut:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return dynamic_cast<const QInputEvent *>(event) != nullptr;
    }
}

// Keeps input from every window but the progress box while the work runs, and keeps every
// window open: the user's clicks and keys are not taken as commands meanwhile. A key let go
// meanwhile still reaches the windows: whoever saw the key go down sees it come up (a Shift
// released during the work is not left held).
class InputHold final : public QObject {
public:
    InputHold() { qApp->installEventFilter(this); }
    ~InputHold() override { qApp->removeEventFilter(this); }
    InputHold(const InputHold &) = delete;
    InputHold &operator=(const InputHold &) = delete;

    // The box whose Cancel may be pressed.
    void allow(QWidget *box) { m_box = box; }

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        const bool closing = event->type() == QEvent::Close && event->spontaneous();
        if (!closing && !isInput(event))
            return false;
        if (event->type() == QEvent::KeyRelease)
            return false;
        if (inBox(receiver))
            return false;
        if (event->type() == QEvent::ShortcutOverride)
            event->accept();   // taken here, so that no shortcut fires
        else
            event->ignore();
        return true;
    }

private:
    // Whether receiver belongs to the box: the box's widgets and window, and what they own,
    // such as the shortcut of its Escape key.
    bool inBox(QObject *receiver) const
    {
        if (!m_box)
            return false;
        for (QObject *owner = receiver; owner; owner = owner->parent()) {
            if (auto *widget = qobject_cast<QWidget *>(owner))
                return widget->window() == m_box;
            if (auto *window = qobject_cast<QWindow *>(owner))
                return m_box->windowHandle() && window == m_box->windowHandle();
        }
        return false;
    }

    QPointer<QWidget> m_box;
};

QWidget *boxOwner()
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

// The waiting side's loop, which the end of the work wakes at once. Both sides hold it;
// only the window's thread touches the loop, which the waiting side clears before it goes.
struct Wake {
    QEventLoop *loop = nullptr;
};

// Waits for the work with the window alive, as LongWork.h says; false when the user
// cancelled. clock runs from the work's start.
bool waitWithWindowAlive(const std::future<void> &ended, const std::shared_ptr<Wake> &wake, const Waiting &waiting,
                         const QElapsedTimer &clock)
{
    std::optional<screen::BusyPointer> busy;
    InputHold hold;
    if (waiting.shown)
        hold.allow(waiting.shown->box());
    std::unique_ptr<dialogs::Progress> box;
    QElapsedTimer sinceAsked;
    bool cancelled = false;
    QEventLoop loop;
    wake->loop = &loop;
    QTimer look;
    auto lookAtTheWork = [&] {
        if (ended.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
            loop.quit();
            return;
        }
        if (!busy && clock.elapsed() >= kQuietMs && screen::mousePointer() != screen::Hourglass)
            busy.emplace();
        if (!waiting.shown && !box && clock.elapsed() >= kBoxAfterMs) {
            box = dialogs::provider().progress(waiting.label, 0, boxOwner(), waiting.cancellable);
            if (waiting.cancellable)
                hold.allow(box->box());
            sinceAsked.start();
        }
        if (box && waiting.cancellable && sinceAsked.elapsed() >= kAskMs) {
            sinceAsked.start();
            if (!box->setValue(0)) {
                cancelled = true;
                loop.quit();
            }
        }
    };
    QObject::connect(&look, &QTimer::timeout, &loop, lookAtTheWork);
    look.start(kLookMs);
    // The work may have ended before the loop was ready for its wake-up.
    if (ended.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        loop.exec();
    look.stop();
    wake->loop = nullptr;
    // The box goes before anything the caller shows next.
    box.reset();
    return !cancelled;
}

std::atomic<quint64> g_jobsRun{0};

} // namespace

bool runJob(std::function<void()> job, const Waiting &waiting)
{
    ++g_jobsRun;
    QElapsedTimer clock;
    clock.start();
    // The promise carries the job's end, or what it threw, to the waiting side.
    auto handOff = std::make_shared<std::promise<void>>();
    std::future<void> ended = handOff->get_future();
    const bool windows = qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
    auto wake = std::make_shared<Wake>();
    workers().start([handOff, wake, windows, job = std::move(job)] {
        try {
            job();
            handOff->set_value();
        } catch (...) {
            handOff->set_exception(std::current_exception());
        }
        // The window's thread learns of the end at once, not at its next look (work that
        // was dropped may end after the program's windows are gone).
        if (QCoreApplication *app = QCoreApplication::instance(); windows && app)
            QMetaObject::invokeMethod(app, [wake] {
                if (wake->loop)
                    wake->loop->quit();
            }, Qt::QueuedConnection);
    });
    if (!windows)
        ended.wait();   // no windows to keep alive
    else if (!waitWithWindowAlive(ended, wake, waiting, clock))
        return false;
    ended.get();   // rethrows what the job threw
    return true;
}

void finishDropped()
{
    workers().waitForDone();
}

quint64 jobsRun()
{
    return g_jobsRun.load();
}

} // namespace longwork
