// Saving never loses a page or writes the wrong one: a failed save leaves the document as it
// was, a link is written through, the pages opened stay those pages whatever becomes of their
// file, and every failure says what it is about.
#include "common/FileTypes.h"
#include "common/modVars.h"
#include "document/frmImgClnt.h"
#include "document/model/Document.h"
#include "platform/codec/ImageCodec.h"
#include "platform/view/ImageView.h"
#include "support/DocumentDialogDrivers.h"
#include "support/ChildProcess.h"
#include "support/DocumentFixtures.h"
#include "support/FileContents.h"
#include "support/FullDisk.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QFile>
#include <QLabel>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

#include <sys/mount.h>

using dialogs::Answer;

namespace {

// The page marks (see writeFaxTiff) of every page of a TIFF.
std::vector<int> marksOf(const QString &path)
{
    // A page that fails to decode is recorded as -1, so a comparison with the expected marks
    // catches both missing and unreadable pages; if the page count itself fails, the loop never
    // runs and the result is empty.
    std::vector<int> marks;
    const Result<int> pages = imaging::pageCount(path);
    for (int p = 1; pages && p <= *pages; ++p) {
        // Pages are asked for 1-based, matching the count returned by pageCount.
        const Result<imaging::DecodedPage> page = imaging::loadPage(path, {p, {}});
        marks.push_back(page ? faxPageMark(page->raster.image) : -1);
    }
    return marks;
}

// The save-as dialog's choice of an uncompressed TIFF (its default, Group 4, keeps black
// and white only).
void uncompressedTiff(frmImgSvSettings &dialog)
{
    dialog.cmbCompression->setCurrentIndex(dialog.cmbCompression->findText(QStringLiteral("0 Uncompressed")));
}

// Points the strips of page `page` (1-based) of a classic little-endian TIFF with one strip
// a page beyond the end of the file: the page is there, its data is not.
void sendPageDataOutOfTheFile(const QString &path, int page)
{
    QByteArray bytes = fileBytes(path);
    // The page surgery below relies on the little-endian TIFF layout: "II" marks the byte order
    // and bytes 4 to 7 hold the offset of the first page's directory.
    ASSERT_EQ(bytes.left(2), QByteArray("II"));
    quint32 directory = qFromLittleEndian<quint32>(bytes.constData() + 4);
    // Each directory is a 2-byte entry count, then 12-byte entries, then a 4-byte offset of the
    // next directory; an offset of 0 ends the chain, so p counts pages from 1.
    for (int p = 1; directory != 0; ++p) {
        const int entries = qFromLittleEndian<quint16>(bytes.constData() + directory);
        for (int e = 0; e < entries; ++e) {
            char *entry = bytes.data() + directory + 2 + 12 * e;
            // In an entry, the tag is at +0, the value count at +4 and the value at +8; tag 273 is
            // the strip offsets, which tell where each strip's data starts.
            if (p == page && qFromLittleEndian<quint16>(entry) == 273) {
                // With a count of 1, the strip's offset sits in the entry itself rather than in an
                // array elsewhere, so overwriting the 4 bytes at +8 is enough.
                ASSERT_EQ(qFromLittleEndian<quint32>(entry + 4), 1u) << "one strip a page";
                // Example: in a 5000-byte file the strip is sent to offset 105000, well past the
                // end, while the page's directory stays intact and readable.
                qToLittleEndian<quint32>(quint32(bytes.size() + 100000), entry + 8);
            }
        }
        // The next directory's offset follows the last entry: directory + 2 + 12 * entries.
        directory = qFromLittleEndian<quint32>(bytes.constData() + directory + 2 + 12 * entries);
    }
    writeBytes(path, bytes);
}

class SaveSafetyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tests read modVars directly, so shared state is reset before a new window is made.
        resetSharedState();
        ASSERT_TRUE(folderOfTest.isValid());
        window = std::make_unique<frmImgClnt>();
        window->resize(1000, 760);
        // The window is shown and pending events are handled before any menu handler is called, so
        // the handlers act on a laid-out window.
        window->show();
        QApplication::processEvents();
    }

    // A file in this test's own folder (empty at the start of the test).
    QString filePath(const QString &name = {}) const
    {
        return name.isEmpty() ? folderOfTest.path() : folderOfTest.filePath(name);
    }

    QStringList messages() const { return script.messageTexts(); }

    // QTemporaryDir replaces the XXXXXX with a unique name and removes the folder when destroyed;
    // because it is declared before window, it is destroyed after the window.
    QTemporaryDir folderOfTest{scratchPath("save-XXXXXX")};
    ScriptedDialogs script;
    std::unique_ptr<frmImgClnt> window;
};

} // namespace

