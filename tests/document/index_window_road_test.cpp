// The index window with the real main window and the test archive server: what is archived
// or filed is the user's saved edit, and nothing else.
#include "ArchiveWindowFixture.h"

#include "common/modVars.h"
#include "archive/ArchiveMessages.h"
#include "archive/frmArchIndex.h"
#include "support/FileSizeLimit.h"
#include "support/ModalDriver.h"
#include "support/TestPaths.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

using dialogs::Answer;
using namespace archive;

namespace {

// The two ways the index window lets a file go.
enum class Way { ArchiveNow, SaveBatch };

class IndexWindowRoad : public ArchiveWindowFixture {
protected:
    void SetUp() override
    {
        ArchiveWindowFixture::SetUp();
        modVars.IndexDir = scratchPath(QStringLiteral("index"));
        modVars.BatchDir = scratchPath(QStringLiteral("batch"));
        for (const QString &dir : {modVars.IndexDir, modVars.BatchDir}) {
            QDir(dir).removeRecursively();
            QDir().mkpath(dir);
        }
        // Noise, so that no save of it fits in the few bytes a full disk leaves.
        QImage picture(64, 48, QImage::Format_RGB32);
        quint32 noise = 12345;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                noise = noise * 1103515245u + 12345u;
                picture.setPixel(x, y, noise >> 8);
            }
        }
        ASSERT_TRUE(picture.save(indexFile("page.png")));
        QImageWriter lzw(indexFile("lzw.tif"), "tiff");
        lzw.setCompression(1);
        ASSERT_TRUE(lzw.write(picture));
        ASSERT_TRUE(QFile::copy(testDataPath(QStringLiteral("gif_four_frames_disposals.gif")), indexFile("frames.gif")));

        window->mnuArchIndex_Click();
        index = window->findChild<frmArchIndex *>();
        ASSERT_TRUE(index);
    }

    void TearDown() override
    {
        if (index)
            index->close();
        modVars.ImageModified = false;
    }

    static QString indexFile(const QString &name) { return QDir(modVars.IndexDir).filePath(name); }

    // Picks name in the list (it opens in the main window) and types the archive id.
    void choose(const QString &name, const QString &achId)
    {
        const QList<QListWidgetItem *> items = index->flbInput->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        index->flbInput->setCurrentItem(items.front());
        index->flbInput_Click();
        ASSERT_EQ(modVars.CurFileName, indexFile(name));
        index->txtAchID->setText(achId);
        index->chkReindex->setChecked(true);
        index->fnEnableArchButtons();
    }

    void press(Way way)
    {
        if (way == Way::ArchiveNow) {
            index->cmdArchNow->click();
            EXPECT_TRUE(spinUntil([this] { return !index->isExchangeRunning(); }));
        } else {
            index->cmdArchToBatch->click();
        }
    }

    frmArchIndex *index = nullptr;
};

const char *nameOf(Way way)
{
    return way == Way::ArchiveNow ? "Archive Now" : "Save Batch";
}

} // namespace

// An edit of a file whose format the program reads but cannot write is refused before
// anything is saved, sent, filed or deleted; the format is named. The file as it is (no
// edit) goes as it is, with no save at all.
TEST_F(IndexWindowRoad, AnEditThatCannotBeWrittenInItsOwnFormatIsRefusedAtOnce)
{
    const QByteArray original = fileBytes(indexFile("lzw.tif"));
    for (const Way way : {Way::ArchiveNow, Way::SaveBatch}) {
        SCOPED_TRACE(nameOf(way));
        script.clear();
        choose(QStringLiteral("lzw.tif"), QStringLiteral("L1"));
        ASSERT_EQ(modVars.CurFileType, 16);
        window->mnuToolsFlip_Click();
        script.answerMessage(Answer::OK);
        press(way);   // no save dialog is scripted: one would fail the test
        ASSERT_EQ(script.shownMessages().size(), 1u);
        EXPECT_EQ(script.shownMessages()[0].text, msg::kCannotSaveEdit.arg("TIF - LZW Compressed"));
        EXPECT_EQ(script.shownMessages()[0].icon, dialogs::Icon::Exclamation);
        EXPECT_TRUE(server.connections().isEmpty()) << "nothing was sent";
        EXPECT_TRUE(QDir(modVars.BatchDir).isEmpty()) << "nothing was filed";
        EXPECT_EQ(fileBytes(indexFile("lzw.tif")), original);
        EXPECT_EQ(modVars.CurFileName, indexFile("lzw.tif")) << "the document stays open";
        EXPECT_TRUE(modVars.ImageModified) << "with its edit";
        EXPECT_EQ(index->txtAchID->text(), "L1");
        script.answerMessage(Answer::No);   // Image has been modified! Save changes?
        ASSERT_TRUE(window->fnCloseFile(false));
    }

    // Unedited, it is archived as it is (ReIndex ticked: who holds the record is looked at first).
    script.clear();
    choose(QStringLiteral("lzw.tif"), QStringLiteral("L1"));
    script.answerMessage(Answer::OK);
    script.onModal([](QDialog *lookUp) { return driveModal(lookUp); });
    press(Way::ArchiveNow);
    EXPECT_EQ(script.messageTexts(), QStringList{msg::kArchivedSuccessfully});
    EXPECT_EQ(server.document("L1")->content, original);
}

