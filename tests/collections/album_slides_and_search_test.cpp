// The album manager's slide show run and folder search, through the manager's controls.
#include "collections/AlbumFile.h"
#include "collections/AlbumListModel.h"
#include "platform/FolderChooser.h"
#include "collections/frmAlbum.h"
#include "collections/frmAlbumSrch.h"
#include "collections/frmSlideShow.h"
#include "common/modVars.h"
#include "platform/view/ImageView.h"
#include "support/DocumentFixtures.h"
#include "support/FittedView.h"
#include "support/ScriptedDialogs.h"
#include "support/UsersLocale.h"
#include "support/NamedPipe.h"
#include "support/RawNamedFile.h"
#include "support/SlideValues.h"
#include "support/TestPaths.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <unistd.h>

using dialogs::Answer;

namespace {

// Fixture: makes a scratch Pics folder holding a TIFF, a JPEG, a JPEG with an upper-case extension
// in Sub, and a text file. It writes an album naming the TIFF and the first JPEG, then opens that
// album in a shown frmAlbum. Each test drives the window through named controls and the scripted
// dialogs.
class AlbumSlidesAndSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Shared state such as modVars is cleared first, so values left by an earlier test in the
        // same process cannot satisfy this test's expectations.
        resetSharedState();
        pics = scratchPath("Pics");
        // mkpath makes Pics and Pics/Sub in one call; Sub lets the search tests check that a
        // folder's own files come before its sub-folders.
        QDir().mkpath(pics + "/Sub");
        writeFaxTiff(pics + "/Letter.tif", 3);
        writeJpeg(pics + "/photo.jpg");
        writeJpeg(pics + "/Sub/beach.JPG");
        // An empty text file, there only so the search can be seen to leave a non-image file out
        // of its results.
        QFile note(pics + "/readme.txt");
        note.open(QIODevice::WriteOnly);
        note.close();
        QFile album(scratchPath("album.dvl"));
        ASSERT_TRUE(album.open(QIODevice::WriteOnly));
        // Each album line is path, page and caption, separated by commas and ended by CRLF, with
        // the path upper-cased. The TIFF's record names page 2. The photo's page is "X", which is
        // no number, so the run test can check that it falls back to page 1.
        album.write(((pics + "/LETTER.TIF").toUpper() + ", 2, the letter\r\n" + (pics + "/photo.jpg").toUpper() +
                     ", X, a photo\r\n")
                        .toUtf8());
        album.close();
        // The window is shown and pending events are handled before fnOpenAlbum runs, so the album
        // is opened into a window that is already on screen.
        window = std::make_unique<frmAlbum>();
        window->show();
        QApplication::processEvents();
        ASSERT_TRUE(window->fnOpenAlbum(scratchPath("album.dvl")).ok());
    }

    // Looks up a child widget by object name and type; it yields null when no such child exists.
    template <typename T>
    T *control(const char *name) const { return window->findChild<T *>(name); }

    // Triggers the toolbar action named "run", the same action a click on the slide-show button
    // fires.
    void run() { window->tlbSSButton("run")->trigger(); }

    // Root of the scratch picture folder; the tests build their expected paths from it.
    QString pics;
    // Answers modal dialogs and message boxes from queued answers or the onModal handler, and
    // records what was shown, in order.
    ScriptedDialogs script;
    // Held by unique_ptr so the window is destroyed with the fixture at the end of each test.
    std::unique_ptr<frmAlbum> window;
};

} // namespace

