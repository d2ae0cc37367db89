/*
 * Tests for Document, a list of pages where each page either stays in a file (named by its 1-based
 * page there) or is held in memory as a raster. Each page carries an annotation block that moves
 * with it. The tests load stored pages, then insert, remove, replace, truncate and clear, and use
 * QSignalSpy to check that the page and annotation signals carry the right indexes. They also
 * check that a Document built on a DocumentState writes into that same state. Reading a page that
 * is missing gives a failed Result, and every change is announced while the page count still has
 * its old value.
 */
#include "document/model/Document.h"
#include "platform/codec/ImageCodec.h"
#include "support/DocumentFixtures.h"
#include "support/TestPaths.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// An 8-pixel-high white page whose width is the only thing that tells it apart; widths() reads
// those widths back.
Raster blankPage(int width)
{
    QImage image(width, 8, QImage::Format_RGB32);
    image.fill(Qt::white);
    return rasterFromImage(image);
}

// The widths of the document's pages, which tell the pages apart in these tests.
std::vector<int> widths(const Document &document)
{
    std::vector<int> out;
    for (int i = 0; i < document.pageCount(); ++i)
        out.push_back(document.pageImage(i)->width());
    return out;
}

} // namespace

TEST(Document, StoredPagesStayInTheirFileUntilChanged)
{
    const QString path = scratchPath("three.tif");
    writeFaxTiff(path, 3);
    Document document;
    QSignalSpy reset(&document, &Document::pagesReset);

    // One annotation block per page, in page order; only the second page gets a non-empty one.
    document.loadStoredPages(path, {QByteArray(), QByteArray("layer-2"), QByteArray()});

    EXPECT_EQ(reset.count(), 1);
    ASSERT_EQ(document.pageCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(document.page(i).isStored());
        // storedPage counts from 1, so page index 0 is page 1 of the file.
        EXPECT_EQ(document.page(i).storedPage, i + 1);
        // Each page of the fax carries a mark 10 pixels long for each page number, so index i
        // reads as (i + 1) * 10.
        EXPECT_EQ(faxPageMark(document.pageImage(i)->image), (i + 1) * 10);
    }
    EXPECT_TRUE(document.PageData(0).isEmpty());
    EXPECT_EQ(document.PageData(1), "layer-2");
    // Index 3 is past the last page: PageData gives an empty block rather than failing.
    EXPECT_TRUE(document.PageData(3).isEmpty()) << "no page, no annotations";
}

TEST(Document, InsertRemoveAndReplaceKeepPagesAndAnnotationsTogether)
{
    Document document;
    QSignalSpy inserted(&document, &Document::pagesInserted);
    QSignalSpy removed(&document, &Document::pagesRemoved);
    QSignalSpy replaced(&document, &Document::pageReplaced);
    for (int w : {10, 20, 30, 40, 50})
        document.insertPage(document.pageCount(), blankPage(w), QByteArray("a") + QByteArray::number(w));
    ASSERT_EQ(inserted.count(), 5);
    // pagesInserted's first argument is the first index inserted; the fifth single insert lands at
    // index 4.
    EXPECT_EQ(inserted.last().at(0).toInt(), 4);

    // Pages inserted this way carry no annotations, and the old page at index 1 (width 20, "a20")
    // moves to index 3.
    document.insertPages(1, {Document::rasterPage(blankPage(15)), Document::rasterPage(blankPage(16))});
    EXPECT_EQ(widths(document), (std::vector<int>{10, 15, 16, 20, 30, 40, 50}));
    EXPECT_EQ(inserted.last().at(0).toInt(), 1);
    // The second argument is the last index inserted: 2 for two pages starting at 1.
    EXPECT_EQ(inserted.last().at(1).toInt(), 2);
    EXPECT_TRUE(document.PageData(1).isEmpty());
    EXPECT_EQ(document.PageData(3), "a20");

    // Scattered pages go as contiguous runs, last run first, so each signal's indexes hold.
    document.removePages({6, 1, 2, 4, 2});
    // {6, 1, 2, 4, 2} comes down to 1, 2, 4, 6; widths 15, 16, 30 and 50 go, and 10, 20, 40 are
    // left.
    EXPECT_EQ(widths(document), (std::vector<int>{10, 20, 40}));
    ASSERT_EQ(removed.count(), 3);
    // The runs are signalled highest first: 6 alone, then 4 alone, then 1 to 2.
    EXPECT_EQ(removed.at(0).at(0).toInt(), 6);
    EXPECT_EQ(removed.at(1).at(0).toInt(), 4);
    EXPECT_EQ(removed.at(2).at(0).toInt(), 1);
    EXPECT_EQ(removed.at(2).at(1).toInt(), 2);
    // "a40" went from index 5 to index 2 together with its page.
    EXPECT_EQ(document.PageData(2), "a40");

    const quint64 before = document.page(1).id;
    document.replacePage(1, blankPage(22));
    EXPECT_EQ(replaced.count(), 1);
    EXPECT_EQ(widths(document), (std::vector<int>{10, 22, 40}));
    EXPECT_EQ(document.PageData(1), "a20") << "the annotations stay with the page";
    EXPECT_NE(document.page(1).id, before) << "new pixels, new identity";

    // truncate(1) keeps the first page only.
    document.truncate(1);
    EXPECT_EQ(widths(document), (std::vector<int>{10}));
    document.clear();
    EXPECT_TRUE(document.isEmpty());
}

