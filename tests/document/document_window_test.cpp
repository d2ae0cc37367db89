// What the main window does with its document model: page import, a cancelled save, print
// progress, a large page decoded while the window paints, and the strip's own mouse.
#include "common/modVars.h"
#include "document/frmImgClnt.h"
#include "platform/Twips.h"
#include "platform/codec/ImageCodec.h"
#include "platform/view/ImageView.h"
#include "platform/annotation/AnnotationControl.h"
#include "platform/annotation/AnnotationFormat.h"
#include "platform/annotation/AnnotationSamples.h"
#include "support/DocumentFixtures.h"
#include "support/MainWindowFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/StripProbe.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Returns an empty array when the file can't be opened, so a missing file fails the comparison
// with the earlier bytes.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class DocumentWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = shownMainWindow();
    }

    // Returns the path so that tests can read the file back after a save.
    QString openFax(const QString &name, int pages)
    {
        const QString path = scratchPath(name);
        writeFaxTiff(path, pages);
        window->fnOpenImgFile(path);
        return path;
    }

    // The expected values below show that writeFaxTiff marks page n with 10*n: a three-page
    // document reads 10, 20, 30.
    std::vector<int> marks() const
    {
        std::vector<int> out;
        for (int i = 0; i < window->pageCount(); ++i)
            out.push_back(faxPageMark(window->document().pageImage(i)->image));
        return out;
    }

    ScriptedDialogs script;
    std::unique_ptr<frmImgClnt> window;
};

} // namespace

TEST_F(DocumentWindowTest, ImportedPagesGoWhereAskedAndTheFirstIsShown)
{
    openFax("doc.tif", 3);
    const QString source = scratchPath("source.tif");
    writeFaxTiff(source, 5, 200, 260);
    // Page 2 is shown and page 3 gets annotation data "doc-3", so the test can see where the
    // existing pages go.
    window->ixTmb_Click(1);
    window->document().setPageData(2, "doc-3");
    modVars.PageModified = true;
    modVars.ImageModified = false;

    // Source pages 4 and 2, in that order, are inserted at index 2. This gives 10, 20, then 40 and
    // 20, then the old page 3 (30), which moves from index 2 to 4 with its data.
    ASSERT_TRUE(window->fnImportPages(source, {4, 2}, 2));

    EXPECT_EQ(marks(), (std::vector<int>{10, 20, 40, 20, 30}));
    EXPECT_EQ(modVars.CurPage, 2) << "the first imported page is current";
    EXPECT_TRUE(window->isPageMarked(2));
    EXPECT_FALSE(window->isPageMarked(1)) << "earlier marks are gone";
    EXPECT_EQ(faxPageMark(window->ixMain()->CopyImageHandle().image), 40);
    EXPECT_EQ(window->document().PageData(4), "doc-3") << "later pages keep their annotations";
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(pageCaption(window->thumbnailStrip(), i), QStringLiteral("Page %1").arg(i + 1));
    EXPECT_TRUE(modVars.ImageModified);
    EXPECT_TRUE(modVars.PageModified) << "the shown page's flag is left as it was";
    EXPECT_FALSE(window->document().page(2).isStored()) << "an imported page is a copy of its own";
}

TEST_F(DocumentWindowTest, ImportedPagesBringTheirReadableAnnotations)
{
    openFax("doc.tif", 1);
    // A source whose page 1 has a layer and whose page 2 has a damaged one.
    const QString source = scratchPath("annotated.tif");
    const Raster page = imaging::loadPage(scratchPath("doc.tif"), {1, {}})->raster;
    imaging::SaveOptions options;
    // Two appended saves make a two-page source: page 1 carries a layer encoded from the sample
    // annotations, and page 2 carries bytes that do not form a layer.
    options.fileType = 4;
    options.append = true;
    const QByteArray layer = annotation::encodeLayer(sampleAnnotations());
    ASSERT_TRUE(imaging::savePage(source, page, options, layer).ok());
    ASSERT_TRUE(imaging::savePage(source, page, options, QByteArray("not a layer")).ok());

    // At index 1 the two imported pages follow the single existing page, at indices 1 and 2.
    ASSERT_TRUE(window->fnImportPages(source, {1, 2}, 1));

    EXPECT_EQ(window->document().PageData(1), layer);
    EXPECT_TRUE(window->document().PageData(2).isEmpty()) << "a layer that cannot be read is dropped";
    EXPECT_GT(window->nxMain()->AnnotationCount(window->nxMain()->CurrentLayer()), 0) << "shown with its layer";
}

