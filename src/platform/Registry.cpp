#include "platform/Registry.h"

#include "platform/IniFileText.h"
#include "platform/codec/AtomicWrite.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QStandardPaths>

#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>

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

// The store as settings, or nothing where it cannot be read (see storeProblem).
std::unique_ptr<QSettings> openStore()
{
    if (!storeProblem().ok())
        return nullptr;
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

void leaveGroups(QSettings &settings)
{
    while (!settings.group().isEmpty())
        settings.endGroup();
}

// Every value of the store, by its full key.
QMap<QString, QString> allValues(QSettings &settings)
{
    leaveGroups(settings);
    QMap<QString, QString> values;
    for (const QString &key : settings.allKeys()) {
        const QVariant value = settings.value(key);
        // A list (a value with commas, typed by hand) is kept as the text it was.
        values.insert(key, value.typeId() == QMetaType::QStringList ? value.toStringList().join(QStringLiteral(", "))
                                                                  : value.toString());
    }
    return values;
}

// QSettings keeps the settings files it has read and reads one again only when its size or
// its time of change, to the millisecond, is another: a store rewritten within the same
// millisecond, at the same size, would not be read again. Its time is moved on when needed.
void keepReadersCurrent(const QString &path, const timespec &before)
{
    struct stat now {};
    const QByteArray name = QFile::encodeName(path);
    if (::stat(name.constData(), &now) != 0)
        return;
    const auto ms = [](const timespec &t) { return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000; };
    if (ms(now.st_mtim) > ms(before))
        return;
    const qint64 later = ms(before) + 1;
    const timespec times[2] = {{0, UTIME_OMIT}, {time_t(later / 1000), long(later % 1000) * 1000000}};
    ::utimensat(AT_FDCWD, name.constData(), times, 0);
}

// Writes the store whole, with exactly these values. Every byte is checked before the file
// replaces the old one, which a failure (a full disk) leaves as it was.
Status writeStore(const QMap<QString, QString> &values)
{
    const QString path = storePath();
    struct stat before {};
    if (::stat(QFile::encodeName(path).constData(), &before) != 0)
        before.st_mtim = {};
    if (Status written = imaging::replaceFileContents(path, iniFileText(values)); !written)
        return written;
    keepReadersCurrent(path, before.st_mtim);
    return {};
}

// Holds the lock QSettings also takes on the store, so that another program changing the
// settings at the same moment neither loses its change nor makes this one lose its own. A
// lock that cannot be made at all (a full disk) does not stop the change.
class StoreLock {
public:
    StoreLock() : m_lock(storePath() + QStringLiteral(".lock"))
    {
        m_held = m_lock.tryLock(kLockWaitMs) || m_lock.error() != QLockFile::LockFailedError;
    }
    bool held() const { return m_held; }

private:
    static constexpr int kLockWaitMs = 3000;
    QLockFile m_lock;
    bool m_held = false;
};

Status lockedOut()
{
    return Status::failure(QStringLiteral("The settings file %1 is being changed by another program.").arg(storePath()));
}

// Makes sure the store's folder exists, and that a store that cannot be read as settings
// is set aside rather than blocking every later write.
Status prepareForWrite()
{
    const QString path = storePath();
    // The folder is made with the system's reason for a refusal, which the user is told.
    std::error_code error;
    std::filesystem::create_directories(QFile::encodeName(QFileInfo(path).absolutePath()).toStdString(), error);
    if (error)
        return Status::failure(QStringLiteral("Cannot write the settings file %1: %2.")
                                   .arg(path, QString::fromLocal8Bit(error.message().c_str())));
    QSettings probe(path, QSettings::IniFormat);
    if (probe.status() == QSettings::FormatError) {
        QFile::remove(path + QStringLiteral(".bad"));
        QFile::rename(path, path + QStringLiteral(".bad"));
    }
    return {};
}

bool readable(const std::unique_ptr<QSettings> &settings)
{
    return settings && settings->status() == QSettings::NoError;
}

QString kindOfFile(mode_t mode)
{
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("a device");
}

} // namespace

Status storeProblem()
{
    // Asked of the name (through any link), never by opening it: opening a pipe waits for
    // a writer.
    struct stat info {};
    if (::stat(QFile::encodeName(storePath()).constData(), &info) != 0 || S_ISREG(info.st_mode))
        return {};
    return Status::failure(QStringLiteral("The settings file %1 is %2, not a regular file: Image Sorvane starts with its "
                                          "default settings, and neither reads nor changes that file.")
                               .arg(storePath(), kindOfFile(info.st_mode)));
}

QString storePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Sorvane/Sorvane.ini");
}

QString getValue(Hive hive, const QString &key, const QString &name)
{
    const auto settings = openStore();
    if (!readable(settings) || !enterKey(*settings, hive, key))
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
    if (Status problem = storeProblem(); !problem)
        return problem;
    {
        const auto current = openStore();
        if (readable(current) && enterKey(*current, hive, key)) {
            const QString stored = findName(current->childKeys(), storedValueName(name));
            if (!stored.isEmpty() && current->value(stored).toString() == value)
                return {};
        }
    }
    if (Status prepared = prepareForWrite(); !prepared.ok())
        return prepared;
    const StoreLock lock;
    if (!lock.held())
        return lockedOut();
    const auto settings = openStore();
    if (!settings)
        return storeProblem();
    enterOrCreateKey(*settings, hive, key);
    const QString stored = findName(settings->childKeys(), storedValueName(name));
    const QString fullKey = settings->group() + QLatin1Char('/') + (stored.isEmpty() ? storedValueName(name) : stored);
    QMap<QString, QString> values = allValues(*settings);
    values.insert(fullKey, value);
    return writeStore(values);
}

bool keyExists(Hive hive, const QString &key)
{
    const auto settings = openStore();
    return readable(settings) && enterKey(*settings, hive, key) && !settings->allKeys().isEmpty();
}

Status deleteKey(Hive hive, const QString &key)
{
    if (Status problem = storeProblem(); !problem)
        return problem;
    const StoreLock lock;
    if (!lock.held())
        return lockedOut();
    const auto settings = openStore();
    if (!readable(settings) || !enterKey(*settings, hive, key))
        return {};
    // The key with everything below it.
    const QString below = settings->group() + QLatin1Char('/');
    QMap<QString, QString> values = allValues(*settings);
    values.removeIf([&](const auto &entry) { return entry.key().startsWith(below); });
    return writeStore(values);
}

QStringList subKeys(Hive hive, const QString &key)
{
    const auto settings = openStore();
    if (!readable(settings) || !enterKey(*settings, hive, key))
        return {};
    return settings->childGroups();
}

} // namespace registry
