/*
 * Tests how the program registers itself with the desktop and how the file association dialog
 * edits the user's mimeapps.list. Start-up goes through fnRegisterProgID and
 * keepDesktopFilesCurrent, which write the settings keys and, only once a desktop entry exists,
 * refresh that entry and the type package. MimeAppsList parses, edits and writes the list text,
 * and frmExtAssoc uses it on OK after the questions that ScriptedDialogs answers from a queue.
 * Some tests run xdg-mime, gio and update-desktop-database in an isolated environment to check
 * which application the desktop really picks. FileSizeLimit and read-only folders make writes
 * fail, to check that every file is left as it was.
 */
#include "dialogs/MimeAppsList.h"
#include "dialogs/Registration.h"
#include "dialogs/frmExtAssoc.h"
#include "platform/Registry.h"
#include "support/ChildProcess.h"
#include "support/FullDisk.h"
#include "support/ScriptedDialogs.h"

#include <QCheckBox>
#include <QLabel>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

using dialogs::Answer;

namespace {

// A file that is missing or unreadable reads as an empty string, so such a file compares equal to
// an empty one.
QString readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void writeText(const QString &path, const QString &text)
{
    // Creates the parent folders first, so a test can place a file in a data folder that does not
    // exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

// OK in the dialog, Yes to its question and OK to what it then says.
void agreeToOK(frmExtAssoc &dialog, ScriptedDialogs &script)
{
    // Answers are queued before the click, since the click shows its message boxes synchronously
    // and takes the answers in order: Yes for the question, then OK for the result message.
    script.answerMessage(Answer::Yes);
    script.answerMessage(Answer::OK);
    dialog.cmdOK_Click();
}

// Holds a comment line, blank lines, three groups and a value with several ids and a trailing
// semicolon, so the tests can check that edits keep every other byte.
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

// A start registers the program's settings keys and writes nothing into the desktop's
// folders that the user did not ask for.
TEST(DesktopRegistration, TheStartWritesTheSettingsKeysAndNoDesktopFile)
{
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString program = QCoreApplication::applicationFilePath();
    // Both calls must succeed even when neither the applications nor the mime folder exists yet.
    EXPECT_TRUE(fnRegisterProgID().ok());
    EXPECT_TRUE(keepDesktopFilesCurrent().ok());
    // A start alone must create neither folder under the user's data home.
    for (const char *folder : {"/applications", "/mime"})
        EXPECT_FALSE(QFileInfo::exists(dataHome + folder)) << folder;

    using registry::Hive;
    EXPECT_EQ(registry::getValue(Hive::ClassesRoot, "ImageSorvane.Application.1", ""), "Image Sorvane");
    // The open and edit commands both pass the file as %1 after the program's current path.
    EXPECT_EQ(registry::getValue(Hive::ClassesRoot, "ImageSorvane.Application.1\\shell\\open\\command", ""), program + " %1");
    EXPECT_EQ(registry::getValue(Hive::ClassesRoot, "ImageSorvane.Application.1\\shell\\edit\\command", ""), program + " %1");
    EXPECT_EQ(registry::getValue(Hive::ClassesRoot, "ImageSorvane.Application.1\\CurVer", ""), "ImageSorvane.Application.1");
    EXPECT_EQ(registry::getValue(Hive::ClassesRoot, "ImageSorvane.Application.1\\DefaultIcon", ""), program + ",0");
    EXPECT_EQ(registry::getValue(Hive::ClassesRoot, ".dvl", ""), "ImageSorvane.Application.1");
    EXPECT_EQ(registry::getValue(Hive::ClassesRoot, ".dvl", "Perceived Type"), "text");
}

// Once the user has associated file types, the desktop entry and the program's own types
// follow the program at each start: a program moved elsewhere is found at its new place.
TEST(DesktopRegistration, TheDesktopFilesTheUserAskedForFollowTheProgram)
{
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString program = QCoreApplication::applicationFilePath();
    // A desktop entry that names an old path is what makes keepDesktopFilesCurrent rewrite the
    // entry and write the type package.
    writeText(registration::desktopEntryPath(), registration::desktopEntryText(QStringLiteral("/old/place/sorvane")));
    ASSERT_TRUE(keepDesktopFilesCurrent().ok());
    const QString entry = readText(registration::desktopEntryPath());
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\nType=Application\nName=Image Sorvane\n"));
    // The Exec line uses the same quoting that quotedExecArgument gives, so a path with spaces or
    // special characters still runs.
    EXPECT_TRUE(entry.contains("\nExec=" + registration::quotedExecArgument(program) + " %f\n")) << entry.toStdString();
    EXPECT_TRUE(entry.contains("\n[Desktop Action Open]\nName=Open\nExec=" + registration::quotedExecArgument(program) + " %f\n"));
    // Only the album type is claimed: no image type becomes the program's without the
    // association dialog.
    EXPECT_TRUE(entry.contains("\nMimeType=application/x-sorvane-album;\n")) << entry.toStdString();
    const QString package = readText(dataHome + "/mime/packages/sorvane.xml");
    EXPECT_TRUE(package.contains("<mime-type type=\"application/x-sorvane-album\">"));
    EXPECT_TRUE(package.contains("<glob pattern=\"*.dvl\"/>"));
    // The types of the files the program writes that the desktop does not know.
    EXPECT_TRUE(package.contains("<mime-type type=\"image/x-dcx\">")) << package.toStdString();
    EXPECT_TRUE(package.contains("<glob pattern=\"*.dcx\"/>"));
    EXPECT_TRUE(package.contains("<mime-type type=\"image/x-cals\">"));
    EXPECT_TRUE(package.contains("<glob pattern=\"*.cal\"/>"));
}

TEST(DesktopRegistration, ExecArgumentsAreQuotedAndEscaped)
{
    // Two layers of escaping are expected: a backslash becomes four backslashes, a " or $ gets two
    // backslashes before it, and the path is then quoted. A % is doubled without quoting, and a
    // space or & only forces quotes.
    const std::pair<const char *, const char *> cases[] = {
        {"/usr/bin/sorvane", "/usr/bin/sorvane"},
        {"/opt/my apps/sorvane", "\"/opt/my apps/sorvane\""},
        {"/opt/a\"b/s", "\"/opt/a\\\\\"b/s\""},
        {"/opt/$HOME/s", "\"/opt/\\\\$HOME/s\""},
        {"/opt/100%/s", "/opt/100%%/s"},
        {"/opt/a&b/s", "\"/opt/a&b/s\""},
        {"/opt/back\\slash/s", "\"/opt/back\\\\\\\\slash/s\""},
    };
    for (const auto &[path, quoted] : cases)
        EXPECT_EQ(registration::quotedExecArgument(QString::fromLatin1(path)), QString::fromLatin1(quoted)) << path;
}

TEST(MimeAppsListEdit, ChangesOnlyTheEntriesItSets)
{
    std::optional<MimeAppsList> list = MimeAppsList::parse(kUsersList);
    ASSERT_TRUE(list);
    // Parsing and writing back without edits must give the same text, comment and blank lines
    // included.
    EXPECT_EQ(list->text(), kUsersList) << "read and written unchanged";
    // putFirst moves the id to the front and keeps the other ids; a type not yet in the group,
    // such as image/bmp, is added after the group's last entry and before the blank line.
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
    // The id is matched without regard to case.
    EXPECT_TRUE(list->isFirst(MimeAppsList::kDefaults, "image/png", "SORVANE.desktop"));

    std::optional<MimeAppsList> empty = MimeAppsList::parse(QString());
    ASSERT_TRUE(empty);
    empty->putFirst(MimeAppsList::kDefaults, "image/tiff", "sorvane.desktop");
    // An empty text parses to an empty list, and the first putFirst creates the group it needs.
    EXPECT_EQ(empty->text(), "[Default Applications]\nimage/tiff=sorvane.desktop;\n");
}

TEST(MimeAppsListEdit, TextThatIsNoListIsRefused)
{
    QString error;
    EXPECT_FALSE(MimeAppsList::parse("[Default Applications]\nthis line has no equals sign\n", &error));
    // The error names the 1-based line and quotes it.
    EXPECT_EQ(error, "line 2: \"this line has no equals sign\"");
    // An entry before any group header is refused too; the error argument is optional.
    EXPECT_FALSE(MimeAppsList::parse("image/png=x.desktop\n")) << "an entry before any group";
}

TEST(FileAssociationDialog, TypesAlreadyOursAreTickedAndLocked)
{
    // Spaces around the id and a missing trailing semicolon must still count as the program being
    // first for image/bmp.
    writeText(MimeAppsList::userFilePath(), "[Default Applications]\nimage/bmp= sorvane.desktop ;other.desktop\n");
    ScriptedDialogs script;
    frmExtAssoc d;
    EXPECT_EQ(d.windowTitle(), "   File Type Associations");
    ASSERT_EQ(d.chkExtensions.size(), 20);
    EXPECT_EQ(d.chkExtensions[0]->text(), "bmp");
    EXPECT_EQ(d.chkExtensions[19]->text(), "wpg");
    EXPECT_TRUE(d.check(".bmp")->isChecked());
    EXPECT_FALSE(d.check(".bmp")->isEnabled());
    // .dib shares the bmp box's state only if its type is also image/bmp.
    EXPECT_TRUE(d.check(".dib")->isChecked() == (frmExtAssoc::extensions()[2].mimeType == "image/bmp"));
    EXPECT_FALSE(d.check(".png")->isChecked());
    EXPECT_TRUE(d.cmdOK->isEnabled()) << "ticking the found type at load counted as a choice";
    const QString before = readText(MimeAppsList::userFilePath());
    script.answerMessage(Answer::Yes);
    // Only Yes is queued: with nothing new to write, no second message is asked for.
    d.cmdOK_Click();
    EXPECT_EQ(script.shownMessages().size(), 1u) << "nothing to write: no completion message";
    EXPECT_EQ(readText(MimeAppsList::userFilePath()), before);
    EXPECT_NE(d.result(), QDialog::Accepted) << "the dialog stays open";
    d.check(".png")->setChecked(true);
    EXPECT_TRUE(d.cmdOK->isEnabled());
    d.check(".png")->setChecked(false);
    // Once the user changes a box, only ticked boxes that are not locked count as a choice, so
    // unticking .png disables OK again.
    EXPECT_FALSE(d.cmdOK->isEnabled()) << "a locked box is no choice";
}

TEST(FileAssociationDialog, OkMakesTheProgramTheDefaultAndKeepsTheRestOfTheFile)
{
    writeText(MimeAppsList::userFilePath(), kUsersList);
    ScriptedDialogs script;
    frmExtAssoc d;
    d.check(".png")->setChecked(true);
    d.check(".tif")->setChecked(true);

    // Answering No to the question must leave the file untouched.
    script.answerMessage(Answer::No);
    d.cmdOK_Click();
    EXPECT_EQ(readText(MimeAppsList::userFilePath()), kUsersList) << "No writes nothing";
    // Clears the recorded messages and queued answers, so the next count starts from zero.
    script.clear();

    agreeToOK(d, script);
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
    // New types such as image/tiff are added at the end of each group, after the entries already
    // in it.
    EXPECT_TRUE(after.startsWith("# my own notes\n[Default Applications]\ntext/plain=org.gnome.TextEditor.desktop\n"
                                 "image/png=sorvane.desktop;org.gnome.Loupe.desktop;gimp.desktop;\n"
                                 "image/tiff=sorvane.desktop;\n"))
        << after.toStdString();
    EXPECT_TRUE(after.endsWith("[Removed Associations]\nimage/gif=gimp.desktop;\n"));
    EXPECT_TRUE(after.contains("[Added Associations]\nimage/png=sorvane.desktop;gimp.desktop;\nimage/tiff=sorvane.desktop;\n"));
    // Counts every file, hidden ones included, whose name contains "mimeapps" in the list's
    // folder.
    EXPECT_EQ(QDir(QFileInfo(MimeAppsList::userFilePath()).absolutePath()).entryList(QDir::Files | QDir::Hidden).filter("mimeapps").size(), 1)
        << "no temporary file is left beside it";
}

TEST(FileAssociationDialog, AFileThatCannotBeParsedIsLeftAlone)
{
    // The third line has no equals sign, so parsing fails there.
    const QString broken = QStringLiteral("[Default Applications]\nimage/png=a.desktop\ngarbage without equals\n");
    writeText(MimeAppsList::userFilePath(), broken);
    ScriptedDialogs script;
    frmExtAssoc d;
    d.check(".png")->setChecked(true);
    agreeToOK(d, script);
    const auto messages = script.shownMessages();
    ASSERT_EQ(messages.size(), 2u);
    // The error quotes the parser's own message, and the file is not rewritten.
    EXPECT_EQ(messages[1].text, "The list of default applications \"" + MimeAppsList::userFilePath()
                                    + "\" could not be read (line 3: \"garbage without equals\").\r"
                                      "It was left as it is; no file type was associated.");
    EXPECT_EQ(messages[1].title, "Error");
    EXPECT_EQ(readText(MimeAppsList::userFilePath()), broken);
    EXPECT_NE(d.result(), QDialog::Accepted);
}

TEST(FileAssociationDialog, OnlyImageTypesAreOffered)
{
    // Extensions with an empty type are the ones offered greyed out, so they are skipped.
    for (const frmExtAssoc::Extension &e : frmExtAssoc::extensions()) {
        if (!e.mimeType.isEmpty()) {
            EXPECT_TRUE(e.mimeType.startsWith("image/")) << e.extension.toStdString();
        }
    }
    // Other tests tick boxes by extension, but these positions fix the order the boxes are laid
    // out in.
    EXPECT_EQ(frmExtAssoc::extensions()[15].extension, ".png");
    EXPECT_EQ(frmExtAssoc::extensions()[15].mimeType, "image/png");
    EXPECT_EQ(frmExtAssoc::extensions()[17].mimeType, "image/tiff");
}

namespace {

// Runs a desktop tool the way a desktop session would, over this test's own folders, with
// `others` (holding another viewer's entry) as the system's data folder.
QString desktopTool(const QString &tool, const QStringList &arguments, const QString &others)
{
    const QString program = QStandardPaths::findExecutable(tool);
    // A missing tool returns a message instead of output, so an assertion on the result fails and
    // shows which tool was absent.
    if (program.isEmpty())
        return QStringLiteral("(%1 is not installed)").arg(tool);
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The folder under test is searched before /usr/share, so the other viewer's entry is found
    // like a system-wide install.
    env.insert(QStringLiteral("XDG_DATA_DIRS"), others + QStringLiteral(":/usr/share"));
    // Pointing the config folders at the test folder keeps the machine's own default lists out of
    // the lookup.
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), others + QStringLiteral("/xdg"));
    // A generic desktop name, with the session variables below removed, keeps the tools from
    // taking a desktop-specific lookup path.
    env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("X-Generic"));
    for (const char *name : {"KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "DESKTOP_SESSION", "KDE_SESSION_VERSION"})
        env.remove(QString::fromLatin1(name));
    run.setProcessEnvironment(env);
    run.start(program, arguments);
    run.waitForFinished(20000);
    // Only standard output is kept, trimmed, after waiting up to 20 seconds.
    return QString::fromLocal8Bit(run.readAllStandardOutput()).trimmed();
}

// The first line of `gio mime TYPE`: "Default application for “TYPE”: ID".
QString gioDefault(const QString &type, const QString &others)
{
    // Keeps the first line only, which names the default application.
    return desktopTool(QStringLiteral("gio"), {QStringLiteral("mime"), type}, others).section(QLatin1Char('\n'), 0, 0);
}

} // namespace

TEST(DesktopRegistration, StartingTakesNoImageTypeFromAnotherViewerOnlyConsentDoes)
{
    // A clean profile; another viewer, installed system-wide, opens TIFF and GIF files.
    writeText(MimeAppsList::userFilePath(), QString());
    const QString others = QDir::tempPath() + QStringLiteral("/system");
    writeText(others + "/applications/otherviewer.desktop",
              "[Desktop Entry]\nType=Application\nName=Other Viewer\nExec=/bin/true %f\n"
              "MimeType=image/tiff;image/gif;image/bmp;\n");
    // Builds the cache of the system folder so the tools see the other viewer as handling these
    // types.
    desktopTool(QStringLiteral("update-desktop-database"), {others + "/applications"}, others);
    // This precondition shows the other viewer is already the default before the program starts.
    ASSERT_EQ(desktopTool(QStringLiteral("xdg-mime"), {"query", "default", "image/tiff"}, others), "otherviewer.desktop");

    fnRegisterProgID();
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Rebuilds the cache over the user's applications folder so anything the start wrote there
    // would be seen.
    desktopTool(QStringLiteral("update-desktop-database"), {dataHome + "/applications"}, others);
    for (const char *type : {"image/tiff", "image/gif", "image/bmp"}) {
        EXPECT_EQ(desktopTool(QStringLiteral("xdg-mime"), {"query", "default", type}, others), "otherviewer.desktop") << type;
        EXPECT_TRUE(gioDefault(QString::fromLatin1(type), others).endsWith(": otherviewer.desktop")) << type;
    }

    // The user ticks TIFF in the association dialog and agrees.
    ScriptedDialogs script;
    frmExtAssoc d;
    d.check(".tif")->setChecked(true);
    agreeToOK(d, script);
    ASSERT_EQ(d.result(), QDialog::Accepted);
    // Both xdg-mime and gio must now pick the program for TIFF after the user agreed.
    EXPECT_EQ(desktopTool(QStringLiteral("xdg-mime"), {"query", "default", "image/tiff"}, others), "sorvane.desktop");
    EXPECT_TRUE(gioDefault(QStringLiteral("image/tiff"), others).endsWith(": sorvane.desktop"))
        << gioDefault(QStringLiteral("image/tiff"), others).toStdString();
    EXPECT_EQ(desktopTool(QStringLiteral("xdg-mime"), {"query", "default", "image/gif"}, others), "otherviewer.desktop")
        << "what was not ticked stays the other viewer's";
}

TEST(FileAssociationDialog, EveryBoxEitherWorksOrIsGreyedWithItsReason)
{
    struct Case {
        const char *extension;
        const char *mimeType;   // empty: greyed
        const char *reason;
    };
    const Case cases[] = {
        {".dcx", "image/x-dcx", ""},
        {".cal", "image/x-cals", ""},
        {".pic", "", "Image Sorvane cannot open .pic files."},
        {".mod", "", "Image Sorvane cannot open .mod files."},
        {".dca", "", "Image Sorvane cannot open .dca files."},
    };
    writeText(MimeAppsList::userFilePath(), QString());   // no type is the program's yet
    ScriptedDialogs script;
    frmExtAssoc d;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.extension);
        QCheckBox *box = d.check(QString::fromLatin1(c.extension));
        ASSERT_NE(box, nullptr);
        // A box is enabled only when its case has a type; an empty type means greyed.
        EXPECT_EQ(box->isEnabled(), *c.mimeType != 0);
        EXPECT_EQ(box->toolTip().toStdString(), c.reason);
    }
    // The greyed extensions are listed in alphabetical order, joined by commas with "and" before
    // the last.
    EXPECT_TRUE(d.lblGreyed->text().startsWith("Image Sorvane cannot open .dca, .mod and .pic files."))
        << d.lblGreyed->text().toStdString();
    // Whatever the desktop knows, no box is left enabled that OK would pass over.
    const QList<frmExtAssoc::Extension> extensions = frmExtAssoc::extensions();
    for (int i = 0; i < extensions.size(); ++i) {
        SCOPED_TRACE(extensions[i].extension.toStdString());
        // Checks all boxes, not just the cases above: each box is enabled exactly when its
        // extension has a type, and has a tooltip exactly when it is greyed.
        EXPECT_EQ(d.chkExtensions[i]->isEnabled(), !extensions[i].mimeType.isEmpty());
        EXPECT_EQ(d.chkExtensions[i]->toolTip().isEmpty(), !extensions[i].mimeType.isEmpty());
    }

    d.check(".dcx")->setChecked(true);
    d.check(".cal")->setChecked(true);
    agreeToOK(d, script);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // image/x-cals is written before image/x-dcx although .dcx was ticked first, and an empty list
    // gets both groups with a blank line between them.
    EXPECT_EQ(readText(MimeAppsList::userFilePath()).toStdString(),
              "[Default Applications]\nimage/x-cals=sorvane.desktop;\nimage/x-dcx=sorvane.desktop;\n\n"
              "[Added Associations]\nimage/x-cals=sorvane.desktop;\nimage/x-dcx=sorvane.desktop;\n");
}