TEST_F(DocumentWindowTest, ImportingBehindTheLastPageAppends)
{
    openFax("doc.tif", 2);
    const QString source = scratchPath("source.tif");
    writeFaxTiff(source, 3);

    // With pageCount() (2) as the index, source pages 1 and 3 (marks 10 and 30) go after the last
    // page, and index 2 becomes current.
    ASSERT_TRUE(window->fnImportPages(source, {1, 3}, window->pageCount()));

    EXPECT_EQ(marks(), (std::vector<int>{10, 20, 10, 30}));
    EXPECT_EQ(modVars.CurPage, 2);
}

TEST_F(DocumentWindowTest, AFailedImportChangesNothingAndSaysWhy)
{
    openFax("doc.tif", 2);
    const QString source = scratchPath("source.tif");
    writeFaxTiff(source, 2);
    struct Case {
        QString file;
        QList<int> pages;
    };
    // The cases are page 3 of a two-page source, a missing file, page 0 (page numbers start at 1)
    // and an empty page list.
    const Case cases[] = {{source, {1, 3}}, {scratchPath("missing.tif"), {1}}, {source, {0}}, {source, {}}};
    for (const Case &c : cases) {
        // Queued before each call, because each failure shows a message box that needs an answer.
        script.answerMessage(dialogs::Answer::OK);
        EXPECT_FALSE(window->fnImportPages(c.file, c.pages, 1)) << c.file.toStdString();
        EXPECT_EQ(script.shownMessages().back().title, "Error");
        EXPECT_EQ(window->pageCount(), 2);
        EXPECT_FALSE(modVars.ImageModified);
    }
}

TEST_F(DocumentWindowTest, ACancelledSaveLeavesTheOldFileAndNoTemporaryFile)
{
    const QString path = openFax("long.tif", 6);
    const QByteArray before = fileBytes(path);
    // The mirror leaves the document modified, so the save has pages to write.
    window->mnuToolsMirror_Click();
    // Cancelling at step 3 of six stops the save part way. The scratch folder must then hold only
    // long.tif, hidden files included, so no partial temporary file is left behind.
    script.cancelProgressAt(3);

    EXPECT_FALSE(window->fnFileSave());

    EXPECT_EQ(script.shown().back().kind, "progress");
    EXPECT_EQ(script.shown().back().defaultText, "6") << "one step a page";
    EXPECT_EQ(script.progressSteps().back(), 3);
    EXPECT_EQ(fileBytes(path), before) << "the old file is byte for byte as it was";
    EXPECT_EQ(QDir(scratchPath()).entryList(QDir::Files | QDir::Hidden), QStringList{"long.tif"});
    EXPECT_TRUE(script.shownMessages().empty()) << "a cancel ends quietly";
    EXPECT_TRUE(modVars.ImageModified) << "the edits are still unsaved";
    EXPECT_EQ(modVars.CurFileName, path);
}

