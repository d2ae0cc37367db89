#include "platform/SettingsNotice.h"

#include "platform/Dialogs.h"
#include "platform/Registry.h"

#include <QSet>
#include <QString>

namespace registry {
namespace {

const QString kSettingsNotSaved =
    QStringLiteral("Image Sorvane's settings could not be saved, so they will not be the same at the next start:");

// Whether nothing has been told yet of the settings file in use: once for each settings
// file, since every test, and every user, has a file of their own.
bool firstTelling()
{
    static QSet<QString> told;
    const QString store = storePath();
    if (told.contains(store))
        return false;
    told.insert(store);
    return true;
}

} // namespace

void tellIfNotSaved(const Status &written, QWidget *owner)
{
    if (written.ok() || !firstTelling())
        return;
    // A file that cannot even be read is told as such, whichever write meets it first.
    if (const Status problem = storeProblem(); !problem)
        dialogs::showError(problem.error(), owner);
    else
        dialogs::showError(kSettingsNotSaved + QLatin1Char('\n') + written.error(), owner);
}

void tellIfNotRead(QWidget *owner)
{
    if (const Status problem = storeProblem(); !problem && firstTelling())
        dialogs::showError(problem.error(), owner);
}

} // namespace registry