TEST_F(AlbumSlidesAndSearch, RunHandsTheAlbumToTheSlideShow)
{
    ASSERT_TRUE(window->tlbSSButton("run")->isEnabled());
    control<QCheckBox>("chkLoop")->setChecked(true);
    int shownSlide = -1;
    QString shownFile;
    // The handler runs while the slide show is modal. It shows the dialog so its view loads, then
    // reads the page and file the view holds. FileName is read only when FileType is nonzero, so a
    // view with no file leaves shownFile empty. Returning 0 closes the dialog.
    script.onModal([&](QDialog *d) {
        auto *show = qobject_cast<frmSlideShow *>(d);
        EXPECT_TRUE(show);
        if (show)
            show->show();
        shownSlide = show ? show->ixSS()->PageNumber() : -1;
        shownFile = show && show->ixSS()->FileType() != 0 ? show->ixSS()->FileName() : QString();
        return 0;
    });
    run();
    EXPECT_EQ(script.shown().back().text, "frmSlideShow");
    // Nothing chose optAuto, so the mode is MANUAL; the chkLoop tick set above is what SlideLoop
    // reflects.
    EXPECT_EQ(modVars.SlideMode, "MANUAL");
    EXPECT_EQ(modVars.SlideCount, 2);
    ASSERT_TRUE(modVars.Slides);
    EXPECT_EQ(modVars.Slides->file(1), (pics + "/photo.jpg").toUpper()) << "the album's paths as it keeps them";
    // Worked: the album's pages "2" and "X" come out as 2 and 1.
    EXPECT_EQ(slidePages(), (QList<int>{2, 1})) << "a page that is no number shows page 1";
    EXPECT_EQ(shownFile, pics + "/Letter.tif") << "upper-cased album paths lead to the real files";
    EXPECT_EQ(shownSlide, 2) << "the page the album names";
    EXPECT_TRUE(modVars.SlideLoop);
    EXPECT_FALSE(modVars.SlideShowPath);
}

TEST_F(AlbumSlidesAndSearch, AutomaticShowsNeedAnIntervalOfAtLeastOneSecond)
{
    control<QRadioButton>("optAuto")->setChecked(true);
    QLineEdit *interval = control<QLineEdit>("txtInt");
    ASSERT_TRUE(interval->isEnabled());

    // The interval box is still empty, so run is refused; one OK answer is queued for that
    // message.
    script.answerMessage(Answer::OK);
    run();
    EXPECT_EQ(script.shownMessages().back().text, "Please enter interval value!");

    // Typed and run at once, without leaving the box: still refused, no show of 0 ms ticks.
    interval->setText("0.4");
    // "0.4" parses but is below one second, so it gets the second refusal rather than the numeric
    // one.
    script.answerMessage(Answer::OK);
    run();
    EXPECT_EQ(script.shownMessages().back().text, "Please enter an interval of greater or equal with 1 second!");
    EXPECT_EQ(script.shownMessages().back().title, "Error");

    interval->setText("abc");
    script.answerMessage(Answer::OK);
    // txtInt_Validate is called directly, as leaving the box would call it; the bad text stays
    // selected so typing replaces it.
    window->txtInt_Validate();
    EXPECT_EQ(script.shownMessages().back().text, "Please enter a numeric value for interval!");
    EXPECT_EQ(interval->selectedText(), "abc");

    // Worked: intervals are rounded to whole seconds with halves going to the even second, so 2.5
    // gives 2000 ms, 3.5 gives 4000 ms and 7 gives 7000 ms.
    for (const auto &[text, ms] : {std::pair{"2.5", 2000}, std::pair{"3.5", 4000}, std::pair{"7", 7000}}) {
        interval->setText(text);
        // Each run opens the slide show modally; the handler closes it at once so the loop can
        // read modVars.
        script.onModal([](QDialog *) { return 0; });
        run();
        EXPECT_EQ(modVars.SlideMode, "AUTO");
        EXPECT_EQ(modVars.SlideInterval, ms) << text;
    }

    // Going back to manual empties and disables the interval box.
    control<QRadioButton>("optManual")->setChecked(true);
    EXPECT_TRUE(interval->text().isEmpty());
    EXPECT_FALSE(interval->isEnabled());
}

TEST_F(AlbumSlidesAndSearch, AGermanUserTypesTheIntervalWithADecimalCommaOrAFullStop)
{
    // The UsersLocale object holds the German locale for this test's scope and gives it back when
    // destroyed.
    const UsersLocale german(UsersLocale::german());
    control<QRadioButton>("optAuto")->setChecked(true);
    QLineEdit *interval = control<QLineEdit>("txtInt");
    // Under the German locale both separators parse: "2,5" gives 2000 and "3.5" gives 4000 (the
    // same half-to-even rounding), while "1,0" gives 1000. No message is shown for any of them.
    for (const auto &[text, ms] : {std::pair{"2,5", 2000}, std::pair{"3.5", 4000}, std::pair{"1,0", 1000}}) {
        interval->setText(text);
        window->txtInt_Validate();
        script.onModal([](QDialog *) { return 0; });
        run();
        EXPECT_EQ(modVars.SlideMode, "AUTO");
        EXPECT_EQ(modVars.SlideInterval, ms) << text;
    }
    EXPECT_TRUE(script.shownMessages().empty());
    // Leaves the box empty before the locale goes back: closing the window checks it again.
    control<QRadioButton>("optManual")->setChecked(true);
}

