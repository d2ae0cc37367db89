#include "platform/Shell.h"

#include <QDesktopServices>
#include <QUrl>

namespace shell {

bool openDocument(const QString &path)
{
    // False when the desktop has no opener to start (no xdg-open, no handler).
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace shell