// A disk that fills up as the list is written keeps the user's list as it was, and the
// dialog says why instead of reporting success (the list was left empty before).
TEST(FileAssociationDialog, AFullDiskKeepsTheListAndSaysWhy)
{
    writeText(MimeAppsList::userFilePath(), kUsersList);
    ScriptedDialogs script;
    frmExtAssoc d;
    d.check(".png")->setChecked(true);
    script.answerMessage(Answer::Yes);
    script.answerMessage(Answer::OK);
    {
        // The limit applies only inside this block, so the reads below are not limited; the new
        // list is larger than 100 bytes, so the write fails.
        const FileSizeLimit full(100);
        d.cmdOK_Click();
    }
    const auto messages = script.shownMessages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].title, "Error");
    // The message ends with the system's text for the error, "File too large".
    EXPECT_EQ(messages[1].text, "The file \"" + MimeAppsList::userFilePath() + "\" could not be written: File too large.");
    EXPECT_EQ(readText(MimeAppsList::userFilePath()), kUsersList);
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_EQ(QDir(QFileInfo(MimeAppsList::userFilePath()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"mimeapps.list"})
        << "nothing is left beside it";
}

// Starting on a full disk leaves the desktop entry and the type package as they were.
TEST(DesktopRegistration, AFullDiskLeavesTheDesktopFilesAsTheyWere)
{
    const QString entry = registration::desktopEntryPath();
    const QString package = registration::mimePackagePath();
    // Both old files are padded beyond the 100-byte limit set below.
    const QString oldEntry = "[Desktop Entry]\nType=Application\nName=Image Sorvane\nExec=/old/place/sorvane %f\n"
                             + QString(200, QLatin1Char('#')) + '\n';
    writeText(entry, oldEntry);
    writeText(package, "<?xml version=\"1.0\"?>\n<!-- an earlier package -->\n" + QString(200, QLatin1Char(' ')) + '\n');
    // The package is read back from disk, so the comparison uses exactly the bytes written.
    const QString oldPackage = readText(package);
    {
        const FileSizeLimit full(100);
        // Its result is not checked; only the files it leaves behind are.
        fnRegisterProgID();
    }
    EXPECT_EQ(readText(entry), oldEntry);
    EXPECT_EQ(readText(package), oldPackage);
    // Each folder must hold only its one file, with no partial or temporary copy.
    for (const QString &file : {entry, package})
        EXPECT_EQ(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(), 1)
            << "nothing is left beside " << file.toStdString();
}

