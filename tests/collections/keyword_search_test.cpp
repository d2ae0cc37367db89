/*
 * Tests of the keyword search window. Each album file is a list of lines: an image path, a page
 * field, then remarks after the second comma. The KeywordSearch fixture builds one scratch tree
 * per test, holding a three-page fax, albums with and without matching remarks, a repeated image,
 * and files whose names only resemble albums. It also creates a fresh window pointed at that root.
 * A test types a keyword and calls cmdSearch_Click, then checks the result list, remarks label,
 * preview, controls and the messages recorded by ScriptedDialogs. Answers for expected messages
 * are given to the script before the click that shows them.
 */
#include "collections/frmSearch.h"
#include "platform/FolderChooser.h"
#include "platform/view/ImageView.h"
#include "support/CpuTime.h"
#include "support/DocumentFixtures.h"
#include "support/FittedView.h"
#include "support/ScriptedDialogs.h"
#include "support/NamedPipe.h"
#include "support/RawNamedFile.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Creates any missing parent folders first, so a test can write a nested album path in one call. A
// failed open ends only this helper, because ASSERT returns from the void function it is in, not
// from the calling test.
void writeText(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Collects the column 0 text of every row of the results model in row order, which is the order
// the search listed the images.
QStringList results(const frmSearch &w)
{
    QStringList out;
    const QAbstractItemModel *model = w.lsvResults()->model();
    for (int i = 0; i < model->rowCount(); ++i)
        out << model->index(i, 0).data().toString();
    return out;
}

// Every file of a tree with its size and time, to tell that nothing was written.
QStringList snapshot(const QString &root)
{
    QStringList out;
    // Hidden and system entries are included and subfolders are walked, so a new or changed file
    // anywhere under the root changes the list.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // Path, size and modification time in milliseconds. A write that changes the size or the
        // time, or any new entry, makes two snapshots differ.
        out << QStringLiteral("%1 %2 %3").arg(info.filePath()).arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
    }
    // Sorted so that the comparison does not depend on the order in which QDirIterator returns
    // entries.
    out.sort();
    return out;
}

// Fixture for the window tests. SetUp writes the album tree and builds a window already given the
// root. The script member records every message box a test shows.
class KeywordSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = scratchPath("albums");
        // A three-page fax image. The albums list its path upper-cased, so the search must still
        // find the real mixed-case file for the preview.
        fax = root + "/Scans/Fax.tif";
        QDir().mkpath(root + "/Scans");
        writeFaxTiff(fax, 3);
        const QByteArray faxUpper = fax.toUpper().toUtf8();
        // Remarks are what follows the second comma; the page field is not searched.
        writeText(root + "/first.dvl",
                  faxUpper + ", 1, Invoice from ACME, paid\r\n"
                  "/NO/SUCH/INVOICE.TIF, INVOICE, a letter\r\n"
                  "/ONLY/TWO/FIELDS.TIF, 1\r\n"
                  "/PICS/THIRD.TIF, 2, one, two, invoice at the end\r\n");
        // The same image again, in a later album in the walk: listed once, first remarks kept.
        writeText(root + "/Sub/Later.DvL", faxUpper + ", 2, another invoice\r\n");
        // Two files that only look like albums. notes.dvlx has a longer extension, and a bare .dvl
        // is too short for fnGetShortExt, so neither is listed even though both mention invoice.
        writeText(root + "/Sub/notes.dvlx", "/PICS/X.TIF, 1, invoice\r\n");
        writeText(root + "/Sub/.dvl", "/PICS/Y.TIF, 1, invoice\r\n");
        // The window is built after the tree exists and gets the root through its folder chooser,
        // the same way a user's choice would reach it.
        window = std::make_unique<frmSearch>();
        window->dirSel()->setPath(root);
    }

    QString root;
    QString fax;
    // Collects every message shown during a test. An answer has to be given with answerMessage
    // before the call that shows the message.
    ScriptedDialogs script;
    std::unique_ptr<frmSearch> window;
};

} // namespace

// fnGetShortExt gives the three-letter extension as written, ignoring surrounding blanks, and an
// empty string otherwise. These are the cases the fixture relies on: Later.DvL counts as an album,
// while notes.dvlx and .dvl do not.
TEST(KeywordSearchRules, AlbumFileExtension)
{
    EXPECT_EQ(fnGetShortExt("x.dvl"), "dvl");
    EXPECT_EQ(fnGetShortExt(" A.DvL "), "DvL");
    EXPECT_EQ(fnGetShortExt(".dvl"), "") << "four characters are not enough";
    EXPECT_EQ(fnGetShortExt("x.dvlx"), "");
    EXPECT_EQ(fnGetShortExt("noextension"), "");
}

