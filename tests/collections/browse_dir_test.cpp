/*
 * Tests the folder browser dialog: which files it lists and counts as left out, how it shows their
 * cells forty to a page or all at once, and how presses, list clicks and keys mark a cell and
 * choose its file. Display All shows a first page at once and checks the rest off the window's
 * thread. Pictures are decoded off that thread too, and damaged ones drop out when shown. Listing
 * a folder also turns the event loop, so Escape can stop it. The helpers build folders of small
 * pictures and turn the event loop until a fill or decode ends.
 */
#include "platform/FolderChooser.h"
#include "collections/ThumbCaption.h"
#include "collections/frmBrowseDir.h"
#include "document/magnifier/frmMagWindow.h"
#include "support/ChildProcess.h"
#include "support/NamedPipe.h"
#include "support/RawNamedFile.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder of count small pictures named p01.png, p02.png, ...; damaged positions hold junk.
QString pictureFolder(const QString &name, int count, QList<int> damaged = {})
{
    const QString folder = scratchPath(name);
    // mkpath makes any missing parents and succeeds when the folder already exists.
    QDir().mkpath(folder);
    QImage picture(16, 10, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    for (int i = 1; i <= count; ++i) {
        // Numbers are padded to two digits, or three from 100 files, so name order matches number
        // order: i=7 gives p07.png for 41 files and p007.png for 300.
        const QString path = folder + QStringLiteral("/p%1.png").arg(i, count >= 100 ? 3 : 2, 10, QLatin1Char('0'));
        // A damaged file keeps its .png name, so it is listed and fails only when decoded.
        if (damaged.contains(i)) {
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write("not a picture");
        } else {
            picture.save(path);
        }
    }
    return folder;
}

// Collects every cell's caption in cell order, so a whole page is compared at once.
QStringList captions(const frmBrowseDir &b)
{
    QStringList out;
    for (int i = 0; i < b.cellCount(); ++i)
        out << b.cellCaption(i);
    return out;
}

// Turns the event loop until the files of Display All have all been checked.
void waitUntilFilled(frmBrowseDir &b)
{
    QElapsedTimer clock;
    clock.start();
    // Gives up after 30 s, so a fill that never ends fails the counts that follow instead of
    // hanging.
    while (b.isFilling() && clock.elapsed() < 30000)
        QTest::qWait(10);
}

// Turns the event loop until the pictures asked for have been decoded (or 10 s have passed).
template <typename Done>
void waitFor(Done done)
{
    QElapsedTimer clock;
    clock.start();
    // The predicate is tested before each wait, so one that already holds returns at once.
    while (!done() && clock.elapsed() < 10000)
        QTest::qWait(20);
}

} // namespace

TEST(BrowseDir, FileListTakesImageExtensionsInAnyCaseInNameOrder)
{
    const QString folder = scratchPath("mixed");
    QDir().mkpath(folder);
    for (const char *name : {"b.TIF", "A.jpg", "c.Png", "notes.txt", "d.tiff", "E.gif"}) {
        QFile f(folder + "/" + name);
        f.open(QIODevice::WriteOnly);
    }
    // Expected: .tiff is left out while .TIF and .Png are taken, and names sort without regard to
    // case (A, b, c, E).
    EXPECT_EQ(frmBrowseDir::imageFilesOf(folder), (QStringList{"A.jpg", "b.TIF", "c.Png", "E.gif"}));
}