TEST_F(SaveSafetyTest, AFailedSaveAsInAOnePageFormatKeepsEveryPageTheNameAndTheFlags)
{
    // Pages of 800 by 1000 give a file large enough for the size limit below to refuse the write.
    const QString path = filePath("three.tif");
    writeFaxTiff(path, 3, 800, 1000);
    window->fnOpenImgFile(path);
    // The type and title are captured before the failed save so the test can show that neither
    // changed.
    const int type = modVars.CurFileType;
    const QString title = window->windowTitle();
    // The thumbnail index is 0-based: index 1 is page 2, which later shows up as CurPage 1.
    window->ixTmb_Click(1);
    window->mnuToolsFlip_Click();
    ASSERT_EQ(faxPageMark(window->ixMain()->CopyImageHandle().image), 0) << "page 2 is edited";

    const QString png = filePath("first.png");
    // The save-as dialog is answered with the PNG target and code 10; the messages are then
    // answered in the order they are shown.
    script.onModal(saveAsWith(png, 10));
    script.answerMessage(Answer::Yes);   // only the first page is kept
    script.answerMessage(Answer::OK);    // the save fails
    {
        // The block bounds the limit's life to this one save-as, so the later reads and the second
        // save run without it.
        FileSizeLimit full;
        window->mnuFileSaveAs_Click();
    }
    ASSERT_EQ(messages().size(), 2);
    EXPECT_TRUE(messages()[0].contains("All pages other than the first page will be discarded!"));
    EXPECT_TRUE(messages()[1].contains(png)) << messages()[1].toStdString();
    EXPECT_FALSE(QFileInfo::exists(png));

    EXPECT_EQ(window->pageCount(), 3) << "no page was dropped";
    EXPECT_EQ(modVars.CurFileName, path);
    EXPECT_EQ(modVars.CurFileType, type);
    EXPECT_TRUE(modVars.ImageModified);
    EXPECT_TRUE(modVars.PageModified);
    EXPECT_EQ(modVars.CurPage, 1);
    EXPECT_EQ(window->windowTitle(), title);
    EXPECT_EQ(faxPageMark(window->ixMain()->CopyImageHandle().image), 0) << "the edit of page 2 is still shown";
    // Only the original file is in the folder: no PNG and no leftover temporary file.
    EXPECT_EQ(entriesOf(filePath()), QStringList{"three.tif"});

    // Save goes on aiming at the document's own file, with every page and the edit.
    script.clear();
    // A plain save after the failed save-as must still target three.tif; the marks {10, 0, 30}
    // show pages 1 and 3 were copied from the file and page 2 carries the flip.
    window->mnuFileSave_Click();
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    EXPECT_EQ(marksOf(path), (std::vector<int>{10, 0, 30}));
    EXPECT_FALSE(modVars.ImageModified);
}

