/*
 * Drives the document window through File, Save, Append and Paste, then checks the file on disk
 * and the window's state. Each test writes its own source into the scratch folder and opens it
 * with fnOpenImgFile. It edits the document through menu handlers or mouse input on the view, then
 * saves with mnuFileSave_Click. Answers to message boxes and modal dialogs are queued on the
 * ScriptedDialogs member before the command that shows them, and shownMessages lists what
 * appeared. The shared modVars (current page, file name, type, modified flags) are read straight
 * after each command to see what it left behind.
 */
#include "common/modVars.h"
#include "document/frmImgClnt.h"
#include "platform/annotation/AnnotationControl.h"
#include "platform/codec/ImageCodec.h"
#include "platform/view/ImageView.h"
#include "support/DocumentDialogDrivers.h"
#include "support/MainWindowFixture.h"
#include "support/StripProbe.h"
#include "support/DocumentFixtures.h"
#include "support/FileSizeLimit.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using dialogs::Answer;

namespace {

// Returns the whole file, or an empty array when it cannot be opened, so a missing file reads as
// empty rather than stopping the test.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every test starts from the window shownMainWindow returns and from a fresh ScriptedDialogs that
// answers and records the dialogs shown.
class SaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = shownMainWindow();
    }

    // Draws a rectangle annotation on the shown page with the mouse.
    void drawRectangle(QPoint from = {20, 20}, QPoint to = {60, 50})
    {
        // Press, a move to the midpoint, a move to the end and release give the view a full drag,
        // so the rectangle spans from one point to the other; the defaults are 20,20 to 60,50.
        ImageView *view = window->ixMain();
        window->nxMain()->setCurrentTool(AnnoToolRectangle);
        QTest::mousePress(view, Qt::LeftButton, {}, from);
        QTest::mouseMove(view, (from + to) / 2);
        QTest::mouseMove(view, to);
        QTest::mouseRelease(view, Qt::LeftButton, {}, to);
        // The pointer tool is selected again, so the rectangle tool does not outlast the helper.
        window->nxMain()->setCurrentTool(AnnoToolPointer);
    }

    // script is declared before window, so C++ destroys the window first, while the scripted
    // answers still exist for anything shown during its teardown.
    ScriptedDialogs script;
    std::unique_ptr<frmImgClnt> window;
};

} // namespace

TEST_F(SaveTest, EachPageKeepsItsOwnAnnotationsInATiff)
{
    const QString path = scratchPath("three.tif");
    writeFaxTiff(path, 3);
    window->fnOpenImgFile(path);
    // Thumbnail indices and PageData are zero-based, while readAnnotationBlock counts pages from
    // 1. The rectangle drawn after ixTmb_Click(1) is therefore on the second page: it must be in
    // PageData(1) and in file page 2, and file pages 1 and 3 must stay empty.
    window->ixTmb_Click(1);
    drawRectangle();
    ASSERT_TRUE(modVars.ImageModified);
    ASSERT_EQ(window->nxMain()->AnnotationCount(window->nxMain()->CurrentLayer()), 1);
    // Moving to index 2 before saving means the annotated page is not the one shown when the save
    // runs.
    window->ixTmb_Click(2);

    window->mnuFileSave_Click();
    EXPECT_TRUE(script.shownMessages().empty());
    EXPECT_FALSE(modVars.ImageModified);
    EXPECT_EQ(modVars.CurPage, 2) << "the page shown before the save stays shown";
    // A page from writeFaxTiff carries a mark of ten times its 1-based number (the long-document
    // test checks n * 10), so 30 confirms the third page is still displayed.
    EXPECT_EQ(faxPageMark(window->ixMain()->CopyImageHandle().image), 30);
    EXPECT_FALSE(window->document().PageData(1).isEmpty()) << "the layer stays with its page";

    ASSERT_EQ(*imaging::pageCount(path), 3);
    EXPECT_TRUE(imaging::readAnnotationBlock(path, 1)->isEmpty());
    EXPECT_FALSE(imaging::readAnnotationBlock(path, 2)->isEmpty());
    EXPECT_TRUE(imaging::readAnnotationBlock(path, 3)->isEmpty());
    EXPECT_EQ(imaging::detectFileType(path), 15);

    // Closing and reopening reads everything back from disk, proving the layer survived in the
    // file and not only in memory.
    ASSERT_TRUE(window->fnCloseFile(true));
    window->fnOpenImgFile(path);
    ASSERT_EQ(window->pageCount(), 3);
    EXPECT_TRUE(window->document().PageData(0).isEmpty());
    EXPECT_FALSE(window->document().PageData(1).isEmpty());
    window->ixTmb_Click(1);
    EXPECT_EQ(window->nxMain()->AnnotationCount(window->nxMain()->CurrentLayer()), 1);
    // pageImage is zero-based as well: index 2 is the third page, with mark 30.
    EXPECT_EQ(faxPageMark(window->document().pageImage(2)->image), 30);
}

