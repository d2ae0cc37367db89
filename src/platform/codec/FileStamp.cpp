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
    stamp.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + qint64(info.st_mtim.tv_nsec);
    stamp.isDir = S_ISDIR(info.st_mode);
    return stamp;
}

} // namespace

std::optional<FileStamp> stampOf(const QString &path)
{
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

} // namespace imaging