TEST_F(KeywordSearch, FindsImagesByTheirRemarksOnce)
{
    // Search stays disabled until the keyword holds at least one non-blank character, so an empty
    // or all-blank keyword cannot start a walk.
    EXPECT_FALSE(window->cmdSearch()->isEnabled());
    window->txtKeyWord()->setText("   ");
    EXPECT_FALSE(window->cmdSearch()->isEnabled()) << "blanks are no keyword";
    window->txtKeyWord()->setText("invoice");
    EXPECT_TRUE(window->cmdSearch()->isEnabled());
    window->cmdSearch_Click();

    // AlbumFiles holds the albums found, upper-cased, in walk order. The dvlx file and the bare
    // .dvl are absent.
    EXPECT_EQ(window->AlbumFiles(), (QStringList{(root + "/first.dvl").toUpper(), (root + "/Sub/Later.DvL").toUpper()}));
    EXPECT_EQ(window->txtKeyWord()->text(), "INVOICE") << "the keyword is upper-cased like the remarks";
    EXPECT_EQ(results(*window), (QStringList{fax.toUpper(), "/PICS/THIRD.TIF"}))
        << "a keyword in the path or page field finds nothing; one after a third comma does";
    // After a search with results, the search page is hidden, the results frame is shown and the
    // keyword box is locked.
    EXPECT_TRUE(window->fraResults()->isVisibleTo(window.get()));
    EXPECT_FALSE(window->fraRoot()->isVisibleTo(window.get()));
    EXPECT_FALSE(window->txtKeyWord()->isEnabled());
    EXPECT_EQ(window->lblRemarks()->text(), "Remarks: INVOICE FROM ACME, PAID") << "the first matching line's remarks";
    EXPECT_EQ(window->ixPre()->FileName(), fax) << "the upper-cased path finds the real file";
    // A successful search shows no message box at all.
    EXPECT_TRUE(script.shownMessages().empty());
}

// Two ways a search can end with nothing to show. Each is reported in an information box, and its
// OK answer is given before the click.
TEST_F(KeywordSearch, NothingFoundAndNoAlbums)
{
    window->txtKeyWord()->setText("zebra");
    script.answerMessage(dialogs::Answer::OK);
    window->cmdSearch_Click();
    ASSERT_EQ(script.shownMessages().size(), 1u);
    EXPECT_EQ(script.shownMessages()[0].text, "No matching results found!");
    EXPECT_EQ(script.shownMessages()[0].title, "Information");
    EXPECT_EQ(script.shownMessages()[0].icon, dialogs::Icon::Information);
    // The keyword box is unlocked again, so another keyword can be typed without clearing first.
    EXPECT_TRUE(window->txtKeyWord()->isEnabled());

    // No album under the root: said so, rather than nothing at all.
    const QString empty = scratchPath("empty");
    // The folder holds a matching line but only in a .txt file, so the walk finds no album at all.
    QDir().mkpath(empty + "/Sub");
    writeText(empty + "/Sub/notes.txt", "/PICS/X.TIF, 1, zebra\r\n");
    window->dirSel()->setPath(empty);
    script.answerMessage(dialogs::Answer::OK);
    window->cmdSearch_Click();
    ASSERT_EQ(script.shownMessages().size(), 2u);
    EXPECT_EQ(script.shownMessages()[1].text, "No album was found in this folder or in the folders below it.");
    EXPECT_EQ(script.shownMessages()[1].title, "Information");
    EXPECT_EQ(script.shownMessages()[1].icon, dialogs::Icon::Information);
    EXPECT_TRUE(window->txtKeyWord()->isEnabled());
    EXPECT_FALSE(window->lsvResults()->isVisibleTo(window.get())) << "the search page stays";
}

TEST_F(KeywordSearch, LongResultPathsGiveWayInTheMiddle)
{
    // Cut at the right, every row of a deep tree read the same.
    EXPECT_EQ(window->lsvResults()->textElideMode(), Qt::ElideMiddle);
}

