/*
 * Drives the main document window as a user would and checks what it shows and keeps. Each test
 * clears the shared state, then starts a window through start with an optional command line.
 * Messages and modal dialogs are answered in advance through the ScriptedDialogs script, queued
 * before the action that asks them. The checks read global state from modVars and read sizes in
 * twips through the twips helpers. The frames keep fixed margins there: 80 twips between a frame
 * and what it holds, 130 from the form's right edge.
 */
#include "collections/frmAlbum.h"
#include "dialogs/MimeAppsList.h"
#include "dialogs/Registration.h"
#include "dialogs/frmExtAssoc.h"
#include "common/modVars.h"
#include "platform/Twips.h"
#include "document/PageListModel.h"
#include "document/ThumbnailStrip.h"
#include "document/frmImgClnt.h"
#include "tools/frmImgSize.h"
#include "platform/view/ImageView.h"
#include "platform/LongWork.h"
#include "platform/Registry.h"
#include "platform/SettingsNotice.h"
#include "support/ChildProcess.h"
#include "support/StripProbe.h"
#include "support/DocumentFixtures.h"
#include "support/ModalDriver.h"
#include "support/NamedPipe.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPaths.h"
#include "support/UsersLocale.h"

#include <QAction>
#include <QRadioButton>
#include <QPushButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QShowEvent>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

using dialogs::Answer;

namespace {

// SetUp only clears shared state. The window is made later by start, so a test can set registry
// values first, choose a command line, or make several windows in turn by resetting window.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override { resetSharedState(); }

    // Starts the program as it would start with commandLine.
    frmImgClnt &start(const QString &commandLine = {})
    {
        // The window is made, given its command line, sized and shown in that order, so the
        // command line is in place before the show that starts the program's work.
        window = std::make_unique<frmImgClnt>();
        window->setCommandLine(commandLine);
        window->resize(1000, 760);
        window->show();
        // Two rounds of events let posted start-up work, and work that it posts in turn, run
        // before start returns and the test checks the window.
        QApplication::processEvents();
        QApplication::processEvents();
        return *window;
    }

    // Each page count gets its own file name, doc3.tif for three pages, so documents of different
    // lengths in one test do not overwrite each other.
    QString faxDocument(int pages)
    {
        const QString path = scratchPath(QStringLiteral("doc%1.tif").arg(pages));
        writeFaxTiff(path, pages);
        return path;
    }

    bool enabled(const QString &item) const { return window->menuItem(item)->isEnabled(); }
    bool buttonEnabled(const QString &key) const { return window->toolButton(key)->isEnabled(); }
    // Each page adds its mark as 0 or 1. Tests use the sum to check that exactly one page is
    // marked after a plain click or a key move.
    int marked() const
    {
        int count = 0;
        for (int i = 0; i < window->pageCount(); ++i)
            count += window->isPageMarked(i);
        return count;
    }

    ScriptedDialogs script;
    std::unique_ptr<frmImgClnt> window;
};

} // namespace

TEST_F(MainWindowTest, CommandLineOpensAMultiPageTiff)
{
    // FileAssoc is set to "0" before the start and checked unchanged at the end, which shows that
    // a file on the command line suppresses the association offer.
    ASSERT_TRUE(registry::setAppValue("FileAssoc", "0").ok());
    const QString path = faxDocument(3);
    frmImgClnt &w = start(path);

    ASSERT_EQ(w.pageCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pageCaption(w.thumbnailStrip(), i), QStringLiteral("Page %1").arg(i + 1));
    EXPECT_TRUE(w.isPageMarked(0));
    EXPECT_EQ(marked(), 1);
    EXPECT_EQ(modVars.CurPage, 0);
    EXPECT_FALSE(modVars.ImageModified);
    EXPECT_FALSE(modVars.PageModified);
    EXPECT_EQ(modVars.CurFileType, 15);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("   Image Sorvane - ") + path);
    // The pages carry distinct marks that faxPageMark reads back; 10 is page 1's, and the tests
    // below expect 30 for page 3 and 50 for page 5.
    EXPECT_EQ(faxPageMark(w.ixMain()->CopyImageHandle().image), 10) << "page 1 is shown";
    EXPECT_TRUE(w.menuItem("mnuViewPageThumbs")->isChecked());
    EXPECT_EQ(w.zoomPanelText(), "100%");
    EXPECT_EQ(w.document().pageCount(), 3);
    EXPECT_EQ(registry::appValue("FileAssoc"), "0") << "no association offer when a file was given";
}

// A window manager places the window before it maps it; a message about the command line
// shown before then is centred on where the window is not. It waits for the window.
TEST_F(MainWindowTest, StartUpMessageWaitsUntilTheWindowIsOnScreen)
{
    const QString missing = scratchPath(QStringLiteral("no such file.tif"));
    window = std::make_unique<frmImgClnt>();
    window->setCommandLine(missing);
    // A QShowEvent sent by hand tells the window it is shown while it is not yet mapped; no
    // message may appear until show() maps it.
    QShowEvent shownButNotYetMapped;
    QApplication::sendEvent(window.get(), &shownButNotYetMapped);
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_TRUE(script.shownMessages().empty()) << "a message before the window is on screen";

    script.answerMessage(Answer::OK);
    window->show();
    // The message arrives through events after the window is mapped, not inside show(), so the
    // test polls for up to 2000 ms.
    ASSERT_TRUE(spinUntil([this] { return !script.shownMessages().empty(); }, 2000));
    EXPECT_EQ(script.shownMessages().size(), 1u) << "the start-up runs once";
    EXPECT_EQ(script.shownMessages()[0].text, QStringLiteral("The file \"%1\" does not exist.").arg(missing));
    // A further round of events checks that the real show did not run the start-up a second time.
    QApplication::processEvents();
    EXPECT_EQ(script.shownMessages().size(), 1u);
}