TEST_F(SaveSafetyTest, ASaveAsThatWorksKeepsOnlyThePageItWrote)
{
    const QString path = filePath("three.tif");
    writeFaxTiff(path, 3);
    window->fnOpenImgFile(path);
    window->ixTmb_Click(2);
    const QString png = filePath("first.png");
    script.onModal(saveAsWith(png, 10));
    script.answerMessage(Answer::Yes);
    window->mnuFileSaveAs_Click();

    // The one message is the confirmation that every page but the first will be discarded.
    EXPECT_TRUE(messages().size() == 1) << messages().join('|').toStdString();
    EXPECT_EQ(window->pageCount(), 1);
    EXPECT_EQ(modVars.CurFileName, png);
    EXPECT_EQ(modVars.CurFileType, 10);
    // After the save, the document holds only the page written, so the current page drops to 0
    // even though index 2 was shown.
    EXPECT_EQ(modVars.CurPage, 0);
    // The PNG carries mark 10, that of page 1, not that of the third page that was on screen.
    EXPECT_EQ(faxPageMark(QImage(png)), 10) << "page 1 was written";
    EXPECT_EQ(marksOf(path), (std::vector<int>{10, 20, 30})) << "the old file is untouched";
}

namespace {

struct LinkCase {
    const char *name;
    const char *file;
    int saveType;
};

class SaveThroughLink : public SaveSafetyTest, public ::testing::WithParamInterface<LinkCase> {};

} // namespace

TEST_P(SaveThroughLink, WritesTheFileTheLinkLeadsToAndKeepsTheLink)
{
    const LinkCase c = GetParam();
    // The real file lives in a subfolder so the link's target and the link itself can be checked
    // in separate folder listings.
    ASSERT_TRUE(QDir(filePath()).mkpath("real"));
    const QString real = filePath(QStringLiteral("real/") + c.file);
    // The case with saveType 4 (pageByPage) gets a two-page fax TIFF; the other case draws a small
    // image and saves it in the format its extension picks.
    if (c.saveType == 4) {
        writeFaxTiff(real, 2);
    } else {
        QImage page(60, 40, QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter(&page).fillRect(0, 0, 20, 10, Qt::black);
        ASSERT_TRUE(page.save(real));
    }
    const QString link = filePath(QStringLiteral("link-") + c.file);
    ASSERT_TRUE(QFile::link(QStringLiteral("real/") + c.file, link));
    window->fnOpenImgFile(link);
    window->mnuToolsFlip_Click();

    window->mnuFileSave_Click();

    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink()) << "the link stays a link";
    // symLinkTarget resolves to an absolute path, so it is compared with real's absolute path: the
    // save did not replace the link with a plain file.
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), QFileInfo(real).absoluteFilePath());
    const QImage written = imaging::loadPage(real, {1, {}})->raster.image;
    EXPECT_EQ(faxPageMark(written), 0) << "the file the link leads to holds the edit";
    // The two listings show that no temporary file is left beside either the real file or the
    // link.
    EXPECT_EQ(entriesOf(filePath("real")), QStringList{c.file});
    EXPECT_EQ(entriesOf(filePath()), (QStringList{QStringLiteral("link-") + c.file, "real"}));
    EXPECT_FALSE(modVars.ImageModified);
    // The document keeps the link's name as its file name, not the target's.
    EXPECT_EQ(modVars.CurFileName, link);
}

INSTANTIATE_TEST_SUITE_P(EveryWay, SaveThroughLink,
                         ::testing::Values(LinkCase{"pageByPage", "doc.tif", 4}, LinkCase{"onePage", "doc.png", 10}),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

enum class Change { Moved, Deleted, ReplacedByRename, WrittenOverInPlace };

struct SourceCase {
    const char *name;
    Change change;
};

class SourceChangesAfterOpening : public SaveSafetyTest, public ::testing::WithParamInterface<SourceCase> {
protected:
    // Does to the opened file at path what the case names; other is another document.
    void changeSource(const QString &path, const QString &other)
    {
        // Each change is made after opening and before saving, so the save meets a name that no
        // longer leads to the file read at open time.
        switch (GetParam().change) {
        case Change::Moved:
            ASSERT_TRUE(QFile::rename(path, filePath("moved.tif")));
            break;
        case Change::Deleted:
            ASSERT_TRUE(QFile::remove(path));
            break;
        case Change::ReplacedByRename:
            // The replacement first gets a name of its own in the same folder, so the rename below
            // swaps files within one folder.
            ASSERT_TRUE(QFile::copy(other, filePath("new.tif")));
            // std::rename is used because QFile::rename refuses when the target name already
            // exists, while the POSIX rename replaces it.
            ASSERT_EQ(std::rename(filePath("new.tif").toLocal8Bit().constData(), path.toLocal8Bit().constData()), 0);
            break;
        case Change::WrittenOverInPlace:
            // Other's bytes are written into the existing name, so the name still leads to the
            // opened file but its pages are now other.tif's.
            writeBytes(path, fileBytes(other));
            break;
        }
    }
};

} // namespace

