#include "platform/FolderChooser.h"
#include "collections/ThumbCaption.h"
#include "collections/frmBrowseDir.h"
#include "document/magnifier/frmMagWindow.h"
#include "platform/view/ImageView.h"
#include "support/ChildProcess.h"
#include "support/NamedPipe.h"
#include "support/RawNamedFile.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder of count small pictures named p01.png, p02.png, ...; damaged positions hold junk.
QString pictureFolder(const QString &name, int count, QList<int> damaged = {})
{
    const QString folder = scratchPath(name);
    QDir().mkpath(folder);
    QImage picture(16, 10, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    for (int i = 1; i <= count; ++i) {
        const QString path = folder + QStringLiteral("/p%1.png").arg(i, 2, 10, QLatin1Char('0'));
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

QStringList captions(const frmBrowseDir &b)
{
    QStringList out;
    for (int i = 0; i < b.cellCount(); ++i)
        out << b.lblTmb(i)->text();
    return out;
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
    EXPECT_EQ(frmBrowseDir::imageFilesOf(folder), (QStringList{"A.jpg", "b.TIF", "c.Png", "E.gif"}));
}

TEST(BrowseDir, PagesOfFortyWithTheirNumbers)
{
    frmBrowseDir browser;
    browser.dirSel()->setPath(pictureFolder("forty-one", 41));
    ASSERT_EQ(browser.fleSel()->count(), 41);
    EXPECT_EQ(browser.cellCount(), 1) << "nothing loads before a Display button";
    EXPECT_FALSE(browser.cmdSelect()->isEnabled());

    browser.cmdDisplay40_Click();
    EXPECT_EQ(browser.cellCount(), 40);
    EXPECT_EQ(browser.lblTmb(0)->text(), " 1. p01.png");
    EXPECT_FALSE(browser.tlbBarButton("prev")->isEnabled());
    EXPECT_TRUE(browser.tlbBarButton("next")->isEnabled());
    EXPECT_TRUE(browser.cmdSelect()->isEnabled());
    EXPECT_EQ(browser.ixTmb(0)->FrameStyle(), 3) << "the first cell is marked";
    EXPECT_EQ(browser.ixTmb(5)->geometry().top(), browser.ixTmb(9)->geometry().top()) << "five to a row";
    EXPECT_GT(browser.ixTmb(5)->geometry().top(), browser.ixTmb(4)->geometry().top());

    browser.tlbBar_ButtonClick("next");
    EXPECT_EQ(captions(browser), QStringList{" 41. p41.png"});
    EXPECT_TRUE(browser.tlbBarButton("prev")->isEnabled());
    EXPECT_FALSE(browser.tlbBarButton("next")->isEnabled());
    browser.tlbBar_ButtonClick("prev");
    EXPECT_EQ(browser.BrowsePage(), 1);
    EXPECT_FALSE(browser.tlbBarButton("prev")->isEnabled());

    browser.cmdDisplayAll_Click();
    EXPECT_EQ(browser.cellCount(), 41);
    EXPECT_FALSE(browser.tlbBarButton("prev")->isEnabled());
    EXPECT_FALSE(browser.tlbBarButton("next")->isEnabled());
}

TEST(BrowseDir, DamagedFilesTakeNoCellAndAnEmptyFolderShowsOneEmptyCell)
{
    frmBrowseDir browser;
    browser.dirSel()->setPath(pictureFolder("damaged", 5, {3}));
    browser.cmdDisplay40_Click();
    EXPECT_EQ(captions(browser), (QStringList{" 1. p01.png", " 2. p02.png", " 4. p04.png", " 5. p05.png"}));
    EXPECT_EQ(browser.cellPath(2), browser.dirSel()->path() + "/p04.png");

    const QString empty = scratchPath("nothing");
    QDir().mkpath(empty);
    browser.dirSel()->setPath(empty);
    browser.cmdDisplay40_Click();
    EXPECT_EQ(browser.cellCount(), 1);
    EXPECT_EQ(browser.ixTmb(0)->FileType(), 0);
    EXPECT_FALSE(browser.cmdSelect()->isEnabled());
    EXPECT_FALSE(browser.tlbBarButton("next")->isEnabled());
}

TEST(BrowseDir, PressMarksTheCellSelectsItsFileAndPreviewsItWhileHeld)
{
    frmBrowseDir browser;
    browser.show();
    browser.dirSel()->setPath(pictureFolder("six", 6));
    browser.cmdDisplay40_Click();
    QApplication::processEvents();

    QTest::mousePress(browser.ixTmb(3), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(browser.ixTmb(3)->FrameStyle(), 3);
    EXPECT_EQ(browser.ixTmb(0)->FrameStyle(), 0);
    EXPECT_EQ(browser.fleSel()->currentItem()->text(), "p04.png");
    ASSERT_TRUE(browser.magnifier());
    EXPECT_TRUE(browser.magnifier()->isVisible());
    EXPECT_EQ(browser.magnifier()->size(), QSize(260, 199)) << "a landscape picture";
    const QPoint cellCentre = browser.ixTmb(3)->mapToGlobal(browser.ixTmb(3)->rect().center());
    EXPECT_NEAR(browser.magnifier()->geometry().center().x(), cellCentre.x(), 1) << "centred on the cell";
    EXPECT_NEAR(browser.magnifier()->geometry().center().y(), cellCentre.y(), 1);
    QTest::mouseRelease(browser.ixTmb(3), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(browser.magnifier()->isVisible());

    browser.fleSel()->setCurrentRow(1);
    browser.fleSel_Click();
    EXPECT_EQ(browser.ixTmb(1)->FrameStyle(), 3) << "a click in the list marks its cell";
}

TEST(BrowseDir, SelectChoosesTheMarkedFileFromWhereItWasLoaded)
{
    frmBrowseDir browser;
    const QString first = pictureFolder("first", 3);
    browser.dirSel()->setPath(first);
    browser.cmdDisplay40_Click();
    browser.ixTmb_MouseDown(2);
    browser.ixTmb_MouseUp(2);
    // Another folder chosen without pressing Display: the marked cell still names its own file.
    browser.dirSel()->setPath(pictureFolder("second", 1));
    browser.cmdSelect_Click();
    EXPECT_EQ(browser.chosenPath(), first + "/p03.png");
    EXPECT_EQ(browser.result(), QDialog::Accepted);

    frmBrowseDir again;
    again.dirSel()->setPath(first);
    again.cmdDisplay40_Click();
    again.ixTmb_DblClick(1);
    EXPECT_EQ(again.chosenPath(), first + "/p02.png");
}

TEST(BrowseDir, OnlyFilesThatCanBeReadAreListed)
{
    const QString folder = pictureFolder("browse-special", 2);
    NamedPipe pipe(folder + "/pipe.png");
    ASSERT_EQ(::symlink("pipe.png", QFile::encodeName(folder + "/to-pipe.png").constData()), 0);
    ASSERT_EQ(::symlink("gone.png", QFile::encodeName(folder + "/dangling.png").constData()), 0);
    frmBrowseDir browser;
    browser.dirSel()->setPath(folder);
    EXPECT_EQ(frmBrowseDir::imageFilesOf(folder), (QStringList{"p01.png", "p02.png"}));
    browser.cmdDisplayAll_Click();
    EXPECT_EQ(browser.cellCount(), 2);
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
    jpeg.resize(whole.indexOf("\xFF\xDA") + 2);   // cut at the start of the scan
    jpeg.close();
    QFile png(folder + "/p04.png");
    ASSERT_TRUE(png.open(QIODevice::ReadWrite));
    QByteArray bytes = png.readAll();
    const qsizetype data = bytes.indexOf("IDAT") + 4;
    for (qsizetype i = data; i < data + 12 && i < bytes.size() - 12; ++i)
        bytes[i] = char(bytes[i] ^ 0x5A);
    png.seek(0);
    png.write(bytes);
    png.close();

    frmBrowseDir browser;
    browser.resize(900, 700);
    browser.show();
    browser.dirSel()->setPath(folder);
    browser.cmdDisplay40_Click();
    ASSERT_EQ(browser.fleSel()->item(1)->text(), "p02.jpg");
    QElapsedTimer clock;
    clock.start();
    while (browser.cellCount() > 4 && clock.elapsed() < 10000)
        QTest::qWait(20);
    EXPECT_EQ(captions(browser), (QStringList{" 1. p01.png", " 3. p03.png", " 5. p05.png", " 6. p06.png"}));
    EXPECT_EQ(browser.ixTmb(0)->FrameStyle(), 3);
    browser.ixTmb_MouseDown(1);
    browser.ixTmb_MouseUp(1);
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
    browser.dirSel()->setPath(folder);
    browser.cmdDisplay40_Click();
    ASSERT_EQ(browser.cellCount(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(browser.lblTmb(i)->autoFillBackground()) << i;
        EXPECT_EQ(browser.lblTmb(i)->palette().color(QPalette::Window), QColor(0x80, 0x80, 0x80)) << i;
    }
    EXPECT_EQ(browser.lblTmb(1)->text(), " 2. b.png");
    // A long name gives way; the number does not.
    const QString first = browser.lblTmb(0)->text();
    EXPECT_TRUE(first.startsWith(" 1. a ho") && first.endsWith(".png")) << first.toStdString();
    EXPECT_LE(browser.lblTmb(0)->fontMetrics().horizontalAdvance(first), browser.lblTmb(0)->contentsRect().width());
    for (qint64 number : {1234LL, 98765LL}) {
        QLabel *caption = browser.lblTmb(0);
        setThumbCaption(caption, number, longName);
        const QString text = caption->text();
        EXPECT_TRUE(text.startsWith(QStringLiteral(" %1. ").arg(number))) << text.toStdString();
        EXPECT_LE(caption->fontMetrics().horizontalAdvance(text), caption->contentsRect().width()) << text.toStdString();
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
    QFile::setPermissions(folder, QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    frmBrowseDir browser;
    browser.dirSel()->setPath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(browser.fleSel()->count(), 0);
    EXPECT_EQ(browser.lblLeftOut()->text(), "This folder cannot be read: its files cannot be listed.");
}
