#include "platform/codec/AtomicWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace imaging {
namespace {

// Links lead to links at most this deep (the system's own limit is of this order).
constexpr int kMaxLinks = 40;

QString reason(int errnum)
{
    return QString::fromLocal8Bit(std::strerror(errnum));
}

} // namespace

QString writeTarget(const QString &path)
{
    QString current = path;
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            return current;
        current = info.symLinkTarget();
    }
    return current;
}

Status writeFailure(const QString &path, int errnum)
{
    return Status::failure(QStringLiteral("The file \"%1\" could not be written: %2.").arg(path, reason(errnum)));
}

Status writeFileBytes(const QString &path, const QByteArray &bytes)
{
    bool given = false;
    return writeFileParts(path, [&]() { return std::exchange(given, true) ? QByteArray() : bytes; });
}

Status writeFileParts(const QString &path, const std::function<QByteArray()> &next)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return writeFailure(path, errno);
    for (QByteArray part = next(); !part.isEmpty(); part = next()) {
        const char *data = part.constData();
        qint64 left = part.size();
        while (left > 0) {
            const ssize_t n = ::write(fd, data, size_t(left));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // A write that takes nothing and gives no reason can only mean the disk is full.
                const int error = n < 0 ? errno : ENOSPC;
                ::close(fd);
                return writeFailure(path, error);
            }
            data += n;
            left -= n;
        }
    }
    if (::close(fd) != 0)
        return writeFailure(path, errno);
    return {};
}

Status writeAtomically(const QString &target, const std::function<Status(const QString &tempPath)> &write, EmptyFile empty)
{
    const QFileInfo info(writeTarget(target));
    if (info.isDir())
        return Status::failure(QStringLiteral("%1 is a folder, not a file.").arg(target));
    const QDir folder = info.absoluteDir();
    if (!folder.exists())
        return Status::failure(QStringLiteral("The folder %1 does not exist.").arg(folder.path()));

    QString tempPath;
    {
        // Reserve a unique name in the target's folder, so the final rename never crosses
        // file systems; the codec then writes the file under that name.
        QTemporaryFile reserve(folder.filePath(QStringLiteral(".%1.XXXXXX.tmp").arg(info.fileName())));
        reserve.setAutoRemove(false);
        if (!reserve.open())
            return Status::failure(QStringLiteral("Cannot write in the folder %1: %2")
                                       .arg(folder.path(), reserve.errorString()));
        tempPath = reserve.fileName();
    }

    Status written = write(tempPath);
    if (written.ok() && empty == EmptyFile::Refused && QFileInfo(tempPath).size() <= 0)
        written = Status::failure(QStringLiteral("Nothing was written to %1.").arg(target));
    if (!written.ok()) {
        QFile::remove(tempPath);
        // The temporary file is ours, not the user's: the failure is the target's.
        return Status::failure(QString(written.error()).replace(tempPath, target));
    }
    if (info.exists())
        QFile::setPermissions(tempPath, QFile::permissions(info.filePath()));
    else
        QFile::setPermissions(tempPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                            | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    return replaceDurably(tempPath, target);
}

Status replaceDurably(const QString &finished, const QString &target)
{
    const QString file = writeTarget(target);
    const QByteArray from = QFile::encodeName(finished);
    const int fd = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    const bool flushed = fd >= 0 && ::fsync(fd) == 0;
    const int flushError = errno;
    if (fd >= 0)
        ::close(fd);
    if (!flushed) {
        QFile::remove(finished);
        return Status::failure(QStringLiteral("The file \"%1\" could not be written to the disk: %2.")
                                   .arg(target, reason(flushError)));
    }
    // rename(2) replaces the file in one step; QFile::rename refuses an existing target.
    if (std::rename(from.constData(), QFile::encodeName(file).constData()) != 0) {
        const int renameError = errno;
        QFile::remove(finished);
        return Status::failure(QStringLiteral("The file \"%1\" could not be replaced: %2.").arg(target, reason(renameError)));
    }
    // The new name is only lasting once the folder is; a folder that cannot be flushed (some
    // file systems refuse) still has the whole file under one name or the other.
    const int folder = ::open(QFile::encodeName(QFileInfo(file).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return {};
}

} // namespace imaging
