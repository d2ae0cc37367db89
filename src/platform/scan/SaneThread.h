#pragma once

#include <QObject>

#include <sane/sane.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

namespace scan {

// Every call into SANE runs on this one thread, in the order asked. Backends are not
// required to be thread-safe, and a slow call (network discovery, a whole scan) never
// holds up the window. The thread lives for the program; when the application ends the
// SANE session is closed (sane_exit) on it (see shutdown()).
class SaneThread {
public:
    static SaneThread &instance();

    // What a job does, for the program's end: a job on a device (a scan, reading or
    // setting options) is given a moment to finish so the device is left as it should be;
    // a search for devices (or the session being opened for one) that nobody waits on any
    // more holds nothing open, and the program ends without waiting for it.
    enum class JobKind { Device, Search };

    // Queues job; it runs on the SANE thread after every job queued before it.
    void post(std::function<void()> job, JobKind kind = JobKind::Device);

    // Runs f on the SANE thread and waits for its result. Meant for short calls (opening
    // the session, reading a device's options); it waits behind a scan in progress.
    template <typename F>
    std::invoke_result_t<F> call(F f)
    {
        using R = std::invoke_result_t<F>;
        if (isCurrent() || stopped())
            return f();
        auto task = std::make_shared<std::packaged_task<R()>>(std::move(f));
        std::future<R> result = task->get_future();
        post([task = std::move(task)] { (*task)(); });
        return result.get();
    }

    // Runs f on the SANE thread without waiting: its result comes in the future returned
    // (at once when asked on the SANE thread, or once the thread has ended).
    template <typename F>
    std::shared_future<std::invoke_result_t<F>> submit(F f, JobKind kind = JobKind::Device)
    {
        using R = std::invoke_result_t<F>;
        auto task = std::make_shared<std::packaged_task<R()>>(std::move(f));
        std::shared_future<R> result = task->get_future().share();
        if (isCurrent() || stopped())
            (*task)();
        else
            post([task = std::move(task)] { (*task)(); }, kind);
        return result;
    }

    // Runs f on the SANE thread and waits at most `wait` for its result: nullopt when it
    // has not finished by then (it still runs to its end). For start-up, which must not
    // hold up the window behind a slow backend: f opens the session or looks for devices.
    template <typename F>
    std::optional<std::invoke_result_t<F>> callWithin(std::chrono::milliseconds wait, F f)
    {
        using R = std::invoke_result_t<F>;
        if (isCurrent() || stopped())
            return f();
        auto task = std::make_shared<std::packaged_task<R()>>(std::move(f));
        std::future<R> result = task->get_future();
        post([task = std::move(task)] { (*task)(); }, JobKind::Search);
        if (result.wait_for(wait) != std::future_status::ready)
            return std::nullopt;
        return result.get();
    }

    bool isCurrent() const;

    // Ends the thread as the program ends: jobs not yet started are dropped, a device job
    // running is waited for briefly, then the session is closed. A search running, or a
    // backend that does not return in time, is left behind (the session stays open until
    // the process ends), so closing the program never waits on it; while it still runs
    // when the process exits, the process ends without the libraries' exit-time clean-up,
    // which would free what the job is using. Called by the application's exit; later
    // posts are ignored.
    static void shutdown();
    // Whether shutdown left a job that is still running.
    static bool jobLeftRunning();

private:
    SaneThread();
    void run();
    bool stopped() const;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    struct Job {
        std::function<void()> work;
        JobKind kind = JobKind::Device;
    };
    std::deque<Job> m_jobs;
    std::optional<JobKind> m_running;   // the kind of the job under way
    bool m_stopping = false;
    bool m_finished = false;
    bool m_leftBehind = false;   // shutdown gave up waiting: touch nothing more
    std::thread m_thread;
};

// Opens the SANE session once per process; later calls give the first call's status.
// Runs on the SANE thread. SANE reads its configuration (SANE_CONFIG_DIR) at this moment.
SANE_Status ensureSaneSession();

// Closes the SANE session and opens it again. A backend that has lost its connection to a
// device (the network backend once the server serving it has died) keeps failing on it
// until a new session; the next use of the device then connects afresh. Runs on the SANE
// thread, with no device open.
SANE_Status restartSaneSession();

// Hands results from the SANE thread to an object of the window thread without outliving
// it: the owner closes the mailbox in its destructor, after which deliveries are dropped
// (and deliveries already queued die with the object).
class Mailbox {
public:
    explicit Mailbox(QObject *target) : m_target(target) {}

    void close()
    {
        std::lock_guard lock(m_mutex);
        m_target = nullptr;
    }

    template <typename F>
    void deliver(F f)
    {
        std::lock_guard lock(m_mutex);
        if (m_target)
            QMetaObject::invokeMethod(m_target, std::move(f), Qt::QueuedConnection);
    }

private:
    std::mutex m_mutex;
    QObject *m_target;
};

} // namespace scan
