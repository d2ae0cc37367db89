#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include "support/FileSizeLimit.h"

#include <cerrno>
#include <cstring>

#include <sys/mount.h>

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