TEST_F(KeywordSearch, SearchingWritesNothing)
{
    // An album that vanished between the walk and the read (here a dangling link) is
    // passed over, not created.
    ASSERT_EQ(::symlink(QFile::encodeName(root + "/gone/ghost.dvl").constData(),
                        QFile::encodeName(root + "/ghost.dvl").constData()), 0);
    // Taken after the dangling link is made, so the link is part of both snapshots and only a new
    // write would make them differ.
    const QStringList before = snapshot(root);
    window->txtKeyWord()->setText("INVOICE");
    window->cmdSearch_Click();
    EXPECT_EQ(snapshot(root), before);
    EXPECT_FALSE(QFileInfo::exists(root + "/gone"));
    // The broken link does not stop the other albums from being read: both fixture results still
    // come through.
    EXPECT_EQ(results(*window).size(), 2);
}

TEST_F(KeywordSearch, PreviewPagesThroughAMultiPageResultAndKeepsThePage)
{
    const QString copy = root + "/Scans/Copy.tif";
    // Copy.tif is a byte copy of the fax, so both results have three pages.
    ASSERT_TRUE(QFile::copy(fax, copy));
    writeText(root + "/first.dvl", fax.toUpper().toUtf8() + ", 1, invoice\r\n" + copy.toUpper().toUtf8() + ", 1, invoice copy\r\n");
    window->txtKeyWord()->setText("INVOICE");
    window->cmdSearch_Click();
    ASSERT_EQ(results(*window).size(), 2);
    QToolButton *prev = window->tlbMultiButton("prev");
    QToolButton *next = window->tlbMultiButton("next");
    // On page 1 of 3, only next can be used.
    EXPECT_FALSE(prev->isEnabled());
    EXPECT_TRUE(next->isEnabled());
    window->tlbMulti_ButtonClick("next");
    window->tlbMulti_ButtonClick("next");
    // Two clicks go 1, 2, 3, which is the last page, so next turns off and prev turns on.
    EXPECT_EQ(window->ixPre()->PageNumber(), 3);
    EXPECT_FALSE(next->isEnabled());
    EXPECT_TRUE(prev->isEnabled());
    // faxPageMark reads the mark drawn on each fax page. Page n carries 10 times n, so page 3
    // gives 30.
    EXPECT_EQ(faxPageMark(window->ixPre()->CopyImageHandle().image), 30);

    // Selects row 1 and then calls the click handler, as a click on the list would.
    window->lsvResults()->setCurrentIndex(window->lsvResults()->model()->index(1, 0));
    window->lsvResults_Click();
    EXPECT_EQ(window->ixPre()->PageNumber(), 3) << "the next result opens at the page reached";
    EXPECT_TRUE(prev->isEnabled());
    EXPECT_EQ(window->lblRemarks()->text(), "Remarks: INVOICE COPY");
    EXPECT_EQ(window->ixPre()->FileName(), copy);
}

TEST_F(KeywordSearch, ClearGoesBackAndDoubleClickChoosesTheImage)
{
    window->txtKeyWord()->setText("PAID");
    window->cmdSearch_Click();
    // cmdClear_Click empties the list and returns to the search page. The keyword PAID is kept, so
    // the next click repeats the same search.
    window->cmdClear_Click();
    EXPECT_EQ(window->lsvResults()->model()->rowCount(), 0);
    EXPECT_TRUE(window->fraRoot()->isVisibleTo(window.get()));
    EXPECT_TRUE(window->txtKeyWord()->isEnabled());

    window->cmdSearch_Click();
    // Only the fax's first line has PAID in its remarks. A single row shows that nothing was left
    // over from the first search.
    ASSERT_EQ(results(*window), QStringList{fax.toUpper()}) << "a new search starts from an empty list";
    // A double-click accepts the dialog with the real mixed-case path of the selected image, not
    // the upper-cased album text.
    window->lsvResults_DblClick();
    EXPECT_EQ(window->chosenPath(), fax);
    EXPECT_EQ(window->result(), QDialog::Accepted);
}

