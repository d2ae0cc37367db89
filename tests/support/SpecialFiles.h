#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

// Lets every user pass through the folders above path (the test's own temporary folders are
// private to their owner) for its lifetime, so that an unprivileged check can reach it.
class PassableFolders {
public:
    explicit PassableFolders(const QString &path)
    {
        QByteArray folder = QFile::encodeName(path);
        while (true) {
            const qsizetype slash = folder.lastIndexOf('/');
            if (slash <= 0)
                break;
            folder.truncate(slash);
            struct stat info;
            if (::stat(folder.constData(), &info) == 0 && !(info.st_mode & S_IXOTH)
                && ::chmod(folder.constData(), (info.st_mode & 07777) | S_IXOTH) == 0)
                m_changed.push_back({folder, info.st_mode & 07777});
        }
    }
    ~PassableFolders()
    {
        for (const auto &[folder, mode] : m_changed)
            ::chmod(folder.constData(), mode);
    }
    PassableFolders(const PassableFolders &) = delete;
    PassableFolders &operator=(const PassableFolders &) = delete;

private:
    std::vector<std::pair<QByteArray, mode_t>> m_changed;
};

// Runs check as a user without privileges, so that file permissions apply (the super-user
// reads every file and enters every folder). Under the super-user the check runs in a child
// process that has become "nobody"; otherwise it runs here. check returns "" when all is
// well, else what went wrong; so does this. Files the check reads must be readable by all.
inline QString runUnprivileged(const std::function<QString()> &check)
{
    if (::geteuid() != 0)
        return check();
    int channel[2];
    if (::pipe(channel) != 0)
        return QStringLiteral("no pipe to the child");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        const gid_t nobodyGroup = 65534;
        const uid_t nobody = 65534;
        QByteArray report;
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobodyGroup) != 0 || ::setuid(nobody) != 0)
            report = "cannot become an unprivileged user";
        else
            report = check().toUtf8();
        (void)!::write(channel[1], report.constData(), size_t(report.size()));
        ::_exit(0);
    }
    ::close(channel[1]);
    QByteArray report;
    char buffer[512];
    ssize_t got = 0;
    while ((got = ::read(channel[0], buffer, sizeof buffer)) > 0)
        report.append(buffer, got);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status))
        return QStringLiteral("the unprivileged check did not finish");
    return QString::fromUtf8(report);
}
