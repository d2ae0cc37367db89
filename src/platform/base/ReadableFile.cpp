#include "platform/base/ReadableFile.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FileAccess fileAccess(const QString &path)
{
    if (path.isEmpty())
        return FileAccess::Missing;
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    // Asked, not opened: even opening a device can have effects of its own, and checking the
    // files of a long album must stay cheap.
    if (::stat(name.constData(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? FileAccess::Missing : FileAccess::NotReadable;
    if (!S_ISREG(info.st_mode) || ::faccessat(AT_FDCWD, name.constData(), R_OK, AT_EACCESS) != 0)
        return FileAccess::NotReadable;
    return FileAccess::Readable;
}
