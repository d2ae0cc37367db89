#include "common/modVars.h"
#include "dialogs/frmSelImage.h"
#include "document/frmImgClnt.h"
#include "platform/Twips.h"
#include "platform/view/ImageView.h"
#include "support/DocumentDialogDrivers.h"
#include "support/DocumentFixtures.h"
#include "support/ScriptedDialogs.h"
#include "support/StripProbe.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

class PageImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetSharedState();
        window = std::make_unique<frmImgClnt>();
        window->show();
        QApplication::processEvents();
        // The document's pages are 200 pixels wide, the source's 300.
        writeFaxTiff(document, 3, 200, 260);
        writeFaxTiff(source, 4, 300, 260);
        window->fnOpenImgFile(document);
        ASSERT_EQ(window->pageCount(), 3);
    }

    // Width and page mark of every page of the document.
    std::vector<std::pair<int, int>> pages()
    {
        std::vector<std::pair<int, int>> out;
        for (int i = 0; i < window->pageCount(); ++i) {
            const QImage image = window->document().pageImage(i)->image;
            out.emplace_back(image.width(), faxPageMark(image));
        }
        return out;
    }

    const QString document = scratchPath("document.tif");
    const QString source = scratchPath("source.tif");
    ScriptedDialogs script;
    std::unique_ptr<frmImgClnt> window;
};

} // namespace

TEST(PageImportDialog, CellsCaptionsAndMarks)
{
    const QString twelve = scratchPath("twelve.tif");
    writeFaxTiff(twelve, 12, 60, 80);
    frmSelImage d(twelve);
    ASSERT_TRUE(d.loaded());
    ASSERT_EQ(d.ixTmb.size(), 12);
    EXPECT_EQ(d.windowTitle(), "   Select Image(s)");
    EXPECT_EQ(d.lblTmb[0]->text(), "Page 1");
    EXPECT_EQ(d.lblTmb[11]->text(), "Page  12");
    EXPECT_EQ(twips::Left(d.ixTmb[7]), 3760);
    EXPECT_EQ(twips::Top(d.ixTmb[10]), twips::Top(d.ixTmb[5]) + (twips::Top(d.ixTmb[5]) - twips::Top(d.ixTmb[0])));
    EXPECT_FALSE(d.cmdInsert->isEnabled());
    d.ixTmb_Click(3);
    EXPECT_TRUE(d.cmdInsert->isEnabled());
    EXPECT_TRUE(d.cmdAppend->isEnabled());
    d.ixTmb_Click(3);
    EXPECT_FALSE(d.cmdAppend->isEnabled()) << "the last mark gone";
    d.cmdSelectAll_Click();
    d.cmdAppend_Click();
    EXPECT_EQ(d.choice().pages.size(), 12);
    EXPECT_FALSE(d.choice().insert);
}

TEST(PageImportDialog, UnreadableSourceSaysWhy)
{
    frmSelImage d(scratchPath("missing.tif"));
    EXPECT_FALSE(d.loaded());
    EXPECT_FALSE(d.loadError().isEmpty());
}

TEST_F(PageImportTest, InsertPutsTheMarkedPagesAfterTheCurrentOne)
{
    window->ixTmb_Click(1);
    window->document().setPageData(2, QByteArray("layer of page 3"));
    modVars.PageModified = false;
    script.answerText(source);
    script.onModal(importPages({2, 0}, true));
    window->mnuEditInsert_Click();

    const std::vector<std::pair<int, int>> expected = {{200, 10}, {200, 20}, {300, 10}, {300, 30}, {200, 30}};
    EXPECT_EQ(pages(), expected) << "source order, after page 2";
    EXPECT_EQ(modVars.CurPage, 2);
    for (int i = 0; i < window->pageCount(); ++i) {
        EXPECT_EQ(pageCaption(window->thumbnailStrip(), i), QStringLiteral("Page %1").arg(i + 1));
        EXPECT_EQ(window->isPageMarked(i), i == 2);
    }
    EXPECT_EQ(window->document().PageData(4), QByteArray("layer of page 3")) << "annotations move with their page";
    EXPECT_TRUE(window->document().PageData(2).isEmpty());
    EXPECT_TRUE(window->document().PageData(3).isEmpty());
    EXPECT_EQ(window->document().pageCount(), 5);
    EXPECT_TRUE(modVars.ImageModified);
    EXPECT_FALSE(modVars.PageModified);
    EXPECT_TRUE(modVars.AppendSourceFile.isEmpty());
}

TEST_F(PageImportTest, AppendPutsThemAtTheEnd)
{
    script.answerText(source);
    script.onModal(importPages({3}, false));
    window->mnuEditAppend_Click();
    const std::vector<std::pair<int, int>> expected = {{200, 10}, {200, 20}, {200, 30}, {300, 40}};
    EXPECT_EQ(pages(), expected);
    EXPECT_EQ(modVars.CurPage, 3);
    EXPECT_EQ(window->ixMain()->ImageWidth(), 300) << "the first imported page is shown";
}

TEST_F(PageImportTest, InsertAfterTheLastPageIsAnAppend)
{
    window->ixTmb_Click(2);
    script.answerText(source);
    script.onModal(importPages({1}, true));
    window->mnuEditAppend_Click();
    const std::vector<std::pair<int, int>> expected = {{200, 10}, {200, 20}, {200, 30}, {300, 20}};
    EXPECT_EQ(pages(), expected);
    EXPECT_EQ(modVars.CurPage, 3);
}

TEST_F(PageImportTest, CancelChangesNothing)
{
    window->ixTmb_Click(1);
    modVars.ImageModified = false;
    script.answerText(source);
    script.onModal(cancelModal);
    window->mnuEditAppend_Click();
    EXPECT_EQ(window->pageCount(), 3);
    EXPECT_EQ(modVars.CurPage, 1);
    EXPECT_FALSE(modVars.ImageModified);
}

TEST_F(PageImportTest, AOnePageFormatIsRefusedWithAMessage)
{
    const QString jpeg = scratchPath("photo.jpg");
    writeJpeg(jpeg);
    ASSERT_TRUE(window->fnCloseFile(true));
    window->fnOpenImgFile(jpeg);
    ASSERT_EQ(modVars.CurFileType, 8);
    script.answerMessage(dialogs::Answer::OK);
    EXPECT_FALSE(window->fnImportPages(source, {1, 2}, 1));
    ASSERT_EQ(script.shownMessages().size(), 1u);
    EXPECT_EQ(script.shownMessages()[0].text,
              "Pages can only be added to a document whose format holds several pages (TIFF, DCX).\r"
              "Please save the document as TIFF first.");
    EXPECT_EQ(window->pageCount(), 1);
    EXPECT_FALSE(modVars.ImageModified);
}

TEST_F(PageImportTest, AnUnreadablePageLeavesTheDocumentAsItWas)
{
    script.answerMessage(dialogs::Answer::OK);
    EXPECT_FALSE(window->fnImportPages(source, {1, 9}, 1));
    EXPECT_EQ(script.shownMessages().size(), 1u);
    EXPECT_EQ(window->pageCount(), 3);
}
