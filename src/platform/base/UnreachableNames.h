#pragma once

#include <QString>
#include <QStringList>

// The entries of a folder whose names are not valid in the file system's encoding (a
// Latin-1 "café.jpg" where names are UTF-8). Qt's listings leave them out, and no QString
// path reaches them, so a window can only say that they are there. Each name is given as
// far as it can be shown (U+FFFD for each byte that is not valid).
struct UnreachableNames {
    QStringList files;     // anything that is not a folder
    QStringList folders;
};

UnreachableNames unreachableNames(const QString &folder);