TEST_P(SourceChangesAfterOpening, TheOpenedPagesAreSavedOrNothingIs)
{
    const QString path = filePath("doc.tif");
    writeFaxTiff(path, 3);
    // Another document of other pages, of another size.
    const QString other = filePath("other.tif");
    // Other.tif has a different size, so a page copied from it would be caught by the width check
    // below.
    writeFaxTiff(other, 3, 300, 200);
    window->fnOpenImgFile(path);
    window->mnuToolsFlip_Click();   // page 1 is edited; pages 2 and 3 stay in the file

    changeSource(path, other);
    // The bytes are used only in the written-over case, to prove that a refused save writes
    // nothing.
    const QByteArray before = fileBytes(path);

    // Moved, Deleted and ReplacedByRename all leave the name leading to something other than the
    // opened file; only these three cases are asked about before saving.
    if (GetParam().change != Change::WrittenOverInPlace) {
        // The name no longer leads to the file opened: the user is asked first.
        const QString changed = GetParam().change == Change::ReplacedByRename
            ? QStringLiteral("another file now stands under its name: another program, or another copy of Image Sorvane, "
                             "may have saved it since.\rThe save would write your document to \"%1\", in place of that "
                             "file.")
            : QStringLiteral("there is no longer a file under its name: it was moved, renamed or deleted.\rThe save "
                             "would write your document to \"%1\" as a new file.");
        script.answerMessage(Answer::Yes);
        window->mnuFileSave_Click();
        // The expected text is built from a common opening, the text specific to the case and a
        // closing question, joined by \r.
        EXPECT_EQ(messages(), QStringList{QStringLiteral("The file \"%1\" has changed since you opened it: ").arg(path)
                                          + changed.arg(path) + QStringLiteral("\rDo you want to save anyway?")});
        // Mark 0 is page 1 after the flip; 20 and 30 show that pages 2 and 3 came from the file as
        // opened.
        EXPECT_EQ(marksOf(path), (std::vector<int>{0, 20, 30}));
        // The width 200 is what the test expects of doc.tif's pages, so a page taken from
        // other.tif would fail this check.
        for (int page : {2, 3})
            EXPECT_EQ(imaging::fileInfo(path, page)->width, 200) << "the pages opened, not another file's";
        EXPECT_FALSE(modVars.ImageModified);
        // Once saved, the document's pages are those of the file it wrote.
        window->ixTmb_Click(2);
        // Index 2 is page 3, read back from the newly written file with mark 30.
        EXPECT_EQ(faxPageMark(window->ixMain()->CopyImageHandle().image), 30);
        return;
    }

    // The pages opened are gone from the file: nothing is written in their place.
    script.answerMessage(Answer::OK);
    window->mnuFileSave_Click();
    ASSERT_EQ(messages().size(), 1);
    const QString said = messages()[0];
    // Page 1 is held in memory with its edit; pages 2 and 3 had to come from the file, whose
    // content is now other.tif's.
    EXPECT_TRUE(said.contains("pages 2 and 3 could not be read")) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("\"%1\" was written over").arg(path))) << said.toStdString();
    // The message must not show a /proc/ path, only the document's own name.
    EXPECT_FALSE(said.contains("/proc/")) << said.toStdString();
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_TRUE(modVars.ImageModified);
    EXPECT_EQ(window->pageCount(), 3);

    // Showing such a page says the same, and shows no other file's page.
    script.answerMessage(Answer::OK);
    // Index 1 is page 2, one of the pages no longer in the file; the view must stay empty rather
    // than show a page of other.tif.
    window->ixTmb_Click(1);
    ASSERT_EQ(messages().size(), 2);
    EXPECT_TRUE(messages()[1].startsWith("Page 2 could not be read.\r")) << messages()[1].toStdString();
    EXPECT_FALSE(window->ixMain()->hasImage());
}