// The desktop passes over a default naming a desktop entry it cannot find: the association
// writes the entry with the list, whether or not the start could write it.
TEST(FileAssociationDialog, TheDesktopEntryIsWrittenWithTheDefaults)
{
    writeText(MimeAppsList::userFilePath(), QString());
    const QString others = QDir::tempPath() + QStringLiteral("/system");
    writeText(others + "/applications/otherviewer.desktop",
              "[Desktop Entry]\nType=Application\nName=Other Viewer\nExec=/bin/true %f\nMimeType=image/png;\n");
    desktopTool(QStringLiteral("update-desktop-database"), {others + "/applications"}, others);
    ASSERT_FALSE(QFileInfo::exists(registration::desktopEntryPath())) << "the start did not write it";

    ScriptedDialogs script;
    frmExtAssoc d;
    d.check(".png")->setChecked(true);
    agreeToOK(d, script);
    ASSERT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(readText(registration::desktopEntryPath()).toStdString(),
              registration::desktopEntryText(QCoreApplication::applicationFilePath()).toStdString());
    EXPECT_EQ(desktopTool(QStringLiteral("xdg-mime"), {"query", "default", "image/png"}, others), "sorvane.desktop");
    EXPECT_TRUE(gioDefault(QStringLiteral("image/png"), others).endsWith(": sorvane.desktop"))
        << gioDefault(QStringLiteral("image/png"), others).toStdString();
}