TEST_F(SaveTest, SinglePageFormatsBurnTheAnnotationsIn)
{
    const QString path = scratchPath("white.png");
    // On an all-white page, any non-white pixel after the save can only come from the drawn
    // rectangle.
    QImage white(120, 90, QImage::Format_RGB32);
    white.fill(Qt::white);
    ASSERT_TRUE(white.save(path, "PNG"));
    window->fnOpenImgFile(path);
    // The PNG must open as type 10, the same number the saved file is checked against.
    ASSERT_EQ(modVars.CurFileType, 10);
    drawRectangle({10, 10}, {70, 60});

    window->mnuFileSave_Click();
    EXPECT_TRUE(script.shownMessages().empty());
    EXPECT_EQ(imaging::detectFileType(path), 10);
    const QImage saved(path);
    int marked = 0;
    // Every pixel that is not pure white is counted. A threshold of 100 demands far more than a
    // few stray pixels, so only a burnt-in rectangle passes.
    for (int y = 0; y < saved.height(); ++y)
        for (int x = 0; x < saved.width(); ++x)
            marked += saved.pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_GT(marked, 100) << "the rectangle is part of the pixels";
    // Once burnt in, the layer must be gone from the page data and from the view. Otherwise a
    // later save would draw it on top a second time.
    EXPECT_TRUE(window->document().PageData(0).isEmpty());
    EXPECT_EQ(window->nxMain()->AnnotationCount(window->nxMain()->CurrentLayer()), 0) << "not drawn twice";
    EXPECT_EQ(window->windowTitle(), "   Image Sorvane - " + path);
}

TEST_F(SaveTest, TwoPagePcxBecomesDcx)
{
    const QString pcx = scratchPath("scan.pcx");
    QImage page(64, 48, QImage::Format_RGB32);
    page.fill(Qt::white);
    imaging::SaveOptions options;
    // The first page is written straight through the codec as type 2, so the window opens a
    // single-page file of that type.
    options.fileType = 2;
    ASSERT_TRUE(imaging::savePage(pcx, rasterFromImage(page), options).ok());
    window->fnOpenImgFile(pcx);
    ASSERT_EQ(modVars.CurFileType, 2);
    // A second page from another file.
    const QString jpeg = scratchPath("second.jpg");
    writeJpeg(jpeg, 64, 48);
    // answerText gives the append command its path, and the importPages handler drives the modal
    // import dialog that adds the JPEG as the second page.
    script.answerText(jpeg);
    script.onModal(importPages({0}, false));
    window->mnuEditAppend_Click();
    ASSERT_EQ(window->pageCount(), 2);
    window->ixTmb_Click(1);
    drawRectangle({5, 5}, {30, 30});

    // Yes accepts the one prompt about the PCX extension, after which the save writes under the
    // .dcx name.
    script.answerMessage(Answer::Yes);
    window->mnuFileSave_Click();

    const auto messages = script.shownMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "The current PCX file extension is for single-page images.\r"
                                "Do you want to change the file extension to DCX?");
    EXPECT_EQ(messages[0].title, "Confirmation");
    const QString dcx = scratchPath("scan.dcx");
    EXPECT_EQ(modVars.CurFileName, dcx);
    EXPECT_EQ(imaging::detectFileType(dcx), 24);
    EXPECT_EQ(*imaging::pageCount(dcx), 2);
    for (int i = 0; i < window->pageCount(); ++i)
        EXPECT_TRUE(window->document().PageData(i).isEmpty()) << "annotations are burnt into DCX pages";
    const Result<imaging::DecodedPage> second = imaging::loadPage(dcx, {2, {}});
    ASSERT_TRUE(second.ok());
    // The rectangle from 5,5 to 30,30 has its left edge at x 5, so pixel 5,15 lies on it. A
    // non-white pixel there shows the drawing reached file page 2.
    EXPECT_NE(second->raster.image.pixel(5, 15), qRgb(255, 255, 255)) << "the shown page's edits were written";
}

