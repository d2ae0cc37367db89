/*
 * Finds the entries of a folder whose raw names change when decoded and encoded again, and files
 * them as folders or files; a folder that cannot be opened gives empty lists.
 */
#include "platform/base/UnreachableNames.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

UnreachableNames unreachableNames(const QString &folder)
{
    UnreachableNames found;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return found;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        const QString shown = QFile::decodeName(name);
        if (QFile::encodeName(shown) == name)
            continue;   // Qt lists it and reaches it
        struct stat info;
        // The flag 0 follows links, so a link to a folder counts as a folder; an entry that cannot
        // be examined counts as a file.
        const bool folderEntry = ::fstatat(::dirfd(dir), entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
        (folderEntry ? found.folders : found.files).append(shown);
    }
    ::closedir(dir);
    return found;
}