TEST_F(AlbumSlidesAndSearch, FolderSearchAddsOnlyNewImagesAndReportsThem)
{
    script.onModal([&](QDialog *d) {
        auto *search = qobject_cast<frmAlbumSrch *>(d);
        // The search window's title has three leading spaces, checked exactly.
        EXPECT_EQ(d->windowTitle(), "   Search");
        search->dirSel()->setPath(pics);
        search->cmdSearch_Click();
        QStringList found;
        for (int i = 0; i < search->lsvResults()->topLevelItemCount(); ++i)
            found << search->lsvResults()->topLevelItem(i)->text(0);
        // Worked order: Letter.tif and photo.jpg in Pics come first, then Sub/beach.JPG; every
        // result is upper-cased.
        EXPECT_EQ(found, (QStringList{(pics + "/Letter.tif").toUpper(), (pics + "/photo.jpg").toUpper(),
                                      (pics + "/Sub/beach.JPG").toUpper()}))
            << "files before sub-folders; readme.txt is no image";
        EXPECT_TRUE(search->cmdAddAll()->isEnabled());
        // Add All adds only beach.JPG, since the album already holds the upper-cased paths of the
        // other two; hence "1 unique items added."
        search->cmdAddAll_Click();
        return d->result();
    });
    script.answerMessage(Answer::OK);
    window->tlbRecButton("search")->trigger();
    EXPECT_EQ(script.shownMessages().back().text, "1 unique items added.");
    EXPECT_EQ(window->records()->rowCount(), 3);
    // The new record is appended at row 2 and gets page "1".
    EXPECT_EQ(window->records()->record(2).path, (pics + "/Sub/beach.JPG").toUpper());
    EXPECT_EQ(window->records()->record(2).page, "1");

    // A second search finds nothing new; a cancelled one says nothing.
    script.onModal([&](QDialog *d) {
        auto *search = qobject_cast<frmAlbumSrch *>(d);
        search->dirSel()->setPath(pics);
        search->cmdSearch_Click();
        search->cmdAddAll_Click();
        return d->result();
    });
    script.answerMessage(Answer::OK);
    window->tlbRecButton("search")->trigger();
    // A second search finds the same three files, all of them already held, so nothing is added.
    EXPECT_EQ(script.shownMessages().back().text, "No unique items found.");
    const size_t messages = script.shownMessages().size();
    // Cancel leaves AlbumAddCount at -1, shows no message and adds no row.
    script.onModal([](QDialog *d) {
        qobject_cast<frmAlbumSrch *>(d)->cmdCancel_Click();
        return d->result();
    });
    window->tlbRecButton("search")->trigger();
    EXPECT_EQ(modVars.AlbumAddCount, -1);
    EXPECT_EQ(script.shownMessages().size(), messages);
    EXPECT_EQ(window->records()->rowCount(), 3);
}

