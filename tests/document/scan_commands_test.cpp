/*
 * Runs the scan menu commands of the document window against a test scanner backend. It checks
 * where scanned pages land and how captions, marks and page data shift around them. It also covers
 * device errors, cancels, and documents closed or opened while a scan runs. Each test starts from
 * reset shared state and a fresh shown window, whose scan control is set to resolution 25, grey
 * mode and the flatbed, and whose finished signals are counted. A scan ends while the event loop
 * turns, so the helpers wait by spinning the loop until that count rises or the control stops
 * scanning.
 */
#include "common/modVars.h"
#include "document/frmImgClnt.h"
#include "platform/Screen.h"
#include "platform/view/ImageView.h"
#include "platform/scan/ScanControl.h"
#include "support/StripProbe.h"
#include "support/DocumentFixtures.h"
#include "support/ModalDriver.h"
#include "support/SaneTestBackend.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPaths.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using dialogs::Answer;

namespace {

// Setting the source to this value makes the test device feed sheets; a full feeder run gives ten
// pages.
const QString kFeeder = QStringLiteral("Automatic Document Feeder");

class ScanCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Shared state is reset before the window is made, so modVars left by an earlier test
        // never reach it.
        resetSharedState();
        window = std::make_unique<frmImgClnt>();
        window->show();
        // Pending events are run so the shown window is settled before the scanner is configured.
        QApplication::processEvents();
        ScanControl &scanner = *window->twnMain();
        useTestDeviceDefaults(scanner);
        scanner.SetDeviceOption("resolution", 25);
        scanner.SetDeviceOption("mode", "Gray");
        scanner.SetDeviceOption("source", "Flatbed");
        // Counting finished signals lets runScan tell a new run's end from an earlier one. window
        // is the last member declared, so it is destroyed before the counter this lambda
        // increments.
        QObject::connect(&scanner, &ScanControl::finished, [this](const Status &) { ++finishedRuns; });
    }

    // Runs a scan command and waits until the acquisition has ended.
    void runScan(void (frmImgClnt::*command)())
    {
        // The first wait is asserted and lasts up to 20000 ms; it ends on a new finished signal or
        // when the control stops scanning. The second, unasserted wait of up to 2000 ms covers a
        // control that stopped before its signal arrived. processEvents then delivers any work
        // queued at the end of the scan.
        const int before = finishedRuns;
        (window.get()->*command)();
        ASSERT_TRUE(spinUntil([&] { return finishedRuns > before || !window->twnMain()->IsScanning(); }, 20000));
        spinUntil([&] { return finishedRuns > before; }, 2000);
        QApplication::processEvents();
    }

    // One caption per page, in the thumbnail strip's order.
    QStringList captions() const
    {
        QStringList texts;
        for (int i = 0; i < window->pageCount(); ++i)
            texts << pageCaption(window->thumbnailStrip(), i);
        return texts;
    }

    // Counts the pages the window reports as marked; after a scan, the tests expect exactly one.
    int marked() const
    {
        int count = 0;
        for (int i = 0; i < window->pageCount(); ++i)
            count += window->isPageMarked(i);
        return count;
    }

    // Each read of the test scanner then takes a fifth of a second, so a page takes about
    // half a second and a test can act while the scan runs.
    void slowScanner() { window->twnMain()->SetDeviceOption("read-delay-duration", 200000); }

    // Opens a two-page document (page marks 10 and 20) and starts Scan Append on it.
    QString appendingToTwoPages()
    {
        const QString path = scratchPath("two.tif");
        writeFaxTiff(path, 2);
        window->fnOpenImgFile(path);
        slowScanner();
        // The append is left running: with the slow scanner, the caller can act before the page
        // arrives.
        window->mnuScanAppend_Click();
        return path;
    }

    bool waitForTheScanToEnd()
    {
        // The wait needs both the control and the window to report that no scan is running.
        return spinUntil([&] { return !window->twnMain()->IsScanning() && !window->isScanning(); }, 20000);
    }

    int finishedRuns = 0;
    ScriptedDialogs script;
    std::unique_ptr<frmImgClnt> window;
};

} // namespace