TEST(Document, AnnotationBlocksSignalOnlyWhenTheyChange)
{
    Document document;
    document.insertPage(0, blankPage(10));
    document.insertPage(1, blankPage(20));
    QSignalSpy changed(&document, &Document::annotationsChanged);

    document.setPageData(1, "layer");
    // Setting the same block again emits nothing, and index 5, past the end, is ignored with no
    // signal.
    document.setPageData(1, "layer");
    document.setPageData(5, "nowhere");

    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().at(0).toInt(), 1);
    EXPECT_EQ(document.PageData(1), "layer");
    EXPECT_TRUE(document.PageData(0).isEmpty()) << "one page's entry, no other";
}

TEST(Document, AnEditedPageLeavesItsFileAndASavedOneGoesBack)
{
    const QString path = scratchPath("two.tif");
    writeFaxTiff(path, 2);
    Document document;
    document.loadStoredPages(path, {QByteArray(), QByteArray()});

    // Replacing the page with a raster moves it off the file and into memory.
    document.replacePage(1, blankPage(33));
    EXPECT_FALSE(document.page(1).isStored());
    EXPECT_EQ(document.pageImage(1)->width(), 33);

    // The path and the 1-based file page 2 point index 1 back at the file.
    document.replaceWithStored(1, path, 2);
    EXPECT_TRUE(document.page(1).isStored());
    EXPECT_EQ(faxPageMark(document.pageImage(1)->image), 20);
}

TEST(Document, StateIsTheOneItWasGiven)
{
    DocumentState state;
    // The Document works on this state object rather than on its own copy: its setters show up in
    // `state`, and fields written on `state` read back through the Document.
    Document document(state);

    document.setFile("a.tif", 15);
    document.setModified(true, false);
    document.setCurPage(2);
    document.setArchiveIdentity("ACH1", "P1", "P2");
    state.PageModified = true;

    EXPECT_EQ(state.CurFileName, "a.tif");
    EXPECT_EQ(state.CurFileType, 15);
    EXPECT_TRUE(state.ImageModified);
    EXPECT_EQ(state.CurPage, 2);
    EXPECT_EQ(state.AchID, "ACH1");
    EXPECT_EQ(state.Parm2, "P2");
    EXPECT_TRUE(document.PageModified()) << "written by name, read through the model";
    EXPECT_EQ(document.CurFileName(), "a.tif");
}

TEST(Document, AMissingPageIsAFailureNotACrash)
{
    Document document;
    // The path does not exist. Loading it does not throw; reading its page, or index 7 past every
    // page, gives a Result that is not ok.
    document.loadStoredPages(scratchPath("gone.tif"), {QByteArray()});
    EXPECT_FALSE(document.pageImage(0).ok());
    EXPECT_FALSE(document.pageImage(7).ok());
}

TEST(Document, EveryChangeIsAnnouncedBeforeItIsMade)
{
    Document document;
    std::vector<QString> seen;
    // Each handler records pageCount() as the signal fires, so a count that is still the old one
    // proves the signal came before the change.
    QObject::connect(&document, &Document::pagesAboutToBeInserted, [&](int first, int last) {
        seen.push_back(QStringLiteral("insert %1-%2 of %3").arg(first).arg(last).arg(document.pageCount()));
    });
    QObject::connect(&document, &Document::pagesAboutToBeRemoved, [&](int first, int last) {
        seen.push_back(QStringLiteral("remove %1-%2 of %3").arg(first).arg(last).arg(document.pageCount()));
    });
    QObject::connect(&document, &Document::pagesAboutToBeReset,
                     [&] { seen.push_back(QStringLiteral("reset of %1").arg(document.pageCount())); });

    document.insertPages(0, {Document::rasterPage(blankPage(1)), Document::rasterPage(blankPage(2))});
    document.removePages({0});
    document.truncate(0);
    document.insertPage(0, blankPage(3));
    document.clear();

    // Traced: 2 pages go in at 0–1 with 0 present; removing index 0 of 2; truncate(0) removes the
    // last page as 0–0 of 1; a new page goes in at 0 of 0; clear resets with 1 page present.
    EXPECT_EQ(seen, (std::vector<QString>{"insert 0-1 of 0", "remove 0-0 of 2", "remove 0-0 of 1", "insert 0-0 of 0",
                                          "reset of 1"}));
}
