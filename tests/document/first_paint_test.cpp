// The first picture on screen: the picture named on the command line is decoded while the
// window is being built, and the page the view decodes is the page the strip shows too.
#include "document/PageListModel.h"
#include "document/ThumbnailStrip.h"
#include "document/frmImgClnt.h"
#include "platform/codec/ImageCodec.h"
#include "platform/view/ImageView.h"
#include "support/ModalDriver.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPaths.h"
#include "support/ViewFixtures.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <memory>

namespace {

QImage colourPage(int width, int height)
{
    QImage page(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            page.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, (x + y) % 256));
    return page;
}

std::unique_ptr<frmImgClnt> shownWindow(const QString &commandLine)
{
    auto window = std::make_unique<frmImgClnt>();
    window->setCommandLine(commandLine);
    window->resize(1000, 760);
    window->show();
    return window;
}

} // namespace

// A document of several pages shows page 1 in the view and in the strip: the view's decode
// makes the strip's picture too, the file is not decoded a second time for it.
TEST(FirstPaint, ThePageTheViewDecodedIsTheStripsPictureToo)
{
    const QString path = scratchPath(QStringLiteral("photo.tif"));
    ASSERT_TRUE(viewfixtures::writeTiff(path, {colourPage(900, 700)}));
    ScriptedDialogs script;
    const quint64 before = imaging::pagesDecoded();
    const std::unique_ptr<frmImgClnt> window = shownWindow(path);
    ASSERT_TRUE(spinUntil([&] { return window->pageCount() == 1; }));
    PageListModel &strip = window->thumbnailStrip()->model();
    ASSERT_TRUE(spinUntil([&] { return !strip.data(strip.index(0), Qt::DecorationRole).value<QImage>().isNull(); }, 10000));
    const QImage picture = strip.data(strip.index(0), Qt::DecorationRole).value<QImage>();
    EXPECT_LE(picture.width(), strip.renditionBox().width());
    EXPECT_LE(picture.height(), strip.renditionBox().height());
    EXPECT_EQ(imaging::pagesDecoded() - before, 1u) << "the page was decoded again for the strip";
}

// The picture on the command line starts decoding before the window exists; the window
// then opens it without decoding it again. An album on the command line is not decoded.
TEST(FirstPaint, ThePictureOnTheCommandLineIsDecodedWhileTheWindowIsBuilt)
{
    const QString path = scratchPath(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(colourPage(640, 480).save(path, "JPEG", 90));
    ScriptedDialogs script;
    const quint64 before = imaging::pagesDecoded();
    frmImgClnt::decodeAheadFor(QStringLiteral("  ") + path + QStringLiteral(" "));
    EXPECT_TRUE(spinUntil([&] { return imaging::pagesDecoded() - before == 1; })) << "the decode started at once";
    const std::unique_ptr<frmImgClnt> window = shownWindow(path);
    ASSERT_TRUE(spinUntil([&] { return window->ixMain()->FileType() != 0; }));
    EXPECT_EQ(window->ixMain()->ImageWidth(), 640);
    EXPECT_EQ(imaging::pagesDecoded() - before, 1u) << "the window decoded the page again";

    const quint64 beforeAlbum = imaging::pagesDecoded();
    frmImgClnt::decodeAheadFor(scratchPath(QStringLiteral("pictures.DvL")));
    EXPECT_EQ(imaging::pagesDecoded(), beforeAlbum);
}

// A page decoded ahead is taken only by a read of that very page of that file as it was;
// any other read drops it and decodes what it asks for.
TEST(FirstPaint, APageDecodedAheadIsTakenOnlyByTheReadItWasFor)
{
    const QString path = scratchPath(QStringLiteral("ahead.png"));
    const QImage first = colourPage(300, 200);
    ASSERT_TRUE(first.save(path, "PNG"));
    imaging::LoadRequest page1;

    quint64 before = imaging::pagesDecoded();
    imaging::decodeAhead(path, page1);
    Result<imaging::DecodedPage> read = imaging::loadPage(path, page1);
    ASSERT_TRUE(read.ok()) << read.error().toStdString();
    EXPECT_EQ(read->raster.image.convertToFormat(QImage::Format_RGB32), first);
    EXPECT_EQ(imaging::pagesDecoded() - before, 1u);

    // The file changed after the decode started.
    imaging::decodeAhead(path, page1);
    ASSERT_TRUE(spinUntil([&] { return imaging::pagesDecoded() - before == 2; }));
    const QImage second = colourPage(320, 240).mirrored();
    ASSERT_TRUE(second.save(path, "PNG"));
    read = imaging::loadPage(path, page1);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read->raster.image.convertToFormat(QImage::Format_RGB32), second);

    // Another request: a thumbnail of the same page.
    before = imaging::pagesDecoded();
    imaging::decodeAhead(path, page1);
    ASSERT_TRUE(spinUntil([&] { return imaging::pagesDecoded() - before == 1; }));
    imaging::LoadRequest thumbnail;
    thumbnail.reduceTo = QSize(32, 32);
    read = imaging::loadPage(path, thumbnail);
    ASSERT_TRUE(read.ok());
    EXPECT_LE(read->raster.image.width(), 32);
    // ... which dropped the page decoded ahead: the next read decodes afresh.
    before = imaging::pagesDecoded();
    read = imaging::loadPage(path, page1);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read->raster.image.width(), 320);
    EXPECT_EQ(imaging::pagesDecoded() - before, 1u);
}