TEST_F(DocumentWindowTest, ASaveOfManyPagesReportsEveryPage)
{
    const QString path = openFax("long.tif", 4);
    window->mnuToolsMirror_Click();

    EXPECT_TRUE(window->fnFileSave());

    // Four pages give five reports: step 0 before the first page and one after each page.
    EXPECT_EQ(script.progressSteps(), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(*imaging::pageCount(path), 4);
}

TEST_F(DocumentWindowTest, APrintCancelledPartWayStops)
{
    openFax("ten.tif", 10);
    script.setPrintOutput(scratchPath("printed.pdf"));
    script.answerPrint(dialogs::PrintChoice{1, 1, 10, 1});
    // A cancel at step 3 means no progress is reported for any later page of the ten.
    script.cancelProgressAt(3);

    window->mnuFilePrint_Click();

    EXPECT_EQ(script.shown().back().kind, "progress");
    EXPECT_EQ(script.progressSteps(), (std::vector<int>{0, 1, 2, 3})) << "no page after the cancel";
    EXPECT_TRUE(script.shownMessages().empty());
}

namespace {

// A page that takes a good while to decode: colour noise in a large JPEG.
QString writeSlowPage()
{
    const QString big = scratchPath("big.jpg");
    // Colour noise at 5000 by 5000 compresses poorly, so decoding takes a good while. EXPECT is
    // used here because a fatal assertion can't return from a function that yields a value.
    EXPECT_TRUE(colourNoise(5000, 5000).save(big, "JPEG", 95));
    return big;
}

} // namespace

TEST_F(DocumentWindowTest, ALargePageIsDecodedWhileTheWindowKeepsPainting)
{
    const QString big = writeSlowPage();
    openFax("doc.tif", 2);
    // Page 2 becomes the large page as stored, so showing it decodes it.
    window->document().replaceWithStored(1, big, 1);

    // The timer stops as soon as the click returns. If the decode held the event loop until it
    // finished, no tick could fire and ticks would stay 0.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(5);
    window->ixTmb_Click(1);
    ticker.stop();

    EXPECT_GT(ticks, 0) << "timers and painting went on during the decode";
    EXPECT_EQ(window->ixMain()->ImageWidth(), 5000);
}

TEST_F(DocumentWindowTest, APageOvertakenWhileDecodingIsNeverShown)
{
    const QString big = writeSlowPage();
    openFax("doc.tif", 3);
    window->document().replaceWithStored(1, big, 1);

    // While page 2 decodes, something asks for page 3.
    QTimer::singleShot(0, window.get(), [this] { window->ixTmb_Click(2); });
    window->ixTmb_Click(1);

    EXPECT_EQ(modVars.CurPage, 2);
    EXPECT_EQ(faxPageMark(window->ixMain()->CopyImageHandle().image), 30) << "the late page 2 was dropped";
}

TEST_F(DocumentWindowTest, TheStripTakesClicksAndTheWheel)
{
    openFax("doc.tif", 30);
    ThumbnailStrip *strip = window->thumbnailStrip();
    ASSERT_FALSE(window->vsTmb()->isHidden()) << "thirty pages need the scroll bar";

    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->thumbRect(1).center());
    EXPECT_EQ(modVars.CurPage, 1);
    EXPECT_TRUE(window->isPageMarked(1));
    EXPECT_FALSE(window->isPageMarked(0));

    const int before = window->vsTmb()->value();
    // One wheel notch down (delta -120) moves the scroll bar by 3. The strip's child sits at -200
    // twips per scroll unit, so a value of 3 puts its top at -600.
    QWheelEvent down(QPointF(10, 10), strip->mapToGlobal(QPointF(10, 10)), {}, QPoint(0, -120), Qt::NoButton, {},
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(strip, &down);
    EXPECT_EQ(window->vsTmb()->value(), before + 3);
    EXPECT_EQ(twips::Top(window->picChild()), -200 * window->vsTmb()->value());
}

TEST_F(DocumentWindowTest, ThumbnailsAreMadeInTheBackgroundForTheVisiblePagesOnly)
{
    openFax("doc.tif", 60);
    PageListModel &pages = window->thumbnailStrip()->model();
    // Painting makes the visible rows ask for thumbnails. Events are then pumped for up to 20
    // seconds until none are outstanding.
    window->thumbnailStrip()->repaint();
    QElapsedTimer clock;
    clock.start();
    while (pages.outstanding() > 0 && clock.elapsed() < 20000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);

    const QImage first = pages.index(0).data(Qt::DecorationRole).value<QImage>();
    ASSERT_FALSE(first.isNull()) << "page 1 is in view: its thumbnail is made";
    // The width may not exceed 1460 twips in pixels, scaled by the device pixel ratio, plus 1 for
    // rounding.
    EXPECT_LE(first.width(), twips::pixelsX(1460) * window->devicePixelRatioF() + 1) << "a reduced rendition";
    EXPECT_TRUE(pages.index(59).data(Qt::DecorationRole).value<QImage>().isNull()) << "page 60 is out of view";

    // An edited page gets a thumbnail of its new pixels.
    window->ixTmb_Click(0);
    window->mnuToolsMirror_Click();
    // Moving to page 2 takes the mirrored page 1 out of view, and the repaint that follows must
    // request a new thumbnail of its new pixels.
    window->ixTmb_Click(1);
    clock.restart();
    window->thumbnailStrip()->repaint();
    while (pages.outstanding() > 0 && clock.elapsed() < 20000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    const QImage edited = pages.index(0).data(Qt::DecorationRole).value<QImage>();
    ASSERT_FALSE(edited.isNull());
    EXPECT_NE(edited, first);
}
