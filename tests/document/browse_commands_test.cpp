/*
 * Drives the main window's Browse and Search commands through scripted modal dialogs, against a
 * scratch folder holding a two-page fax TIFF and a JPEG. Each test registers a handler with
 * ScriptedDialogs before it triggers the command. The handler fills in the dialog, acts on it and
 * returns the dialog's result, and the test then checks which file modVars records as current. The
 * fixture resets shared state before it builds the window, because modVars is global and would
 * otherwise carry the previous test's file and flags.
 */
#include "platform/FolderChooser.h"
#include "collections/frmBrowseDir.h"
#include "collections/frmSearch.h"
#include "common/modVars.h"
#include "document/frmImgClnt.h"
#include "support/DocumentFixtures.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPaths.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

class BrowseCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetSharedState();
        window = std::make_unique<frmImgClnt>();
        window->show();
        QApplication::processEvents();
        folder = scratchPath("docs");
        QDir().mkpath(folder);
        writeFaxTiff(folder + "/Letter.tif", 2);
        writeJpeg(folder + "/photo.jpg");
    }

    ScriptedDialogs script;
    std::unique_ptr<frmImgClnt> window;
    QString folder;
};

} // namespace

TEST_F(BrowseCommands, BrowseButtonOpensTheChosenFile)
{
    EXPECT_TRUE(window->toolButton("browse")->isEnabled());
    EXPECT_TRUE(window->menuItem("mnuFileBrowseDir")->isEnabled());
    script.onModal([this](QDialog *d) {
        auto *browser = qobject_cast<frmBrowseDir *>(d);
        EXPECT_EQ(d->windowTitle(), "   Browse Directory");
        browser->dirSel()->setPath(folder);
        browser->cmdDisplay40_Click();
        // Double-clicking the first thumbnail must open Letter.tif, which the checks below confirm
        // by its path and its two pages.
        browser->ixTmb_DblClick(0);
        return d->result();
    });
    window->tbrFile_ButtonClick("browse");
    EXPECT_EQ(modVars.CurFileName, folder + "/Letter.tif");
    EXPECT_EQ(window->pageCount(), 2);
}

TEST_F(BrowseCommands, SearchOpensAResultAndCancellingTheCloseKeepsTheDocument)
{
    QFile album(folder + "/mine.dvl");
    ASSERT_TRUE(album.open(QIODevice::WriteOnly));
    // The album line holds the upper-cased path of photo.jpg, a 1 and the keyword text, ending in
    // CRLF; the search for "holiday" must still open photo.jpg under its path as spelled on disk.
    album.write((folder + "/photo.jpg").toUpper().toUtf8() + ", 1, summer holiday\r\n");
    album.close();
    EXPECT_TRUE(window->menuItem("mnuFileSearch")->isEnabled()) << "Search needs no document";

    auto chooseTheHoliday = [this](QDialog *d) {
        auto *search = qobject_cast<frmSearch *>(d);
        EXPECT_EQ(d->windowTitle(), "   Keyword Search");
        search->dirSel()->setPath(folder);
        search->txtKeyWord()->setText("holiday");
        search->cmdSearch_Click();
        search->lsvResults_DblClick();
        return d->result();
    };
    window->fnOpenImgFile(folder + "/Letter.tif");
    // With the document marked modified, opening the search result first asks whether to save.
    // Cancel in the first round keeps Letter.tif, and No in the second lets the result replace it
    // without saving.
    modVars.ImageModified = true;
    script.onModal(chooseTheHoliday);
    script.answerMessage(dialogs::Answer::Cancel);
    window->mnuFileSearch_Click();
    EXPECT_EQ(modVars.CurFileName, folder + "/Letter.tif") << "the save question was cancelled";

    script.onModal(chooseTheHoliday);
    script.answerMessage(dialogs::Answer::No);
    window->mnuFileSearch_Click();
    EXPECT_EQ(modVars.CurFileName, folder + "/photo.jpg");
}