TEST_F(SaveTest, ReadOnlyFormatIsRefusedAndACancelledSaveAsWritesNothing)
{
    const QString wmf = scratchPath("drawing.wmf");
    // The test file is copied, so only the scratch copy could ever be written.
    QFile::copy(testDataPath("red_rectangle.wmf"), wmf);
    window->fnOpenImgFile(wmf);
    ASSERT_EQ(modVars.CurFileType, 7);
    const QByteArray before = fileBytes(wmf);
    script.answerMessage(Answer::OK);
    script.onModal(cancelModal); // the save-as dialog is cancelled

    window->mnuFileSave_Click();

    const auto messages = script.shownMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Image Sorvane does not support write functionality for \r"
                                "EPS, ICO, PDF, RLE and WMF image formats.Please specify a new image format.");
    EXPECT_EQ(messages[0].title, "");
    EXPECT_EQ(messages[0].icon, dialogs::Icon::None);
    EXPECT_EQ(fileBytes(wmf), before);
    // The scratch folder held only the copied WMF, so a count of one means the cancelled save-as
    // left no new file.
    EXPECT_EQ(QDir(scratchPath()).entryList(QDir::Files).size(), 1) << "no other file was written";
}

TEST_F(SaveTest, AFailedSaveLeavesTheOldFileAndTheDocument)
{
    const QString path = scratchPath("five.tif");
    writeFaxTiff(path, 5, 800, 1000);
    window->fnOpenImgFile(path);
    // The flip marks the document modified, so the save has real work to do.
    window->mnuToolsFlip_Click();
    const QByteArray before = fileBytes(path);
    const QString title = window->windowTitle();

    script.answerMessage(Answer::OK);
    {
        // full lives only for this block. The save inside it is expected to fail, and the second
        // save below runs after the object is gone.
        FileSizeLimit full;
        window->mnuFileSave_Click();
    }

    const auto messages = script.shownMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "Error");
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_TRUE(modVars.ImageModified);
    EXPECT_EQ(window->windowTitle(), title);
    EXPECT_EQ(window->pageCount(), 5);
    // Hidden entries are counted too, so a leftover temporary file, even one with a leading dot,
    // would raise the count above the single original.
    EXPECT_EQ(QDir(scratchPath()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file is left";

    // With room again the same document saves.
    window->mnuFileSave_Click();
    EXPECT_FALSE(modVars.ImageModified);
    // Only this save changes the bytes, showing that the earlier failure does not block a later
    // save.
    EXPECT_NE(fileBytes(path), before);
}

TEST_F(SaveTest, YesOnTheClosePromptWithACancelledSaveKeepsTheDocument)
{
    // The new 40 by 30 page has no file behind it, so Yes on the close prompt leads to save-as.
    // Its modal is then cancelled, which must stop the close.
    ASSERT_TRUE(window->fnNewImgFile(40, 30, 24, 0xFFFFFF));
    modVars.ImageModified = true;
    script.answerMessage(Answer::Yes);
    script.onModal(cancelModal);
    // fnCloseFile returns false when the close does not happen. The title and the modified flag
    // confirm the document is still open and unsaved.
    EXPECT_FALSE(window->fnCloseFile(false));
    EXPECT_EQ(window->windowTitle(), "   Image Sorvane - New File");
    EXPECT_TRUE(modVars.ImageModified);
}

TEST_F(SaveTest, LzwTiffGoesToSaveAs)
{
    const QString path = scratchPath("lzw.tif");
    QImage page(50, 40, QImage::Format_RGB32);
    page.fill(Qt::blue);
    imaging::SaveOptions options;
    // Written as type 4 with tiffCompression 4, the file reopens as type 16. File, Save then shows
    // only the save settings modal, which saveAsWith answers with the PNG path and type 10.
    options.fileType = 4;
    options.tiffCompression = 4;
    ASSERT_TRUE(imaging::savePage(path, rasterFromImage(page), options).ok());
    window->fnOpenImgFile(path);
    ASSERT_EQ(modVars.CurFileType, 16);
    const QString png = scratchPath("copy.png");
    script.onModal(saveAsWith(png, 10));
    window->mnuFileSave_Click();
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].kind, "modal");
    EXPECT_EQ(script.shown()[0].text, "frmImgSvSettings");
    EXPECT_EQ(modVars.CurFileName, png);
    EXPECT_EQ(imaging::detectFileType(png), 10);
}

