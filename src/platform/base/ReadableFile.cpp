#include "platform/base/ReadableFile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool isReadableRegularFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    // Asked, not opened: even opening a device can have effects of its own, and checking the
    // files of a long album must stay cheap.
    return ::stat(name.constData(), &info) == 0 && S_ISREG(info.st_mode)
           && ::faccessat(AT_FDCWD, name.constData(), R_OK, AT_EACCESS) == 0;
}