TEST(AlbumSearchAdd, AddingThousandsOfResultsIsOneChangeOfTheAlbum)
{
    // An album of 20,000 records and as many results, every other one already in the album
    // (in another case): each result is looked up once, and the new ones go in together.
    constexpr int kCount = 20000;
    resetSharedState();
    AlbumListModel album;
    AlbumRecords held;
    // There are 10,000 even-numbered records under /PICS, padded to five digits. They are followed
    // by 10,000 unpadded /OTHER records that match no result.
    for (int i = 0; i < kCount; i += 2)
        held.push_back(AlbumRecord{QStringLiteral("/PICS/IMG_%1.JPG").arg(i, 5, 10, QLatin1Char('0')), "1", ""});
    for (int i = 0; i < kCount / 2; ++i)
        held.push_back(AlbumRecord{QStringLiteral("/OTHER/IMG_%1.JPG").arg(i), "1", ""});
    album.setRecords(std::move(held));
    const int before = album.rowCount();
    frmAlbumSrch search(album);
    QList<QTreeWidgetItem *> results;
    // Results are built lower-case and then upper-cased, so each even i equals a held record. That
    // leaves 10,000 odd results as the new ones.
    for (int i = 0; i < kCount; ++i)
        results << new QTreeWidgetItem(QStringList{QStringLiteral("/pics/img_%1.jpg").arg(i, 5, 10, QLatin1Char('0')).toUpper()});
    // A repeat of IMG_00001, an odd result, so it is new; it must go in once, keeping the count at
    // kCount / 2.
    results << new QTreeWidgetItem(QStringList{QStringLiteral("/PICS/IMG_00001.JPG")});   // twice among the results
    search.lsvResults()->addTopLevelItems(results);

    int changes = 0;
    const auto count = [&changes] { ++changes; };
    // A row insert, a reset or a layout change each count as one change; the whole batch must make
    // exactly one.
    QObject::connect(&album, &QAbstractItemModel::rowsInserted, &search, count);
    QObject::connect(&album, &QAbstractItemModel::modelReset, &search, count);
    QObject::connect(&album, &QAbstractItemModel::layoutChanged, &search, count);
    QElapsedTimer clock;
    clock.start();
    search.cmdAddAll_Click();
    const qint64 ms = clock.elapsed();
    EXPECT_EQ(modVars.AlbumAddCount, kCount / 2);
    ASSERT_EQ(album.rowCount(), before + kCount / 2);
    EXPECT_EQ(changes, 1);
    EXPECT_LT(ms, 5000) << "grows with the results, not with their product with the records";
    // The first new row, at index before, is IMG_00001, the first odd result; the last row is
    // IMG_19999, the last one.
    EXPECT_EQ(album.record(before).path, "/PICS/IMG_00001.JPG") << "new records follow in the results' order";
    EXPECT_EQ(album.record(album.rowCount() - 1).path, "/PICS/IMG_19999.JPG");
    EXPECT_EQ(album.record(before).page, "1");
}

TEST(AlbumSearchRules, OnlyTheLastExtensionCounts)
{
    // Only the text after the last dot counts; a name with no dot gives an empty extension.
    EXPECT_EQ(frmAlbumSrch::fnGetFileExt("archive.2004.bmp"), "bmp");
    EXPECT_EQ(frmAlbumSrch::fnGetFileExt("e.tif.bak"), "bak");
    EXPECT_EQ(frmAlbumSrch::fnGetFileExt("f"), "");
}

TEST_F(AlbumSlidesAndSearch, PagesBeyondSixteenBitsAreHeldAtItsEnds)
{
    const QString album = scratchPath("huge-pages.dvl");
    // Worked: 1E10 is held at 32767 and -1E10 at -32768. 1e400, beyond the double range, gives
    // 32767, and 2.5 rounds half-to-even to 2.
    const std::vector<AlbumRecord> records = {{"/A.TIF", "1E10", ""}, {"/B.TIF", "-1E10", ""}, {"/C.TIF", "1e400", ""},
                                              {"/D.TIF", "2.5", ""}};
    ASSERT_TRUE(AlbumFile::write(album, AlbumRecords(records.begin(), records.end())).ok());
    script.answerMessage(Answer::OK);   // the files are missing
    ASSERT_TRUE(window->fnOpenAlbum(album).ok());
    script.onModal([](QDialog *) { return 0; });
    run();
    EXPECT_EQ(slidePages(), (QList<int>{32767, -32768, 32767, 2}));
}