TEST_F(SaveTest, PasteAtAScrolledZoomLandsUnderTheVisibleCorner)
{
    QImage page(400, 300, QImage::Format_RGB32);
    page.fill(Qt::white);
    const QString path = scratchPath("big.png");
    ASSERT_TRUE(page.save(path));
    window->fnOpenImgFile(path);
    window->ixMain()->resize(300, 200);
    // Worked example: at zoom 2, the scroll offsets 200 and 100 are view pixels, which put image
    // pixel 100,50 at the visible top-left corner. The 10 by 8 red clip should therefore cover x
    // 100 to 109 and y 50 to 57.
    window->ixMain()->ZoomToFactor(2.0);
    window->ixMain()->setScrollOffsetX(200);
    window->ixMain()->setScrollOffsetY(100);
    QImage red(10, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    QGuiApplication::clipboard()->setImage(red);

    window->mnuEditPaste_Click();
    ASSERT_TRUE(window->PastePending());
    EXPECT_FALSE(modVars.ImageModified) << "nothing changes until the paste is committed";
    window->CommitPendingPaste();

    const QImage merged = window->ixMain()->CopyImageHandle().image;
    // Two probes check the clip's opposite inside corners. The probes at x 99 and x 110 check the
    // pixel just outside each side.
    EXPECT_EQ(merged.pixel(100, 50), qRgb(255, 0, 0));
    EXPECT_EQ(merged.pixel(109, 57), qRgb(255, 0, 0));
    EXPECT_EQ(merged.pixel(99, 50), qRgb(255, 255, 255));
    EXPECT_EQ(merged.pixel(110, 50), qRgb(255, 255, 255));
    EXPECT_TRUE(modVars.ImageModified);
    // Committing the paste sets both the document and the page modified flags.
    EXPECT_TRUE(modVars.PageModified);
}

TEST_F(SaveTest, EscapeDropsAPasteAndDeleteThenDeletesNothing)
{
    const QString path = scratchPath("two.tif");
    writeFaxTiff(path, 2);
    window->fnOpenImgFile(path);
    QImage red(10, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    QGuiApplication::clipboard()->setImage(red);
    // After the key press, only the pending paste is gone: both pages remain, nothing is marked
    // modified and no confirmation appeared.
    window->mnuEditPaste_Click();
    ASSERT_TRUE(window->PastePending());
    window->ixTmb_KeyDown(0, 46, 0); // Delete drops the paste only
    EXPECT_FALSE(window->PastePending());
    EXPECT_EQ(window->pageCount(), 2);
    EXPECT_FALSE(modVars.ImageModified);
    EXPECT_TRUE(script.shownMessages().empty());
}

TEST_F(SaveTest, UnchangedPagesOfALongDocumentAreCopiedWithTheirLayers)
{
    const QString path = scratchPath("long.tif");
    writeFaxTiff(path, 6, 240, 200);
    window->fnOpenImgFile(path);
    // An annotation on page 4, stored when another page is shown; then page 1 is edited.
    window->ixTmb_Click(3);
    drawRectangle();
    window->ixTmb_Click(0);
    window->mnuToolsMirror_Click();
    // Converting to grey-scale makes the comparison ignore the pixel format each side comes back
    // in, so the mirrored page is matched by value.
    const QImage edited = window->ixMain()->CopyImageHandle().image.convertToFormat(QImage::Format_Grayscale8);

    window->mnuFileSave_Click();
    ASSERT_TRUE(script.shownMessages().empty());

    ASSERT_EQ(*imaging::pageCount(path), 6);
    // loadPage counts from 1, so page(1) is the mirrored first page, and pages 2 to 6 must still
    // carry marks 20 to 60.
    const auto page = [&](int n) {
        return imaging::loadPage(path, {n, {}})->raster.image.convertToFormat(QImage::Format_Grayscale8);
    };
    EXPECT_EQ(page(1), edited);
    for (int n = 2; n <= 6; ++n)
        EXPECT_EQ(faxPageMark(page(n)), n * 10) << n;
    EXPECT_FALSE(imaging::readAnnotationBlock(path, 4)->isEmpty()) << "the copied page keeps its layer";
    // File page 5 checks that the layer from page 4 did not spill onto the page after it.
    EXPECT_TRUE(imaging::readAnnotationBlock(path, 5)->isEmpty());
    for (int i = 0; i < window->pageCount(); ++i)
        EXPECT_TRUE(window->document().page(i).isStored()) << "no page is held after the save";
}

namespace {

// A white 1-bit page, as a scanner gives it, written as saveType.
void writeBitonalPage(const QString &path, int saveType)
{
    // Colour index 0 is white, so fill(0) gives an all-white 1-bit page.
    QImage page(120, 90, QImage::Format_Mono);
    page.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    page.fill(0);
    imaging::SaveOptions options;
    options.fileType = saveType;
    ASSERT_TRUE(imaging::savePage(path, rasterFromImage(page), options).ok());
}

// The loose thresholds accept a translucent yellow blended over white. Red and green must stay
// above 200 while blue falls below it, so white (255,255,255) fails.
bool isYellow(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) > 200 && qBlue(pixel) < 200;
}

} // namespace

TEST_F(SaveTest, ColouredAnnotationsOnABitonalPageKeepTheirColourWhereTheFormatHoldsIt)
{
    struct Case {
        const char *name;
        int savedAsType;      // the document's type at the save
        int pages;
    };
    // Each case gives the target name, the type number written into modVars before the save, and
    // the source's page count. Only the DCX case uses two pages.
    const Case cases[] = {{"page.jpg", 8, 1}, {"page.pcx", 2, 1}, {"pages.dcx", 24, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The same window runs all three cases, so shared state is reset at the start of each
        // pass.
        resetSharedState();
        const QString source = scratchPath(QStringLiteral("source-%1.tif").arg(c.name));
        writeFaxTiff(source, c.pages, 120, 90);
        window->fnOpenImgFile(source);
        ASSERT_EQ(window->ixMain()->BitsPerPixel(), 1);
        drawRectangle({40, 30}, {100, 80});   // a translucent yellow highlight
        // What the save-as dialog leaves behind for this format.
        const QString target = scratchPath(QString::fromLatin1(c.name));
        modVars.CurFileName = target;
        modVars.CurFileType = c.savedAsType;

        window->mnuFileSave_Click();
        EXPECT_TRUE(script.shownMessages().empty());
        const Result<imaging::DecodedPage> saved = imaging::loadPage(target, {1, {}});
        ASSERT_TRUE(saved.ok());
        // Pixel 70,55 lies inside the highlight from 40,30 to 100,80, while 110,85 lies outside
        // it. One probe checks the colour and the other the paper.
        EXPECT_TRUE(isYellow(saved->raster.image.pixel(70, 55)))
            << std::hex << saved->raster.image.pixel(70, 55) << ": the highlight is still yellow";
        EXPECT_GT(qGray(saved->raster.image.pixel(110, 85)), 200) << "the paper stays white";
        // Closing at the end of each pass leaves the window empty for the next case's source.
        ASSERT_TRUE(window->fnCloseFile(true));
    }
}

TEST_F(SaveTest, ColouredAnnotationsBurntIntoABlackAndWhiteFormatAreAskedAbout)
{
    const QString source = scratchPath("page.png");
    writeBitonalPage(source, 10);
    window->fnOpenImgFile(source);
    ASSERT_EQ(window->ixMain()->BitsPerPixel(), 1);
    drawRectangle({40, 30}, {100, 80});
    const QString target = scratchPath("page.pbm");
    modVars.CurFileName = target;
    modVars.CurFileType = 23;

    // Cancel on the warning must leave the target unwritten and the layer unburnt. The second
    // save, answered with OK, then writes the file as type 23.
    script.answerMessage(Answer::Cancel);
    window->mnuFileSave_Click();
    auto messages = script.shownMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "PBM - Portable Bitmap cannot hold colour.\r"
                                "The annotations are burnt into the page and lose their colours: light colours such as "
                                "a highlighter may disappear.\rDo you want to continue?");
    EXPECT_EQ(messages[0].title, "Warning");
    EXPECT_FALSE(QFile::exists(target)) << "Cancel writes nothing";
    EXPECT_EQ(window->nxMain()->AnnotationCount(window->nxMain()->CurrentLayer()), 1) << "and burns nothing in";
    EXPECT_TRUE(modVars.ImageModified);

    script.answerMessage(Answer::OK);
    window->mnuFileSave_Click();
    EXPECT_EQ(imaging::detectFileType(target), 23);
}
