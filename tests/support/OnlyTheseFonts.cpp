#include "support/OnlyTheseFonts.h"

#include "support/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A fontconfig configuration of its own in folder: its fonts are the files linked into
// folder/fonts, its cache lies in folder/cache. Returns the configuration file, or an empty
// name when it cannot be written.
QString writeFontconfig(const QString &folder, const QStringList &fontFiles)
{
    const QDir dir(folder);
    if (!dir.mkpath(QStringLiteral("fonts")) || !dir.mkpath(QStringLiteral("cache")))
        return {};
    for (const QString &file : fontFiles) {
        if (!QFile::link(file, dir.filePath(QStringLiteral("fonts/") + QFileInfo(file).fileName())))
            return {};
    }
    const QString configuration = dir.filePath(QStringLiteral("fonts.conf"));
    QFile out(configuration);
    if (!out.open(QIODevice::WriteOnly))
        return {};
    const QByteArray text = "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                            "  <dir>" + QFile::encodeName(dir.filePath(QStringLiteral("fonts"))) + "</dir>\n"
                            "  <cachedir>" + QFile::encodeName(dir.filePath(QStringLiteral("cache"))) + "</cachedir>\n"
                            "</fontconfig>\n";
    if (out.write(text) != text.size() || !out.flush())
        return {};
    out.close();
    return configuration;
}

} // namespace

bool ranWithOnlyTheseFonts(const QStringList &fontFiles)
{
    for (const QString &file : fontFiles)
        EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString() << " is missing (scripts/test-packages.txt)";
    // In the test's own folder (its TMPDIR); gone once the child has ended.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/fonts-XXXXXX"));
    const QString configuration = folder.isValid() ? writeFontconfig(folder.path(), fontFiles) : QString();
    EXPECT_FALSE(configuration.isEmpty()) << "no fontconfig configuration could be written";
    QProcessEnvironment fonts;
    fonts.insert(QStringLiteral("FONTCONFIG_FILE"), configuration);
    return ranInChildProcess(Account::Same, fonts);
}

QString dejaVuFont(const QString &fileName)
{
    return QStringLiteral("/usr/share/fonts/truetype/dejavu/") + fileName;
}
