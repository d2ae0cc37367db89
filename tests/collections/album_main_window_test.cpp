/*
 * Drives the main window through its menus, toolbar, command line and keyword search, with modal
 * dialogs and message boxes answered by a ScriptedDialogs script. SetUp clears the shared program
 * state, modVars among it, before every test. start builds and shows a fresh window, and the
 * window handles its command line while it starts up. openKeywordResult writes a one-record album
 * beside an image, finds the image by keyword and double-clicks the result.
 */
#include "collections/frmAlbum.h"
#include "collections/frmSearch.h"
#include "platform/FolderChooser.h"
#include "common/modVars.h"
#include "document/frmImgClnt.h"
#include "support/DocumentFixtures.h"
#include "support/ScriptedDialogs.h"
#include "support/ChildProcess.h"
#include "support/NamedPipe.h"
#include "support/TestPaths.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

class AlbumsFromTheMainWindow : public ::testing::Test {
protected:
    void SetUp() override { resetSharedState(); }

    // The command line is set before show, so any album or image named on it is handled during
    // startup. The second processEvents runs events that the first one posted.
    frmImgClnt &start(const QString &commandLine = {})
    {
        window = std::make_unique<frmImgClnt>();
        window->setCommandLine(commandLine);
        window->show();
        QApplication::processEvents();
        QApplication::processEvents();
        return *window;
    }

    // Finds the one image of an album in the keyword search (File, Search), opens it by a
    // double-click and returns the messages the main window then shows.
    std::vector<ScriptedDialogs::Shown> openKeywordResult(const QString &image)
    {
        const QString root = QFileInfo(image).absolutePath();
        QFile album(root + "/album.dvl");
        EXPECT_TRUE(album.open(QIODevice::WriteOnly));
        // The album holds the image path upper-cased, so opening the result must resolve it back
        // to the real file. The keyword "ONLY" matches the remark "the only one", which is
        // upper-cased on reading.
        album.write((image.toUpper() + ", 1, the only one\r\n").toUtf8());
        album.close();
        frmImgClnt &w = start();
        // This runs inside the modal search dialog: it searches the image's folder, expects
        // exactly one result, and opens it by a double-click.
        script.onModal([&](QDialog *d) {
            auto *search = qobject_cast<frmSearch *>(d);
            search->dirSel()->setPath(root);
            search->txtKeyWord()->setText("ONLY");
            search->cmdSearch_Click();
            EXPECT_EQ(search->lsvResults()->topLevelItemCount(), 1);
            search->lsvResults_DblClick();
            return d->result();
        });
        script.answerMessage(dialogs::Answer::OK);
        w.mnuFileSearch_Click();
        return script.shownMessages();
    }

    ScriptedDialogs script;
    std::unique_ptr<frmImgClnt> window;
};

} // namespace

TEST_F(AlbumsFromTheMainWindow, AKeywordResultThatIsNoFileToReadSaysSoByItsRealPath)
{
    QDir().mkpath(scratchPath("Pics"));
    // A FIFO named like a TIFF image. The message must give its real path rather than the
    // upper-cased one, and the FIFO must never be opened, since opening it would wait for a
    // writer.
    NamedPipe pipe(scratchPath("Pics/Pipe.tif"));
    const auto messages = openKeywordResult(pipe.path());
    EXPECT_FALSE(pipe.readerWaited());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "\"" + pipe.path() + "\" is not a regular file, so it is not read as an image.");
    EXPECT_EQ(window->pageCount(), 0);
}

TEST_F(AlbumsFromTheMainWindow, AKeywordResultThatCannotBeReadSaysWhyByItsRealPath)
{
    // Permissions bind every user but the super-user.
    if (ranInChildProcess(Account::Unprivileged))
        return;
    // The upper-cased album path is found one folder listing at a time: every folder above
    // the file must be one this user can list, which the test's own folders are not.
    QTemporaryDir listable(QStringLiteral("/tmp/Keyword-XXXXXX"));
    ASSERT_TRUE(listable.isValid());
    QDir().mkpath(listable.filePath("Pics"));
    const QString secret = listable.filePath("Pics/Secret.tif");
    writeFaxTiff(secret, 1);
    // With only the owner's write right left, the image exists but cannot be read, so the message
    // must carry the system's "Permission denied".
    QFile::setPermissions(secret, QFileDevice::WriteOwner);
    const auto messages = openKeywordResult(secret);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "The file \"" + secret + "\" cannot be read: Permission denied.");
}

