#include "platform/Registry.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace registry {
namespace {

// Values are read into a 256-character buffer: at most 255 characters come back.
constexpr int kMaxValueLength = 255;

QString hiveName(Hive hive)
{
    return hive == Hive::LocalMachine ? QStringLiteral("HKEY_LOCAL_MACHINE") : QStringLiteral("HKEY_CLASSES_ROOT");
}

QString normalisedKey(const QString &key)
{
    QString k = key;
    k.replace(QLatin1Char('/'), QLatin1Char('\\'));
    while (k.startsWith(QLatin1Char('\\')))
        k.remove(0, 1);
    while (k.endsWith(QLatin1Char('\\')))
        k.chop(1);
    return k;
}

QJsonObject readStore()
{
    QFile file(storePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    return doc.isObject() ? doc.object() : QJsonObject();
}

Status writeStore(const QJsonObject &store)
{
    const QString path = storePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Status::failure(QStringLiteral("Cannot write the settings file %1: %2").arg(path, file.errorString()));
    file.write(QJsonDocument(store).toJson(QJsonDocument::Indented));
    if (!file.commit())
        return Status::failure(QStringLiteral("Cannot write the settings file %1: %2").arg(path, file.errorString()));
    return {};
}

// The stored spelling of name among keys, matched without regard to case.
QString findName(const QJsonObject &object, const QString &name)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.key();
    }
    return {};
}

bool isBelow(const QString &candidate, const QString &key)
{
    return candidate.compare(key, Qt::CaseInsensitive) == 0
        || candidate.startsWith(key + QLatin1Char('\\'), Qt::CaseInsensitive);
}

} // namespace

QString storePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Sorvane/registry.json");
}

QString getValue(Hive hive, const QString &key, const QString &name)
{
    const QJsonObject keys = readStore().value(hiveName(hive)).toObject();
    const QString storedKey = findName(keys, normalisedKey(key));
    if (storedKey.isEmpty())
        return {};
    const QJsonObject values = keys.value(storedKey).toObject();
    const QString storedName = findName(values, name);
    if (storedName.isEmpty() && !name.isEmpty())
        return {};
    return values.value(storedName).toString().left(kMaxValueLength).trimmed();
}

Status setValue(Hive hive, const QString &key, const QString &name, const QString &value)
{
    QJsonObject store = readStore();
    QJsonObject keys = store.value(hiveName(hive)).toObject();
    QString storedKey = findName(keys, normalisedKey(key));
    if (storedKey.isEmpty())
        storedKey = normalisedKey(key);
    QJsonObject values = keys.value(storedKey).toObject();
    QString storedName = findName(values, name);
    if (storedName.isEmpty())
        storedName = name;
    values.insert(storedName, value);
    keys.insert(storedKey, values);
    store.insert(hiveName(hive), keys);
    return writeStore(store);
}

bool keyExists(Hive hive, const QString &key)
{
    const QJsonObject keys = readStore().value(hiveName(hive)).toObject();
    const QString k = normalisedKey(key);
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        if (isBelow(it.key(), k))
            return true;
    }
    return false;
}

Status deleteKey(Hive hive, const QString &key)
{
    QJsonObject store = readStore();
    QJsonObject keys = store.value(hiveName(hive)).toObject();
    const QString k = normalisedKey(key);
    bool changed = false;
    for (const QString &candidate : keys.keys()) {
        if (isBelow(candidate, k)) {
            keys.remove(candidate);
            changed = true;
        }
    }
    if (!changed)
        return {};
    store.insert(hiveName(hive), keys);
    return writeStore(store);
}

QStringList subKeys(Hive hive, const QString &key)
{
    const QJsonObject keys = readStore().value(hiveName(hive)).toObject();
    const QString prefix = normalisedKey(key) + QLatin1Char('\\');
    QStringList names;
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        if (!it.key().startsWith(prefix, Qt::CaseInsensitive))
            continue;
        const QString child = it.key().mid(prefix.size()).section(QLatin1Char('\\'), 0, 0);
        if (!child.isEmpty() && !names.contains(child, Qt::CaseInsensitive))
            names << child;
    }
    return names;
}

} // namespace registry
