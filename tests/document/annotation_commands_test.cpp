/*
 * Tests annotation commands on the real main window, opened on a three-page fax TIFF. It covers
 * the palette and how it follows the mouse mode, and Burn In with its question and its run on a
 * worker thread. It also covers the About box, what the empty view paints after a close, and Help
 * when no viewer can be found. Each test's SetUp writes the TIFF and opens it. drawWithPalette
 * picks a palette tool and drags from (30,30) to (80,70), and annotations() counts the current
 * layer. ScriptedDialogs supplies the answers to questions queued before each command runs.
 */
#include "common/modVars.h"
#include "document/frmImgClnt.h"
#include "platform/AppDirs.h"
#include "platform/LongWork.h"
#include "platform/annotation/AnnotationControl.h"
#include "platform/view/ImageView.h"
#include "support/DocumentFixtures.h"
#include "support/MainWindowFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPaths.h"
#include "tools/frmAnnoPalette.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QTest>
#include <QScopeGuard>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

using dialogs::Answer;

namespace {

class AnnotationCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = shownMainWindow();
        const QString path = scratchPath("three.tif");
        writeFaxTiff(path, 3, 300, 300);
        window->fnOpenImgFile(path);
    }

    void drawWithPalette(const QString &key)
    {
        // The palette must already be open, since annotationPalette() is used without a check.
        window->annotationPalette()->button(key)->click();
        QTest::mousePress(window->ixMain(), Qt::LeftButton, {}, QPoint(30, 30));
        QTest::mouseMove(window->ixMain(), QPoint(80, 70));
        QTest::mouseRelease(window->ixMain(), Qt::LeftButton, {}, QPoint(80, 70));
    }

    // Counts only the current layer's annotations.
    int annotations() const { return window->nxMain()->AnnotationCount(window->nxMain()->CurrentLayer()); }

    ScriptedDialogs script;
    std::unique_ptr<frmImgClnt> window;
};

} // namespace

TEST_F(AnnotationCommands, PaletteChoosesToolsAndFollowsTheMode)
{
    QAction *item = window->menuItem("mnuAnnPalette");
    // The click handler is called directly; the test then checks that it also checked the menu
    // item.
    window->mnuAnnPalette_Click();
    ASSERT_TRUE(window->annotationPalette());
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(window->toolButton("selarrow")->isChecked()) << "the palette works in the arrow mode";
    EXPECT_TRUE(window->annotationPalette()->button("arrow")->isChecked());

    window->annotationPalette()->button("image")->click();
    EXPECT_EQ(window->nxMain()->CurrentTool(), AnnoToolImage);
    window->annotationPalette()->button("button")->click();
    EXPECT_EQ(window->nxMain()->CurrentTool(), AnnoToolButton);

    drawWithPalette("rectangle");
    EXPECT_EQ(annotations(), 1);
    EXPECT_TRUE(modVars.ImageModified);

    // A page change puts the pointer back and the palette shows it.
    window->ixTmb_Click(1);
    EXPECT_EQ(window->nxMain()->CurrentTool(), AnnoToolPointer);
    EXPECT_TRUE(window->annotationPalette()->button("arrow")->isChecked());

    // Another mouse mode closes the palette; its close leaves the pointer tool.
    window->annotationPalette()->button("text")->click();
    // Choosing the selection-rectangle mode closes the palette. Processing events lets that close
    // finish before the palette is checked as gone.
    window->tbrMode_ButtonClick("selrect");
    QApplication::processEvents();
    EXPECT_FALSE(window->annotationPalette());
    EXPECT_FALSE(item->isChecked());
    EXPECT_EQ(window->nxMain()->CurrentTool(), AnnoToolPointer);
}

TEST_F(AnnotationCommands, ShowPaletteTwiceEndsInTheHandMode)
{
    window->tbrAnno_ButtonClick("annotation");
    ASSERT_TRUE(window->annotationPalette());
    // The same button toggles the palette, so a second click closes it.
    window->tbrAnno_ButtonClick("annotation");
    QApplication::processEvents();
    EXPECT_FALSE(window->annotationPalette());
    EXPECT_FALSE(window->menuItem("mnuAnnPalette")->isChecked());
    EXPECT_TRUE(window->toolButton("selhand")->isChecked());
}

TEST_F(AnnotationCommands, BurnInAndSelectAll)
{
    // The menu's click handler sets which items are enabled, so it is called before the items are
    // read.
    window->mnuAnn_Click();
    EXPECT_FALSE(window->menuItem("mnuAnnBurnIn")->isEnabled()) << "an empty layer: nothing to burn in";
    EXPECT_FALSE(window->menuItem("mnuAnnSelectAll")->isEnabled());

    window->mnuAnnPalette_Click();
    // The line must stay visible once burnt into a one-bit page.
    drawWithPalette("line");   // a red line: dark enough to stay on a bitonal page
    window->mnuAnn_Click();
    EXPECT_TRUE(window->menuItem("mnuAnnBurnIn")->isEnabled());
    window->mnuAnnSelectAll_Click();
    EXPECT_TRUE(window->nxMain()->AnnotationsSelected());

    const QImage before = window->ixMain()->CopyImageHandle().image;
    // The answer is queued before the command asks. No must leave both the annotation count and
    // the page unchanged.
    script.answerMessage(Answer::No);
    window->mnuAnnBurnIn_Click();
    EXPECT_EQ(script.shownMessages().back().text, "This operation is permanent!\rDo you want to continue?");
    EXPECT_EQ(annotations(), 1);
    EXPECT_EQ(window->ixMain()->CopyImageHandle().image, before);

    script.answerMessage(Answer::Yes);
    window->mnuAnnBurnIn_Click();
    EXPECT_EQ(annotations(), 0);
    const ImageHandle after = window->ixMain()->CopyImageHandle();
    EXPECT_NE(after.image, before);
    // The burnt-in page keeps its one-bit depth.
    EXPECT_EQ(after.bitsPerPixel, 1) << "burnt in at the page's own depth";
}

