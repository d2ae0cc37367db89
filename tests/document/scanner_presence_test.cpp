// A scanner that the last run knew and that has gone since, and a scan command given while
// the search for scanners is still under way. SANE reads its configuration once a process,
// so each case runs in a child process of its own.
#include "common/modVars.h"
#include "document/frmImgClnt.h"
#include "platform/Registry.h"
#include "platform/Screen.h"
#include "platform/scan/SaneThread.h"
#include "platform/scan/ScanControl.h"
#include "support/ChildProcess.h"
#include "support/DocumentFixtures.h"
#include "support/MainWindowFixture.h"
#include "support/ModalDriver.h"
#include "support/SaneTestBackend.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPaths.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

using dialogs::Answer;

namespace {

const char *const kScanMenus[] = {"mnuScanSelect", "mnuScanNew",  "mnuScanAppend", "mnuScanInsert",
                                  "mnuScanPage",   "mnuScanOpt", "mnuScanUI"};
const char *const kScanButtons[] = {"scannew", "scanappend", "scaninsert", "scanoverwrite"};

// SANE with no backend at all, where the last run found one scanner.
void scannerGoneSinceTheLastRun()
{
    const QString dir = scratchPath(QStringLiteral("sane-none"));
    ASSERT_TRUE(QDir().mkpath(dir));
    QFile list(dir + QStringLiteral("/dll.conf"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.close();
    qputenv("SANE_CONFIG_DIR", dir.toLocal8Bit());
    ASSERT_TRUE(registry::setAppValue(QStringLiteral("ScanSourcesSeen"), QStringLiteral("1")).ok());
}

// A two-page document.
QString twoPageDocument()
{
    const QString path = scratchPath(QStringLiteral("two.tif"));
    writeFaxTiff(path, 2);
    return path;
}

bool anyScanCommandOffered(const frmImgClnt &window)
{
    bool offered = window.menu(QStringLiteral("mnuScanner"))->menuAction()->isEnabled();
    for (const char *name : kScanMenus)
        offered = offered || window.menuItem(QString::fromLatin1(name))->isEnabled();
    for (const char *key : kScanButtons)
        offered = offered || window.toolButton(QString::fromLatin1(key))->isEnabled();
    return offered;
}

} // namespace

TEST(ScannerPresence, AScannerThatHasGoneIsWithdrawnOnceTheSearchEnds)
{
    if (ranInChildProcess())
        return;
    scannerGoneSinceTheLastRun();
    ScriptedDialogs script;
    const std::unique_ptr<frmImgClnt> window = shownMainWindow();
    window->fnOpenImgFile(twoPageDocument());
    ASSERT_TRUE(window->menu(QStringLiteral("mnuScanner"))->menuAction()->isEnabled())
        << "the window opens on the last run's answer";
    EXPECT_TRUE(spinUntil([&] { return !anyScanCommandOffered(*window); }, 20000));
    EXPECT_FALSE(modVars.ScannerPresent);
    EXPECT_TRUE(script.shownMessages().empty()) << "the search ends without a word";
}

TEST(ScannerPresence, ScanNewLooksForTheScannerBeforeItClosesTheDocument)
{
    if (ranInChildProcess())
        return;
    scannerGoneSinceTheLastRun();
    ScriptedDialogs script;
    const std::unique_ptr<frmImgClnt> window = shownMainWindow();
    const QString path = twoPageDocument();
    window->fnOpenImgFile(path);
    modVars.ImageModified = true;
    // Given at once, before the search for scanners has ended.
    script.answerMessage(Answer::OK);
    window->mnuScanNew_Click();
    EXPECT_EQ(script.messageTexts(), QStringList{QStringLiteral("No scanner was found")})
        << "no save question: the document stays";
    EXPECT_EQ(modVars.CurFileName, path);
    EXPECT_EQ(window->pageCount(), 2);
    EXPECT_TRUE(modVars.ImageModified);
    EXPECT_FALSE(anyScanCommandOffered(*window));
}

// The search behind a slow backend takes seconds; a scan command given meanwhile waits for it
// with the window painting and the busy pointer up, then scans.
TEST(ScannerPresence, AScanCommandDuringTheSearchKeepsTheWindowPainting)
{
    if (ranInChildProcess())
        return;
    useSaneTestBackend();
    ASSERT_TRUE(registry::setAppValue(QStringLiteral("ScanSourcesSeen"), QStringLiteral("2")).ok());
    ScriptedDialogs script;
    const std::unique_ptr<frmImgClnt> window = shownMainWindow();
    useTestDeviceDefaults(*window->twnMain());
    int finished = 0;
    QObject::connect(window->twnMain(), &ScanControl::finished, [&](const Status &) { ++finished; });
    // A backend that holds every search for two seconds.
    scan::SaneThread::instance().post([] { std::this_thread::sleep_for(std::chrono::seconds(2)); },
                                      scan::SaneThread::JobKind::Search);

    bool ticked = false;
    int pointerMeanwhile = -1;
    QTimer::singleShot(300, [&] {
        ticked = true;
        pointerMeanwhile = screen::mousePointer();
    });
    window->mnuScanNew_Click();
    EXPECT_TRUE(ticked) << "the window did not process its events during the search";
    EXPECT_EQ(pointerMeanwhile, screen::Hourglass);
    ASSERT_TRUE(spinUntil([&] { return finished > 0; }, 20000));
    QApplication::processEvents();
    EXPECT_EQ(window->pageCount(), 1) << "the scan ran once the scanner was found";
    EXPECT_EQ(screen::mousePointer(), screen::Default);
}
