// The settings file the store writes itself reads back through QSettings as exactly the
// values written, whatever the keys and values hold.
#include "platform/IniFileText.h"
#include "support/TestPaths.h"

#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

// Keys with slashes, spaces, '@', '%', '=', ';', brackets, non-Latin characters, and a key at top
// level must all come back under the same names from allKeys().
TEST(IniFileText, QSettingsReadsBackEveryKeyAndValue)
{
    const QMap<QString, QString> values = {
        {"HKEY_LOCAL_MACHINE/SOFTWARE/Dovrel/Sorvane/Login", "JOE"},
        {"HKEY_LOCAL_MACHINE/SOFTWARE/Dovrel/Sorvane/Empty", ""},
        {"HKEY_CLASSES_ROOT/.dvl/@", "ImageSorvane.Application.1"},
        {"HKEY_CLASSES_ROOT/.dvl/Perceived Type", "text"},
        {"HKEY_CLASSES_ROOT/ImageSorvane.Application.1/DefaultIcon/@", "/opt/my apps/sorvane,0"},
        {"HKEY_CLASSES_ROOT/k%ey=with;odd[chars]", "v"},
        {"HKEY_CLASSES_ROOT/äöü €", "ÿ 𝄞 漢字"},
        {"General/inside", "a section named General"},
        {"Top", "a key of no section"},
        {"S/quotes", "\"quoted\" and \\back\\slashes\\"},
        {"S/commas", "a, b, c"},
        {"S/blanks", "  blank at both ends  "},
        {"S/at", "@Variant(x)"},
        {"S/atat", "@@"},
        {"S/controls", QStringLiteral("line\nbreak\ttab\r\x01\x1f" "1f end")},
        {"S/nul", QString(QChar(0)) + QStringLiteral("0a")},
        {"S/hash", "#hash"},
        {"S/group", "[group]"},
        {"S/equals", "=a=b="},
        {"S/long", QString(3000, QLatin1Char('w'))},
    };
    const QString path = scratchPath(QStringLiteral("written.ini"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(iniFileText(values));
    file.close();

    QSettings read(path, QSettings::IniFormat);
    ASSERT_EQ(read.status(), QSettings::NoError);
    // allKeys() gives no order tied to the map, so both lists are sorted before comparing.
    QStringList keys = read.allKeys();
    keys.sort();
    QStringList expected = values.keys();
    expected.sort();
    EXPECT_EQ(keys, expected);
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QVariant value = read.value(it.key());
        // QSettings parses some raw INI values, such as comma lists into string lists or
        // '@Variant(' text into other types; each value must be written so it still reads back as
        // a plain string.
        EXPECT_EQ(value.typeId(), QMetaType::QString) << it.key().toStdString();
        EXPECT_EQ(value.toString(), it.value()) << it.key().toStdString();
    }
}

TEST(IniFileText, LooksAsQSettingsWritesIt)
{
    // The first segment of each key becomes the section and the rest are joined with backslashes;
    // '@' is written as %40 and a space as %20, and sections are separated by a blank line.
    const QByteArray text = iniFileText({{"HKEY_CLASSES_ROOT/.dvl/@", "ImageSorvane.Application.1"},
                                         {"HKEY_CLASSES_ROOT/.dvl/Perceived Type", "text"},
                                         {"HKEY_LOCAL_MACHINE/SOFTWARE/Dovrel/Sorvane/BatchDir", "/data/batch"}});
    EXPECT_EQ(text, "[HKEY_CLASSES_ROOT]\n"
                    ".dvl\\%40=ImageSorvane.Application.1\n"
                    ".dvl\\Perceived%20Type=text\n"
                    "\n"
                    "[HKEY_LOCAL_MACHINE]\n"
                    "SOFTWARE\\Dovrel\\Sorvane\\BatchDir=/data/batch\n");
    // No values give no text at all, not even an empty section.
    EXPECT_EQ(iniFileText({}), QByteArray());
}