namespace {

// A folder for one search test: its own, so that tests sharing a process do not meet.
QString searchFolder(const QString &name)
{
    // mkpath also makes any missing parent folders; its result is not checked, so a failure shows
    // up later when files are written into the folder.
    const QString folder = scratchPath(name);
    QDir().mkpath(folder);
    return folder;
}

// A folder of kWalkFolders folders of one picture each: long enough a walk to stop midway.
constexpr int kWalkFolders = 3000;
// Returns an empty string as soon as one file cannot be made; callers assert the result is
// non-empty.
QString folderOfManyFolders(const QString &name)
{
    const QString folder = searchFolder(name);
    for (int i = 0; i < kWalkFolders; ++i)
        if (!touchFile(folder + QStringLiteral("/f%1/x.jpg").arg(i, 4, 10, QLatin1Char('0'))))
            return {};
    return folder;
}

// Reads the first column of each top-level row, in list order.
QStringList resultsOf(const frmAlbumSrch &search)
{
    QStringList found;
    for (int i = 0; i < search.lsvResults()->topLevelItemCount(); ++i)
        found << search.lsvResults()->topLevelItem(i)->text(0);
    return found;
}

} // namespace

TEST_F(AlbumSlidesAndSearch, FolderSearchAddsNoPathTheAlbumCannotReadBack)
{
    const QString folder = searchFolder("WithCommas");
    writeJpeg(folder + "/plain.jpg");
    // One comma sits in a file name and one in a folder name; both paths are left out, since an
    // album line splits its fields at commas.
    writeJpeg(folder + "/a,b.jpg");
    QDir().mkpath(folder + "/x,y");
    writeJpeg(folder + "/x,y/inside.jpg");
    script.onModal([&](QDialog *d) {
        auto *search = qobject_cast<frmAlbumSrch *>(d);
        search->dirSel()->setPath(folder);
        search->cmdSearch_Click();
        EXPECT_EQ(resultsOf(*search).size(), 3);
        search->cmdAddAll_Click();
        return d->result();
    });
    script.answerMessage(Answer::OK);   // the paths left out
    script.answerMessage(Answer::OK);   // the count added
    window->tlbRecButton("search")->trigger();
    const auto messages = script.shownMessages();
    ASSERT_EQ(messages.size(), 2u);
    // The first message names the excluded paths; the count of added items follows in a second
    // message.
    EXPECT_TRUE(messages[0].text.startsWith("The 2 chosen items were not added: their paths hold a comma"));
    EXPECT_EQ(messages[1].text, "1 unique items added.");
    ASSERT_EQ(window->records()->rowCount(), 3);
    EXPECT_EQ(window->records()->record(2).path, (folder + "/plain.jpg").toUpper());

    // What was added reads back as it was written.
    window->tlbRecButton("save")->trigger();
    // Reading the saved album back must give exactly the records the window holds.
    const auto back = AlbumFile::read(window->AlbumFileName());
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, window->records()->records());
}

TEST_F(AlbumSlidesAndSearch, FolderSearchListsOnlyFilesThatCanBeOpenedAndFitsItsPreview)
{
    const QString folder = searchFolder("Openable");
    writeJpeg(folder + "/big.jpg", 2000, 1500);
    // A dangling link, a named pipe and a link to that pipe all carry image names, yet none of
    // them may be listed. Afterwards the pipe must report that no reader waited on it.
    ASSERT_EQ(::symlink("gone.jpg", QFile::encodeName(folder + "/dangling.jpg").constData()), 0);
    NamedPipe pipe(folder + "/pipe.jpg");
    ASSERT_EQ(::symlink("pipe.jpg", QFile::encodeName(folder + "/to-pipe.jpg").constData()), 0);
    script.onModal([&](QDialog *d) {
        auto *search = qobject_cast<frmAlbumSrch *>(d);
        // The dialog is resized and shown so the preview has a real size for the fit check.
        search->resize(900, 420);
        search->show();
        search->dirSel()->setPath(folder);
        search->cmdSearch_Click();
        EXPECT_EQ(resultsOf(*search), QStringList{(folder + "/big.jpg").toUpper()});
        search->lsvResults()->setCurrentItem(search->lsvResults()->topLevelItem(0));
        search->lsvResults_Click();
        ImageView *preview = search->ixPre();
        // The preview holds the picture at its full 2000-pixel width, and the whole 2000 by 1500
        // image must be fitted into the view.
        EXPECT_EQ(preview->ImageWidth(), 2000);
        // The whole photo in the view, as the album manager's preview shows it.
        EXPECT_TRUE(showsFittedWhole(*preview, {2000, 1500}));
        search->cmdCancel_Click();
        return d->result();
    });
    window->tlbRecButton("search")->trigger();
    EXPECT_FALSE(pipe.readerWaited());
}