TEST_P(SourceChangesAfterOpening, PropertiesDescribeTheFileOpenedOrSayWhyNot)
{
    const QString path = filePath("doc.tif");
    writeFaxTiff(path, 3);
    const QString other = filePath("other.tif");
    writeFaxTiff(other, 1, 300, 200);
    window->fnOpenImgFile(path);
    changeSource(path, other);
    QString name, format, pages, width;
    // The properties dialog is modal: the handler reads its labels while it is open and accepts
    // it.
    script.onModal([&](QDialog *d) {
        name = d->findChild<QLabel *>("lblFileName")->text();
        format = d->findChild<QLabel *>("lblFileFormat")->text();
        pages = d->findChild<QLabel *>("lblNumPages")->text();
        width = d->findChild<QLabel *>("lblImgWidth")->text();
        return int(QDialog::Accepted);
    });
    window->mnuFileProperties_Click();
    EXPECT_EQ(name, path);
    if (GetParam().change == Change::WrittenOverInPlace) {
        // Its pages are gone: the dialog says so rather than describe the other file, and
        // makes up no page count (it said 1 of the three).
        EXPECT_TRUE(format.contains(QStringLiteral("\"%1\" was written over").arg(path))) << format.toStdString();
        EXPECT_TRUE(width.isEmpty()) << width.toStdString();
        EXPECT_EQ(pages, "Unknown");
        return;
    }
    // The document's file, as it was opened, whatever now has its name or none does.
    EXPECT_EQ(format, fnGetFormatDesc(15)) << format.toStdString();
    EXPECT_EQ(pages, "3");
    EXPECT_EQ(width, "200 pixels");
}

INSTANTIATE_TEST_SUITE_P(EveryChange, SourceChangesAfterOpening,
                         ::testing::Values(SourceCase{"Moved", Change::Moved}, SourceCase{"Deleted", Change::Deleted},
                                           SourceCase{"ReplacedByRename", Change::ReplacedByRename},
                                           SourceCase{"WrittenOverInPlace", Change::WrittenOverInPlace}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SaveSafetyTest, SavingOverAnAnimatedGifAsksBeforeItDropsTheOtherFrames)
{
    const QString gif = filePath("four.gif");
    ASSERT_TRUE(QFile::copy(testDataPath("gif_four_frames_disposals.gif"), gif));
    // The GIF is copied first so the save never alters the shared test data.
    ASSERT_EQ(*imaging::pageCount(gif), 4);
    window->fnOpenImgFile(gif);
    // Opening a many-frame GIF asks nothing; the question comes only when a save would drop
    // frames.
    ASSERT_TRUE(script.shownMessages().empty());
    window->mnuToolsFlip_Click();
    const QByteArray before = fileBytes(gif);

    script.answerMessage(Answer::No);
    window->mnuFileSave_Click();
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages()[0], QStringLiteral("The file \"%1\" holds 4 pages, and the document shows only the first.\r"
                                            "All pages other than the first page will be discarded!\r"
                                            "Do you want to continue?")
                                 .arg(gif));
    EXPECT_EQ(script.shownMessages()[0].title, "Confirmation");
    // Answering No leaves the file byte for byte as it was and keeps the modified flag.
    EXPECT_EQ(fileBytes(gif), before) << "No writes nothing";
    EXPECT_TRUE(modVars.ImageModified);

    script.answerMessage(Answer::Yes);
    window->mnuFileSave_Click();
    EXPECT_EQ(*imaging::pageCount(gif), 1);
    EXPECT_FALSE(modVars.ImageModified);

    // The file now holds what the document holds: nothing more to ask.
    window->mnuToolsFlip_Click();
    window->mnuFileSave_Click();
    // Messages accumulate: one from the No and one from the Yes; the third save adds none because
    // the file now has one page.
    EXPECT_EQ(messages().size(), 2);
}