TEST(BrowseDir, PagesOfFortyWithTheirNumbers)
{
    frmBrowseDir browser;
    browser.dirSel()->setPath(pictureFolder("forty-one", 41));
    ASSERT_EQ(browser.fleSel()->count(), 41);
    // Before any Display press the grid holds one empty cell, as an empty folder's does.
    EXPECT_EQ(browser.cellCount(), 1) << "nothing loads before a Display button";
    EXPECT_FALSE(browser.cmdSelect()->isEnabled());

    // 41 files: page one takes 40 cells, page two the one left.
    browser.cmdDisplay40_Click();
    EXPECT_EQ(browser.cellCount(), 40);
    // A caption is a space, the file's number counted from 1, a dot, a space and the name.
    EXPECT_EQ(browser.cellCaption(0), " 1. p01.png");
    EXPECT_FALSE(browser.tlbBarButton("prev")->isEnabled());
    EXPECT_TRUE(browser.tlbBarButton("next")->isEnabled());
    EXPECT_TRUE(browser.cmdSelect()->isEnabled());
    EXPECT_EQ(browser.markedCell(), 0) << "the first cell is marked";
    // Cells 5 and 9 share a row below cell 4, so each row holds five: cells 0 to 4, then 5 to 9.
    EXPECT_EQ(browser.cellRect(5).top(), browser.cellRect(9).top()) << "five to a row";
    EXPECT_GT(browser.cellRect(5).top(), browser.cellRect(4).top());

    browser.tlbBar_ButtonClick("next");
    EXPECT_EQ(captions(browser), QStringList{" 41. p41.png"});
    EXPECT_TRUE(browser.tlbBarButton("prev")->isEnabled());
    EXPECT_FALSE(browser.tlbBarButton("next")->isEnabled());
    browser.tlbBar_ButtonClick("prev");
    EXPECT_EQ(browser.BrowsePage(), 1);
    EXPECT_FALSE(browser.tlbBarButton("prev")->isEnabled());

    // Display All puts every file on one page, so neither page button can be used.
    browser.cmdDisplayAll_Click();
    waitUntilFilled(browser);
    EXPECT_EQ(browser.cellCount(), 41);
    EXPECT_FALSE(browser.tlbBarButton("prev")->isEnabled());
    EXPECT_FALSE(browser.tlbBarButton("next")->isEnabled());
}

TEST(BrowseDir, DamagedFilesTakeNoCellAndAnEmptyFolderShowsOneEmptyCell)
{
    frmBrowseDir browser;
    browser.dirSel()->setPath(pictureFolder("damaged", 5, {3}));
    browser.cmdDisplay40_Click();
    // The damaged p03 gets no cell, but each caption keeps its file's place in the list, so the
    // third cell reads 4.
    EXPECT_EQ(captions(browser), (QStringList{" 1. p01.png", " 2. p02.png", " 4. p04.png", " 5. p05.png"}));
    EXPECT_EQ(browser.cellPath(2), browser.dirSel()->path() + "/p04.png");

    const QString empty = scratchPath("nothing");
    QDir().mkpath(empty);
    browser.dirSel()->setPath(empty);
    browser.cmdDisplay40_Click();
    EXPECT_EQ(browser.cellCount(), 1);
    // The empty folder's one cell names no file and leaves Select disabled.
    EXPECT_TRUE(browser.cellPath(0).isEmpty());
    EXPECT_FALSE(browser.cmdSelect()->isEnabled());
    EXPECT_FALSE(browser.tlbBarButton("next")->isEnabled());
}

