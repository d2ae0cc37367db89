#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <utility>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A named pipe that no one writes to: a reader that opens it waits for ever. While it exists
// a watcher looks for such a reader; when one waits, it is let go (the pipe is opened for
// writing and closed, so the reader sees an empty file) and readerWaited() says so. A test
// of code that must never open the pipe then fails instead of hanging.
class NamedPipe {
public:
    explicit NamedPipe(const QString &path)
        : m_path(path), m_name(QFile::encodeName(path))
    {
        EXPECT_EQ(::mkfifo(m_name.constData(), 0644), 0) << m_name.constData();
        m_watcher = std::thread([this] {
            while (!m_stop) {
                // Opening for writing without waiting succeeds only while someone reads.
                const int fd = ::open(m_name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    m_readerWaited = true;
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    ~NamedPipe()
    {
        m_stop = true;
        m_watcher.join();
        ::unlink(m_name.constData());
    }
    NamedPipe(const NamedPipe &) = delete;
    NamedPipe &operator=(const NamedPipe &) = delete;

    const QString &path() const { return m_path; }
    bool readerWaited() const { return m_readerWaited; }

private:
    QString m_path;
    QByteArray m_name;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_readerWaited{false};
    std::thread m_watcher;
};

// Runs work on a thread of its own and waits for it at most `limit`: false when it has not
// finished by then (it is left running; a reader stuck on a pipe never returns), so a test
// of something that must not wait fails instead of hanging.
inline bool finishesWithin(std::chrono::milliseconds limit, std::function<void()> work)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread([done, work = std::move(work)] {
        work();
        *done = true;
    }).detach();
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!*done && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return *done;
}
