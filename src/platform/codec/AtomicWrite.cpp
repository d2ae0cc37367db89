#include "platform/codec/AtomicWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace imaging {

Status writeAtomically(const QString &target, const std::function<Status(const QString &tempPath)> &write)
{
    const QFileInfo info(target);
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
    if (written.ok() && QFileInfo(tempPath).size() <= 0)
        written = Status::failure(QStringLiteral("Nothing was written to %1.").arg(target));
    if (!written.ok()) {
        QFile::remove(tempPath);
        return written;
    }
    if (info.exists())
        QFile::setPermissions(tempPath, QFile::permissions(target));
    else
        QFile::setPermissions(tempPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                            | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    if (Status s = replaceDurably(tempPath, target); !s)
        return Status::failure(QStringLiteral("Cannot replace %1.").arg(target));
    return {};
}

Status replaceDurably(const QString &finished, const QString &target)
{
    const QByteArray from = QFile::encodeName(finished);
    const int fd = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    const bool flushed = fd >= 0 && ::fsync(fd) == 0;
    const int flushError = errno;
    if (fd >= 0)
        ::close(fd);
    if (!flushed) {
        QFile::remove(finished);
        return Status::failure(QStringLiteral("The file \"%1\" could not be written to the disk: %2.")
                                   .arg(target, QString::fromLocal8Bit(std::strerror(flushError))));
    }
    // rename(2) replaces the target in one step; QFile::rename refuses an existing target.
    if (std::rename(from.constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(finished);
        return Status::failure(QStringLiteral("The file \"%1\" could not be replaced.").arg(target));
    }
    // The new name is only lasting once the folder is; a folder that cannot be flushed (some
    // file systems refuse) still has the whole file under one name or the other.
    const int folder = ::open(QFile::encodeName(QFileInfo(target).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return {};
}

} // namespace imaging