// A desktop entry that cannot be written is no association: the dialog says why in the
// system's words, and neither the user's list nor the desktop's files change.
TEST(FileAssociationDialog, AFolderTheUserMayNotWriteInLeavesTheDefaultsAndSaysWhy)
{
    // Root writes into read-only folders.
    if (ranInChildProcess(Account::Unprivileged))
        return;
    const QString others = QDir::tempPath() + QStringLiteral("/system");
    writeText(others + "/applications/otherviewer.desktop",
              "[Desktop Entry]\nType=Application\nName=Other Viewer\nExec=/bin/true %f\nMimeType=image/png;\n");
    desktopTool(QStringLiteral("update-desktop-database"), {others + "/applications"}, others);
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString applications = QFileInfo(registration::desktopEntryPath()).absolutePath();
    // The expected messages use the system's text for a denied access, as the dialog is to report
    // it.
    const QString denied = QString::fromLocal8Bit(std::strerror(EACCES));
    const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner;
    const auto writable = readOnly | QFileDevice::WriteOwner;
    struct Case {
        const char *name;
        QString lockedFolder;   // made read-only
        QString said;
    };
    // In the first case the applications folder exists but cannot be written, so the entry file
    // fails; in the second the data home is locked, so the applications folder cannot be created.
    const Case cases[] = {
        {"the entry's folder is read-only", applications,
         "The file \"" + registration::desktopEntryPath() + "\" could not be written: " + denied + "."},
        {"the entry's folder cannot be made", dataHome,
         "The folder " + applications + " could not be made: " + denied + "."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeText(MimeAppsList::userFilePath(), kUsersList);
        // Each case starts from the user's list alone, with no applications or mime folder, so
        // what the dialog leaves behind can be seen.
        QDir(applications).removeRecursively();
        QDir(dataHome + "/mime").removeRecursively();
        if (c.lockedFolder == applications) {
            ASSERT_TRUE(QDir().mkpath(applications));
        }
        ASSERT_TRUE(QFile::setPermissions(c.lockedFolder, readOnly));

        ScriptedDialogs script;
        frmExtAssoc d;
        d.check(".png")->setChecked(true);
        // .dcx is ticked too, as it needs the type package, so the check that no package was
        // written means something.
        d.check(".dcx")->setChecked(true);
        agreeToOK(d, script);
        const auto messages = script.shownMessages();
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[1].title, "Error");
        EXPECT_EQ(messages[1].text.toStdString(), c.said.toStdString());
        EXPECT_NE(d.result(), QDialog::Accepted) << "the dialog stays open";

        EXPECT_EQ(readText(MimeAppsList::userFilePath()).toStdString(), kUsersList.toStdString());
        EXPECT_EQ(QDir(QFileInfo(MimeAppsList::userFilePath()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{"mimeapps.list"})
            << "nothing is left beside the list";
        EXPECT_FALSE(QFileInfo::exists(registration::mimePackagePath())) << "nor a type package without the entry";
        // After the failure only the folder made for the first case may remain in the data home,
        // and it must be empty.
        EXPECT_EQ(QDir(dataHome).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  c.lockedFolder == applications ? QStringList{"applications"} : QStringList{});
        EXPECT_TRUE(QDir(applications).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
        EXPECT_EQ(desktopTool(QStringLiteral("xdg-mime"), {"query", "default", "image/png"}, others), "otherviewer.desktop");
        // Write permission is restored so the next case can remove the folder.
        ASSERT_TRUE(QFile::setPermissions(c.lockedFolder, writable));
    }
}
