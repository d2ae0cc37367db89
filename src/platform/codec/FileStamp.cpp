/*
 * Turns stat results into FileStamps, and keeps for each thread a chain of lent stamps that
 * stampOf(path) consults before asking the system. Each StampLent puts itself in front of the
 * chain on construction and restores the one before on destruction, so lends on a thread must end
 * in the reverse order they began, as stack objects do.
 */
#include "platform/codec/FileStamp.h"

#include <QFile>

#include <sys/stat.h>

namespace imaging {
namespace {

FileStamp stampOfStat(const struct stat &info)
{
    FileStamp stamp;
    stamp.device = quint64(info.st_dev);
    stamp.inode = quint64(info.st_ino);
    stamp.size = qint64(info.st_size);
    // Seconds and nanoseconds become one count: 2 s and 500 ns give 2000000500.
    stamp.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + qint64(info.st_mtim.tv_nsec);
    stamp.isDir = S_ISDIR(info.st_mode);
    return stamp;
}

thread_local const StampLent *t_lent = nullptr;

} // namespace

StampLent::StampLent(const QString &path, const FileStamp &stamp) : m_outer(t_lent), m_path(path), m_stamp(stamp)
{
    t_lent = this;
}

StampLent::~StampLent()
{
    t_lent = m_outer;
}

std::optional<FileStamp> stampOf(const QString &path)
{
    // The innermost lend for the path wins. Paths are compared as strings, so another spelling of
    // the same file falls through to stat.
    for (const StampLent *lent = t_lent; lent; lent = lent->m_outer) {
        if (lent->m_path == path)
            return lent->m_stamp;
    }
    struct stat info;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return stampOfStat(info);
}

std::optional<FileStamp> stampOf(int fd)
{
    struct stat info;
    if (fd < 0 || ::fstat(fd, &info) != 0)
        return std::nullopt;
    return stampOfStat(info);
}

std::optional<FileAsOpened> asOpened(int fd)
{
    struct stat info;
    if (fd < 0 || ::fstat(fd, &info) != 0)
        return std::nullopt;
    return FileAsOpened{stampOfStat(info), quint32(info.st_mode & 07777), quint32(info.st_uid), quint32(info.st_gid)};
}

bool sameFileUnchanged(const FileStamp &now, const FileStamp &then)
{
    return now.device == then.device && now.inode == then.inode && now.size == then.size
        && now.modifiedNs == then.modifiedNs;
}

} // namespace imaging
