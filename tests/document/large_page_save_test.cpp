// Save As of a page beyond the pixels a side that ImageMagick may take (a drawing scanned
// at 400 dpi): formats that another library writes are written, and the others are refused
// in the program's own words, naming the limit and the page's size, with the old file and
// the document left as they were.
#include "common/modVars.h"
#include "document/frmImgClnt.h"
#include "platform/codec/ImageCodec.h"
#include "platform/codec/MagickImages.h"
#include "platform/view/ImageView.h"
#include "support/DocumentDialogDrivers.h"
#include "support/DocumentFixtures.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using dialogs::Answer;

namespace {

// Reads the whole file, or gives an empty array when it cannot be opened. A missing target then
// compares unequal to the non-empty old contents instead of failing the read.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One format of the save-as dialog: the file name the old file is written under, the dialog's
// format code, and whether the save is expected to succeed.
struct Case {
    const char *name;
    const char *file;
    int saveCode;   // the save-as dialog's format
    bool written;
    int pages = 1;  // the dialog offers DCX for documents of several pages only
};

// gtest prints the parameter by its short name in failure output, not as a dump of the struct's
// bytes.
void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class LargePageSaveAs : public ::testing::TestWithParam<Case> {
protected:
    // Each test gets cleared shared state, a new temporary folder and a shown main window; the
    // script answers its messages and dialogs.
    void SetUp() override
    {
        resetSharedState();
        ASSERT_TRUE(folder.isValid());
        window = std::make_unique<frmImgClnt>();
        window->resize(1000, 760);
        window->show();
        QApplication::processEvents();
    }

    QString filePath(const QString &name) const { return folder.filePath(name); }

    QStringList messages() const { return script.messageTexts(); }

    // QTemporaryDir fills in the XXXXXX to make the name unique and removes the folder when the
    // fixture is destroyed.
    QTemporaryDir folder{scratchPath("large-XXXXXX")};
    ScriptedDialogs script;
    std::unique_ptr<frmImgClnt> window;
};

} // namespace

TEST_P(LargePageSaveAs, WritesOrRefusesWithTheLimitNamedAndKeepsTheDocument)
{
    const QSize limit = imaging::formats::magick::pageLimit();
    // Above a height limit of 20000 the test skips. Otherwise the page is one row taller than the
    // limit, so a limit of 16000 gives a 600 x 16001 page, beyond the limit while only 600 pixels
    // wide.
    if (limit.height() > 20000)
        GTEST_SKIP() << "ImageMagick's policy sets no pixel limit a test can go beyond";
    const Case c = GetParam();
    const QSize size(600, limit.height() + 1);
    const QString drawing = filePath("drawing.tif");
    writeFaxTiff(drawing, c.pages, size.width(), size.height());
    window->fnOpenImgFile(drawing);
    ASSERT_EQ(window->ixMain()->CopyImageHandle().image.size(), size);
    // The flip makes an edit for Save As to write. Type and title are taken after it, so a refused
    // save can be checked to leave them as they were.
    window->mnuToolsFlip_Click();
    const int type = modVars.CurFileType;
    const QString title = window->windowTitle();

    const QString target = filePath(QString::fromLatin1(c.file));
    const QByteArray old("the file that was here before");
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    // The dialog picks target and format and Yes replaces the file; a refused format's failure
    // message takes one OK more. A written case thus expects one message, a refused one two.
    script.onModal(saveAsWith(target, c.saveCode));
    script.answerMessage(Answer::Yes);   // replace the file that is there
    if (!c.written)
        script.answerMessage(Answer::OK);   // the save fails
    // The page is converted to RGB32 before the save, so it compares with a page decoded from the
    // file whatever pixel format each was held in.
    const QImage shown = window->ixMain()->CopyImageHandle().image.convertToFormat(QImage::Format_RGB32);
    window->mnuFileSaveAs_Click();

    if (c.written) {
        EXPECT_EQ(messages().size(), 1) << messages().join('|').toStdString();
        EXPECT_EQ(modVars.CurFileName, target);
        EXPECT_FALSE(modVars.ImageModified);
        const Result<imaging::DecodedPage> page = imaging::loadPage(target, {1, {}});
        ASSERT_TRUE(page.ok()) << page.error().toStdString();
        EXPECT_TRUE(page->raster.image.convertToFormat(QImage::Format_RGB32) == shown) << "the edited page was written";
        return;
    }
    ASSERT_EQ(messages().size(), 2) << messages().join('|').toStdString();
    const QString refusal = messages().last();
    EXPECT_TRUE(refusal.contains(QStringLiteral("at most %1 x %2 pixels").arg(limit.width()).arg(limit.height())))
        << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QStringLiteral("this page is %1 x %2 pixels").arg(size.width()).arg(size.height())))
        << refusal.toStdString();
    // The refusal holds no ImageMagick source location or library name.
    EXPECT_FALSE(refusal.contains(QLatin1String("@ error/")) || refusal.contains(QLatin1String("cache.c"))
                 || refusal.contains(QLatin1String("Magick")))
        << refusal.toStdString();
    EXPECT_EQ(fileBytes(target), old) << "the old file is left as it was";
    // Hidden files are listed too: only the drawing and the old file may remain, so no temporary
    // file is left beside them.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"drawing.tif", c.file}));
    EXPECT_EQ(modVars.CurFileName, drawing);
    EXPECT_EQ(modVars.CurFileType, type);
    EXPECT_TRUE(modVars.ImageModified);
    EXPECT_EQ(window->windowTitle(), title);
    EXPECT_TRUE(window->ixMain()->CopyImageHandle().image.convertToFormat(QImage::Format_RGB32) == shown)
        << "the edit is still shown";
    EXPECT_EQ(window->pageCount(), c.pages);
}

// PCX, DCX and TGA are expected to be refused, and CALS, PBM and GIF written; only DCX has two
// pages.
INSTANTIATE_TEST_SUITE_P(Formats, LargePageSaveAs,
                         ::testing::Values(Case{"pcx", "old.pcx", 2, false}, Case{"dcx", "old.dcx", 24, false, 2},
                                           Case{"tga", "old.tga", 1, false}, Case{"cals", "old.cal", 33, true},
                                           Case{"pbm", "old.pbm", 23, true}, Case{"gif", "old.gif", 3, true}),
                         [](const auto &info) { return std::string(info.param.name); });
