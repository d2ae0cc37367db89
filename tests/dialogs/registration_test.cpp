#include "dialogs/MimeAppsList.h"
#include "dialogs/Registration.h"
#include "dialogs/frmExtAssoc.h"
#include "platform/Registry.h"
#include "support/ScriptedDialogs.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QStandardPaths>

#include <gtest/gtest.h>

using dialogs::Answer;

namespace {

QString readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void writeText(const QString &path, const QString &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

const QString kUsersList = QStringLiteral(
    "# my own notes\n"
    "[Default Applications]\n"
    "text/plain=org.gnome.TextEditor.desktop\n"
    "image/png=org.gnome.Loupe.desktop;gimp.desktop;\n"
    "\n"
    "[Added Associations]\n"
    "image/png=gimp.desktop;\n"
    "\n"
    "[Removed Associations]\n"
    "image/gif=gimp.desktop;\n");

} // namespace

TEST(DesktopRegistration, WritesTheDesktopEntryAlbumTypeAndSettingsKeys)
{
    fnRegisterProgID();
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString program = QCoreApplication::applicationFilePath();
    const QString entry = readText(dataHome + "/applications/sorvane.desktop");
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\nType=Application\nName=Image Sorvane\n"));
    EXPECT_TRUE(entry.contains("\nExec=\"" + program + "\" %f\n")) << entry.toStdString();
    EXPECT_TRUE(entry.contains("\n[Desktop Action Open]\nName=Open\nExec=\"" + program + "\" %f\n"));
    EXPECT_TRUE(entry.contains("\nMimeType=application/x-sorvane-album;image/bmp;"));
    const QString package = readText(dataHome + "/mime/packages/sorvane-album.xml");
    EXPECT_TRUE(package.contains("<mime-type type=\"application/x-sorvane-album\">"));
    EXPECT_TRUE(package.contains("<glob pattern=\"*.dvl\"/>"));

    using registry::Hive;
    EXPECT_EQ(registry::getValue(Hive::ClassesRoot, "ImageSorvane.Application.1", ""), "Image Sorvane");
    EXPECT_EQ(registry::getValue(Hive::ClassesRoot, "ImageSorvane.Application.1\\shell\\open\\command", ""), program + " %1");
    EXPECT_EQ(registry::getValue(Hive::ClassesRoot, "ImageSorvane.Application.1\\shell\\edit\\command", ""), program + " %1");
    EXPECT_EQ(registry::getValue(Hive::ClassesRoot, "ImageSorvane.Application.1\\CurVer", ""), "ImageSorvane.Application.1");
    EXPECT_EQ(registry::getValue(Hive::ClassesRoot, "ImageSorvane.Application.1\\DefaultIcon", ""), program + ",0");
    EXPECT_EQ(registry::getValue(Hive::ClassesRoot, ".dvl", ""), "ImageSorvane.Application.1");
    EXPECT_EQ(registry::getValue(Hive::ClassesRoot, ".dvl", "Perceived Type"), "text");
}

TEST(DesktopRegistration, ExecArgumentsAreQuotedAndEscaped)
{
    const std::pair<const char *, const char *> cases[] = {
        {"/usr/bin/sorvane", "\"/usr/bin/sorvane\""},
        {"/opt/my apps/sorvane", "\"/opt/my apps/sorvane\""},
        {"/opt/a\"b/s", "\"/opt/a\\\\\"b/s\""},
        {"/opt/$HOME/s", "\"/opt/\\\\$HOME/s\""},
        {"/opt/100%/s", "\"/opt/100%%/s\""},
        {"/opt/back\\slash/s", "\"/opt/back\\\\\\\\slash/s\""},
    };
    for (const auto &[path, quoted] : cases)
        EXPECT_EQ(registration::quotedExecArgument(QString::fromLatin1(path)), QString::fromLatin1(quoted)) << path;
}

TEST(MimeAppsListEdit, ChangesOnlyTheEntriesItSets)
{
    std::optional<MimeAppsList> list = MimeAppsList::parse(kUsersList);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->text(), kUsersList) << "read and written unchanged";
    list->putFirst(MimeAppsList::kDefaults, "image/png", "sorvane.desktop");
    list->putFirst(MimeAppsList::kDefaults, "image/bmp", "sorvane.desktop");
    list->putFirst(MimeAppsList::kAdded, "image/png", "sorvane.desktop");
    EXPECT_EQ(list->text(), QStringLiteral("# my own notes\n"
                                           "[Default Applications]\n"
                                           "text/plain=org.gnome.TextEditor.desktop\n"
                                           "image/png=sorvane.desktop;org.gnome.Loupe.desktop;gimp.desktop;\n"
                                           "image/bmp=sorvane.desktop;\n"
                                           "\n"
                                           "[Added Associations]\n"
                                           "image/png=sorvane.desktop;gimp.desktop;\n"
                                           "\n"
                                           "[Removed Associations]\n"
                                           "image/gif=gimp.desktop;\n"));
    EXPECT_TRUE(list->isFirst(MimeAppsList::kDefaults, "image/png", "SORVANE.desktop"));

    std::optional<MimeAppsList> empty = MimeAppsList::parse(QString());
    ASSERT_TRUE(empty);
    empty->putFirst(MimeAppsList::kDefaults, "image/tiff", "sorvane.desktop");
    EXPECT_EQ(empty->text(), "[Default Applications]\nimage/tiff=sorvane.desktop;\n");
}

