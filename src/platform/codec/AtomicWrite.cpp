#include "platform/codec/AtomicWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace imaging {
namespace {

// Links lead to links at most this deep (the system's own limit is of this order).
constexpr int kMaxLinks = 40;

QString reason(int errnum)
{
    return QString::fromLocal8Bit(std::strerror(errnum));
}

Status missingFolder(const QString &folder)
{
    return Status::failure(QStringLiteral("The folder %1 does not exist.").arg(folder));
}

// Writes all of data to fd; 0 when done, else the system's error number.
int writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes nothing and gives no reason can only mean the disk is full.
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        data += n;
        size -= n;
    }
    return 0;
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
        if (const int error = writeAll(fd, part.constData(), part.size())) {
            ::close(fd);
            return writeFailure(path, error);
        }
    }
    if (::close(fd) != 0)
        return writeFailure(path, errno);
    return {};
}

Result<QString> createTemporaryFile(const QString &folder, const QString &suffix)
{
    if (!QFileInfo(folder).isDir())
        return missingFolder(folder);
    QByteArray name = QFile::encodeName(QDir(folder).filePath(QStringLiteral(".TEMPSAVE.XXXXXX") + suffix));
    const int fd = ::mkostemps(name.data(), int(QFile::encodeName(suffix).size()), O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT && !QFileInfo(folder).isDir())
            return missingFolder(folder);
        // A folder of the system's own (/proc) is there, yet says there is no such file.
        const QString why = error == ENOENT ? QStringLiteral("its file system takes no new files") : reason(error);
        return Status::failure(QStringLiteral("Cannot write in the folder %1: %2.").arg(folder, why));
    }
    ::close(fd);
    return QFile::decodeName(name);
}

Status writeAtomically(const QString &target, const std::function<Status(const QString &tempPath)> &write, EmptyFile empty)
{
    const QFileInfo info(writeTarget(target));
    if (info.isDir())
        return Status::failure(QStringLiteral("%1 is a folder, not a file.").arg(target));
    const QDir folder = info.absoluteDir();

    const Result<QString> reserved = createTemporaryFile(folder.path());
    if (!reserved)
        return reserved.status();
    const QString tempPath = *reserved;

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

FileReplacement::FileReplacement(QString target)
    : m_target(std::move(target))
{
}

FileReplacement::~FileReplacement()
{
    giveUp();
}

void FileReplacement::giveUp()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temporary.isEmpty())
        ::unlink(QFile::encodeName(m_temporary).constData());
    m_temporary.clear();
}

Status FileReplacement::open()
{
    const QFileInfo file(writeTarget(m_target));
    if (file.isDir())
        return m_failure = Status::failure(QStringLiteral("%1 is a folder, not a file.").arg(m_target));
    // A short name in the target's own folder, whatever the length of the target's name, so
    // the finished file replaces the target in one step.
    QByteArray name = QFile::encodeName(file.absoluteDir().filePath(QStringLiteral(".sorvane-XXXXXX")));
    m_fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (m_fd < 0)
        return m_failure = writeFailure(m_target, errno);
    m_temporary = QFile::decodeName(name);
    // The file that replaces the target has its permissions; a new one may be read by all.
    struct stat existing {};
    const bool exists = ::stat(QFile::encodeName(file.filePath()).constData(), &existing) == 0;
    ::fchmod(m_fd, exists ? existing.st_mode & 07777 : 0644);
    return m_failure = {};
}

Status FileReplacement::usable() const
{
    if (m_failure.ok() && m_fd < 0)
        return Status::failure(QStringLiteral("The file \"%1\" is not open for writing.").arg(m_target));
    return m_failure;
}

Status FileReplacement::write(QByteArrayView bytes)
{
    if (Status s = usable(); !s)
        return s;
    if (const int error = writeAll(m_fd, bytes.data(), bytes.size())) {
        m_failure = writeFailure(m_target, error);
        giveUp();
    }
    return m_failure;
}

Status FileReplacement::commit()
{
    if (Status s = usable(); !s)
        return s;
    const int fd = std::exchange(m_fd, -1);
    if (::close(fd) != 0) {
        m_failure = writeFailure(m_target, errno);
        giveUp();
        return m_failure;
    }
    // Flushed to the disk and renamed over the target; on failure the file is removed.
    m_failure = replaceDurably(std::exchange(m_temporary, QString()), m_target);
    return m_failure;
}

Status replaceFileContents(const QString &target, QByteArrayView bytes)
{
    FileReplacement file(target);
    if (Status opened = file.open(); !opened)
        return opened;
    if (Status written = file.write(bytes); !written)
        return written;
    return file.commit();
}

} // namespace imaging