TEST_F(AlbumsFromTheMainWindow, FileAlbumsAndTheToolbarButtonShowTheManagerOwnedByTheWindow)
{
    const QString doc = scratchPath("real.tif");
    writeFaxTiff(doc, 2);
    frmImgClnt &w = start(doc);
    const QString fileBefore = modVars.CurFileName;

    for (const char *how : {"menu", "toolbar"}) {
        QWidget *owner = nullptr;
        QString title;
        // Records the dialog's parent and title and closes it at once, for both the menu item and
        // the toolbar button.
        script.onModal([&](QDialog *d) {
            owner = d->parentWidget();
            title = d->windowTitle();
            return 0;
        });
        if (QString(how) == "menu")
            w.menuItem("mnuFileAlbums")->trigger();
        else
            w.tbrFile_ButtonClick("album");
        ASSERT_FALSE(script.shown().empty()) << how;
        EXPECT_EQ(script.shown().back().text, "frmAlbum") << how;
        EXPECT_EQ(owner, &w) << how;
        EXPECT_EQ(title, "   Manage Albums") << how;
    }
    EXPECT_EQ(modVars.CurFileName, fileBefore) << "the manager leaves the document alone";
    EXPECT_FALSE(modVars.ImageModified);
    EXPECT_EQ(w.pageCount(), 2);
}

TEST_F(AlbumsFromTheMainWindow, CommandLineAlbumOpensWithoutOwnerAndReportsMissingFiles)
{
    const QString album = scratchPath("Trip.DvL");
    QFile f(album);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("/NO/SUCH/FILE.JPG, 1, \r\n");
    f.close();
    script.answerMessage(dialogs::Answer::OK);
    // Starts as a non-null value, so the nullptr check below fails if the handler never runs.
    QWidget *owner = reinterpret_cast<QWidget *>(1);
    int records = -1;
    script.onModal([&](QDialog *d) {
        owner = d->parentWidget();
        records = int(qobject_cast<frmAlbum *>(d)->selectedRows().size());
        return 0;
    });
    // The trailing blank and the mixed-case ".DvL" extension must still open the album. The
    // manager then opens without a parent, selects the missing record and reports it once.
    start(album + " ");
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(records, 1) << "the missing record is selected";
    ASSERT_EQ(script.shownMessages().size(), 1u);
    EXPECT_TRUE(script.shownMessages()[0].text.startsWith("The 1 selected items no longer exist"));
}

TEST_F(AlbumsFromTheMainWindow, CommandLineAlbumThatCannotBeOpenedIsReportedAndTheProgramGoesOn)
{
    script.answerMessage(dialogs::Answer::OK);
    // Lets any dialog that opens close at once; only the single error message is counted.
    script.onModal([](QDialog *) { return 0; });
    frmImgClnt &w = start(scratchPath("no/such/folder/a.dvl"));
    ASSERT_EQ(script.shownMessages().size(), 1u);
    EXPECT_EQ(script.shownMessages()[0].title, "Error");
    EXPECT_TRUE(w.isVisible());
}

TEST_F(AlbumsFromTheMainWindow, ANamedPipeOnTheCommandLineIsReportedNotWaitedOn)
{
    NamedPipe pipe(scratchPath("pipe.jpg"));
    script.answerMessage(dialogs::Answer::OK);
    frmImgClnt &w = start(pipe.path());
    EXPECT_FALSE(pipe.readerWaited());
    ASSERT_EQ(script.shownMessages().size(), 1u);
    EXPECT_TRUE(script.shownMessages()[0].text.contains("not a regular file")) << script.shownMessages()[0].text.toStdString();
    EXPECT_EQ(w.pageCount(), 0);
    EXPECT_TRUE(w.isVisible());
}