TEST(MimeAppsListEdit, TextThatIsNoListIsRefused)
{
    QString error;
    EXPECT_FALSE(MimeAppsList::parse("[Default Applications]\nthis line has no equals sign\n", &error));
    EXPECT_EQ(error, "line 2: \"this line has no equals sign\"");
    EXPECT_FALSE(MimeAppsList::parse("image/png=x.desktop\n")) << "an entry before any group";
}

TEST(FileAssociationDialog, TypesAlreadyOursAreTickedAndLocked)
{
    writeText(MimeAppsList::userFilePath(), "[Default Applications]\nimage/bmp= sorvane.desktop ;other.desktop\n");
    ScriptedDialogs script;
    frmExtAssoc d;
    EXPECT_EQ(d.windowTitle(), "   File Type Associations");
    ASSERT_EQ(d.chkExtensions.size(), 20);
    EXPECT_EQ(d.chkExtensions[0]->text(), "bmp");
    EXPECT_EQ(d.chkExtensions[19]->text(), "wpg");
    EXPECT_TRUE(d.check(".bmp")->isChecked());
    EXPECT_FALSE(d.check(".bmp")->isEnabled());
    EXPECT_TRUE(d.check(".dib")->isChecked() == (frmExtAssoc::extensions()[2].mimeType == "image/bmp"));
    EXPECT_FALSE(d.check(".png")->isChecked());
    EXPECT_TRUE(d.cmdOK->isEnabled()) << "ticking the found type at load counted as a choice";
    const QString before = readText(MimeAppsList::userFilePath());
    script.answerMessage(Answer::Yes);
    d.cmdOK_Click();
    EXPECT_EQ(script.shownMessages().size(), 1u) << "nothing to write: no completion message";
    EXPECT_EQ(readText(MimeAppsList::userFilePath()), before);
    EXPECT_NE(d.result(), QDialog::Accepted) << "the dialog stays open";
    d.check(".png")->setChecked(true);
    EXPECT_TRUE(d.cmdOK->isEnabled());
    d.check(".png")->setChecked(false);
    EXPECT_FALSE(d.cmdOK->isEnabled()) << "a locked box is no choice";
}

TEST(FileAssociationDialog, OkMakesTheProgramTheDefaultAndKeepsTheRestOfTheFile)
{
    writeText(MimeAppsList::userFilePath(), kUsersList);
    ScriptedDialogs script;
    frmExtAssoc d;
    d.check(".png")->setChecked(true);
    d.check(".tif")->setChecked(true);

    script.answerMessage(Answer::No);
    d.cmdOK_Click();
    EXPECT_EQ(readText(MimeAppsList::userFilePath()), kUsersList) << "No writes nothing";
    script.clear();

    script.answerMessage(Answer::Yes);
    script.answerMessage(Answer::OK);
    d.cmdOK_Click();
    const auto messages = script.shownMessages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, "The Image Sorvane can be associated the following file types.\r"
                                "Once associated, the Image Sorvane will be the default application\r"
                                "used to open these file types. Do you want to continue?");
    EXPECT_EQ(messages[0].title, "Confirmation");
    EXPECT_TRUE(messages[1].text.startsWith("File type association completed successfully.\r"));
    EXPECT_EQ(messages[1].title, "Information");
    EXPECT_EQ(d.result(), QDialog::Accepted);

    const QString after = readText(MimeAppsList::userFilePath());
    EXPECT_TRUE(after.startsWith("# my own notes\n[Default Applications]\ntext/plain=org.gnome.TextEditor.desktop\n"
                                 "image/png=sorvane.desktop;org.gnome.Loupe.desktop;gimp.desktop;\n"
                                 "image/tiff=sorvane.desktop;\n"))
        << after.toStdString();
    EXPECT_TRUE(after.endsWith("[Removed Associations]\nimage/gif=gimp.desktop;\n"));
    EXPECT_TRUE(after.contains("[Added Associations]\nimage/png=sorvane.desktop;gimp.desktop;\nimage/tiff=sorvane.desktop;\n"));
    EXPECT_EQ(QDir(QFileInfo(MimeAppsList::userFilePath()).absolutePath()).entryList(QDir::Files | QDir::Hidden).filter("mimeapps").size(), 1)
        << "no temporary file is left beside it";
}

TEST(FileAssociationDialog, AFileThatCannotBeParsedIsLeftAlone)
{
    const QString broken = QStringLiteral("[Default Applications]\nimage/png=a.desktop\ngarbage without equals\n");
    writeText(MimeAppsList::userFilePath(), broken);
    ScriptedDialogs script;
    frmExtAssoc d;
    d.check(".png")->setChecked(true);
    script.answerMessage(Answer::Yes);
    script.answerMessage(Answer::OK);
    d.cmdOK_Click();
    const auto messages = script.shownMessages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].text, "The list of default applications \"" + MimeAppsList::userFilePath()
                                    + "\" could not be read (line 3: \"garbage without equals\").\r"
                                      "It was left as it is; no file type was associated.");
    EXPECT_EQ(messages[1].title, "Error");
    EXPECT_EQ(readText(MimeAppsList::userFilePath()), broken);
    EXPECT_NE(d.result(), QDialog::Accepted);
}

TEST(FileAssociationDialog, OnlyImageTypesAreOffered)
{
    for (const frmExtAssoc::Extension &e : frmExtAssoc::extensions()) {
        if (!e.mimeType.isEmpty()) {
            EXPECT_TRUE(e.mimeType.startsWith("image/")) << e.extension.toStdString();
        }
    }
    EXPECT_EQ(frmExtAssoc::extensions()[15].extension, ".png");
    EXPECT_EQ(frmExtAssoc::extensions()[15].mimeType, "image/png");
    EXPECT_EQ(frmExtAssoc::extensions()[17].mimeType, "image/tiff");
}