TEST_F(ScanCommands, ScanNewFromTheFeederFilesEveryPage)
{
    window->twnMain()->SetDeviceOption("source", kFeeder);
    runScan(&frmImgClnt::mnuScanNew_Click);

    ASSERT_EQ(window->pageCount(), 10);
    QStringList expected;
    for (int i = 1; i <= 10; ++i)
        expected << QStringLiteral("Page %1").arg(i);
    EXPECT_EQ(captions(), expected);
    // CurPage is zero-based, so 9 is the tenth page, which is also the only marked one.
    EXPECT_EQ(modVars.CurPage, 9) << "the last page is current";
    EXPECT_EQ(marked(), 1);
    EXPECT_TRUE(window->isPageMarked(9));
    EXPECT_EQ(window->windowTitle(), "   Image Sorvane - New File");
    EXPECT_TRUE(modVars.CurFileName.isEmpty());
    EXPECT_EQ(modVars.CurFileType, 0);
    EXPECT_TRUE(modVars.ImageModified);
    EXPECT_EQ(window->pageCount(), 10);
    EXPECT_TRUE(window->menu("mnuEdit")->menuAction()->isEnabled());
    EXPECT_TRUE(script.shownMessages().empty());
}

TEST_F(ScanCommands, InsertGoesAfterTheCurrentPageWithItsNeighboursAnnotations)
{
    const QString path = scratchPath("four.tif");
    writeFaxTiff(path, 4);
    window->fnOpenImgFile(path);
    for (int i = 0; i < 4; ++i)
        window->document().setPageData(i, QByteArray("entry-") + QByteArray::number(i));
    window->ixTmb_Click(1);
    ASSERT_EQ(modVars.CurPage, 1);

    runScan(&frmImgClnt::mnuScanInsert_Click);

    ASSERT_EQ(window->pageCount(), 5);
    EXPECT_EQ(modVars.CurPage, 2);
    EXPECT_EQ(marked(), 1);
    EXPECT_TRUE(window->isPageMarked(2));
    EXPECT_EQ(captions(), (QStringList{"Page 1", "Page 2", "Page 3", "Page 4", "Page 5"}));
    EXPECT_EQ(faxPageMark(window->document().pageImage(3)->image), 30) << "old page 3 moved up one";
    EXPECT_EQ(faxPageMark(window->document().pageImage(4)->image), 40);
    EXPECT_EQ(window->document().PageData(1), "entry-1");
    EXPECT_TRUE(window->document().PageData(2).isEmpty()) << "the scanned page has no annotations";
    EXPECT_EQ(window->document().PageData(3), "entry-2");
    EXPECT_EQ(window->document().PageData(4), "entry-3");
    EXPECT_EQ(window->pageCount(), 5);
    EXPECT_TRUE(modVars.ImageModified);
    // The view's width matches the page at index 2, showing that the new page is the one
    // displayed.
    EXPECT_EQ(window->ixMain()->ImageWidth(), window->document().pageImage(2)->width());
}

TEST_F(ScanCommands, AppendAndRescanKeepPagesAligned)
{
    const QString path = scratchPath("two.tif");
    writeFaxTiff(path, 2);
    window->fnOpenImgFile(path);
    window->document().setPageData(0, "entry-0");
    window->document().setPageData(1, "entry-1");

    runScan(&frmImgClnt::mnuScanAppend_Click);
    ASSERT_EQ(window->pageCount(), 3);
    EXPECT_EQ(modVars.CurPage, 2);
    EXPECT_EQ(pageCaption(window->thumbnailStrip(), 2), "Page 3");
    EXPECT_TRUE(window->document().PageData(2).isEmpty());

    window->ixTmb_Click(1);
    // Rescanning index 1 replaces that page in place: the count stays 3, its data is cleared,
    // index 0 keeps entry-0, and mark 20 is gone.
    runScan(&frmImgClnt::mnuScanPage_Click);
    EXPECT_EQ(window->pageCount(), 3) << "a rescan replaces the page";
    EXPECT_TRUE(window->document().PageData(1).isEmpty()) << "and drops its annotations";
    EXPECT_EQ(window->document().PageData(0), "entry-0");
    EXPECT_NE(faxPageMark(window->document().pageImage(1)->image), 20);
}

TEST_F(ScanCommands, RescanFromTheFeederTakesOneSheet)
{
    const QString path = scratchPath("three.tif");
    writeFaxTiff(path, 3);
    window->fnOpenImgFile(path);
    window->document().setPageData(2, "entry-2");
    window->ixTmb_Click(1);
    ASSERT_EQ(modVars.CurPage, 1);
    window->twnMain()->SetDeviceOption("source", kFeeder);
    int sheets = 0;
    // PageScanned fires once per sheet, so a count of one proves the rescan stopped after a single
    // sheet.
    QObject::connect(window->twnMain(), &ScanControl::PageScanned, [&](int) { ++sheets; });

    runScan(&frmImgClnt::mnuScanPage_Click);

    // The feeder holds ten sheets; the other nine stay in it for the next scan.
    EXPECT_EQ(sheets, 1);
    ASSERT_EQ(window->pageCount(), 3);
    EXPECT_EQ(modVars.CurPage, 1);
    EXPECT_NE(faxPageMark(window->document().pageImage(1)->image), 20) << "page 2 was replaced";
    EXPECT_EQ(faxPageMark(window->document().pageImage(0)->image), 10);
    EXPECT_EQ(faxPageMark(window->document().pageImage(2)->image), 30);
    EXPECT_EQ(window->document().PageData(2), "entry-2");
    EXPECT_TRUE(script.shownMessages().empty());
}

