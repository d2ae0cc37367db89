// Feeds arbitrary bytes, as the settings file, through QSettings' INI reader and reads back
// every group, key and value the way the program's settings do.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

QString settingsPath()
{
    static std::unique_ptr<QTemporaryDir> dir = [] {
        auto d = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/sorvane-fuzz-settings-XXXXXX"));
        if (!d->isValid())
            std::abort();
        return d;
    }();
    return dir->filePath(QStringLiteral("Sorvane.conf"));
}

void readGroup(QSettings &settings, int depth)
{
    for (const QString &key : settings.childKeys()) {
        const QVariant value = settings.value(key);
        value.toString();
        value.toInt();
        value.toStringList();
        settings.contains(key);
    }
    if (depth > 8)
        return;
    for (const QString &group : settings.childGroups()) {
        settings.beginGroup(group);
        readGroup(settings, depth + 1);
        settings.endGroup();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = settingsPath();
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    QSettings settings(path, QSettings::IniFormat);
    settings.allKeys();
    readGroup(settings, 0);
    // A value written back beside what was read must survive the file's rewrite.
    settings.setValue(QStringLiteral("Fuzz/Written"), QStringLiteral("yes"));
    settings.sync();
    QSettings reread(path, QSettings::IniFormat);
    if (settings.status() == QSettings::NoError && reread.value(QStringLiteral("Fuzz/Written")).toString() != QLatin1String("yes"))
        std::abort();
    return 0;
}