TEST_F(MainWindowTest, AssociationsAreOfferedOnceWithoutACommandLine)
{
    ASSERT_TRUE(registry::setAppValue("FileAssoc", "").ok());
    // The user takes the offer for PNG files.
    script.onModal([](QDialog *d) {
        auto *offer = qobject_cast<frmExtAssoc *>(d);
        EXPECT_TRUE(offer);
        if (!offer)
            return int(QDialog::Rejected);
        offer->check(".png")->setChecked(true);
        offer->cmdOK_Click();
        return offer->result();
    });
    script.answerMessage(Answer::Yes);   // make the program the default for them?
    script.answerMessage(Answer::OK);    // done
    start();
    // Three items are shown in order: the offer dialog, the Yes question and the OK notice.
    ASSERT_EQ(script.shown().size(), 3u);
    EXPECT_EQ(script.shown()[0].text, "frmExtAssoc");
    // The user's mime list must be readable, with the program's desktop id first among the
    // defaults for image/png.
    const std::optional<MimeAppsList> list = MimeAppsList::readUserFile();
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->isFirst(MimeAppsList::kDefaults, "image/png", registration::kDesktopId))
        << list->text().toStdString();
    EXPECT_EQ(registry::appValue("FileAssoc"), "1");
    EXPECT_EQ(window->windowTitle(), "   Image Sorvane");
    EXPECT_EQ(window->pageCount(), 0) << "no document, no page";

    // The next start offers nothing.
    window.reset();
    script.clear();
    start();
    EXPECT_TRUE(script.shown().empty());
}

TEST_F(MainWindowTest, ACancelledAssociationOfferIsNotMadeAgain)
{
    ASSERT_TRUE(registry::setAppValue("FileAssoc", "").ok());
    // Every modal dialog is rejected. The checks then show FileAssoc set to "1" anyway, while no
    // mime list file is written.
    script.onModal([](QDialog *) { return int(QDialog::Rejected); });
    start();
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].text, "frmExtAssoc");
    EXPECT_EQ(registry::appValue("FileAssoc"), "1") << "written even when the offer was cancelled";
    EXPECT_EQ(window->windowTitle(), "   Image Sorvane");
    EXPECT_EQ(window->pageCount(), 0) << "no document, no page";
    EXPECT_FALSE(QFileInfo::exists(MimeAppsList::userFilePath())) << "and nothing associated";
}

// Settings the user may not write: neither the registration nor the offer made can be kept.
// The user is told once, in the system's words, instead of meeting the offer at every start
// without a word.
TEST_F(MainWindowTest, SettingsThatCannotBeSavedAreToldOnce)
{
    // Root writes into read-only folders.
    if (ranInChildProcess(Account::Unprivileged))
        return;
    // An empty FileAssoc makes the offer due. The settings folder is then made read and execute
    // only, so writing the settings fails.
    ASSERT_TRUE(registry::setAppValue("FileAssoc", "").ok());
    const QString folder = QFileInfo(registry::storePath()).absolutePath();
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    script.answerMessage(Answer::OK);
    script.onModal([](QDialog *) { return int(QDialog::Rejected); });
    start();
    const auto messages = script.shownMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "Error");
    // The text quotes the store path and strerror(EACCES), the system's own words for a denied
    // permission.
    EXPECT_EQ(messages[0].text.toStdString(),
              "Image Sorvane's settings could not be saved, so they will not be the same at the next start:\n"
              "The file \"" + registry::storePath().toStdString() + "\" could not be written: " + std::strerror(EACCES) + ".");
    // The offer dialog is the second item, shown after the notice has been answered with OK.
    ASSERT_EQ(script.shown().size(), 2u);
    EXPECT_EQ(script.shown()[1].text, "frmExtAssoc") << "the offer follows the notice";
    // The value stays empty because nothing could be written.
    EXPECT_EQ(registry::appValue("FileAssoc"), "");

    // A later write that fails is not told again.
    registry::tellIfNotSaved(registry::setAppValue("FileAssoc", "1"));
    // tellIfNotSaved shows nothing for the second failure, so the count stays at one.
    EXPECT_EQ(script.shownMessages().size(), 1u);
    // Write permission is restored so the scratch folder can be cleaned after the test.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A settings file that is a named pipe (made by hand) would hold the start for ever: the
// program starts with its default settings instead and says once why.
TEST_F(MainWindowTest, ASettingsFileThatIsANamedPipeStartsWithTheDefaultsAndSaysWhyOnce)
{
    // The settings file is removed so that the named pipe can take its path.
    QFile::remove(registry::storePath());
    const NamedPipe pipe(registry::storePath());
    script.answerMessage(Answer::OK);
    // With default settings FileAssoc is unset, so the offer comes; rejecting it keeps the test to
    // the one notice.
    script.onModal([](QDialog *) { return int(QDialog::Rejected); });   // the defaults offer the associations
    start();
    EXPECT_FALSE(pipe.readerWaited()) << "the start waited on the pipe";
    const auto messages = script.shownMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "Error");
    EXPECT_EQ(messages[0].text.toStdString(),
              "The settings file " + registry::storePath().toStdString()
                  + " is a named pipe, not a regular file: Image Sorvane starts with its default settings, and neither "
                    "reads nor changes that file.");
    // The error comes first, then the offer dialog.
    ASSERT_EQ(script.shown().size(), 2u);
    EXPECT_EQ(script.shown()[1].text, "frmExtAssoc") << "the offer follows the notice";
    // A later write refused for the same reason is not told again.
    registry::tellIfNotSaved(registry::setAppValue("FileAssoc", "1"));
    EXPECT_EQ(script.shownMessages().size(), 1u);
}