TEST(AlbumSearchWalk, EscapeEndsTheWalkAndKeepsTheWindowWithWhatWasFound)
{
    resetSharedState();
    const QString big = folderOfManyFolders("long-walk");
    ASSERT_FALSE(big.isEmpty());
    AlbumListModel album;
    frmAlbumSrch search(album);
    search.show();
    search.dirSel()->setPath(big);
    // A zero-delay timer fires only when events are processed, so the Escape key reaches the
    // window only while the walk inside cmdSearch_Click lets events through.
    QTimer::singleShot(0, &search, [&search] { QTest::keyClick(&search, Qt::Key_Escape); });
    search.cmdSearch_Click();
    EXPECT_TRUE(search.isVisible()) << "Escape ended the walk, not the window";
    const int found = search.lsvResults()->topLevelItemCount();
    EXPECT_LT(found, kWalkFolders);
    EXPECT_EQ(search.cmdAddAll()->isEnabled(), found > 0) << "what was found can still be added";
    EXPECT_TRUE(search.cmdSearch()->isEnabled());
    // Escape adds nothing to the album.
    EXPECT_EQ(modVars.AlbumAddCount, 0);

    // A second search runs to its end: all 3000 pictures are listed and the status line is empty.
    search.cmdSearch_Click();
    EXPECT_EQ(search.lsvResults()->topLevelItemCount(), kWalkFolders);
    EXPECT_TRUE(search.stsDir()->text().isEmpty());
}

TEST(AlbumSearchWalk, ALongFolderPathKeepsTheWindowOnScreenAndWhatCannotBeReadIsSaid)
{
    resetSharedState();
    // The folder path is nested, made of 100 'a' characters and then 110 'b' characters under the
    // scratch root.
    const QString deep = searchFolder(QString(100, QLatin1Char('a')) + "/" + QString(110, QLatin1Char('b')));
    ASSERT_TRUE(touchFile(deep + "/good.jpg"));
    // RawNamedFile creates this name from the raw bytes as given; the search leaves it out and
    // reports one entry it could not read.
    const RawNamedFile unreadable(QFile::encodeName(deep) + "/caf\xE9.jpg");
    AlbumListModel album;
    frmAlbumSrch search(album);
    search.show();
    const int width = search.width();
    search.dirSel()->setPath(deep);
    search.cmdSearch_Click();
    EXPECT_EQ(resultsOf(search), QStringList{(deep + "/good.jpg").toUpper()});
    EXPECT_EQ(search.stsDir()->text(), "1 file or folder could not be read and was left out.");
    // Putting the long path into the status line checks that the layout keeps the window's width
    // and the Cancel button in view.
    search.stsDir()->setText(deep);
    QApplication::processEvents();
    EXPECT_LE(search.width(), width) << "the status line does not widen the window";
    EXPECT_TRUE(search.rect().contains(search.cmdCancel()->geometry()));
}

TEST_F(AlbumSlidesAndSearch, AnIntervalThatIsNoNumberIsRefusedOnce)
{
    // Play checked the box and said so; the box took the focus back through the message, and
    // checked again as it lost it to the message: the same message twice.
    control<QRadioButton>("optAuto")->setChecked(true);
    QLineEdit *interval = control<QLineEdit>("txtInt");
    // The window must be active and the box focused so focus moves to and from a real message box
    // as it would for a user.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    interval->setFocus();
    QTest::keyClicks(interval, "abc");
    ASSERT_TRUE(interval->hasFocus());
    // Qt's own boxes, which take the focus as a user's would.
    dialogs::setProvider(nullptr);
    QStringList said;
    QTimer answer;
    // Every 10 ms the timer accepts any visible modal message box and records its text; it keeps
    // running for 200 ms after run so a second message would be caught.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()); box && box->isVisible()) {
            said << box->text();
            box->accept();
        }
    });
    answer.start(10);
    run();
    QTest::qWait(200);
    answer.stop();
    // The scripted provider is restored so later dialogs are answered from the script again.
    dialogs::setProvider(&script);
    EXPECT_EQ(said, QStringList{"Please enter a numeric value for interval!"});
    EXPECT_EQ(interval->selectedText(), "abc") << "the box keeps its text, chosen, to be typed over";

    // Leaving the box with the same text, it says so once more: once each time.
    script.answerMessage(Answer::OK);
    // Validating again with the same text shows the message once more, through the script this
    // time.
    window->txtInt_Validate();
    EXPECT_EQ(script.shownMessages().size(), 1u);
}

