// The document window with files other programs write: a save that would write pages of
// more than 8 bits a sample with 8 asks first, and a damaged JPEG that still shows a
// picture opens with a note saying so.
#include "common/modVars.h"
#include "document/SavePrecision.h"
#include "document/frmImgClnt.h"
#include "document/model/Document.h"
#include "platform/codec/ImageCodec.h"
#include "platform/view/ImageView.h"
#include "support/DocumentFixtures.h"
#include "support/MainWindowFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

using dialogs::Answer;

namespace {

// Gives an empty array when the file cannot be opened.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Gives a writable copy of a test data file in the scratch area. An earlier copy is removed first
// because QFile::copy does not overwrite a file that exists, and the permissions are set to owner
// read and write so the copy can be saved over even where the data file is read-only.
QString scratchCopy(const QString &fixture)
{
    const QString path = scratchPath(fixture);
    QFile::remove(path);
    QFile::copy(testDataPath(fixture), path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

class WideAndDamagedFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The script is declared before the window, so it is built before the window and outlives
        // it.
        window = shownMainWindow();
    }

    ScriptedDialogs script;
    std::unique_ptr<frmImgClnt> window;
};

} // namespace

TEST_F(WideAndDamagedFilesTest, SavingPagesOfMoreThan8BitsAsksFirst)
{
    const QString path = scratchCopy(QStringLiteral("png_16bit.png"));
    window->fnOpenImgFile(path);
    ASSERT_EQ(modVars.CurFileType, 10);
    EXPECT_TRUE(script.shownMessages().empty()) << "opening says nothing";
    // The file's bytes before any save, to show that answering No writes nothing.
    const QByteArray before = fileBytes(path);
    // Only a document that differs from its file is written.
    window->mnuToolsFlip_Click();

    // The answer is queued before the save; declining makes the save return false.
    script.answerMessage(Answer::No);
    EXPECT_FALSE(window->fnFileSave());
    auto messages = script.shownMessages();
    ASSERT_EQ(messages.size(), 1u);
    // The two lines of the question are joined by \r, and it names the opened file.
    EXPECT_EQ(messages[0].text, QStringLiteral("The file \"%1\" stores more than 8 bits per sample. The pages Image Sorvane "
                                               "writes anew keep 8 bits per sample and lose some of their precision.\r"
                                               "Do you want to save anyway?").arg(path));
    EXPECT_EQ(messages[0].title, QStringLiteral("Confirmation"));
    EXPECT_EQ(messages[0].buttons, dialogs::Buttons::YesNo);
    EXPECT_EQ(fileBytes(path), before) << "No writes nothing";

    // Drops what the first save recorded, so the count below covers the second save only.
    script.clear();
    script.answerMessage(Answer::Yes);
    EXPECT_TRUE(window->fnFileSave());
    // Yes still shows the one question before the file is written.
    EXPECT_EQ(script.shownMessages().size(), 1u);
    EXPECT_NE(fileBytes(path), before);
    // Read from the file on disk, not from the window.
    EXPECT_FALSE(imaging::storesMoreThan8BitsPerSample(path)) << "the saved file holds 8 bits a sample";

    // The file now holds what a page keeps: a later save asks nothing.
    window->mnuToolsFlip_Click();
    script.clear();
    EXPECT_TRUE(window->fnFileSave());
    EXPECT_TRUE(script.shownMessages().empty());
}

TEST_F(WideAndDamagedFilesTest, APageImportedFromAFileOfMoreThan8BitsAsksTheSameQuestion)
{
    // Two colour pages of 8 bits a sample, uncompressed, which a colour page joins freely.
    const QString path = scratchPath(QStringLiteral("colour.tif"));
    // Append makes each savePage add a page, so the two calls below give a file of two pages, of
    // the type the window then reports.
    imaging::SaveOptions options;
    options.fileType = 4;
    options.append = true;
    QImage colour(40, 30, QImage::Format_RGB32);
    colour.fill(qRgb(200, 120, 40));
    for (int page = 0; page < 2; ++page)
        ASSERT_TRUE(imaging::savePage(path, rasterFromImage(colour), options).ok());
    window->fnOpenImgFile(path);
    ASSERT_EQ(modVars.CurFileType, 4);
    const QString wide = scratchCopy(QStringLiteral("png_16bit.png"));
    ASSERT_TRUE(window->fnImportPages(wide, {1}, 1));
    // Two colour pages and the one imported from the wide PNG.
    ASSERT_EQ(window->pageCount(), 3);
    const QByteArray before = fileBytes(path);

    script.answerMessage(Answer::No);
    EXPECT_FALSE(window->fnFileSave());
    auto messages = script.shownMessages();
    ASSERT_EQ(messages.size(), 1u);
    // The same question as for an opened file, with the imported file's path in place of the
    // document's.
    EXPECT_EQ(messages[0].text, kSaveDropsPrecision.arg(wide)) << "the question of an opened file, naming this one";
    EXPECT_EQ(fileBytes(path), before) << "No writes nothing";

    script.clear();
    script.answerMessage(Answer::Yes);
    EXPECT_TRUE(window->fnFileSave());
    EXPECT_EQ(script.shownMessages().size(), 1u);
    // Counted in the saved file itself: the imported page was written with the two others.
    const Result<int> pages = imaging::pageCount(path);
    ASSERT_TRUE(pages.ok());
    EXPECT_EQ(*pages, 3);

    // The pages are now the saved file's: a later save asks nothing.
    script.clear();
    EXPECT_TRUE(window->fnFileSave());
    EXPECT_TRUE(script.shownMessages().empty());
}

