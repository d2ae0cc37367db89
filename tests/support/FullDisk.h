#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/mount.h>
#include <sys/resource.h>

// No file of this process may grow beyond `bytes` while this lives, as on a disk that fills
// up: a write past it fails with EFBIG ("File too large") instead of ending the process.
// Files already larger stay as they are; only writing past the limit fails.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes = 200)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit tiny = m_old;
        tiny.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = SIG_DFL;
};

// A folder on a file system of its own of `size` (a tmpfs, "64k"), filled but for `room`
// bytes, where the tests may mount one (they run as root on the machines that build the
// program). mounted() is false elsewhere: the test then says so with GTEST_SKIP.
class SmallFileSystem {
public:
    SmallFileSystem(const QString &folder, const char *size = "64k", qint64 room = 0)
        : m_folder(folder)
    {
        QDir().mkpath(folder);
        const QByteArray path = QFile::encodeName(folder);
        if (::mount("tmpfs", path.constData(), "tmpfs", MS_NOSUID | MS_NODEV, (QByteArray("size=") + size).constData()) != 0) {
            m_why = QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        m_mounted = true;
        // Filled a block at a time until nothing more goes in, then `room` is given back.
        QFile filler(folder + QStringLiteral("/filler"));
        if (filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            const QByteArray block(4096, 'x');
            while (filler.write(block) == block.size()) {
            }
            filler.resize(std::max<qint64>(0, filler.size() - room));
        }
    }
    ~SmallFileSystem()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool mounted() const { return m_mounted; }
    // Why it could not be mounted.
    std::string why() const
    {
        return "a small file system cannot be mounted here (" + m_why.toStdString()
            + "); the full disk is tried where the tests run with the right to mount";
    }

private:
    QString m_folder;
    QString m_why;
    bool m_mounted = false;
};