// A save that did not write the edit (a full disk; No to the question about the frames a
// save leaves behind) stops everything: the server gets nothing, the file stays as it was,
// and the document stays open with its edit. The user is told why.
TEST_F(IndexWindowRoad, ASaveThatDidNotWriteTheEditStopsBeforeAnythingLeaves)
{
    struct Case {
        const char *what;
        QString file;
        std::function<void()> answerTheSave;
        std::function<std::unique_ptr<FileSizeLimit>()> limit;
    };
    const std::vector<Case> cases = {
        {"full disk", QStringLiteral("page.png"), [this] { script.answerMessage(Answer::OK); },
         [] { return std::make_unique<FileSizeLimit>(); }},
        {"frames kept", QStringLiteral("frames.gif"), [this] { script.answerMessage(Answer::No); },
         [] { return std::unique_ptr<FileSizeLimit>(); }},
    };
    for (const Case &c : cases) {
        for (const Way way : {Way::ArchiveNow, Way::SaveBatch}) {
            SCOPED_TRACE(std::string(c.what) + ", " + nameOf(way));
            script.clear();
            const QByteArray original = fileBytes(indexFile(c.file));
            choose(c.file, QStringLiteral("S1"));
            window->mnuToolsFlip_Click();
            c.answerTheSave();
            script.answerMessage(Answer::OK);
            {
                const auto limit = c.limit();
                press(way);
            }
            ASSERT_FALSE(script.shownMessages().empty());
            EXPECT_EQ(script.shownMessages().back().text, msg::kEditNotSaved);
            if (std::string(c.what) == "full disk") {
                EXPECT_TRUE(script.shownMessages()[0].text.contains("File too large"))
                    << "the save says why: " << script.shownMessages()[0].text.toStdString();
            }
            EXPECT_TRUE(server.connections().isEmpty()) << "nothing was sent";
            EXPECT_TRUE(QDir(modVars.BatchDir).isEmpty()) << "nothing was filed";
            EXPECT_EQ(fileBytes(indexFile(c.file)), original);
            EXPECT_EQ(modVars.CurFileName, indexFile(c.file)) << "the document stays open";
            EXPECT_TRUE(modVars.ImageModified) << "with its edit";
            EXPECT_EQ(index->txtAchID->text(), "S1");
            script.answerMessage(Answer::No);   // Image has been modified! Save changes?
            ASSERT_TRUE(window->fnCloseFile(false));
        }
    }
}

// The main window stays usable while the server stores the saved file. An edit made then
// is not what was archived: the document is not closed over it without a question.
TEST_F(IndexWindowRoad, AnEditMadeWhileTheServerStoresTheFileIsNotDiscarded)
{
    server.setReplySplit(13, 300);   // the header's answer takes a while
    choose(QStringLiteral("page.png"), QStringLiteral("E1"));
    script.answerMessage(Answer::OK);       // Document archived successfully
    script.answerMessage(Answer::Cancel);   // Image has been modified! Save changes?
    script.onModal([](QDialog *lookUp) { return driveModal(lookUp); });   // who holds the record
    index->cmdArchNow->click();
    ASSERT_TRUE(spinUntil([this] { return server.requests().size() == 2; }));   // the look-up, the header
    const QByteArray saved = fileBytes(indexFile("page.png"));
    window->mnuToolsFlip_Click();
    EXPECT_TRUE(spinUntil([this] { return !index->isExchangeRunning(); }));

    EXPECT_EQ(script.messageTexts(),
              (QStringList{msg::kArchivedSuccessfully, QStringLiteral("Image has been modified! Save changes?")}));
    EXPECT_EQ(server.document("E1")->content, saved) << "the saved file, as it was when pressed";
    EXPECT_EQ(modVars.CurFileName, indexFile("page.png")) << "Cancel keeps the document open";
    EXPECT_TRUE(modVars.ImageModified) << "with the edit";
}
