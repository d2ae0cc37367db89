/*
 * Builds file paths: working files go in a folder under the user's writable generic data location,
 * which is created on every call, and shipped files are sought beside the executable, then in the
 * installation's share folder.
 */
#include "platform/AppDirs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace appdirs {

QString workingDir()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Sorvane");
    QDir().mkpath(dir);
    return dir;
}

QString workingFile(const QString &name)
{
    return workingDir() + QLatin1Char('/') + name;
}

QString shippedFile(const QString &name)
{
    const QString programDir = QCoreApplication::applicationDirPath();
    const QString beside = programDir + QLatin1Char('/') + name;
    if (QFileInfo::exists(beside))
        return beside;
    const QString installed = QDir::cleanPath(programDir + QStringLiteral("/../share/sorvane/") + name);
    if (QFileInfo::exists(installed))
        return installed;
    // When neither candidate exists, the path beside the program is returned rather than an empty
    // string.
    return beside;
}

} // namespace appdirs
