#include "collections/BackgroundWork.h"

#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <thread>
#include <utility>

namespace {

// How often the window shows what the work has come to: often enough to look alive, seldom
// enough that showing it costs nothing next to the work.
constexpr int kReportMs = 50;

} // namespace

BackgroundWork::~BackgroundWork()
{
    stop();
}

bool BackgroundWork::run(QWidget *window, const std::function<void(const std::atomic_bool &)> &work,
                         const std::function<void()> &report)
{
    if (m_running)
        return false;
    m_running = true;
    auto stop = std::make_shared<std::atomic_bool>(false);
    auto done = std::make_shared<std::atomic_bool>(false);
    m_stop = stop;

    QEventLoop loop;
    QTimer ticks;
    ticks.setInterval(kReportMs);
    QObject::connect(&ticks, &QTimer::timeout, &loop, [&] {
        if (report)
            report();
        if (*done)
            loop.quit();
    });
    std::thread thread([&work, &loop, stop, done] {
        work(*stop);
        *done = true;
        // Wakes the window's thread at once; an event left for a loop already gone goes with it.
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    // The busy pointer over the window only: its Cancel can still be pressed.
    const bool ownCursor = window && window->testAttribute(Qt::WA_SetCursor);
    const QCursor before = window ? window->cursor() : QCursor();
    if (window)
        window->setCursor(Qt::BusyCursor);
    ticks.start();
    // Input reaches the window meanwhile (its Cancel stops the work); it must not close or
    // start other work of its own until this returns.
    if (!*done)
        loop.exec();
    thread.join();
    if (ownCursor)
        window->setCursor(before);
    else if (window)
        window->unsetCursor();
    if (report)
        report();
    m_running = false;
    m_stop.reset();
    return !*stop;
}

void BackgroundWork::stop()
{
    if (m_stop)
        *m_stop = true;
}

void WalkReport::enterFolder(const QString &folder)
{
    const std::lock_guard lock(m_mutex);
    m_folder = folder;
}

void WalkReport::addFile(const QString &path)
{
    const std::lock_guard lock(m_mutex);
    m_files.append(path);
}

void WalkReport::leaveOut()
{
    const std::lock_guard lock(m_mutex);
    ++m_leftOut;
}

QString WalkReport::takeFolder()
{
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_folder, QString());
}

QStringList WalkReport::takeFiles()
{
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_files, QStringList());
}

int WalkReport::leftOut() const
{
    const std::lock_guard lock(m_mutex);
    return m_leftOut;
}
