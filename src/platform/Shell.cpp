#include "platform/Shell.h"

#include <QProcess>
#include <QStandardPaths>

namespace shell {

bool openDocument(const QString &path)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return false;
    return QProcess::startDetached(opener, {path});
}

} // namespace shell