TEST_F(ScanCommands, LineArtScansStayBitonal)
{
    // The test scanner gives line art as grey of depth 1.
    window->twnMain()->SetDeviceOption("depth", 1);
    runScan(&frmImgClnt::mnuScanNew_Click);
    ASSERT_EQ(window->pageCount(), 1);
    // The view and the stored page both report 1 bit per pixel, so the page keeps its depth on the
    // way into the document.
    EXPECT_EQ(window->ixMain()->BitsPerPixel(), 1);
    EXPECT_EQ(window->document().pageImage(0)->bitsPerPixel, 1);
}

TEST_F(ScanCommands, CancelledSettingsDialogIsQuiet)
{
    const QString path = scratchPath("two.tif");
    writeFaxTiff(path, 2);
    window->fnOpenImgFile(path);
    // Triggering mnuScanUI checks the item and makes the control show its own settings dialog. The
    // scripted modal rejects that dialog, and the append must then end with no message, no new
    // page and no modified flag.
    QAction *ui = window->menuItem("mnuScanUI");
    ui->trigger();
    ASSERT_TRUE(ui->isChecked());
    ASSERT_TRUE(window->twnMain()->ShowSourceUI());
    script.onModal([](QDialog *d) { return driveModal(d, [d] { d->reject(); }); });

    window->mnuScanAppend_Click();
    QApplication::processEvents();
    EXPECT_TRUE(script.shownMessages().empty());
    EXPECT_EQ(window->pageCount(), 2);
    EXPECT_FALSE(modVars.ImageModified);
}

TEST_F(ScanCommands, DeviceErrorIsReportedWithSanesText)
{
    // With this test picture, the device fails. The expected message is its error text, shown with
    // the Error title and the exclamation icon.
    window->twnMain()->SetDeviceOption("test-picture", "Polka dots");
    script.answerMessage(Answer::OK);
    runScan(&frmImgClnt::mnuScanNew_Click);
    const auto messages = script.shownMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Error 4: Invalid argument");
    EXPECT_EQ(messages[0].title, "Error");
    EXPECT_EQ(messages[0].icon, dialogs::Icon::Exclamation);
    // With no document and no page, CurPage stays -1 and the title carries no file name.
    EXPECT_EQ(modVars.CurPage, -1) << "no page came";
    EXPECT_EQ(window->windowTitle(), "   Image Sorvane");
}

TEST_F(ScanCommands, RescanWithoutAValidPageAndScanNewCancelled)
{
    // With CurPage at -1, Scan Page refuses before any scan starts.
    modVars.CurPage = -1;
    script.answerMessage(Answer::OK);
    window->mnuScanPage_Click();
    ASSERT_EQ(script.shownMessages().size(), 1u);
    EXPECT_EQ(script.shownMessages()[0].text, "Please select a valid page first!");
    EXPECT_EQ(script.shownMessages()[0].title, "Error");
    EXPECT_EQ(script.shownMessages()[0].icon, dialogs::Icon::None);

    const QString path = scratchPath("two.tif");
    writeFaxTiff(path, 2);
    window->fnOpenImgFile(path);
    // Marking the document modified makes Scan New ask about saving first. Cancel there must keep
    // the document and start no scan.
    modVars.ImageModified = true;
    script.answerMessage(Answer::Cancel);
    window->mnuScanNew_Click();
    EXPECT_EQ(window->pageCount(), 2);
    EXPECT_EQ(modVars.CurFileName, path);
    EXPECT_FALSE(window->twnMain()->IsScanning());
}

// While a scan runs the user sees it (the busy pointer, a box with Cancel shown at once),
// the window goes on working, and Cancel stops the scan after the pages already scanned.
TEST_F(ScanCommands, ARunningScanShowsItselfAndCancelStopsIt)
{
    window->twnMain()->SetDeviceOption("source", kFeeder);
    slowScanner();
    script.cancelProgressAt(1);
    window->mnuScanNew_Click();
    // mnuScanNew_Click returns with the scan still running, so the busy pointer and the progress
    // box are checked mid-scan.
    ASSERT_TRUE(window->twnMain()->IsScanning()) << "the command returns while the scan runs";
    EXPECT_TRUE(window->isScanning());
    EXPECT_EQ(screen::mousePointer(), screen::Hourglass);
    const auto box = std::find_if(script.shown().begin(), script.shown().end(),
                                  [](const ScriptedDialogs::Shown &s) { return s.kind == "progress"; });
    ASSERT_NE(box, script.shown().end());
    EXPECT_EQ(box->text, "Scanning...");
    EXPECT_EQ(box->defaultText, "0") << "a busy bar: the page count is not known";

    ASSERT_TRUE(waitForTheScanToEnd());
    EXPECT_GE(window->pageCount(), 1) << "the page scanned before Cancel is kept";
    // Fewer than ten pages shows that Cancel stopped the feeder before it was empty.
    EXPECT_LT(window->pageCount(), 10) << "Cancel stopped the feeder";
    EXPECT_EQ(screen::mousePointer(), screen::Default);
    EXPECT_TRUE(script.shownMessages().empty()) << "a cancel ends quietly";
}