TEST(BrowseDir, PressMarksTheCellSelectsItsFileAndPreviewsItWhileHeld)
{
    frmBrowseDir browser;
    // Shown so presses on the viewport reach the cells and the magnifier can appear.
    browser.show();
    browser.dirSel()->setPath(pictureFolder("six", 6));
    browser.cmdDisplay40_Click();
    QApplication::processEvents();

    // cellRect is in viewport coordinates, the same ones the presses use.
    QWidget *pane = browser.picMain()->viewport();
    const QRect cell = browser.cellRect(3);
    QTest::mousePress(pane, Qt::LeftButton, {}, cell.topLeft() + QPoint(5, 5));
    EXPECT_EQ(browser.markedCell(), 3);
    EXPECT_EQ(browser.fleSel()->currentItem()->text(), "p04.png");
    ASSERT_TRUE(browser.magnifier());
    EXPECT_TRUE(browser.magnifier()->isVisible());
    EXPECT_EQ(browser.magnifier()->size(), QSize(260, 199)) << "a landscape picture";
    const QPoint cellCentre = pane->mapToGlobal(cell.center());
    // Within a pixel, as the centre of an even-sized rectangle falls between pixels.
    EXPECT_NEAR(browser.magnifier()->geometry().center().x(), cellCentre.x(), 1) << "centred on the cell";
    EXPECT_NEAR(browser.magnifier()->geometry().center().y(), cellCentre.y(), 1);
    QTest::mouseRelease(pane, Qt::LeftButton, {}, cell.topLeft() + QPoint(5, 5));
    EXPECT_FALSE(browser.magnifier()->isVisible());

    // setCurrentRow emits no click, so the list's click handler is called directly.
    browser.fleSel()->setCurrentRow(1);
    browser.fleSel_Click();
    EXPECT_EQ(browser.markedCell(), 1) << "a click in the list marks its cell";

    // The keys move the mark from cell to cell, and the file list follows.
    browser.picMain()->setFocus();
    // Right moves the mark from cell 1 to cell 2.
    QTest::keyClick(browser.picMain(), Qt::Key_Right);
    EXPECT_EQ(browser.markedCell(), 2);
    EXPECT_EQ(browser.fleSel()->currentItem()->text(), "p03.png");
    // A press beside the pictures, on no cell, changes nothing.
    QTest::mousePress(pane, Qt::LeftButton, {}, QPoint(1, 1));
    QTest::mouseRelease(pane, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(browser.markedCell(), 2);
}

TEST(BrowseDir, SelectChoosesTheMarkedFileFromWhereItWasLoaded)
{
    frmBrowseDir browser;
    const QString first = pictureFolder("first", 3);
    browser.dirSel()->setPath(first);
    browser.cmdDisplay40_Click();
    // The cell handlers are called with the cell's index; no window need be shown.
    browser.ixTmb_MouseDown(2);
    browser.ixTmb_MouseUp(2);
    // Another folder chosen without pressing Display: the marked cell still names its own file.
    browser.dirSel()->setPath(pictureFolder("second", 1));
    browser.cmdSelect_Click();
    // The path comes from the marked cell, not from the folder now in the chooser.
    EXPECT_EQ(browser.chosenPath(), first + "/p03.png");
    EXPECT_EQ(browser.result(), QDialog::Accepted);

    frmBrowseDir again;
    again.dirSel()->setPath(first);
    again.cmdDisplay40_Click();
    // A double click chooses the file with no Select press.
    again.ixTmb_DblClick(1);
    EXPECT_EQ(again.chosenPath(), first + "/p02.png");
}

TEST(BrowseDir, OnlyFilesThatCanBeReadAreListed)
{
    const QString folder = pictureFolder("browse-special", 2);
    // The pipe and both links carry picture names; only the two real pictures may be listed.
    NamedPipe pipe(folder + "/pipe.png");
    ASSERT_EQ(::symlink("pipe.png", QFile::encodeName(folder + "/to-pipe.png").constData()), 0);
    ASSERT_EQ(::symlink("gone.png", QFile::encodeName(folder + "/dangling.png").constData()), 0);
    frmBrowseDir browser;
    browser.dirSel()->setPath(folder);
    EXPECT_EQ(frmBrowseDir::imageFilesOf(folder), (QStringList{"p01.png", "p02.png"}));
    browser.cmdDisplayAll_Click();
    EXPECT_EQ(browser.cellCount(), 2);
    // The listing must not have waited on the pipe.
    EXPECT_FALSE(pipe.readerWaited());
}

TEST(BrowseDir, FilesFoundDamagedWhenShownArePassedOver)
{
    // Their headers name a picture; only decoding them shows that their data is broken.
    const QString folder = pictureFolder("damaged-inside", 6);
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(Qt::darkRed);
    ASSERT_TRUE(photo.save(folder + "/p02.jpg"));
    QFile::remove(folder + "/p02.png");
    QFile jpeg(folder + "/p02.jpg");
    ASSERT_TRUE(jpeg.open(QIODevice::ReadWrite));
    const QByteArray whole = jpeg.readAll();
    // The header stays whole, so the file is listed as a picture until its data is decoded.
    jpeg.resize(whole.indexOf("\xFF\xDA") + 2);   // cut at the start of the scan
    jpeg.close();
    QFile png(folder + "/p04.png");
    ASSERT_TRUE(png.open(QIODevice::ReadWrite));
    QByteArray bytes = png.readAll();
    // Flips twelve bytes just past the IDAT tag, never in the last twelve bytes of the file, so
    // the header still reads as a PNG.
    const qsizetype data = bytes.indexOf("IDAT") + 4;
    for (qsizetype i = data; i < data + 12 && i < bytes.size() - 12; ++i)
        bytes[i] = char(bytes[i] ^ 0x5A);
    png.seek(0);
    png.write(bytes);
    png.close();

    frmBrowseDir browser;
    // Sized and shown so the cells are in sight and their pictures decoded, the only way the
    // damage is found.
    browser.resize(900, 700);
    browser.show();
    browser.dirSel()->setPath(folder);
    browser.cmdDisplay40_Click();
    // p02.jpg sorts after p01.png, second in the list.
    ASSERT_EQ(browser.fleSel()->item(1)->text(), "p02.jpg");
    QElapsedTimer clock;
    clock.start();
    // Waits until both damaged cells have dropped out, six cells becoming four.
    while (browser.cellCount() > 4 && clock.elapsed() < 10000)
        QTest::qWait(20);
    EXPECT_EQ(captions(browser), (QStringList{" 1. p01.png", " 3. p03.png", " 5. p05.png", " 6. p06.png"}));
    EXPECT_EQ(browser.markedCell(), 0);
    browser.ixTmb_MouseDown(1);
    browser.ixTmb_MouseUp(1);
    // After the close-up, cell 1 belongs to p03, and marking it selects p03 in the list.
    EXPECT_EQ(browser.fleSel()->currentItem()->text(), "p03.png") << "the cells that closed up answer for their own files";
    browser.cmdSelect_Click();
    EXPECT_EQ(browser.chosenPath(), folder + "/p03.png");
}

TEST(BrowseDir, EveryCaptionIsGreyAndShowsItsWholeNumber)
{
    const QString folder = scratchPath("long-names");
    QDir().mkpath(folder);
    QImage picture(16, 10, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QString longName = "a holiday picture with a long name.png";
    ASSERT_TRUE(picture.save(folder + "/" + longName));
    ASSERT_TRUE(picture.save(folder + "/b.png"));
    frmBrowseDir browser;
    browser.show();
    browser.dirSel()->setPath(folder);
    browser.cmdDisplay40_Click();
    ASSERT_EQ(browser.cellCount(), 2);
    QApplication::processEvents();
    // grab renders in device pixels, so points are scaled by the ratio before reading a colour.
    const QImage pane = browser.picMain()->viewport()->grab().toImage();
    for (int i = 0; i < 2; ++i) {
        // The caption's band is grey at both its ends, where no letter is drawn.
        const QRect band = browser.captionRect(i);
        const qreal ratio = pane.devicePixelRatio();
        // One pixel in from the band's corners, clear of the frame and any letter.
        for (const QPoint at : {band.topLeft() + QPoint(1, 1), band.bottomRight() - QPoint(1, 1)})
            EXPECT_EQ(pane.pixelColor(at * ratio), QColor(0x80, 0x80, 0x80)) << i;
    }
    EXPECT_EQ(browser.shownCaption(1), " 2. b.png");
    // A long name gives way; the number does not.
    const QString first = browser.shownCaption(0);
    // The name is shortened in its middle; the number and the extension stay.
    EXPECT_TRUE(first.startsWith(" 1. a ho") && first.endsWith(".png")) << first.toStdString();
    // cellCaption keeps the whole name; only the drawn caption is shortened.
    EXPECT_EQ(browser.cellCaption(0), " 1. " + longName);
    // The font comes from the pane's font and the band's height; the text must fit the band's
    // width and the font its height.
    const QFont captionFont = thumbCaptionFont(browser.picMain()->font(), browser.captionRect(0).height());
    EXPECT_LE(QFontMetrics(captionFont).horizontalAdvance(first), browser.captionRect(0).width());
    EXPECT_LE(QFontMetrics(captionFont).height(), browser.captionRect(0).height());
    // The album's captions are labels of the same size, fitted the same way.
    QLabel label;
    label.resize(browser.captionRect(0).size());
    // Four- and five-digit numbers leave less room for the name, yet stay whole.
    for (qint64 number : {1234LL, 98765LL}) {
        QLabel *caption = &label;
        setThumbCaption(caption, number, longName);
        const QString text = caption->text();
        EXPECT_TRUE(text.startsWith(QStringLiteral(" %1. ").arg(number))) << text.toStdString();
        EXPECT_LE(caption->fontMetrics().horizontalAdvance(text), caption->contentsRect().width()) << text.toStdString();
        // The tooltip holds the caption unshortened.
        EXPECT_EQ(caption->toolTip(), QStringLiteral(" %1. ").arg(number) + longName);
    }
}

TEST(BrowseDir, WhatCannotBeListedIsCountedUnderTheList)
{
    const QString folder = pictureFolder("browse-left-out", 2);
    // Names that are not valid UTF-8 (Latin-1 "café"), a file and a folder, and a pipe.
    const RawNamedFile latin1(QFile::encodeName(folder) + "/caf\xE9.png");
    const QByteArray latin1Folder = QFile::encodeName(folder) + "/\xE9t\xE9";
    ASSERT_EQ(::mkdir(latin1Folder.constData(), 0755), 0);
    NamedPipe pipe(folder + "/pipe.png");
    const RawNamedFile notAnImage(QFile::encodeName(folder) + "/r\xE9sum\xE9.txt");
    frmBrowseDir browser;
    browser.show();
    browser.dirSel()->setPath(folder);
    ::rmdir(latin1Folder.constData());
    EXPECT_EQ(frmBrowseDir::imageFilesOf(folder), (QStringList{"p01.png", "p02.png"}));
    // Four entries have odd names or types, and three are counted.
    EXPECT_EQ(browser.lblLeftOut()->text(), "3 files or folders could not be read and were left out.");
    EXPECT_TRUE(browser.lblLeftOut()->isVisible());

    // A folder where everything can be listed says nothing.
    browser.dirSel()->setPath(pictureFolder("browse-all-listed", 1));
    EXPECT_TRUE(browser.lblLeftOut()->text().isEmpty());
    EXPECT_FALSE(browser.lblLeftOut()->isVisible());
}

TEST(BrowseDir, AFolderThatCannotBeReadSaysSo)
{
    // Permissions bind every user but the super-user.
    if (ranInChildProcess(Account::Unprivileged))
        return;
    const QString folder = pictureFolder("browse-locked", 2);
    // Without read permission the folder's names cannot be listed.
    QFile::setPermissions(folder, QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    frmBrowseDir browser;
    browser.dirSel()->setPath(folder);
    // Put back before the checks, so a failing expectation leaves no locked folder.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(browser.fleSel()->count(), 0);
    EXPECT_EQ(browser.lblLeftOut()->text(), "This folder cannot be read: its files cannot be listed.");
}

TEST(BrowseDir, DisplayAllMakesNoWindowPerFile)
{
    // Every repaint walked one view and one label per file: a folder of 20,000 froze the
    // window for most of a minute.
    frmBrowseDir browser;
    browser.show();
    browser.dirSel()->setPath(pictureFolder("three-hundred", 300));
    QApplication::processEvents();
    // Display All may add at most two widgets: its 300 cells are painted, not built as widgets.
    const qsizetype before = browser.findChildren<QWidget *>().size();
    browser.cmdDisplayAll_Click();
    waitUntilFilled(browser);
    QApplication::processEvents();
    EXPECT_EQ(browser.cellCount(), 300);
    EXPECT_LE(browser.findChildren<QWidget *>().size(), before + 2);
}

TEST(BrowseDir, DisplayAllChecksTheFilesBeyondAPageOffTheWindowsThread)
{
    frmBrowseDir browser;
    browser.show();
    // Three damaged files, so 297 cells are expected once the check ends.
    browser.dirSel()->setPath(pictureFolder("checked-later", 300, {2, 150, 299}));
    browser.cmdDisplayAll_Click();
    // The press returns with a page of cells, the first marked and Select enabled at once.
    EXPECT_LE(browser.cellCount(), 40);
    EXPECT_EQ(browser.markedCell(), 0);
    EXPECT_TRUE(browser.cmdSelect()->isEnabled());
    // p002 is damaged, so cell 1 is the third file.
    EXPECT_EQ(browser.cellCaption(1), " 3. p003.png");
    waitUntilFilled(browser);
    ASSERT_EQ(browser.cellCount(), 297);
    // One damaged file lies before p149, so cell 147 is number 149; cell 148 skips the damaged
    // p150 to 151.
    EXPECT_EQ(browser.cellCaption(147), " 149. p149.png");
    EXPECT_EQ(browser.cellCaption(148), " 151. p151.png");
    EXPECT_EQ(browser.cellCaption(296), " 300. p300.png");
    EXPECT_EQ(browser.markedCell(), 0);

    // A press before the check ends stops it: the cells are the new page's alone.
    browser.cmdDisplayAll_Click();
    // Pressed at once, Display 40 stops the fill: page one of the folder less p002 leaves 39
    // cells.
    browser.cmdDisplay40_Click();
    EXPECT_FALSE(browser.isFilling());
    // Leaves time for any result of the stopped check to arrive and, wrongly, add cells.
    QTest::qWait(50);
    EXPECT_EQ(browser.cellCount(), 39);
}

TEST(BrowseDir, CellsInSightShowTheirPictures)
{
    frmBrowseDir browser;
    browser.resize(900, 700);
    browser.show();
    const QString folder = pictureFolder("pictures-in-sight", 60);
    browser.dirSel()->setPath(folder);
    browser.cmdDisplayAll_Click();
    waitUntilFilled(browser);
    const QRect cell = browser.cellRect(0);
    const auto centre = [&] {
        const QImage pane = browser.picMain()->viewport()->grab().toImage();
        return pane.pixelColor(cell.center() * pane.devicePixelRatio());
    };
    // The first cell turns the pictures' colour once its decode has arrived.
    waitFor([&] { return centre() == QColor(Qt::darkCyan); });
    EXPECT_EQ(centre(), QColor(Qt::darkCyan)) << "the picture, decoded off the window's thread";
}

TEST(BrowseDir, EscapeStopsTheListingOfAFolderAndSaysSo)
{
    // A folder of thousands of files is listed off the window's thread; Escape ends the
    // listing, not the window, and what was listed is not taken for the whole folder. The
    // folder is long enough that its listing cannot end before the window waits for it,
    // even under the sanitizers on a busy machine.
    constexpr int kFiles = 20000;
    const QString folder = scratchPath("listed-at-length");
    QDir().mkpath(folder);
    for (int i = 0; i < kFiles; ++i)
        ASSERT_TRUE(touchFile(folder + QStringLiteral("/p%1.png").arg(i, 5, 10, QLatin1Char('0'))));
    frmBrowseDir browser;
    browser.show();
    // Queued with no delay, the key reaches the window only once setPath's listing turns the event
    // loop.
    QTimer::singleShot(0, &browser, [&browser] { QTest::keyClick(&browser, Qt::Key_Escape); });
    browser.dirSel()->setPath(folder);
    EXPECT_TRUE(browser.isVisible()) << "Escape ended the listing, not the window";
    const int listed = browser.fleSel()->count();
    // Fewer than all: the listing stopped partway.
    ASSERT_LT(listed, kFiles);
    EXPECT_EQ(browser.lblLeftOut()->text(), QStringLiteral("The listing was stopped: %1 image files had been listed.").arg(listed));

    // Listed again to its end, it says nothing of the kind.
    browser.dirSel()->setPath(scratchPath());
    browser.dirSel()->setPath(folder);
    EXPECT_EQ(browser.fleSel()->count(), kFiles);
    EXPECT_TRUE(browser.lblLeftOut()->text().isEmpty());
}
