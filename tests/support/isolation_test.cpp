// Every test runs as in a fresh program of its own, whatever ran before it in the process.
#include "archive/ArchiveTimings.h"
#include "common/modVars.h"
#include "platform/AppDirs.h"
#include "platform/Registry.h"
#include "support/ChildProcess.h"
#include "support/ModalDriver.h"
#include "support/SlideValues.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// True only when the folder exists and holds no entry at all, hidden and system ones included; a
// missing folder counts as not empty.
bool isEmptyFolder(const QString &path)
{
    const QDir dir(path);
    return dir.exists() && dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty();
}

// The folder of the test that ran this before, in this process.
QString &folderOfTheOtherTest()
{
    // A function-local static outlives each test in the process, which lets the second test learn
    // the first one's folder; it is empty in whichever runs first.
    static QString folder;
    return folder;
}

// Checks that the test starts from nothing, then leaves a trace of every kind behind.
void startFreshAndLeaveTraces()
{
    // Comparing TMPDIR with scratchPath() shows that QDir::tempPath() follows the per-test value
    // rather than a cached one.
    const QString tmp = qEnvironmentVariable("TMPDIR");
    EXPECT_EQ(scratchPath(), tmp) << "Qt reads TMPDIR afresh";
    EXPECT_TRUE(isEmptyFolder(scratchPath()));
    EXPECT_EQ(QStandardPaths::writableLocation(QStandardPaths::HomeLocation), qEnvironmentVariable("HOME"));
    EXPECT_TRUE(isEmptyFolder(QDir::homePath()));
    EXPECT_EQ(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation), qEnvironmentVariable("XDG_CONFIG_HOME"))
        << "Qt reads the XDG folders afresh";
    EXPECT_TRUE(registry::storePath().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME") + QLatin1Char('/')));
    EXPECT_EQ(registry::appValue(QStringLiteral("LeftBehind")), QString());
    EXPECT_EQ(registry::appValue(QStringLiteral("FileAssoc")), QStringLiteral("1")) << "the association offer is not due";
    EXPECT_TRUE(appdirs::workingDir().startsWith(qEnvironmentVariable("XDG_DATA_HOME") + QLatin1Char('/')));
    EXPECT_TRUE(isEmptyFolder(appdirs::workingDir()));
    EXPECT_TRUE(modVars.CurFileName.isEmpty());
    EXPECT_FALSE(modVars.Slides);
    EXPECT_EQ(archiveTimings().waitMs, ArchiveTimings{}.waitMs);
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
    EXPECT_FALSE(qEnvironmentVariableIsSet("SORVANE_LEFT_BEHIND"));
    EXPECT_FALSE(QStandardPaths::findExecutable(QStringLiteral("sh")).isEmpty()) << "the PATH is the process's";

    // The test's own folder is the one TMPDIR sits in, since useHomeIn points TMPDIR at a
    // sub-folder of it.
    const QString own = QFileInfo(tmp).absolutePath();
    if (!folderOfTheOtherTest().isEmpty()) {
        EXPECT_NE(folderOfTheOtherTest(), own);
        const QString other = folderOfTheOtherTest();
        // Folders are removed on FolderRemover's thread, so the previous test's folder may still
        // exist when this one starts; the check polls through spinUntil with a limit of 20000.
        EXPECT_TRUE(spinUntil([&] { return !QFileInfo::exists(other); }, 20000)) << "the folder of a test goes with it";
    }
    folderOfTheOtherTest() = own;

    // From here on, the test leaves a trace of every kind the checks above look for: files, a
    // setting, shared variables, environment variables and a widget.
    QFile(scratchPath(QStringLiteral("scratch.txt"))).open(QIODevice::WriteOnly);
    QFile(QDir::homePath() + QStringLiteral("/home.txt")).open(QIODevice::WriteOnly);
    QFile(appdirs::workingFile(QStringLiteral("DVL_WORKING.ACH"))).open(QIODevice::WriteOnly);
    registry::setAppValue(QStringLiteral("LeftBehind"), QStringLiteral("yes"));
    modVars.CurFileName = QStringLiteral("left.tif");
    setSlides({QStringLiteral("left.tif")});
    archiveTimings().waitMs = 1;
    qputenv("SORVANE_LEFT_BEHIND", "yes");
    // Replacing PATH makes the later findExecutable check of sh fail unless the environment is put
    // back.
    qputenv("PATH", "/nowhere");
    // The next test expects topLevelWidgets() to be empty, so this checks that a widget that was
    // never shown is cleared away as well.
    new QDialog;   // never shown, never deleted
}

} // namespace

// Two tests of the same kind: whichever runs second meets nothing of the first.
TEST(TestIsolation, EveryTestStartsWithAHomeSettingsAndStateOfItsOwn)
{
    // Both tests run the same body; whichever comes second checks that the first one's folder is
    // gone.
    startFreshAndLeaveTraces();
}

TEST(TestIsolation, AndSoDoesTheNextOneWhateverTheOrder)
{
    startFreshAndLeaveTraces();
}

// Run by the test below in a child process, in this order.
TEST(TestIsolation, DISABLED_LeavesAModalWindowOpen)
{
    // Disabled, so it runs only when a filter names it, as the child process does. It shows an
    // application-modal dialog and processes events so that the dialog is really open when the
    // test ends.
    auto *dialog = new QDialog;
    dialog->setObjectName(QStringLiteral("leftOpen"));
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    QApplication::processEvents();
}

// In the child it runs after the test above and sees whether the listener closed that dialog.
TEST(TestIsolation, DISABLED_ThenMeetsNoWindow)
{
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(TestIsolation, AWindowLeftOpenFailsItsTestAndIsGoneForTheNext)
{
    // The pattern picks both disabled tests. The child must exit non-zero because the first of
    // them fails, while the second still passes.
    const ChildRun child = runTestInChild(QStringLiteral("TestIsolation.DISABLED_*"));
    ASSERT_TRUE(child.started);
    const std::string output = child.output.toStdString();
    EXPECT_NE(child.exitCode, 0) << output;
    EXPECT_TRUE(child.output.contains("the test left a window open: QDialog \"leftOpen\"")) << output;
    EXPECT_TRUE(child.output.contains("[  FAILED  ] TestIsolation.DISABLED_LeavesAModalWindowOpen")) << output;
    EXPECT_TRUE(child.output.contains("[       OK ] TestIsolation.DISABLED_ThenMeetsNoWindow")) << output;
}