TEST_F(KeywordSearch, TheResultsHaveTheirHeaderAndTheFittedPreviewAPageTheFileHas)
{
    // A separate tree holds the fax and a 2000 x 1500 JPEG, so the preview moves from a three-page
    // file to a one-page one.
    const QString own = scratchPath("fitted-albums");
    const QString photo = own + "/Photos/Big.jpg";
    QDir().mkpath(own + "/Photos");
    writeJpeg(photo, 2000, 1500);
    writeText(own + "/first.dvl", fax.toUpper().toUtf8() + ", 1, invoice\r\n" + photo.toUpper().toUtf8() + ", 1, invoice photo\r\n");
    window->dirSel()->setPath(own);
    // The window is shown at a fixed size, so the fitted preview has a real area to fill and
    // measure.
    window->resize(900, 600);
    window->show();
    window->txtKeyWord()->setText("INVOICE");
    window->cmdSearch_Click();
    ASSERT_EQ(results(*window).size(), 2);
    EXPECT_FALSE(window->lsvResults()->isHeaderHidden());
    EXPECT_EQ(window->lsvResults()->headerItem()->text(0), "Results");

    // Page 3 of the fax, then the photo: its only page, not an empty preview.
    window->tlbMulti_ButtonClick("next");
    window->tlbMulti_ButtonClick("next");
    ASSERT_EQ(window->ixPre()->PageNumber(), 3);
    window->lsvResults()->setCurrentIndex(window->lsvResults()->model()->index(1, 0));
    window->lsvResults_Click();
    ImageView *preview = window->ixPre();
    ASSERT_EQ(preview->FileName(), photo);
    // A non-zero FileType means an image is loaded in the preview.
    EXPECT_NE(preview->FileType(), 0);
    // The page reached in the fax (3) does not exist in the photo, so the preview opens it at page
    // 1 and turns prev off.
    EXPECT_EQ(preview->PageNumber(), 1);
    EXPECT_FALSE(window->tlbMultiButton("prev")->isEnabled());
    // The whole photo in the view, as the album manager's preview shows it.
    EXPECT_TRUE(showsFittedWhole(*preview, {2000, 1500}));
    window->close();
}

TEST_F(KeywordSearch, ManyMatchingLinesAreListedOnceEachInLinearTime)
{
    // Each line's duplicate check used to compare it with every result so far.
    constexpr int kLines = 40000;
    // 40000 distinct matching lines, then a repeat of IMAGE7 with other remarks. The repeat must
    // add no row, and the whole search must stay within the CPU bound.
    QByteArray lines;
    for (int i = 0; i < kLines; ++i)
        lines += "/PICS/IMAGE" + QByteArray::number(i) + ".TIF, 1, invoice\r\n";
    lines += "/PICS/IMAGE7.TIF, 1, invoice again\r\n";
    writeText(scratchPath("many-albums/many.dvl"), lines);
    window->dirSel()->setPath(scratchPath("many-albums"));
    window->txtKeyWord()->setText("INVOICE");
    // The search's own cost, whatever else the machine is running.
    EXPECT_LT(leastCpuMs(1, [&] { window->cmdSearch_Click(); }), 4000);
    EXPECT_EQ(results(*window).size(), kLines);
    // Row 7 is still IMAGE7: the repeated line neither added a row nor moved one.
    EXPECT_EQ(results(*window).value(7), "/PICS/IMAGE7.TIF");
}

TEST_F(KeywordSearch, ANamedPipeCalledAnAlbumIsNotRead)
{
    const QString own = scratchPath("pipe-albums");
    writeText(own + "/real.dvl", "/PICS/ONE.TIF, 1, invoice\r\n");
    // pipe.dvl is a FIFO carrying the album extension. The search must pass it over without
    // blocking on a read, while real.dvl is still read.
    NamedPipe pipe(own + "/pipe.dvl");
    window->dirSel()->setPath(own);
    window->txtKeyWord()->setText("INVOICE");
    window->cmdSearch_Click();   // a reader stuck on the pipe is let go by the pipe's watcher
    EXPECT_FALSE(pipe.readerWaited());
    EXPECT_EQ(results(*window), QStringList{"/PICS/ONE.TIF"});
}

TEST_F(KeywordSearch, EscapeEndsALongSearchAndKeepsTheWindow)
{
    // A tree of thousands of folders: the search is still walking when Escape is pressed.
    const QString big = scratchPath("long-walk");
    // 3000 folders named f0000 to f2999. The only album is in the last folder, so the walk is long
    // before anything is found.
    for (int i = 0; i < 3000; ++i)
        QDir().mkpath(big + QStringLiteral("/f%1").arg(i, 4, 10, QLatin1Char('0')));
    writeText(big + "/f2999/last.dvl", "/PICS/ONE.TIF, 1, invoice\r\n");
    window->show();
    window->dirSel()->setPath(big);
    window->txtKeyWord()->setText("INVOICE");
    // A zero-delay timer can only fire when events are processed, so the key press lands while
    // cmdSearch_Click is still running.
    QTimer::singleShot(0, window.get(), [this] { QTest::keyClick(window.get(), Qt::Key_Escape); });
    window->cmdSearch_Click();
    EXPECT_TRUE(window->isVisible()) << "Escape ended the search, not the window";
    // A stopped search leaves no results, and the search page controls are restored to how they
    // were before the click.
    EXPECT_TRUE(results(*window).isEmpty());
    EXPECT_TRUE(script.shownMessages().empty()) << "a search the user stopped reports nothing";
    EXPECT_TRUE(window->cmdSearch()->isVisible());
    EXPECT_TRUE(window->cmdCancel()->isVisible());
    EXPECT_TRUE(window->txtKeyWord()->isEnabled());
    EXPECT_TRUE(window->fraRoot()->isEnabled());

    // Searched again and left alone, it finds the album at the end of the walk.
    window->cmdSearch_Click();
    EXPECT_EQ(results(*window), QStringList{"/PICS/ONE.TIF"});
}

