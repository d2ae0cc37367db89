/*
 * Tests of importing pages from another TIFF into the open document: the Select Image(s) dialog's
 * thumbnails and marks, and the insert and append paths of frmImgClnt. The fixture opens a
 * three-page document with 200-pixel pages. The source has four 300-pixel pages, so each page of
 * the result is traced by its width and its mark, which is 10 times the page number. Menu tests
 * answer the file prompt with answerText, and the page dialog with importPages, which takes
 * zero-based source pages and an insert flag.
 */
#include "common/modVars.h"
#include "dialogs/frmSelImage.h"
#include "platform/annotation/AnnotationControl.h"
#include "platform/annotation/AnnotationFormat.h"
#include "platform/codec/ImageCodec.h"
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

    // Fixed names in the scratch folder, written again by each SetUp.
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
    // Twelve 60 x 80 pages. Captions read Page n, with an extra blank before two-digit numbers,
    // and the buttons follow whether any page is marked.
    frmSelImage d(twelve);
    ASSERT_TRUE(d.loaded());
    ASSERT_EQ(d.ixTmb.size(), 12);
    EXPECT_EQ(d.windowTitle(), "   Select Image(s)");
    EXPECT_EQ(d.lblTmb[0]->text(), "Page 1");
    EXPECT_EQ(d.lblTmb[11]->text(), "Page  12");
    EXPECT_EQ(twips::Left(d.ixTmb[7]), 3760);
    // Rows are evenly spaced, and cells 0, 5 and 10 share a column, so five cells fit on a row.
    EXPECT_EQ(twips::Top(d.ixTmb[10]), twips::Top(d.ixTmb[5]) + (twips::Top(d.ixTmb[5]) - twips::Top(d.ixTmb[0])));
    EXPECT_FALSE(d.cmdInsert->isEnabled());
    // A click toggles a cell's mark, so the second click on cell 3 clears it again.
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
    // Page 2 (index 1) is current, and page 3 carries a layer. Source indexes 2 and 0 land in
    // source order after page 2: 200/10, 200/20, 300/10, 300/30, 200/30.
    window->ixTmb_Click(1);
    window->document().setPageData(2, QByteArray("layer of page 3"));
    modVars.PageModified = false;
    script.answerText(source);
    script.onModal(importPages({2, 0}, true));
    window->mnuEditInsert_Click();

    const std::vector<std::pair<int, int>> expected = {{200, 10}, {200, 20}, {300, 10}, {300, 30}, {200, 30}};
    EXPECT_EQ(pages(), expected) << "source order, after page 2";
    // The first imported page (index 2) becomes current and is the only marked thumbnail.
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
    // Source page 4 (index 3) is added after the three existing pages and shown at once.
    script.onModal(importPages({3}, false));
    window->mnuEditAppend_Click();
    const std::vector<std::pair<int, int>> expected = {{200, 10}, {200, 20}, {200, 30}, {300, 40}};
    EXPECT_EQ(pages(), expected);
    EXPECT_EQ(modVars.CurPage, 3);
    EXPECT_EQ(window->ixMain()->ImageWidth(), 300) << "the first imported page is shown";
}

TEST_F(PageImportTest, InsertAfterTheLastPageIsAnAppend)
{
    // With the last page current, choosing insert in the dialog puts the page at the end, the same
    // as an append.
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
    // Cancelling the page dialog leaves the page count, the current page and the modified flag
    // unchanged.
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
    // A JPEG document has only one page, so fnImportPages refuses with a message, returns false
    // and leaves the flags alone.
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
    // Index 9 is past the source's four pages, so the whole import fails: one message, and the
    // document keeps its three pages.
    EXPECT_FALSE(window->fnImportPages(source, {1, 9}, 1));
    EXPECT_EQ(script.shownMessages().size(), 1u);
    EXPECT_EQ(window->pageCount(), 3);
}

namespace {

// A copy of the source file whose page 2 carries a rectangle annotation and page 3 an
// annotation block that cannot be read.
QString sourceWithLayers(const QString &source)
{
    // Saves the first three source pages again into a new file, appending pages 2 and 3, each with
    // its own block. Page 1 gets none.
    const QString path = scratchPath("annotated.tif");
    annotation::Annotation box;
    box.kind = annotation::Kind::Rectangle;
    box.rect = QRectF(10, 10, 40, 30);
    const QByteArray blocks[] = {QByteArray(), annotation::encodeLayer({box}), QByteArray("not a layer")};
    for (int page = 1; page <= 3; ++page) {
        imaging::SaveOptions options;
        options.fileType = 4;
        options.tiffCompression = 3;
        options.append = page > 1;
        // loadPage is given 1-based page numbers here.
        const Result<imaging::DecodedPage> decoded = imaging::loadPage(source, {page, {}});
        EXPECT_TRUE(decoded.ok());
        EXPECT_TRUE(imaging::savePage(path, decoded->raster, options, blocks[page - 1]).ok());
    }
    return path;
}

} // namespace

TEST_F(PageImportTest, ImportedPagesKeepTheirAnnotations)
{
    const QString annotated = sourceWithLayers(source);
    // The encoded rectangle of page 2, which the data of the matching imported page must equal.
    const QByteArray layer = *imaging::readAnnotationBlock(annotated, 2);
    ASSERT_FALSE(layer.isEmpty());
    struct Case {
        bool insert;
        int current;     // the page shown before the import
        int landsAt;     // where the first imported page lands
    };
    // Insert with page 1 current puts the three pages at indexes 1 to 3. Append with page 2
    // current puts them at 3 to 5. The marks {1, 2, 0} still land in source order 1, 2, 3.
    for (const Case c : {Case{true, 0, 1}, Case{false, 1, 3}}) {
        SCOPED_TRACE(c.insert ? "insert" : "append");
        window->fnOpenImgFile(document);
        window->ixTmb_Click(c.current);
        script.answerText(annotated);
        script.onModal(importPages({1, 2, 0}, c.insert));
        c.insert ? window->mnuEditInsert_Click() : window->mnuEditAppend_Click();
        ASSERT_EQ(window->pageCount(), 6);
        EXPECT_TRUE(window->document().PageData(c.landsAt).isEmpty()) << "page 1 had no layer";
        EXPECT_EQ(window->document().PageData(c.landsAt + 1), layer) << "page 2 keeps its rectangle";
        EXPECT_TRUE(window->document().PageData(c.landsAt + 2).isEmpty()) << "an unreadable layer is no layer";
        window->ixTmb_Click(c.landsAt + 1);
        EXPECT_EQ(window->nxMain()->AnnotationCount(window->nxMain()->CurrentLayer()), 1) << "and shows it";
        // Closed so that the next case reopens the document from its file.
        window->fnCloseFile(true);
    }
}
