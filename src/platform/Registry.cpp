#include "platform/Registry.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace registry {
namespace {

// Values are read into a 256-character buffer: at most 255 characters come back.
constexpr int kMaxValueLength = 255;

// A key's unnamed (default) value; the INI format has no empty key names.
const QString kDefaultValueName = QStringLiteral("@");

QString hiveName(Hive hive)
{
    return hive == Hive::LocalMachine ? QStringLiteral("HKEY_LOCAL_MACHINE") : QStringLiteral("HKEY_CLASSES_ROOT");
}

// The key's path components, whichever separator the caller used.
QStringList keyParts(const QString &key)
{
    QString k = key;
    k.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return k.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

QString storedValueName(const QString &name)
{
    return name.isEmpty() ? kDefaultValueName : name;
}

// The stored spelling of name among names, matched without regard to case; empty when absent.
QString findName(const QStringList &names, const QString &name)
{
    for (const QString &candidate : names) {
        if (candidate.compare(name, Qt::CaseInsensitive) == 0)
            return candidate;
    }
    return {};
}

std::unique_ptr<QSettings> openStore()
{
    auto settings = std::make_unique<QSettings>(storePath(), QSettings::IniFormat);
    settings->setFallbacksEnabled(false);
    return settings;
}

// Enters the groups of hive and key as stored, matching each part without regard to case.
// False when some part does not exist; settings is then left inside the deepest part found.
bool enterKey(QSettings &settings, Hive hive, const QString &key)
{
    settings.beginGroup(hiveName(hive));
    for (const QString &part : keyParts(key)) {
        const QString stored = findName(settings.childGroups(), part);
        if (stored.isEmpty())
            return false;
        settings.beginGroup(stored);
    }
    return true;
}

// Enters the groups of hive and key, keeping the stored spelling of the parts that exist and
// the caller's for the rest (which the next write creates).
void enterOrCreateKey(QSettings &settings, Hive hive, const QString &key)
{
    settings.beginGroup(hiveName(hive));
    for (const QString &part : keyParts(key)) {
        const QString stored = findName(settings.childGroups(), part);
        settings.beginGroup(stored.isEmpty() ? part : stored);
    }
}

Status sync(QSettings &settings)
{
    while (!settings.group().isEmpty())
        settings.endGroup();
    settings.sync();
    if (settings.status() == QSettings::AccessError)
        return Status::failure(QStringLiteral("Cannot write the settings file %1.").arg(storePath()));
    return {};
}

// Makes sure the store's folder exists, and that a store that cannot be read as settings
// is set aside rather than blocking every later write.
Status prepareForWrite()
{
    const QString path = storePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return Status::failure(QStringLiteral("Cannot write the settings file %1.").arg(path));
    QSettings probe(path, QSettings::IniFormat);
    if (probe.status() == QSettings::FormatError) {
        QFile::remove(path + QStringLiteral(".bad"));
        QFile::rename(path, path + QStringLiteral(".bad"));
    }
    return {};
}

} // namespace

QString storePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Sorvane/Sorvane.ini");
}

QString getValue(Hive hive, const QString &key, const QString &name)
{
    const auto settings = openStore();
    if (settings->status() != QSettings::NoError || !enterKey(*settings, hive, key))
        return {};
    const QString stored = findName(settings->childKeys(), storedValueName(name));
    if (stored.isEmpty())
        return {};
    return settings->value(stored).toString().left(kMaxValueLength).trimmed();
}

Status setValue(Hive hive, const QString &key, const QString &name, const QString &value)
{
    // A value the store already holds is not written again: the program sets its own keys
    // at every start, and every write of the store is flushed to disk.
    {
        const auto current = openStore();
        if (current->status() == QSettings::NoError && enterKey(*current, hive, key)) {
            const QString stored = findName(current->childKeys(), storedValueName(name));
            if (!stored.isEmpty() && current->value(stored).toString() == value)
                return {};
        }
    }
    if (Status prepared = prepareForWrite(); !prepared.ok())
        return prepared;
    const auto settings = openStore();
    enterOrCreateKey(*settings, hive, key);
    const QString stored = findName(settings->childKeys(), storedValueName(name));
    settings->setValue(stored.isEmpty() ? storedValueName(name) : stored, value);
    return sync(*settings);
}

bool keyExists(Hive hive, const QString &key)
{
    const auto settings = openStore();
    return settings->status() == QSettings::NoError && enterKey(*settings, hive, key)
        && !settings->allKeys().isEmpty();
}

Status deleteKey(Hive hive, const QString &key)
{
    const auto settings = openStore();
    if (settings->status() != QSettings::NoError || !enterKey(*settings, hive, key))
        return {};
    settings->remove(QString()); // the current group with everything below it
    return sync(*settings);
}

QStringList subKeys(Hive hive, const QString &key)
{
    const auto settings = openStore();
    if (settings->status() != QSettings::NoError || !enterKey(*settings, hive, key))
        return {};
    return settings->childGroups();
}

} // namespace registry