TEST_F(SaveSafetyTest, SavingAPdfOfSeveralPagesAsksBeforeItWritesOnlyTheFirst)
{
    const QString pdf = filePath("three.pdf");
    {
        // The writer is scoped so the PDF is finished and closed before it is opened.
        QPdfWriter writer(pdf);
        writer.setPageSize(QPageSize(QPageSize::A6));
        QPainter painter(&writer);
        for (int page = 1; page <= 3; ++page) {
            if (page > 1)
                writer.newPage();
            painter.drawText(100, 100, QStringLiteral("Page %1").arg(page));
        }
    }
    window->fnOpenImgFile(pdf);
    ASSERT_EQ(modVars.CurFileType, 34);
    // The PDF is read as type 34 with a single page in the document, though the file has 3.
    ASSERT_EQ(window->pageCount(), 1);
    const QString tif = filePath("pdf.tif");

    // The TIFF is chosen uncompressed, so the colour content of the page is kept rather than
    // reduced to black and white by the default.
    script.onModal(saveAsWith(tif, 4, uncompressedTiff));
    script.answerMessage(Answer::No);
    window->mnuFileSaveAs_Click();
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].startsWith(QStringLiteral("The file \"%1\" holds 3 pages").arg(pdf)));
    // Declining the question creates no file at the target.
    EXPECT_FALSE(QFileInfo::exists(tif));
    EXPECT_EQ(modVars.CurFileName, pdf) << "a save not made changes nothing";

    script.onModal(saveAsWith(tif, 4, uncompressedTiff));
    script.answerMessage(Answer::Yes);
    window->mnuFileSaveAs_Click();
    EXPECT_EQ(*imaging::pageCount(tif), 1);
    EXPECT_EQ(modVars.CurFileName, tif);
}

TEST_F(SaveSafetyTest, APageThatCannotBeReadIsNamedWhenShownAndWhenASaveMeetsIt)
{
    const QString path = filePath("damaged.tif");
    writeFaxTiff(path, 3);
    // Page 2's directory stays readable while its data is sent out of the file, so opening
    // succeeds and only reading that page fails.
    sendPageDataOutOfTheFile(path, 2);
    window->fnOpenImgFile(path);
    // Opening reads no page data of page 2, so no error is shown yet.
    ASSERT_TRUE(script.shownMessages().empty());

    script.answerMessage(Answer::OK);
    window->ixTmb_Click(1);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].startsWith("Page 2 could not be read.\r")) << messages()[0].toStdString();
    EXPECT_TRUE(messages()[0].contains(path)) << messages()[0].toStdString();
    EXPECT_EQ(script.shownMessages()[0].title, "Error");

    // Page 1 is shown and edited so the save must read page 2 from the file, where it fails.
    window->ixTmb_Click(0);
    window->mnuToolsFlip_Click();
    const QByteArray before = fileBytes(path);
    script.answerMessage(Answer::OK);
    window->mnuFileSave_Click();
    ASSERT_EQ(messages().size(), 2);
    const QString said = messages()[1];
    EXPECT_TRUE(said.startsWith(QStringLiteral("\"%1\" was not saved: page 2 could not be read.\r").arg(path)))
        << said.toStdString();
    // The message names the document's file, not a temporary file used during the save.
    EXPECT_FALSE(said.contains("TEMPSAVE")) << said.toStdString();
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_TRUE(modVars.ImageModified);
    // The folder holds only the original: no temporary file is left.
    EXPECT_EQ(entriesOf(filePath()), QStringList{"damaged.tif"});
}