TEST(AlbumSearchWalk, AStoppedSearchSaysItWasStoppedAndHowManyItFound)
{
    // The list of a stopped search looked like the whole of what the folder holds.
    resetSharedState();
    const QString big = folderOfManyFolders("stopped-walk");
    ASSERT_FALSE(big.isEmpty());
    AlbumListModel album;
    frmAlbumSrch search(album);
    search.show();
    search.dirSel()->setPath(big);
    // Cancel pressed during the walk stops it; the status line then gives the count found so far.
    QTimer::singleShot(0, &search, [&search] { search.cmdCancel_Click(); });
    search.cmdSearch_Click();
    const int found = search.lsvResults()->topLevelItemCount();
    ASSERT_LT(found, kWalkFolders);
    EXPECT_EQ(search.stsDir()->text(), QStringLiteral("The search was stopped: %1 image files had been found.").arg(found));
    EXPECT_TRUE(search.isVisible());

    // A search that runs to its end says nothing of the kind.
    search.cmdSearch_Click();
    // The full run lists every folder's picture, and the stopped message is cleared.
    EXPECT_EQ(search.lsvResults()->topLevelItemCount(), kWalkFolders);
    EXPECT_TRUE(search.stsDir()->text().isEmpty());
}

TEST_F(AlbumSlidesAndSearch, AddFollowsTheChoiceOfAResult)
{
    // After a second search Add stayed enabled with nothing chosen: it added nothing, said
    // "No unique items found." and closed the window.
    script.onModal([&](QDialog *d) {
        // In found order, row 2 is Sub/beach.JPG.
        auto *search = qobject_cast<frmAlbumSrch *>(d);
        search->dirSel()->setPath(pics);
        search->cmdSearch_Click();
        EXPECT_FALSE(search->cmdAdd()->isEnabled()) << "nothing chosen yet";
        search->lsvResults()->setCurrentItem(search->lsvResults()->topLevelItem(2));
        search->lsvResults_Click();
        EXPECT_TRUE(search->cmdAdd()->isEnabled());
        // A new search replaces the rows, so nothing is chosen and Add is disabled again, while
        // Add All stays enabled.
        search->cmdSearch_Click();
        EXPECT_FALSE(search->cmdAdd()->isEnabled()) << "the results chosen from are gone";
        EXPECT_TRUE(search->cmdAddAll()->isEnabled());
        search->lsvResults()->setCurrentItem(search->lsvResults()->topLevelItem(2));
        search->lsvResults_Click();
        EXPECT_TRUE(search->cmdAdd()->isEnabled());
        // clearSelection alone disables Add, with no call to lsvResults_Click, so Add follows the
        // selection itself.
        search->lsvResults()->clearSelection();
        EXPECT_FALSE(search->cmdAdd()->isEnabled()) << "nothing chosen any more";
        search->lsvResults()->setCurrentItem(search->lsvResults()->topLevelItem(2));
        search->lsvResults_Click();
        search->cmdAdd_Click();
        return d->result();
    });
    script.answerMessage(Answer::OK);
    window->tlbRecButton("search")->trigger();
    EXPECT_EQ(script.shownMessages().back().text, "1 unique items added.");
    EXPECT_EQ(window->records()->record(2).path, (pics + "/Sub/beach.JPG").toUpper());
}

TEST(AlbumSearchRules, LongResultPathsGiveWayInTheMiddle)
{
    // Cut at the right, every row of a deep tree read the same.
    AlbumListModel album;
    frmAlbumSrch search(album);
    // Middle elision keeps both the start and the file name of a deep path visible.
    EXPECT_EQ(search.lsvResults()->textElideMode(), Qt::ElideMiddle);
}