// A document closed or replaced while its scan runs gets none of its pages, and neither
// does the next one.
TEST_F(ScanCommands, ClosingOrOpeningDuringAScanKeepsItsPagesOut)
{
    appendingToTwoPages();
    ASSERT_TRUE(window->isScanning());
    // Closing mid-scan must discard the page when it arrives: no page, the Edit menu disabled and
    // nothing modified.
    window->mnuFileClose_Click();
    ASSERT_TRUE(waitForTheScanToEnd());
    EXPECT_EQ(window->pageCount(), 0) << "no page in the no-document state";
    EXPECT_FALSE(window->menu("mnuEdit")->menuAction()->isEnabled());
    EXPECT_FALSE(modVars.ImageModified);

    appendingToTwoPages();
    const QString other = scratchPath("other.tif");
    writeFaxTiff(other, 1);
    // answerText gives the open command the other file's path. That file's single page must stay
    // alone once the scan ends.
    script.answerText(other);
    window->mnuFileOpen_Click();
    ASSERT_TRUE(waitForTheScanToEnd());
    EXPECT_EQ(modVars.CurFileName, other);
    EXPECT_EQ(window->pageCount(), 1) << "the scanned page did not go into the file opened meanwhile";
    EXPECT_FALSE(modVars.ImageModified);
    EXPECT_EQ(screen::mousePointer(), screen::Default);
    EXPECT_TRUE(script.shownMessages().empty());
}

// A scan command while a scan runs is refused before it stores, closes or changes
// anything: the running scan's page still goes where it was meant to.
TEST_F(ScanCommands, ASecondScanCommandIsRefusedAndChangesNothing)
{
    const QString path = appendingToTwoPages();
    ASSERT_TRUE(window->isScanning());
    modVars.ImageModified = true;
    // One OK per refused command. The document is marked modified, yet neither command asks about
    // saving.
    script.answerMessage(Answer::OK);
    script.answerMessage(Answer::OK);
    window->mnuScanPage_Click();
    window->mnuScanNew_Click();
    const auto messages = script.shownMessages();
    ASSERT_EQ(messages.size(), 2u) << "no save question, only the refusals";
    EXPECT_EQ(messages[0].text, "Error 3: Device busy");
    EXPECT_EQ(messages[1].text, "Error 3: Device busy");
    EXPECT_EQ(modVars.CurFileName, path) << "Scan New did not close the document";
    // ScanMode stays "APPEND", so the running scan's page goes to index 2 while marks 10 and 20
    // stay at indices 0 and 1.
    EXPECT_EQ(modVars.ScanMode, "APPEND");

    ASSERT_TRUE(waitForTheScanToEnd());
    ASSERT_EQ(window->pageCount(), 3) << "the page was appended, not put over page 1";
    EXPECT_EQ(faxPageMark(window->document().pageImage(0)->image), 10);
    EXPECT_EQ(faxPageMark(window->document().pageImage(1)->image), 20);
    EXPECT_EQ(modVars.CurPage, 2);
}

// Before any document no layout is marked; the first document marks the one it shows,
// a scanned one too.
TEST_F(ScanCommands, TheViewMenuMarksNoLayoutUntilTheFirstDocument)
{
    // None of the three layout items is checked before any document exists.
    for (const char *item : {"mnuViewPageThumbs", "mnuViewThumbsOnly", "mnuViewPageOnly"})
        EXPECT_FALSE(window->menuItem(item)->isChecked()) << item;
    runScan(&frmImgClnt::mnuScanNew_Click);
    ASSERT_EQ(window->pageCount(), 1);
    EXPECT_TRUE(window->menuItem("mnuViewPageThumbs")->isChecked());
    EXPECT_FALSE(window->menuItem("mnuViewPageOnly")->isChecked());
    // The thumbnail frame is visible, matching the checked Page and Thumbs layout.
    EXPECT_TRUE(window->fraTmb()->isVisible());
}