// A save meets pages that cannot be read on both sides of the shown one (the file was
// written over): it names them all (naming two runs of pages ended the program).
TEST_F(SaveSafetyTest, PagesThatCannotBeReadOnBothSidesOfTheShownPageAreAllNamed)
{
    const QString path = filePath("five.tif");
    writeFaxTiff(path, 5);
    const QString other = filePath("other.tif");
    writeFaxTiff(other, 1, 300, 200);
    window->fnOpenImgFile(path);
    // Index 2 is page 3, the only page held in memory; the others must be read from the file.
    window->ixTmb_Click(2);
    window->mnuToolsFlip_Click();
    // The five-page file is replaced in place by one page of other.tif, so pages 1, 2, 4 and 5 can
    // no longer be read.
    writeBytes(path, fileBytes(other));
    script.answerMessage(Answer::OK);
    window->mnuFileSave_Click();
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].startsWith(QStringLiteral("\"%1\" was not saved: pages 1, 2, 4 and 5 could not be read.\r").arg(path)))
        << messages()[0].toStdString();
    // The refused save wrote nothing: the file still holds exactly other.tif's bytes.
    EXPECT_EQ(fileBytes(path), fileBytes(other));
    EXPECT_TRUE(modVars.ImageModified);
}

namespace {

struct FullCase {
    const char *name;
    int code;          // the save-as format
    const char *file;
};

// A folder on a file system of 64 KB, filled but for a few KB.
class FullDisk : public SaveSafetyTest, public ::testing::WithParamInterface<FullCase> {
protected:
    void SetUp() override
    {
        SaveSafetyTest::SetUp();
        folder = filePath("small");
        ASSERT_TRUE(QDir().mkpath(folder));
        // Mounting needs a privilege the test may lack; errno is read right away so the skip gives
        // the real reason.
        if (::mount("tmpfs", folder.toLocal8Bit().constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0) {
            const QString why = QString::fromLocal8Bit(std::strerror(errno));
            GTEST_SKIP() << "a small file system cannot be mounted here (" << why.toStdString()
                         << "); the full disk is tried where the tests run with the right to mount";
        }
        mounted = true;
        // The filler takes 56 KB of 64 KB, leaving about 8 KB, far less than any page written from
        // noisePage.
        writeBytes(folder + "/filler", QByteArray(56 * 1024, 'x'));
    }
    void TearDown() override
    {
        // The mount is detached before the base TearDown, so the temporary folder can be removed;
        // MNT_DETACH unmounts even if the mount is still in use.
        if (mounted)
            ::umount2(folder.toLocal8Bit().constData(), MNT_DETACH);
        SaveSafetyTest::TearDown();
    }

    // A colour page that no coder squeezes below a few hundred KB.
    QString noisePage()
    {
        QImage noise(400, 300, QImage::Format_RGB32);
        // A fixed seed makes the same noise on every run.
        quint32 seed = 7;
        for (int y = 0; y < noise.height(); ++y) {
            for (int x = 0; x < noise.width(); ++x) {
                // A linear congruential step; the top 24 bits of the seed give the RGB value and
                // the alpha byte is forced opaque.
                seed = seed * 1664525u + 1013904223u;
                noise.setPixel(x, y, 0xFF000000u | (seed >> 8));
            }
        }
        const QString path = filePath("noise.png");
        EXPECT_TRUE(noise.save(path));
        return path;
    }

    QString folder;
    bool mounted = false;
};

} // namespace

TEST_P(FullDisk, SaysTheDiskIsFullAndNamesTheFile)
{
    window->fnOpenImgFile(noisePage());
    const QString target = folder + "/" + GetParam().file;
    // The TIFF case is written uncompressed, so the colour noise keeps its full size instead of
    // being reduced to black and white by the default.
    script.onModal(GetParam().code == 4 ? saveAsWith(target, 4, uncompressedTiff) : saveAsWith(target, GetParam().code));
    script.answerMessage(Answer::OK);
    window->mnuFileSaveAs_Click();

    ASSERT_EQ(messages().size(), 1);
    const QString said = messages()[0];
    EXPECT_TRUE(said.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << said.toStdString();
    EXPECT_TRUE(said.contains(target)) << said.toStdString();
    // After the failure, only the filler remains in the small folder.
    EXPECT_EQ(entriesOf(folder), QStringList{"filler"}) << "no temporary file is left";
    // A failed save-as leaves the document under its opened name.
    EXPECT_EQ(modVars.CurFileName, filePath("noise.png"));
}

INSTANTIATE_TEST_SUITE_P(EveryWriter, FullDisk,
                         ::testing::Values(FullCase{"Tiff", 4, "full.tif"}, FullCase{"Png", 10, "full.png"},
                                           FullCase{"Jpeg", 8, "full.jpg"}, FullCase{"Bmp", 5, "full.bmp"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SaveSafetyTest, AWriteRefusedByTheSystemGivesItsReasonAndTheTargetsName)
{
    // A file size limit refuses the write wherever the tests run, as a full disk does.
    const QString tiff = filePath("five.tif");
    writeFaxTiff(tiff, 5, 800, 1000);
    // The same pages as a DCX, which is written page by page in its own way.
    const QString dcx = filePath("five.dcx");
    // The five pages are first saved as a DCX (code 24) with no limit, so the loop has a file of
    // each format to save over.
    window->fnOpenImgFile(tiff);
    script.onModal(saveAsWith(dcx, 24));
    window->mnuFileSaveAs_Click();
    ASSERT_EQ(modVars.CurFileName, dcx);
    for (const QString &path : {tiff, dcx}) {
        SCOPED_TRACE(path.toStdString());
        window->fnOpenImgFile(path);
        window->mnuToolsFlip_Click();
        const QByteArray before = fileBytes(path);
        script.clear();
        script.answerMessage(Answer::OK);
        {
            // The limit lasts only for this save, so the following reads of the file and of the
            // folder are not refused.
            FileSizeLimit full;
            window->mnuFileSave_Click();
        }
        ASSERT_EQ(messages().size(), 1);
        EXPECT_EQ(messages()[0], QStringLiteral("The file \"%1\" could not be written: %2.")
                                     .arg(path, QString::fromLocal8Bit(std::strerror(EFBIG))));
        EXPECT_EQ(fileBytes(path), before);
        EXPECT_EQ(entriesOf(filePath()), (QStringList{"five.dcx", "five.tif"})) << "no temporary file is left";
        // Closing before the next loop pass lets the next file open into a clean document.
        window->fnCloseFile(true);
    }
}

TEST_F(SaveSafetyTest, AMultiPageSaveIntoAFolderThatCannotTakeItSaysWhy)
{
    // Root writes into read-only folders.
    if (ranInChildProcess(Account::Unprivileged))
        return;
    struct Case {
        const char *name;
        std::function<void(const QString &folder)> spoil;
        std::function<QString(const QString &folder)> said;
    };
    const Case cases[] = {
        // Nor may the file itself be written: a writable one is written in place.
        {"read-only folder",
         [](const QString &folder) {
             // The file is made read-only before the folder loses its write right, since a
             // writable file would be written in place.
             QFile::setPermissions(folder + "/three.tif", QFileDevice::ReadOwner);
             QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
         },
         [](const QString &folder) {
             return QStringLiteral("Cannot write in the folder %1: %2.").arg(folder, QString::fromLocal8Bit(std::strerror(EACCES)));
         }},
        {"vanished folder", [](const QString &folder) { QDir(folder).removeRecursively(); },
         [](const QString &folder) { return QStringLiteral("The folder %1 does not exist.").arg(folder); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, named after the case.
        const QString folder = filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = folder + "/three.tif";
        writeFaxTiff(path, 3);
        window->fnOpenImgFile(path);
        window->mnuToolsFlip_Click();
        // The folder is altered after opening, so only the save meets it.
        c.spoil(folder);
        script.clear();
        script.answerMessage(Answer::OK);
        window->mnuFileSave_Click();
        ASSERT_EQ(messages().size(), 1);
        // Strings are compared as std::string so that a failure prints both texts.
        EXPECT_EQ(messages()[0].toStdString(), c.said(folder).toStdString());
        EXPECT_TRUE(modVars.ImageModified);
        // Write permission is given back so the temporary folder can be removed when the test
        // ends.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        window->fnCloseFile(true);
    }
}