TEST_F(KeywordSearch, ALongFolderPathKeepsTheWindowOnScreenAndWhatCannotBeReadIsSaid)
{
    // Two folder names of 100 and 110 characters give a path of more than 210 characters under the
    // scratch root.
    const QString deep = scratchPath(QString(100, QLatin1Char('a')) + "/" + QString(110, QLatin1Char('b')));
    writeText(deep + "/good.dvl", "/PICS/ONE.TIF, 1, invoice\r\n");
    // A file named with raw bytes, which the search cannot read. It must be counted in the status
    // line rather than stop the search.
    const RawNamedFile unreadable(QFile::encodeName(deep) + "/caf\xE9.dvl");
    window->show();
    // The width before the search is the bound for every later check.
    const int width = window->width();
    window->dirSel()->setPath(deep);
    window->txtKeyWord()->setText("INVOICE");
    window->cmdSearch_Click();
    EXPECT_EQ(results(*window), QStringList{"/PICS/ONE.TIF"});
    EXPECT_LE(window->width(), width) << "the status line does not widen the window";
    EXPECT_EQ(window->stsDir()->text(), "1 file or folder could not be read and was left out.");
    EXPECT_TRUE(window->stsDir()->isVisible());
    // A path of hundreds of characters on the line itself.
    window->stsDir()->setText("Searching in : " + deep);
    QApplication::processEvents();
    EXPECT_LE(window->width(), width);
    // The cancel button still lies wholly inside the window after the long status text.
    EXPECT_TRUE(window->rect().contains(window->cmdCancel()->geometry()));
}

TEST_F(KeywordSearch, ALongRemarkTakesFourLinesAtMostAndNeverWidensTheWindow)
{
    const QString own = scratchPath("long-remarks");
    QStringList words;
    // 120 words, WORD000 to WORD119, give a remark that wraps. The 300 X's in the next remark give
    // one with no break point.
    for (int i = 0; i < 120; ++i)
        words << QStringLiteral("WORD%1").arg(i, 3, 10, QLatin1Char('0'));
    const QString wordy = "INVOICE " + words.join(' ');
    const QString unbroken = "INVOICE" + QString(300, QLatin1Char('X'));
    writeText(own + "/a.dvl", ("/PICS/SHORT.TIF, 1, INVOICE\r\n/PICS/WORDY.TIF, 1, " + wordy + "\r\n/PICS/UNBROKEN.TIF, 1, " + unbroken + "\r\n").toUtf8());
    window->show();
    window->dirSel()->setPath(own);
    window->txtKeyWord()->setText("INVOICE");
    window->cmdSearch_Click();
    ASSERT_EQ(results(*window).size(), 3);
    QApplication::processEvents();
    const int width = window->width();
    const int listHeight = window->lsvResults()->height();
    // The height of four text lines of the remarks label. The +2 below leaves room for a small
    // margin.
    const int fourLines = 4 * window->lblRemarks()->fontMetrics().lineSpacing();
    // Rows 1 and 2 hold the wordy and the unbroken remark. Row 0, the short one, is the row shown
    // first.
    for (const auto &[row, remark] : {std::pair{1, wordy}, std::pair{2, unbroken}}) {
        window->lsvResults()->setCurrentItem(window->lsvResults()->topLevelItem(row));
        QApplication::processEvents();
        EXPECT_EQ(window->lblRemarks()->text(), "Remarks: " + remark) << "the remark is kept whole";
        EXPECT_LE(window->width(), width) << row;
        EXPECT_LE(window->lblRemarks()->contentsRect().height(), fourLines + 2) << row;
        EXPECT_EQ(window->lsvResults()->height(), listHeight) << "the results keep their room " << row;
        // The label's geometry is relative to fraResults, so it is shifted by the frame's position
        // before checking that it lies inside the window.
        EXPECT_TRUE(window->rect().contains(window->lblRemarks()->geometry().translated(window->fraResults()->pos()))) << row;
    }
}