TEST_F(WideAndDamagedFilesTest, PagesOf8BitsSaveWithoutAQuestion)
{
    // A BMP whose pages keep no more than 8 bits a sample.
    const QString path = scratchCopy(QStringLiteral("bmp_info_header_52.bmp"));
    window->fnOpenImgFile(path);
    ASSERT_EQ(modVars.CurFileType, 5);
    EXPECT_TRUE(window->fnFileSave());
    EXPECT_TRUE(script.shownMessages().empty());
    const Document newDocument;
    EXPECT_TRUE(confirmSaveKeeps8BitsPerSample(newDocument, 0, nullptr)) << "a new document has no file to compare";
}

TEST_F(WideAndDamagedFilesTest, ADamagedJpegOpensWithANoteThatItIsDamaged)
{
    const QString path = scratchCopy(QStringLiteral("jpeg_cut_short.jpg"));
    // Queued for the note that opening the damaged file brings.
    script.answerMessage(Answer::OK);
    window->fnOpenImgFile(path);
    EXPECT_EQ(modVars.CurFileType, 8);
    EXPECT_EQ(modVars.CurFileName, path);
    // The picture keeps its full 64 by 48 although its data is cut short.
    EXPECT_EQ(window->ixMain()->CopyImageHandle().image.size(), QSize(64, 48));
    const auto messages = script.shownMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("The JPEG file \"%1\" is damaged: Image Sorvane shows as much of its "
                                               "picture as can be read.").arg(path));
    EXPECT_EQ(messages[0].icon, dialogs::Icon::Exclamation);

    // A whole JPEG with data after its end opens without a word.
    ASSERT_TRUE(window->fnCloseFile(true));
    // Clears the first file's message, so any message from the next file would show here.
    script.clear();
    window->fnOpenImgFile(scratchCopy(QStringLiteral("jpeg_data_after_end_marker.jpg")));
    EXPECT_EQ(modVars.CurFileType, 8);
    EXPECT_TRUE(script.shownMessages().empty());
}

TEST_F(WideAndDamagedFilesTest, ACutShortTiffSaysHowManyPagesCouldNotBeRead)
{
    // declared is the page count the file claims, firstLost the number, counted from 1, of its
    // first page that cannot be read. For {3, 3} pages 1 and 2 are read and one is missing; for
    // {4, 2} only page 1 is read and three of the four are missing.
    struct Case {
        int declared;
        int firstLost;
        const char *missing;
        const char *kept;
    };
    const Case cases[] = {{3, 3, "1 page", "2 pages"}, {4, 2, "3 pages", "1 page"}};
    for (const Case &c : cases) {
        // Failures inside the loop name the case by its declared page count.
        SCOPED_TRACE(c.declared);
        const QString path = scratchPath(QStringLiteral("cut%1.tif").arg(c.declared));
        writeCutShortFaxTiff(path, c.declared, c.firstLost);
        script.answerMessage(Answer::OK);
        window->fnOpenImgFile(path);

        const auto messages = script.shownMessages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, QStringLiteral("%1 of \"%2\" could not be read: the file is cut short.\r"
                                                   "The document holds the %3 that could be read, and saving it "
                                                   "writes only those.")
                                        .arg(QLatin1String(c.missing), path, QLatin1String(c.kept)));
        EXPECT_EQ(messages[0].icon, dialogs::Icon::Exclamation);
        // The pages before the first lost one: 2 for the first case, 1 for the second.
        ASSERT_EQ(window->pageCount(), c.firstLost - 1);
        // The pages that were read stay usable.
        const int last = c.firstLost - 1;
        // Thumbnails count from 0, so last - 1 shows the last page read; its mark is last * 10, as
        // 20 for the second page in the first case.
        window->ixTmb_Click(last - 1);
        EXPECT_EQ(faxPageMark(window->ixMain()->CopyImageHandle().image), last * 10);
        // The title names the file with three leading spaces, as for any opened file.
        EXPECT_EQ(window->windowTitle(), "   Image Sorvane - " + path);
        ASSERT_TRUE(window->fnCloseFile(true));
        // The window is closed and the script cleared, so each case counts only its own message.
        script.clear();
    }
}

TEST_F(WideAndDamagedFilesTest, AWholeTiffOpensWithoutAWarning)
{
    const QString path = scratchPath("whole.tif");
    writeFaxTiff(path, 3);
    window->fnOpenImgFile(path);
    EXPECT_TRUE(script.shownMessages().empty());
    // The file itself, read again, has no page that cannot be read.
    EXPECT_EQ(imaging::unreadablePages(path), 0);
    EXPECT_EQ(window->pageCount(), 3);
}
