#include "collections/frmAlbum.h"
#include "common/modVars.h"
#include "document/frmImgClnt.h"
#include "support/DocumentFixtures.h"
#include "support/ScriptedDialogs.h"
#include "support/NamedPipe.h"
#include "support/TestPaths.h"

#include <QAction>
#include <QApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace {

class AlbumsFromTheMainWindow : public ::testing::Test {
protected:
    void SetUp() override { resetSharedState(); }

    frmImgClnt &start(const QString &commandLine = {})
    {
        window = std::make_unique<frmImgClnt>();
        window->setCommandLine(commandLine);
        window->show();
        QApplication::processEvents();
        QApplication::processEvents();
        return *window;
    }

    ScriptedDialogs script;
    std::unique_ptr<frmImgClnt> window;
};

} // namespace

TEST_F(AlbumsFromTheMainWindow, FileAlbumsAndTheToolbarButtonShowTheManagerOwnedByTheWindow)
{
    const QString doc = scratchPath("real.tif");
    writeFaxTiff(doc, 2);
    frmImgClnt &w = start(doc);
    const QString fileBefore = modVars.CurFileName;

    for (const char *how : {"menu", "toolbar"}) {
        QWidget *owner = nullptr;
        QString title;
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
    QWidget *owner = reinterpret_cast<QWidget *>(1);
    int records = -1;
    script.onModal([&](QDialog *d) {
        owner = d->parentWidget();
        records = int(qobject_cast<frmAlbum *>(d)->selectedRows().size());
        return 0;
    });
    start(album + " ");
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(records, 1) << "the missing record is selected";
    ASSERT_EQ(script.shownMessages().size(), 1u);
    EXPECT_TRUE(script.shownMessages()[0].text.startsWith("The 1 selected items no longer exist"));
}

TEST_F(AlbumsFromTheMainWindow, CommandLineAlbumThatCannotBeOpenedIsReportedAndTheProgramGoesOn)
{
    script.answerMessage(dialogs::Answer::OK);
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
