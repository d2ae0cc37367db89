#include "platform/SettingsNotice.h"

#include "platform/Dialogs.h"
#include "platform/Registry.h"

#include <QSet>
#include <QString>

namespace registry {
namespace {

const QString kSettingsNotSaved =
    QStringLiteral("Image Sorvane's settings could not be saved, so they will not be the same at the next start:");

} // namespace

void tellIfNotSaved(const Status &written, QWidget *owner)
{
    if (written.ok())
        return;
    // Told once for each settings file: every test, and every user, has a file of their own.
    static QSet<QString> told;
    const QString store = storePath();
    if (told.contains(store))
        return;
    told.insert(store);
    dialogs::showError(kSettingsNotSaved + QLatin1Char('\n') + written.error(), owner);
}

} // namespace registry