// Burn In draws into the page as the page's other changes do, off the window's thread
// (through the view's work runner, which the window keeps painting for); cancelled, it
// leaves the page and its annotations as they were, and says nothing.
TEST_F(AnnotationCommands, BurnInRunsOffTheWindowsThreadAndACancelChangesNothing)
{
    window->mnuAnnPalette_Click();
    drawWithPalette("line");
    const QImage before = window->ixMain()->CopyImageHandle().image;
    const std::thread::id windowThread = std::this_thread::get_id();
    std::thread::id drawnOn = windowThread;
    bool userCancels = true;
    // The runner records which thread the job ran on and runs it through runJob. While userCancels
    // is set it reports failure even though the job ran to the end. The unchanged page then shows
    // that the view throws away work the runner did not confirm.
    window->ixMain()->setWorkRunner([&](std::function<void()> job) {
        const bool done = longwork::runJob([&drawnOn, job = std::move(job)] {
            drawnOn = std::this_thread::get_id();
            job();
        }, {QStringLiteral("Changing the page..."), true});
        return done && !userCancels;
    });

    script.answerMessage(Answer::Yes);
    window->mnuAnnBurnIn_Click();
    EXPECT_NE(drawnOn, windowThread) << "drawn on a worker";
    EXPECT_EQ(annotations(), 1);
    EXPECT_EQ(window->ixMain()->CopyImageHandle().image, before);
    // A cancel adds no message: the Burn In question is the only one shown.
    EXPECT_EQ(script.shownMessages().size(), 1u) << "only the question";

    userCancels = false;
    script.answerMessage(Answer::Yes);
    window->mnuAnnBurnIn_Click();
    EXPECT_EQ(annotations(), 0);
    EXPECT_NE(window->ixMain()->CopyImageHandle().image, before);
    EXPECT_EQ(window->ixMain()->CopyImageHandle().bitsPerPixel, 1);
}

TEST_F(AnnotationCommands, AboutBoxAndHelp)
{
    script.onModal([](QDialog *d) {
        EXPECT_EQ(d->windowTitle(), "   About");
        // Returns 0 as the modal dialog's result.
        return 0;
    });
    window->mnuHelpAbout_Click();
    // The script records the modal under the dialog's class name.
    EXPECT_EQ(script.shown().back().text, "frmAbout");
}

TEST_F(AnnotationCommands, ClosingTheDocumentLeavesNoAnnotationDrawn)
{
    window->mnuAnnPalette_Click();
    drawWithPalette("rectangle");
    ASSERT_EQ(annotations(), 1);
    script.answerMessage(Answer::No);
    ASSERT_TRUE(window->fnCloseFile(false));
    EXPECT_EQ(window->nxMain()->CurrentLayer(), 0) << "no layer is left over the empty view";

    // What the empty view paints: its background only, nothing of the yellow rectangle.
    const QImage shown = window->ixMain()->grab().toImage();
    // A pixel near the bottom middle serves as the background colour. Every fourth pixel in each
    // direction must match it, and the rectangle drawn between (30,30) and (80,70) falls on that
    // grid.
    const QColor background = shown.pixelColor(shown.width() / 2, shown.height() - 5);
    for (int y = 0; y < shown.height(); y += 4)
        for (int x = 0; x < shown.width(); x += 4)
            ASSERT_EQ(shown.pixelColor(x, y).rgb(), background.rgb()) << x << "," << y;
}

TEST_F(AnnotationCommands, HelpWithoutAViewerNamesTheHelpFile)
{
    // A machine with no desktop opener on its path.
    const auto restorePath = qScopeGuard([path = qgetenv("PATH")] { qputenv("PATH", path); });
    qputenv("PATH", scratchPath("no-programs").toLocal8Bit());
    script.answerMessage(Answer::OK);
    window->mnuHelpContents_Click();
    const auto messages = script.shownMessages();
    ASSERT_EQ(messages.size(), 1u);
    const QString help = appdirs::shippedFile(QStringLiteral("Dovrel_Imaging.html"));
    ASSERT_TRUE(QFileInfo::exists(help));
    // The message gives the help file's full path so the user can open it by hand.
    EXPECT_EQ(messages[0].text, "No program was found to show the help file.\rYou can open it in a web browser: " + help);
    EXPECT_EQ(messages[0].icon, dialogs::Icon::Information);
}