// Desktop files the user once asked for, in a folder that no longer takes them, cannot follow
// the program: the start says so once; a start that has nothing to bring up to date writes
// nothing there and says nothing.
TEST_F(MainWindowTest, DesktopFilesThatCannotBeKeptCurrentAreToldOnceAtTheStart)
{
    // Root writes into read-only folders.
    if (ranInChildProcess(Account::Unprivileged))
        return;
    // FileAssoc "1" means the offer was already made. The applications folder is then made
    // read-only while it is empty.
    ASSERT_TRUE(registry::setAppValue("FileAssoc", "1").ok());
    const QString applications = QFileInfo(registration::desktopEntryPath()).absolutePath();
    ASSERT_TRUE(QDir().mkpath(applications));
    ASSERT_TRUE(QFile::setPermissions(applications, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    start();
    // With no desktop entry in the folder, the start has nothing to update, and the folder stays
    // empty.
    EXPECT_TRUE(script.shown().empty()) << "a start without desktop files to keep writes nothing and says nothing";
    EXPECT_TRUE(QDir(applications).isEmpty());

    window.reset();
    // The folder is made writable only long enough to write an entry for another program path,
    // then read-only again. The next start finds an entry to bring up to date and cannot write it.
    QFile::setPermissions(applications, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile entry(registration::desktopEntryPath());
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write(registration::desktopEntryText(QStringLiteral("/old/place/sorvane")).toUtf8());
    entry.close();
    ASSERT_TRUE(QFile::setPermissions(applications, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    script.answerMessage(Answer::OK);
    start();
    const auto messages = script.shownMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "Error");
    EXPECT_EQ(messages[0].text.toStdString(),
              "The desktop files that let Image Sorvane open the file types you associated with it could not be brought "
              "up to date with the program:\nThe file \"" + registration::desktopEntryPath().toStdString()
                  + "\" could not be written: " + std::strerror(EACCES) + ".");
    // Write permission is restored so the folder can be cleaned after the test.
    QFile::setPermissions(applications, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(MainWindowTest, AlbumOnTheCommandLineGoesToTheAlbumManager)
{
    // The album file does not exist beforehand; the start must create it empty.
    const QString album = scratchPath("holiday.dvl");
    QString shownPath;
    script.onModal([&](QDialog *d) {
        shownPath = qobject_cast<frmAlbum *>(d)->AlbumFileName();
        return 0;
    });
    // The two trailing spaces test trimming: the album manager must receive the path without them.
    start(album + "  ");
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].text, "frmAlbum");
    EXPECT_EQ(shownPath, album) << "the trimmed command line";
    EXPECT_TRUE(QFile::exists(album)) << "a missing album is created empty";
    EXPECT_EQ(window->pageCount(), 0) << "no document, no page";
}

TEST_F(MainWindowTest, AFileThatCannotBeReadLeavesNoHalfOpenDocument)
{
    const QString path = scratchPath("broken.tif");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The length is given because the literal holds a NUL after its first four bytes; 38 covers
    // the 37 characters and the closing NUL. The file begins like a TIFF header but has no
    // directory.
    f.write("II*\0garbage that is no TIFF directory", 38);
    f.close();
    script.answerMessage(Answer::OK);
    frmImgClnt &w = start(path);

    const auto messages = script.shownMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "Error");
    EXPECT_EQ(messages[0].icon, dialogs::Icon::Exclamation);
    // After the failure no half-open document remains: no name, type 0, the bare title, and an
    // Edit menu that is disabled.
    EXPECT_TRUE(modVars.CurFileName.isEmpty());
    EXPECT_EQ(modVars.CurFileType, 0);
    EXPECT_EQ(w.windowTitle(), "   Image Sorvane");
    EXPECT_FALSE(w.menu("mnuEdit")->menuAction()->isEnabled());
    EXPECT_TRUE(w.isVisible()) << "an error on the command line never ends the program";
}

TEST_F(MainWindowTest, BlankPathDoesNothing)
{
    frmImgClnt &w = start();
    const QString title = w.windowTitle();
    // A path of blanks only must leave the title and CurFileName unchanged.
    w.fnOpenImgFile("   ");
    EXPECT_EQ(w.windowTitle(), title);
    EXPECT_TRUE(modVars.CurFileName.isEmpty());
}

TEST_F(MainWindowTest, CancelOnTheSavePromptKeepsTheDocument)
{
    const QString path = faxDocument(3);
    frmImgClnt &w = start(path);
    // The flags are set by hand to stand for an edit. Cancel on the question makes fnCloseFile
    // return false and leaves pages, title and both flags as they were.
    modVars.ImageModified = true;
    modVars.PageModified = true;
    script.answerMessage(Answer::Cancel);

    EXPECT_FALSE(w.fnCloseFile(false));
    const auto messages = script.shownMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Image has been modified! Save changes?");
    EXPECT_EQ(messages[0].title, "Confirmation");
    EXPECT_EQ(messages[0].buttons, dialogs::Buttons::YesNoCancel);
    EXPECT_EQ(w.pageCount(), 3);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("   Image Sorvane - ") + path);
    EXPECT_TRUE(modVars.ImageModified);
    EXPECT_TRUE(modVars.PageModified);
}

TEST_F(MainWindowTest, ClosingWithoutADocumentAsksNothing)
{
    frmImgClnt &w = start();
    // With no document, fnCloseFile returns true without asking anything.
    EXPECT_TRUE(w.fnCloseFile(false));
    EXPECT_TRUE(script.shownMessages().empty());
}

TEST_F(MainWindowTest, PagingKeepsTheModifiedFlags)
{
    frmImgClnt &w = start(faxDocument(3));
    // Two Next clicks reach index 2, the third page. There Next is disabled and a third click
    // changes nothing.
    w.mnuViewNext_Click();
    w.mnuViewNext_Click();
    EXPECT_EQ(modVars.CurPage, 2);
    EXPECT_EQ(faxPageMark(w.ixMain()->CopyImageHandle().image), 30);
    EXPECT_FALSE(modVars.ImageModified);
    EXPECT_FALSE(w.toolButton("next")->isEnabled());
    EXPECT_TRUE(w.toolButton("previous")->isEnabled());

    w.mnuViewNext_Click(); // at the last page: no change
    EXPECT_EQ(modVars.CurPage, 2);

    modVars.ImageModified = true;
    // Going back with ImageModified set keeps it set, and PageModified stays false, so paging
    // changes neither flag.
    w.mnuViewPrev_Click();
    EXPECT_EQ(modVars.CurPage, 1);
    EXPECT_TRUE(modVars.ImageModified);
    EXPECT_FALSE(modVars.PageModified);
    EXPECT_TRUE(w.toolButton("next")->isEnabled());
    EXPECT_TRUE(w.toolButton("previous")->isEnabled());
    // From index 1, a second Prev reaches the first page, where Prev is disabled.
    w.mnuViewPrev_Click();
    EXPECT_FALSE(w.menuItem("mnuViewPrev")->isEnabled());
}

TEST_F(MainWindowTest, ShiftClickAddsAMarkWithoutChangingThePage)
{
    frmImgClnt &w = start(faxDocument(3));
    // Shift is pressed on the page view. With it held, a thumbnail click adds a mark and keeps
    // page 0 shown; the plain click afterwards leaves one mark and shows that page.
    QTest::keyPress(w.ixMain(), Qt::Key_Shift);
    ASSERT_TRUE(w.ShiftHeld());
    w.ixTmb_Click(2);
    QTest::keyRelease(w.ixMain(), Qt::Key_Shift);
    EXPECT_FALSE(w.ShiftHeld());
    EXPECT_EQ(modVars.CurPage, 0);
    EXPECT_EQ(marked(), 2);
    w.ixTmb_Click(1);
    EXPECT_EQ(marked(), 1);
    EXPECT_EQ(modVars.CurPage, 1);
}

// Shift let go while a change of the page runs (its input held) is not left held: a click
// on a thumbnail afterwards shows that page instead of marking it.
TEST_F(MainWindowTest, ShiftLetGoDuringLongWorkIsNotLeftHeld)
{
    frmImgClnt &w = start(faxDocument(3));
    QTest::keyPress(w.ixMain(), Qt::Key_Shift);
    ASSERT_TRUE(w.ShiftHeld());
    // The change waits until Shift has been let go while it runs.
    std::atomic<bool> letGo = false;
    // The runner wraps each job of the page view. After the job it waits until letGo is set, up to
    // 5000 ms in 5 ms steps, so the page change is still running when Shift is released.
    w.ixMain()->setWorkRunner([&letGo](std::function<void()> job) {
        return longwork::runJob([&letGo, job = std::move(job)] {
            job();
            for (int waited = 0; !letGo && waited < 5000; waited += 5)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }, {QStringLiteral("Changing the page..."), true});
    });
    // Twenty milliseconds in, a timer on the page view releases Shift and sets letGo. The ASSERT
    // on letGo afterwards shows that the release happened while the turn ran.
    QTimer::singleShot(20, w.ixMain(), [&] {
        QTest::keyRelease(w.ixMain(), Qt::Key_Shift);
        letGo = true;
    });
    w.mnuToolsRight_Click();
    ASSERT_TRUE(letGo);
    // The pages are 200 x 260, so a width of 260 shows a quarter turn.
    EXPECT_EQ(w.ixMain()->ImageWidth(), 260) << "the page turned";
    EXPECT_FALSE(w.ShiftHeld());
    w.ixTmb_Click(1);
    EXPECT_EQ(modVars.CurPage, 1) << "the click showed page 2";
    EXPECT_EQ(marked(), 1);
}

TEST_F(MainWindowTest, MenuAndToolbarStates)
{
    frmImgClnt &w = start();
    // No document.
    EXPECT_FALSE(enabled("mnuEdit"));
    EXPECT_FALSE(enabled("mnuFileSave"));
    EXPECT_FALSE(enabled("mnuFileClose"));
    EXPECT_TRUE(enabled("mnuArchive"));
    // The test scanner sets ScannerPresent; the scanner commands checked here depend on it.
    ASSERT_TRUE(modVars.ScannerPresent) << "the test scanner";
    EXPECT_TRUE(enabled("mnuScanner"));
    EXPECT_TRUE(buttonEnabled("scannew"));
    EXPECT_FALSE(buttonEnabled("scanappend"));
    EXPECT_FALSE(enabled("mnuScanPage"));
    EXPECT_TRUE(buttonEnabled("open"));
    EXPECT_FALSE(buttonEnabled("save"));
    EXPECT_FALSE(buttonEnabled("selhand"));

    // A multi-page TIFF.
    w.fnOpenImgFile(faxDocument(2));
    EXPECT_TRUE(enabled("mnuEdit"));
    EXPECT_TRUE(enabled("mnuFileClose"));
    EXPECT_TRUE(enabled("mnuEditAppend"));
    EXPECT_TRUE(enabled("mnuScanAppend"));
    EXPECT_TRUE(buttonEnabled("scaninsert"));
    EXPECT_TRUE(enabled("mnuScanPage"));
    EXPECT_TRUE(buttonEnabled("save"));
    EXPECT_TRUE(w.toolButton("selhand")->isChecked()) << "a document starts in the hand mode";
    EXPECT_TRUE(w.menuItem("mnuViewPageThumbs")->isChecked());

    // A JPEG: single-page type.
    ASSERT_TRUE(w.fnCloseFile(true));
    // Closing with fnCloseFile(true) disables Edit again and unchecks the hand mode.
    EXPECT_FALSE(enabled("mnuEdit"));
    EXPECT_FALSE(w.toolButton("selhand")->isChecked());
    const QString jpeg = scratchPath("photo.jpg");
    writeJpeg(jpeg);
    w.fnOpenImgFile(jpeg);
    // The JPEG gives type 8 and one page. The append commands are disabled, the view is page only,
    // and the strip is hidden.
    EXPECT_EQ(modVars.CurFileType, 8);
    EXPECT_EQ(w.pageCount(), 1);
    EXPECT_FALSE(enabled("mnuEditAppend"));
    EXPECT_FALSE(enabled("mnuScanAppend")) << "a single-page file";
    EXPECT_FALSE(buttonEnabled("scaninsert"));
    EXPECT_TRUE(w.menuItem("mnuViewPageOnly")->isChecked());
    EXPECT_FALSE(w.fraTmb()->isVisible());

    // A new blank image: no name, type 0.
    ASSERT_TRUE(w.fnCloseFile(true));
    // The new image must come out 64 pixels wide at 24 bits per pixel. It has no file name, so
    // mnuFileClose is off while the toolbar's close stays on.
    ASSERT_TRUE(w.fnNewImgFile(64, 48, 24, 0xFFFFFF));
    EXPECT_EQ(w.windowTitle(), "   Image Sorvane - New File");
    EXPECT_FALSE(enabled("mnuFileClose"));
    EXPECT_TRUE(buttonEnabled("close"));
    EXPECT_FALSE(enabled("mnuEditAppend"));
    EXPECT_TRUE(enabled("mnuScanAppend")) << "a new image counts as several pages";
    EXPECT_EQ(w.pageCount(), 1);
    EXPECT_EQ(w.ixMain()->ImageWidth(), 64);
    EXPECT_EQ(w.ixMain()->BitsPerPixel(), 24);
}

TEST_F(MainWindowTest, WithoutAScannerTheScannerCommandsStayDisabled)
{
    frmImgClnt &w = start();
    // The flag is cleared after the start, so the no-document state is applied again by hand to
    // pick it up. After the open, it is cleared again and both states are reapplied before the
    // checks.
    modVars.ScannerPresent = false;
    w.fnSetNoDocState();
    EXPECT_FALSE(enabled("mnuScanner"));
    EXPECT_FALSE(buttonEnabled("scannew"));
    w.fnOpenImgFile(faxDocument(2));   // runs both states again
    modVars.ScannerPresent = false;
    w.fnSetNoDocState();
    w.fnSetDocState();
    for (const char *key : {"scannew", "scanappend", "scaninsert", "scanoverwrite"})
        EXPECT_FALSE(buttonEnabled(key)) << key;
    EXPECT_FALSE(enabled("mnuScanner"));
    EXPECT_FALSE(enabled("mnuScanAppend"));
}

TEST(ZoomPanel, TextOfAZoomFactor)
{
    // Each factor goes through float, as the view stores it. The texts pin the exact digits:
    // 72.89% for 0.729, and whole percents such as 90% and 125% carry no decimals.
    const std::pair<double, const char *> cases[] = {
        {0.9, "90%"}, {0.59049, "59.04%"}, {0.729, "72.89%"}, {0.3333333, "33.33%"}, {1.25, "125%"},
        {4.0, "400%"}, {0.2, "20%"}, {1.1, "110%"},
    };
    for (const auto &[factor, text] : cases)
        EXPECT_EQ(zoomPanelTextFor(double(float(factor))), QString::fromLatin1(text)) << factor;
}

TEST(ZoomPanel, AGermanUserReadsTheZoomWithTheDecimalComma)
{
    // The German locale holds for this scope. The text uses the decimal comma and no thousands
    // separator, as 21966,67% for 219.6667 shows.
    const UsersLocale german(UsersLocale::german());
    const std::pair<double, const char *> cases[] = {
        {0.2995, "29,95%"}, {0.59049, "59,04%"}, {0.729, "72,89%"}, {1.25, "125%"}, {219.6667, "21966,67%"},
    };
    for (const auto &[factor, text] : cases)
        EXPECT_EQ(zoomPanelTextFor(double(float(factor))), QString::fromLatin1(text)) << factor;
}

TEST_F(MainWindowTest, ZoomCommandsAndTheirLimits)
{
    frmImgClnt &w = start(faxDocument(1));
    // Zoom In from 3.8 stops at 4.0 and Zoom Out from 0.21 stops at 0.2, the two limits. From 1.0,
    // Zoom In gives 110%.
    w.mnuZoom025_Click();
    EXPECT_EQ(w.zoomPanelText(), "25%");
    w.ixMain()->ZoomToFactor(double(3.8f));
    w.mnuZoomIn_Click();
    EXPECT_FLOAT_EQ(float(w.ixMain()->ZoomFactor()), 4.0f);
    EXPECT_EQ(w.zoomPanelText(), "400%");
    w.ixMain()->ZoomToFactor(double(0.21f));
    w.mnuZoomOut_Click();
    EXPECT_FLOAT_EQ(float(w.ixMain()->ZoomFactor()), 0.2f);
    EXPECT_EQ(w.zoomPanelText(), "20%");
    w.ixMain()->ZoomToFactor(1.0);
    w.mnuZoomIn_Click();
    EXPECT_EQ(w.zoomPanelText(), "110%");

    // Zoom to width resets the horizontal scroll to 0.
    w.ixMain()->setScrollX(50);
    w.mnuZoomWidth_Click();
    EXPECT_EQ(w.ixMain()->ScrollX(), 0);
    EXPECT_TRUE(w.zoomPanelText().endsWith('%'));
    // Closing the document clears the panel text and returns the factor to 1.0.
    w.fnCloseFile(true);
    EXPECT_EQ(w.zoomPanelText(), "");
    EXPECT_DOUBLE_EQ(w.ixMain()->ZoomFactor(), 1.0);
}

TEST_F(MainWindowTest, ZoomInNeverShrinksAndZoomOutNeverGrowsAFitBeyondTheLimits)
{
    // A fit may go past 400 % (a tiny picture) or below 20 % (a large page).
    struct Case { int width; int height; void (frmImgClnt::*command)(); bool in; };
    // A 3 x 3 page fits above 400% and a 4000 x 6000 page below 20%. The ASSERT on the fit checks
    // that each command starts outside the limits.
    const Case cases[] = {
        {3, 3, &frmImgClnt::mnuZoomIn_Click, true},
        {3, 3, &frmImgClnt::mnuZoomOut_Click, false},
        {4000, 6000, &frmImgClnt::mnuZoomOut_Click, false},
        {4000, 6000, &frmImgClnt::mnuZoomIn_Click, true},
    };
    for (const Case &c : cases) {
        const QString path = scratchPath(QStringLiteral("fit%1.tif").arg(c.width));
        writeFaxTiff(path, 1, c.width, c.height);
        frmImgClnt &w = start(path);
        w.mnuZoomPage_Click();
        const double fitted = w.ixMain()->ZoomFactor();
        ASSERT_TRUE(fitted > 4.0 || fitted < 0.2) << fitted;
        (w.*c.command)();
        const double after = w.ixMain()->ZoomFactor();
        if (c.in)
            EXPECT_GE(after, fitted) << c.width << " zoomed in";
        else
            EXPECT_LE(after, fitted) << c.width << " zoomed out";
        EXPECT_EQ(w.zoomPanelText(), zoomPanelTextFor(after));
        // The window is reset each round so start makes a fresh one for the next file.
        window.reset();
    }
}

TEST_F(MainWindowTest, ThumbnailColumns)
{
    frmImgClnt &w = start(faxDocument(6));
    struct Case { int viewportWidth; int secondThumbLeft; };
    // 3760 twips hold two cells exactly and still give one column; 3761 give two.
    const Case cases[] = {{3760, 280}, {3761, 1740 + 280}, {280, 280}, {200, 280}};
    for (const Case &c : cases) {
        // The strip frame is set 80 twips wider than the viewport, its margin. A height of 100000
        // twips keeps all six thumbnails in view without a scroll bar. Cells sit 1740 twips apart
        // after a 280 gap, so 280 + 2 x 1740 = 3760, and two columns need one twip more.
        twips::setWidth(w.fraTmb(), c.viewportWidth + 80);
        twips::setWidth(w.picMain(), c.viewportWidth);
        twips::setHeight(w.picMain(), 100000);
        w.fnOrganizeThumbs();
        EXPECT_EQ(w.thumbnailStrip()->thumbRectTwips(1).left(), c.secondThumbLeft) << c.viewportWidth;
        EXPECT_EQ(w.thumbnailStrip()->thumbRectTwips(1).width(), 1460) << "no scroll bar: normal size";
        EXPECT_FALSE(w.vsTmb()->isVisibleTo(w.fraTmb()));
    }
}

TEST_F(MainWindowTest, NarrowThumbnailsWhenOneColumnScrolls)
{
    frmImgClnt &w = start(faxDocument(6));
    // The viewport is 2020 twips wide and 4000 high: one column whose six cells overflow. The
    // scroll bar appears and the cells narrow to 1220 x 1525, spaced 1525 + 280 = 1805 apart.
    twips::setWidth(w.fraTmb(), 2100);
    twips::setWidth(w.picMain(), 2020);
    twips::setHeight(w.picMain(), 4000);
    w.fnOrganizeThumbs();
    EXPECT_EQ(w.thumbnailStrip()->thumbRectTwips(0).width(), 1220);
    EXPECT_EQ(w.thumbnailStrip()->thumbRectTwips(0).height(), 1525);
    EXPECT_EQ(w.thumbnailStrip()->thumbRectTwips(1).top() - w.thumbnailStrip()->thumbRectTwips(0).top(), 1805);
    EXPECT_TRUE(w.vsTmb()->isVisibleTo(w.fraTmb()));
    // The scroll bar steps by 200 twips. Its maximum is the amount picChild overflows the
    // 4000-twip viewport, divided by 200 and rounded.
    EXPECT_EQ(w.vsTmb()->maximum(), qRound((twips::Height(w.picChild()) - 4000) / 200.0));

    // Scrolling the last page into view puts the gap below it at the viewport's bottom.
    w.ixTmb_Click(5);
    // The bottom is the last cell's bottom plus the 280 gap. The scroll value brings it to the
    // viewport's bottom, and picChild's Top moves 200 twips per step.
    const int bottom = w.thumbnailStrip()->thumbRectTwips(5).top() + w.thumbnailStrip()->thumbRectTwips(5).height() + 280;
    EXPECT_EQ(w.vsTmb()->value(), int(std::nearbyint((bottom - 4000) / 200.0)));
    EXPECT_EQ(twips::Top(w.picChild()), -200 * w.vsTmb()->value());
}

TEST_F(MainWindowTest, DeletingMarkedPagesKeepsPagesAndAnnotationsAligned)
{
    frmImgClnt &w = start(faxDocument(5));
    // Each page gets its own data, so the check after the deletion can show whether the data
    // stayed with its page.
    for (int i = 0; i < 5; ++i)
        w.document().setPageData(i, QByteArray("layer-") + QByteArray::number(i));
    // Page 4 is clicked, then page 2 is added with Shift, so indices 1 and 3 are marked and index
    // 3 is shown.
    w.ixTmb_Click(3);
    QTest::keyPress(w.ixMain(), Qt::Key_Shift);
    w.ixTmb_Click(1);
    QTest::keyRelease(w.ixMain(), Qt::Key_Shift);
    ASSERT_EQ(modVars.CurPage, 3);
    script.answerMessage(Answer::Yes);

    w.mnuEditDelete_Click();

    EXPECT_EQ(script.shownMessages().back().text, "Are you sure you want to delete the selected image(s)?");
    ASSERT_EQ(w.pageCount(), 3);
    // Pages 1, 3 and 5 remain, with page 3 at index 1 now shown. The data of old indices 2 and 4
    // moved with their pages to 1 and 2.
    EXPECT_EQ(modVars.CurPage, 1);
    EXPECT_EQ(pageCaption(w.thumbnailStrip(), 0), "Page 1");
    EXPECT_EQ(pageCaption(w.thumbnailStrip(), 1), "Page 3");
    EXPECT_EQ(pageCaption(w.thumbnailStrip(), 2), "Page 5");
    EXPECT_EQ(faxPageMark(w.document().pageImage(2)->image), 50);
    EXPECT_EQ(w.pageCount(), 3);
    EXPECT_EQ(w.document().PageData(1), "layer-2");
    EXPECT_EQ(w.document().PageData(2), "layer-4");
    EXPECT_EQ(marked(), 1);
    EXPECT_TRUE(w.isPageMarked(1));
    EXPECT_TRUE(modVars.ImageModified);
}

TEST_F(MainWindowTest, TheLastPageCannotBeDeleted)
{
    frmImgClnt &w = start(faxDocument(1));
    // Deleting the only page shows an error, answered with OK; nothing is deleted and the image is
    // not modified.
    script.answerMessage(Answer::OK);
    w.mnuEditDelete_Click();
    EXPECT_EQ(w.pageCount(), 1);
    EXPECT_EQ(script.shownMessages().back().title, "Error");
    EXPECT_FALSE(modVars.ImageModified);
}

TEST_F(MainWindowTest, DeleteKeyOnAThumbnailRunsEditDelete)
{
    frmImgClnt &w = start(faxDocument(3));
    w.ixTmb_Click(2);
    script.answerMessage(Answer::No);
    // 46 and 27 are the Windows virtual-key codes of Delete and Escape. Delete asks its question,
    // and No keeps three pages; Escape asks nothing.
    w.ixTmb_KeyDown(2, 46, 0);
    EXPECT_EQ(script.shownMessages().size(), 1u);
    EXPECT_EQ(w.pageCount(), 3);
    w.ixTmb_KeyDown(2, 27, 0); // Esc without a paste does nothing
    EXPECT_EQ(script.shownMessages().size(), 1u);
}

// Drags the divider between the strip and the page by dx pixels, as the mouse does.
void dragDivider(frmImgClnt &w, int dx)
{
    // QSplitter never shows handle 0, so handle 1 is the one between the strip and the page. The
    // events go straight to it: a press at its centre, a move by dx with the left button held, and
    // a release.
    QSplitterHandle *handle = w.splitter()->handle(1);
    const QPointF from(handle->width() / 2.0, handle->height() / 2.0);
    const QPointF to = from + QPointF(dx, 0);
    auto send = [handle](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, handle->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(handle, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// The divider stops 2,100 twips from either edge of the window; the page view inside its
// frame follows every move.
TEST_F(MainWindowTest, DividerKeepsRoomForTheStripAndThePage)
{
    frmImgClnt &w = start(faxDocument(3));
    QSplitter *splitter = w.splitter();
    const int startWidth = w.fraTmb()->width();
    // The strip starts 2100 twips wide and the handle is 75 twips.
    EXPECT_EQ(startWidth, twips::pixelsX(2100));
    EXPECT_EQ(splitter->handleWidth(), twips::pixelsX(75));

    struct Case {
        const char *name;
        int dx;
        std::function<int()> expectedStrip;
    };
    // The strip cannot go below 2070 twips, and the page keeps at least 1970. The cases run in
    // order, each from where the last left the divider, so the middle case starts from the
    // right-edge stop.
    const int stripFloor = twips::pixelsX(2100 - 30);
    const int room = splitter->width() - splitter->handleWidth();
    const Case cases[] = {
        {"a little wider", 60, [&] { return startWidth + 60; }},
        {"past the left edge", -2000, [&] { return stripFloor; }},
        {"past the right edge", 5000, [&] { return room - twips::pixelsX(2100 - 130); }},
        {"back into the middle", -(room / 2), [&] { return room - twips::pixelsX(2100 - 130) - room / 2; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dragDivider(w, c.dx);
        EXPECT_EQ(w.fraTmb()->width(), c.expectedStrip());
        // The three widths always fill the splitter. The page view is 80 twips narrower than its
        // frame, and picMain at most 80 narrower than the strip.
        EXPECT_EQ(w.fraTmb()->width() + splitter->handleWidth() + w.fraEdt()->width(), splitter->width());
        EXPECT_EQ(twips::Width(w.ixMain()), twips::Width(w.fraEdt()) - 80);
        EXPECT_LE(twips::Width(w.picMain()), twips::Width(w.fraTmb()) - 80);
    }
}

TEST_F(MainWindowTest, WiderWindowWidensThePageAndKeepsTheStrip)
{
    frmImgClnt &w = start(faxDocument(3));
    dragDivider(w, 90);
    const int strip = w.fraTmb()->width();
    const int page = w.fraEdt()->width();
    // Growing the window widens only the page frame, by the same 200 pixels, while the strip keeps
    // its dragged width. The page view keeps margins of 80 twips across and 180 down.
    w.resize(w.width() + 200, w.height() + 100);
    QApplication::processEvents();
    EXPECT_EQ(w.fraTmb()->width(), strip);
    EXPECT_EQ(w.fraEdt()->width(), page + 200);
    EXPECT_EQ(twips::Width(w.ixMain()), twips::Width(w.fraEdt()) - 80);
    EXPECT_EQ(twips::Height(w.ixMain()), twips::Height(w.fraEdt()) - 180);
    // The splitter's right edge stays 130 twips from the form's, within 15 twips, one pixel.
    EXPECT_NEAR(twips::Left(w.splitter()) + twips::Width(w.splitter()), w.formWidth() - 130, 15);
}

TEST_F(MainWindowTest, LayoutsKeepTheDividerPosition)
{
    frmImgClnt &w = start(faxDocument(3));
    dragDivider(w, 60);
    const int strip = w.fraTmb()->width();
    // Page Only hides the strip and gives the page frame the whole splitter; Thumbs Only does the
    // reverse. With both shown again, the strip gets back its dragged width.
    w.mnuViewPageOnly_Click();
    EXPECT_FALSE(w.fraTmb()->isVisible());
    EXPECT_EQ(w.fraEdt()->geometry(), w.splitter()->rect()) << "the page takes the strip's room";
    EXPECT_EQ(twips::Width(w.ixMain()), twips::Width(w.fraEdt()) - 80);
    w.mnuViewThumbsOnly_Click();
    EXPECT_FALSE(w.fraEdt()->isVisible());
    EXPECT_EQ(w.fraTmb()->geometry(), w.splitter()->rect());
    // Within a pixel (15 twips) of the frame margin.
    EXPECT_NEAR(twips::Left(w.splitter()) + twips::Width(w.fraTmb()), w.formWidth() - 130, 15);
    w.mnuViewPageThumbs_Click();
    EXPECT_TRUE(w.fraTmb()->isVisible());
    EXPECT_TRUE(w.fraEdt()->isVisible());
    EXPECT_EQ(w.fraTmb()->width(), strip);
    EXPECT_TRUE(w.menuItem("mnuViewPageThumbs")->isChecked());
    EXPECT_FALSE(w.menuItem("mnuViewPageOnly")->isChecked());
}

TEST_F(MainWindowTest, ToolbarKeysDispatchExactly)
{
    frmImgClnt &w = start(faxDocument(3));
    // Keys are matched case-sensitively: "Next" does nothing and "next" pages forward.
    w.tbrImage_ButtonClick("Next"); // wrong case: nothing
    EXPECT_EQ(modVars.CurPage, 0);
    w.tbrImage_ButtonClick("next");
    EXPECT_EQ(modVars.CurPage, 1);
    // The mode buttons are exclusive: checking selrect unchecks selhand.
    w.tbrMode_ButtonClick("selrect");
    EXPECT_TRUE(w.toolButton("selrect")->isChecked());
    EXPECT_FALSE(w.toolButton("selhand")->isChecked());
}

TEST_F(MainWindowTest, PopupCopyAndProperties)
{
    frmImgClnt &w = start(faxDocument(3));
    // Before any right-click the properties describe page 1.
    QString pages;
    // The properties are read before any right-click, so they describe the shown page and its
    // document: lblNumPages reads 3.
    script.onModal([&](QDialog *d) {
        pages = d->findChild<QLabel *>("lblNumPages")->text();
        return int(QDialog::Accepted);
    });
    w.mnuFileProperties_Click();
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].text, "frmImgProp");
    EXPECT_EQ(pages, "3");

    // Button 2 is the right button. The click sets PopupThumbIndex and also shows that page, so
    // the popup's Copy puts page 3, with mark 30, on the clipboard.
    w.ixTmb_MouseDown(2, 2, 0, 0, 0);   // right button on page 3
    EXPECT_EQ(modVars.PopupThumbIndex, 2);
    EXPECT_EQ(modVars.CurPage, 2);
    w.menuItem("mnuPopTmbCopy")->trigger();
    EXPECT_EQ(faxPageMark(QGuiApplication::clipboard()->image()), 30);
}

TEST_F(MainWindowTest, TheWheelScrollsTheStripAndTheThumbnailsOnlyGrid)
{
    // Forty pages make the strip scroll in both views.
    frmImgClnt &w = start(faxDocument(40));
    auto turnWheelOver = [&](QWidget *target, int notches) {
        const QPointF at(5, 5);
        // Each notch is an angle delta of -120, a turn downwards, so 2 notches go down and -1
        // comes back up.
        QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &wheel);
    };
    for (const bool thumbsOnly : {false, true}) {
        SCOPED_TRACE(thumbsOnly ? "thumbnails only" : "strip");
        if (thumbsOnly)
            w.mnuViewThumbsOnly_Click();
        QApplication::processEvents();
        ASSERT_TRUE(w.vsTmb()->isVisibleTo(w.fraTmb()));
        w.vsTmb()->setValue(0);
        turnWheelOver(w.thumbnailStrip(), 2);   // over the thumbnails
        const int afterTwo = w.vsTmb()->value();
        EXPECT_GT(afterTwo, 0) << "down the strip";
        EXPECT_EQ(twips::Top(w.picChild()), -200 * afterTwo) << "the thumbnails moved with it";
        turnWheelOver(w.picChild(), -1);   // between thumbnails, back up
        EXPECT_LT(w.vsTmb()->value(), afterTwo);
    }
}

TEST_F(MainWindowTest, TheKeyboardScrollsThePageAndReachesTheStripWhoseArrowsMoveBetweenPages)
{
    const QString path = scratchPath(QStringLiteral("twenty.tif"));
    // Twenty pages of 600 x 780 at 200% exceed the view, so Page Down and Right have room to
    // scroll.
    writeFaxTiff(path, 20, 600, 780);
    frmImgClnt &w = start(path);
    w.mnuViewPageThumbs_Click();
    w.mnuZoom200_Click();   // far larger than the view
    QApplication::setActiveWindow(&w);
    w.ixMain()->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(w.ixMain()->hasFocus());
    QTest::keyClick(w.ixMain(), Qt::Key_PageDown);
    EXPECT_GT(w.ixMain()->ScrollY(), 0) << "Page Down scrolls the page";
    QTest::keyClick(w.ixMain(), Qt::Key_Right);
    EXPECT_GT(w.ixMain()->ScrollX(), 0) << "Right scrolls it sideways";

    // Tab, and no mouse, reaches the strip.
    ThumbnailStrip *strip = w.thumbnailStrip();
    // Tab is pressed up to 40 times from whatever holds focus until the strip has it.
    for (int tabs = 0; tabs < 40 && !strip->hasFocus(); ++tabs)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(strip->hasFocus());
    struct Step { Qt::Key key; int page; };
    // Down and Right go to the next page and Up and Left to the previous; Left at page 0 stays.
    // Each move marks only the shown page.
    const Step steps[] = {
        {Qt::Key_Down, 1}, {Qt::Key_Right, 2}, {Qt::Key_Up, 1}, {Qt::Key_Left, 0}, {Qt::Key_Left, 0},
        {Qt::Key_Down, 1}, {Qt::Key_Down, 2},
    };
    for (const Step &s : steps) {
        QTest::keyClick(strip, s.key);
        EXPECT_EQ(modVars.CurPage, s.page) << QTest::toString(s.key);
        EXPECT_TRUE(w.isPageMarked(modVars.CurPage));
        EXPECT_EQ(marked(), 1);
    }
    EXPECT_EQ(faxPageMark(w.ixMain()->CopyImageHandle().image), 30) << "the page moved to is shown";
    w.ixTmb_Click(19);
    QTest::keyClick(strip, Qt::Key_Down);
    EXPECT_EQ(modVars.CurPage, 19) << "the last page stays";

    // In Thumbs Only, Up and Down move a row of the grid.
    w.mnuViewThumbsOnly_Click();
    QApplication::processEvents();
    // In Thumbs Only the grid has between 2 and 19 columns. Down from page 0 goes to index
    // columns, Right one further, and Up back a row to 1.
    const int columns = strip->columns();
    ASSERT_GT(columns, 1);
    ASSERT_LT(columns, 20);
    w.ixTmb_Click(0);
    QTest::keyClick(strip, Qt::Key_Down);
    EXPECT_EQ(modVars.CurPage, columns);
    QTest::keyClick(strip, Qt::Key_Right);
    EXPECT_EQ(modVars.CurPage, columns + 1);
    QTest::keyClick(strip, Qt::Key_Up);
    EXPECT_EQ(modVars.CurPage, 1);
}

TEST_F(MainWindowTest, TheShownPagesThumbnailFollowsRotateCropAndUndo)
{
    frmImgClnt &w = start(faxDocument(3));   // pages of 200 x 260
    w.ixTmb_Click(1);
    PageListModel &model = w.thumbnailStrip()->model();
    // The shape of a page's thumbnail once it has been made, asking for it first.
    auto thumbnailShape = [&](int row, QSize expected) {
        // Asking for DecorationRole first starts the thumbnail. The poll then waits for a ready
        // image that fills the rendition box at its aspect ratio, within 0.05 of the expected
        // shape.
        model.data(model.index(row), Qt::DecorationRole);
        return spinUntil([&] {
            const QImage made = model.data(model.index(row), PageListModel::ReadyRenditionRole).value<QImage>();
            return !made.isNull() && made.size() == made.size().scaled(model.renditionBox(), Qt::KeepAspectRatio)
                && std::abs(double(made.width()) / made.height() - double(expected.width()) / expected.height()) < 0.05;
        });
    };
    ASSERT_TRUE(thumbnailShape(1, {200, 260}));

    // A right turn makes page 2 260 x 200, while the thumbnail of page 1 stays 200 x 260.
    w.mnuToolsRight_Click();
    EXPECT_TRUE(thumbnailShape(1, {260, 200})) << "rotated on the strip too";
    EXPECT_TRUE(thumbnailShape(0, {200, 260})) << "the other pages stay";

    w.ixMain()->setSelection(QRect(0, 0, 130, 200));
    // The crop dialog is driven to crop the current page to the 130 x 200 selection, so the shown
    // page becomes 130 wide.
    script.onModal([](QDialog *d) {
        auto *dialog = static_cast<frmImgSize *>(d);
        return driveModal(d, [dialog] {
            dialog->optCropCurr->click();
            dialog->cmdApply->click();
        });
    });
    w.mnuToolsCrop_Click();
    ASSERT_EQ(w.ixMain()->ImageWidth(), 130);
    EXPECT_TRUE(thumbnailShape(1, {130, 200})) << "cropped on the strip too";

    // Undo brings back 260 x 200. After moving to page 3, page 2's thumbnail keeps that shape.
    w.mnuEditUndo_Click();
    EXPECT_TRUE(thumbnailShape(1, {260, 200})) << "and back with Undo";
    w.ixTmb_Click(2);
    EXPECT_TRUE(thumbnailShape(1, {260, 200})) << "the page left keeps its picture";
}
