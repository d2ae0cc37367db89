#include "common/modVars.h"
#include "document/frmImgClnt.h"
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

#include <memory>

using dialogs::Answer;

namespace {

const QString kFeeder = QStringLiteral("Automatic Document Feeder");

class ScanCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetSharedState();
        window = std::make_unique<frmImgClnt>();
        window->show();
        QApplication::processEvents();
        ScanControl &scanner = *window->twnMain();
        useTestDeviceDefaults(scanner);
        scanner.SetDeviceOption("resolution", 25);
        scanner.SetDeviceOption("mode", "Gray");
        scanner.SetDeviceOption("source", "Flatbed");
        QObject::connect(&scanner, &ScanControl::finished, [this](const Status &) { ++finishedRuns; });
    }

    // Runs a scan command and waits until the acquisition has ended.
    void runScan(void (frmImgClnt::*command)())
    {
        const int before = finishedRuns;
        (window.get()->*command)();
        ASSERT_TRUE(spinUntil([&] { return finishedRuns > before || !window->twnMain()->IsScanning(); }, 20000));
        spinUntil([&] { return finishedRuns > before; }, 2000);
        QApplication::processEvents();
    }

    QStringList captions() const
    {
        QStringList texts;
        for (int i = 0; i < window->pageCount(); ++i)
            texts << pageCaption(window->thumbnailStrip(), i);
        return texts;
    }

    int marked() const
    {
        int count = 0;
        for (int i = 0; i < window->pageCount(); ++i)
            count += window->isPageMarked(i);
        return count;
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
    runScan(&frmImgClnt::mnuScanPage_Click);
    EXPECT_EQ(window->pageCount(), 3) << "a rescan replaces the page";
    EXPECT_TRUE(window->document().PageData(1).isEmpty()) << "and drops its annotations";
    EXPECT_EQ(window->document().PageData(0), "entry-0");
    EXPECT_NE(faxPageMark(window->document().pageImage(1)->image), 20);
}

TEST_F(ScanCommands, LineArtScansStayBitonal)
{
    // The test scanner gives line art as grey of depth 1.
    window->twnMain()->SetDeviceOption("depth", 1);
    runScan(&frmImgClnt::mnuScanNew_Click);
    ASSERT_EQ(window->pageCount(), 1);
    EXPECT_EQ(window->ixMain()->BitsPerPixel(), 1);
    EXPECT_EQ(window->document().pageImage(0)->bitsPerPixel, 1);
}

TEST_F(ScanCommands, CancelledSettingsDialogIsQuiet)
{
    const QString path = scratchPath("two.tif");
    writeFaxTiff(path, 2);
    window->fnOpenImgFile(path);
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
    window->twnMain()->SetDeviceOption("test-picture", "Polka dots");
    script.answerMessage(Answer::OK);
    runScan(&frmImgClnt::mnuScanNew_Click);
    const auto messages = script.shownMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Error 4: Invalid argument");
    EXPECT_EQ(messages[0].title, "Error");
    EXPECT_EQ(messages[0].icon, dialogs::Icon::Exclamation);
    EXPECT_EQ(modVars.CurPage, -1) << "no page came";
    EXPECT_EQ(window->windowTitle(), "   Image Sorvane");
}

TEST_F(ScanCommands, RescanWithoutAValidPageAndScanNewCancelled)
{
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
    modVars.ImageModified = true;
    script.answerMessage(Answer::Cancel);
    window->mnuScanNew_Click();
    EXPECT_EQ(window->pageCount(), 2);
    EXPECT_EQ(modVars.CurFileName, path);
    EXPECT_FALSE(window->twnMain()->IsScanning());
}
