#include "platform/scan/SaneThread.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace scan {
namespace {

// Closing the program waits this long at most for the SANE thread (a job running, then
// sane_exit); a backend slower than that (a network search, a scanner gone silent) is
// left to end with the process.
constexpr auto kShutdownWait = std::chrono::milliseconds(300);

SaneThread *g_instance = nullptr;
bool g_sessionTried = false;
SANE_Status g_sessionStatus = SANE_STATUS_GOOD;

// Runs as the process exits, before the exit-time clean-up of the libraries loaded so far
// (it is registered after them, and such handlers run last first). A job left running
// inside a backend (a search for devices behind a slow network) still uses those
// libraries: libcrypto, avahi or libusb freeing their memory under it can crash the
// process on its way out. While it runs, the process ends here without that clean-up,
// its output flushed and its exit status kept; nothing of the program's own is left to do.
void endWithoutCleanUpUnderTheSaneThread(int status, void *)
{
    if (SaneThread::jobLeftRunning()) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
}

} // namespace

bool SaneThread::jobLeftRunning()
{
    SaneThread *self = g_instance;
    if (!self)
        return false;
    std::lock_guard lock(self->m_mutex);
    return self->m_leftBehind && self->m_running.has_value();
}

SaneThread &SaneThread::instance()
{
    static std::once_flag once;
    std::call_once(once, [] {
        g_instance = new SaneThread;   // never deleted: it must outlive every user
        if (QCoreApplication::instance())
            qAddPostRoutine(&SaneThread::shutdown);
        else
            std::atexit(&SaneThread::shutdown);
    });
    return *g_instance;
}

SaneThread::SaneThread()
    : m_thread([this] { run(); })
{
}

void SaneThread::post(std::function<void()> job, JobKind kind)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_jobs.push_back({std::move(job), kind});
    }
    m_wake.notify_one();
}

bool SaneThread::isCurrent() const
{
    return std::this_thread::get_id() == m_thread.get_id();
}

bool SaneThread::stopped() const
{
    std::lock_guard lock(m_mutex);
    return m_stopping;
}

void SaneThread::run()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_running.reset();
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping || m_jobs.empty())
                break;
            job = std::move(m_jobs.front().work);
            m_running = m_jobs.front().kind;
            m_jobs.pop_front();
        }
        job();
    }
    {
        std::lock_guard lock(m_mutex);
        m_running.reset();
        if (m_leftBehind)
            return;
    }
    if (g_sessionTried && g_sessionStatus == SANE_STATUS_GOOD)
        sane_exit();
    std::lock_guard lock(m_mutex);
    m_finished = true;
    m_done.notify_all();
}

void SaneThread::shutdown()
{
    SaneThread *self = g_instance;
    if (!self)
        return;
    std::unique_lock lock(self->m_mutex);
    if (self->m_stopping)
        return;
    self->m_stopping = true;
    // Jobs not started yet (a device search queued behind another) are not worth waiting for.
    std::deque<Job> dropped;
    dropped.swap(self->m_jobs);
    self->m_wake.notify_one();
    // Nor is a search under way: it holds no device.
    const bool searching = self->m_running == JobKind::Search;
    const bool finished =
        !searching && self->m_done.wait_for(lock, kShutdownWait, [self] { return self->m_finished; });
    if (!finished)
        self->m_leftBehind = true;
    lock.unlock();
    if (finished) {
        self->m_thread.join();
    } else {
        self->m_thread.detach();
        ::on_exit(endWithoutCleanUpUnderTheSaneThread, nullptr);
    }
}

SANE_Status restartSaneSession()
{
    if (g_sessionTried && g_sessionStatus == SANE_STATUS_GOOD)
        sane_exit();
    g_sessionTried = false;
    return ensureSaneSession();
}

SANE_Status ensureSaneSession()
{
    if (!g_sessionTried) {
        g_sessionTried = true;
        SANE_Int version = 0;
        g_sessionStatus = sane_init(&version, nullptr);
    }
    return g_sessionStatus;
}

} // namespace scan
