/*
 * Exercises ImageView's file side: reading pages of multi-page TIFF, PNG and JPEG files, and
 * failing on missing or broken files. It also covers blank pages of each depth, pixels shared
 * between copied handles, saving, and thumbnail mode. In thumbnail mode a view takes a page's
 * facts from the file and paints from a reduced rendition that ThumbnailRenderer decodes off the
 * UI thread. Tests wait for the renderer's outstanding count to reach 0, then process events so
 * finished renders are delivered. A full page read out of a thumbnail is not kept unless it is
 * edited.
 */
#include "platform/view/ImageView.h"
#include "platform/view/ThumbnailRenderer.h"
#include "support/TestPaths.h"
#include "support/ViewFixtures.h"

#include <QFile>
#include <QImageWriter>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

using namespace viewfixtures;

namespace {

QString writeThreePageTiff()
{
    // The three pages differ in size and depth: a 1-bit 200x100 page with a black corner, an 8-bit
    // 50x40 page at grey 90, and a 24-bit 30x20 red page. They are written with resolution 200.
    const QString path = scratchPath(QStringLiteral("three_pages.tif"));
    QImage grey(50, 40, QImage::Format_Grayscale8);
    grey.fill(90);
    QImage colour(30, 20, QImage::Format_RGB32);
    colour.fill(qRgb(200, 30, 40));
    // EXPECT is used rather than ASSERT because gtest's ASSERT needs a function that returns void,
    // and this helper returns the path.
    EXPECT_TRUE(writeTiff(path, {monoPage(200, 100, {{0, 0}}), grey, colour}, 200));
    return path;
}

} // namespace

TEST(ImageViewFiles, LoadsMultiPageTiffPageByPage)
{
    const QString path = writeThreePageTiff();
    ImageView view;
    // On failure the streamed LastError explains why the count is wrong.
    EXPECT_EQ(view.PageCount(path), 3) << view.LastError().toStdString();

    struct Case {
        int page;
        int width;
        int height;
        int bits;
    };
    // The expected size and depth for each page match the pages written above.
    const Case cases[] = {{1, 200, 100, 1}, {2, 50, 40, 8}, {3, 30, 20, 24}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page);
        // The page number is set first and the file name set again for each case; the checks below
        // then describe that page.
        view.setPageNumber(c.page);
        view.setFileName(path);
        ASSERT_NE(view.FileType(), 0) << view.LastError().toStdString();
        EXPECT_EQ(view.FileType(), 15);   // named by the first page's compression (Group 4)
        EXPECT_EQ(view.ImageWidth(), c.width);
        EXPECT_EQ(view.ImageHeight(), c.height);
        EXPECT_EQ(view.BitsPerPixel(), c.bits);
        EXPECT_NEAR(view.ResolutionX(), 200.0, 0.5);
        EXPECT_NEAR(view.ResolutionY(), 200.0, 0.5);
        EXPECT_EQ(view.ResolutionUnit(), 2);
        // FileSize is the size of the whole file, so it is the same for every page.
        EXPECT_EQ(view.FileSize(), QFile(path).size());
        EXPECT_TRUE(view.isFullImageLoaded());
    }
    // Back to page 1 to check its pixels: black at (0,0) only.
    view.setPageNumber(1);
    view.setFileName(path);
    EXPECT_TRUE(isBlack(view.CopyImageHandle().image, 0, 0));
    EXPECT_FALSE(isBlack(view.CopyImageHandle().image, 1, 0));
}

TEST(ImageViewFiles, LoadsPngAndJpegWrittenByQt)
{
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(qRgb(20, 120, 220));
    struct Case {
        const char *name;
        const char *format;
        int type;
    };
    // PNG is expected as type 10 and JPEG as type 8; both load as 24-bit.
    const Case cases[] = {{"picture.png", "png", 10}, {"picture.jpg", "jpeg", 8}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = scratchPath(QString::fromLatin1(c.name));
        QImageWriter writer(path, c.format);
        ASSERT_TRUE(writer.write(picture)) << writer.errorString().toStdString();
        ImageView view;
        view.setFileName(path);
        ASSERT_EQ(view.FileType(), c.type) << view.LastError().toStdString();
        EXPECT_EQ(view.ImageWidth(), 64);
        EXPECT_EQ(view.ImageHeight(), 48);
        EXPECT_EQ(view.BitsPerPixel(), 24);
        // JPEG is lossy, so the blue at the centre may drift by up to 8.
        const QColor centre = view.CopyImageHandle().image.pixelColor(32, 24);
        EXPECT_NEAR(centre.blue(), 220, 8);
    }
}

TEST(ImageViewFiles, FailedLoadLeavesAnEmptyViewAndTheReason)
{
    const QString garbage = scratchPath(QStringLiteral("garbage.tif"));
    {
        QFile file(garbage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A .tif name over 300 bytes of 'x'.
        file.write(QByteArray(300, 'x'));
    }
    const QString truncated = scratchPath(QStringLiteral("truncated.tif"));
    {
        QFile file(truncated);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file named truncated holds only these eight bytes.
        file.write(QByteArray("II*\0\x08\0\0\0", 8));
    }
    // The first path is never written, so that file is missing.
    const QString paths[] = {scratchPath(QStringLiteral("missing.tif")), garbage, truncated};
    for (int mode : {0, 1}) {
        for (const QString &path : paths) {
            SCOPED_TRACE(path.toStdString() + " thumbnail mode " + std::to_string(mode));
            ImageView view;
            view.setThumbnailMode(mode);
            // A page is created first, so each case can check that the failed load clears it.
            view.CreateBlankImage(10, 10, 24, 0xffffff);   // something to lose
            view.setFileName(path);
            // In thumbnail mode the truncated file may be accepted at first; that case is skipped
            // when it is.
            if (mode == 1 && path == truncated && view.FileType() != 0)
                continue;   // a thumbnail only learns of a broken page when it decodes it
            // A failed load leaves file type 0, no image, a null handle and a reason in LastError.
            EXPECT_EQ(view.FileType(), 0);
            EXPECT_FALSE(view.hasImage());
            EXPECT_FALSE(view.LastError().isEmpty());
            EXPECT_TRUE(view.CopyImageHandle().isNull());
        }
    }
    ImageView view;
    // PageCount gives 0 for the garbage file and sets LastError, and GetFileInfo fails as well.
    EXPECT_EQ(view.PageCount(garbage), 0);
    EXPECT_FALSE(view.LastError().isEmpty());
    EXPECT_FALSE(view.GetFileInfo(garbage, 1).ok());
}

TEST(ImageViewFiles, EmptyNameEmptiesTheView)
{
    ImageView view;
    ASSERT_TRUE(view.CreateBlankImage(8, 8, 1, 0xffffff).ok());
    // An empty name empties the view, clearing both its type and its width.
    view.setFileName(QString());
    EXPECT_FALSE(view.hasImage());
    EXPECT_EQ(view.FileType(), 0);
    EXPECT_EQ(view.ImageWidth(), 0);
}

TEST(ImageViewFiles, CreatesBlankImagesOfEachDepth)
{
    struct Case {
        int bits;
        quint32 colour;   // red + 256 green + 65536 blue
        QRgb expected;
    };
    // Worked with the encoding above: 0x336699 is red 0x99, green 0x66 and blue 0x33, so
    // qRgb(0x99, 0x66, 0x33). Likewise 0xff8000 is red 0, green 0x80 and blue 0xff.
    const Case cases[] = {
        {1, 0xffffff, qRgb(255, 255, 255)},
        {1, 0x000000, qRgb(0, 0, 0)},
        {4, 0x0000ff, qRgb(255, 0, 0)},
        {4, 0x336699, qRgb(0x99, 0x66, 0x33)},
        {8, 0x00ff00, qRgb(0, 255, 0)},
        {8, 0x123456, qRgb(0x56, 0x34, 0x12)},
        {24, 0xff8000, qRgb(0, 0x80, 0xff)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bits);
        ImageView view;
        ASSERT_TRUE(view.CreateBlankImage(33, 17, c.bits, c.colour).ok());
        EXPECT_EQ(view.ImageWidth(), 33);
        EXPECT_EQ(view.ImageHeight(), 17);
        EXPECT_EQ(view.BitsPerPixel(), c.bits);
        // A created page has file type 0, the same as a failed load.
        EXPECT_EQ(view.FileType(), 0);
        const QImage image = view.CopyImageHandle().image;
        // Alpha is forced to 0xff before comparing, so only the colour is checked, at two opposite
        // corners.
        EXPECT_EQ(image.pixel(0, 0) | 0xff000000u, c.expected);
        EXPECT_EQ(image.pixel(32, 16) | 0xff000000u, c.expected);
        if (c.bits == 4) {
            // A 4-bit page must hold no more than 16 colours in its table.
            EXPECT_LE(image.colorCount(), 16);
        }
    }
    ImageView view;
    // A zero width and an unsupported depth of 7 both fail and leave a reason.
    EXPECT_FALSE(view.CreateBlankImage(0, 10, 24, 0).ok());
    EXPECT_FALSE(view.CreateBlankImage(10, 10, 7, 0).ok());
    EXPECT_FALSE(view.LastError().isEmpty());
}

TEST(ImageViewFiles, CopiedHandlesSharePixelsUntilOneSideChanges)
{
    ImageView a;
    ImageView b;
    ASSERT_TRUE(a.CreateBlankImage(40, 30, 24, 0xffffff).ok());
    b.setImageHandle(a.CopyImageHandle());
    // Right after the copy, both views point at the same pixel buffer, so copying the handle did
    // not duplicate the pixels.
    EXPECT_EQ(a.CopyImageHandle().image.constBits(), b.CopyImageHandle().image.constBits());

    b.setSelection(QRect(0, 0, 10, 10));
    // Worked: under the encoding above, 0x0000ff is pure red. (5,5), inside the 10x10 selection,
    // turns red in b while a's pixel stays white, so b had its own buffer before the change.
    b.ReplaceColors(0x000000, 0xffffff, 0x0000ff);
    EXPECT_EQ(b.CopyImageHandle().image.pixel(5, 5), qRgb(255, 0, 0));
    EXPECT_EQ(a.CopyImageHandle().image.pixel(5, 5), qRgb(255, 255, 255));
}

TEST(ImageViewFiles, ThumbnailDecodesTheFullPageOnlyWhenAsked)
{
    const QString path = writeThreePageTiff();
    ImageView thumb;
    thumb.setThumbnailMode(1);
    thumb.resize(97, 122);
    // Page 2 is the 50x40 grey page.
    thumb.setPageNumber(2);
    thumb.setFileName(path);
    // The type 15 named by the first page is reported even though page 2 is shown.
    ASSERT_EQ(thumb.FileType(), 15) << thumb.LastError().toStdString();
    EXPECT_TRUE(thumb.hasImage());
    EXPECT_FALSE(thumb.isFullImageLoaded());
    EXPECT_EQ(thumb.ImageWidth(), 50);    // from the file's facts, not from pixels
    EXPECT_EQ(thumb.BitsPerPixel(), 8);
    EXPECT_FALSE(thumb.isFullImageLoaded());

    // Shown, it fills from a reduced rendition decoded off the UI thread.
    thumb.show();
    // Waits for the window to be exposed, so the repaint below paints the view.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&thumb));
    thumb.repaint();
    // Waits up to 5 seconds for all renders to finish, then processes events so the finished
    // render reaches the view.
    QTRY_COMPARE_WITH_TIMEOUT(ThumbnailRenderer::instance().outstanding(), 0, 5000);
    QCoreApplication::processEvents();
    EXPECT_FALSE(thumb.isFullImageLoaded());
    const QImage shown = thumb.grab().toImage();
    // (48,61) is the centre of the 97x122 view, and grey 90 there is the page's own level.
    EXPECT_EQ(qGray(shown.pixel(48, 61)), 90);   // the grey page, not the placeholder

    // Reading a handle yields the full 50-wide 8-bit page, but the view does not keep it.
    const ImageHandle full = thumb.CopyImageHandle();
    EXPECT_FALSE(thumb.isFullImageLoaded()) << "a page read out is not kept";
    EXPECT_EQ(full.width(), 50);
    EXPECT_EQ(full.bitsPerPixel, 8);
    // Mirror edits the page, and after an edit the full page stays loaded.
    thumb.Mirror();
    EXPECT_TRUE(thumb.isFullImageLoaded()) << "an edited page is kept";
}

TEST(ImageViewFiles, ThumbnailsIgnoreRendersForAnOldPage)
{
    const QString path = writeThreePageTiff();
    auto thumb = std::make_unique<ImageView>();
    thumb->setThumbnailMode(1);
    thumb->resize(97, 122);
    thumb->setPageNumber(2);
    thumb->setFileName(path);
    thumb->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(thumb.get()));
    thumb->repaint();
    // Replaced before the render lands: the render must not bring page 2 back.
    QImage red(20, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    // setPicture replaces the page while page 2's render may still be running.
    thumb->setPicture(red);
    QTRY_COMPARE_WITH_TIMEOUT(ThumbnailRenderer::instance().outstanding(), 0, 5000);
    QCoreApplication::processEvents();
    // Both the stored image and the painted view must stay red after the render completes.
    EXPECT_EQ(thumb->CopyImageHandle().image.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(thumb->grab().toImage().pixel(48, 61), qRgb(255, 0, 0));

    // A view destroyed while its render runs is simply forgotten.
    thumb->setFileName(path);
    thumb->repaint();
    thumb.reset();
    // The renderer must drain its work with the view gone.
    QTRY_COMPARE_WITH_TIMEOUT(ThumbnailRenderer::instance().outstanding(), 0, 5000);
    QCoreApplication::processEvents();
}

TEST(ImageViewFiles, SaveWritesThePageAndChangesNothingInTheView)
{
    ImageView view;
    ASSERT_TRUE(view.CreateBlankImage(40, 20, 1, 0xffffff).ok());
    const QString path = scratchPath(QStringLiteral("saved.tif"));
    view.setSaveFileName(path);
    view.setSaveFileType(4);
    view.setTiffCompression(3);
    // SaveFile writes using the save name, type and TIFF compression set above.
    const Status saved = view.SaveFile();
    ASSERT_TRUE(saved.ok()) << saved.error().toStdString();
    // Saving changes neither the view's file type nor its undo state.
    EXPECT_EQ(view.FileType(), 0);
    EXPECT_FALSE(view.CanUndo());

    ImageView reader;
    reader.setFileName(path);
    // Reading the saved file back gives type 15, 1 bit and width 40.
    EXPECT_EQ(reader.FileType(), 15) << reader.LastError().toStdString();
    EXPECT_EQ(reader.BitsPerPixel(), 1);
    EXPECT_EQ(reader.ImageWidth(), 40);
}

TEST(ImageViewFiles, SaveFailureIsReported)
{
    ImageView view;
    view.setSaveFileName(scratchPath(QStringLiteral("nothing.tif")));
    view.setSaveFileType(4);
    // With no page, SaveFile fails.
    EXPECT_FALSE(view.SaveFile().ok());
    ASSERT_TRUE(view.CreateBlankImage(4, 4, 24, 0).ok());
    view.setSaveFileName(scratchPath(QStringLiteral("no/such/folder/x.tif")));
    // A folder that does not exist makes the save fail, and LastError then holds the same message
    // as the returned status.
    const Status status = view.SaveFile();
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(view.LastError(), status.error());
}

TEST(ImageViewFiles, AStripOfThumbnailsHoldsNoFullPage)
{
    // Thirty grey pages, each a different shade, in a strip that shows only the first few.
    std::vector<QImage> pages;
    for (int i = 0; i < 30; ++i) {
        QImage page(300, 400, QImage::Format_Grayscale8);
        // Shades run 20, 27, ... up to 20 + 7 * 29 = 223, so each page can be told apart by its
        // grey.
        page.fill(uchar(20 + i * 7));
        pages.push_back(page);
    }
    const QString path = scratchPath(QStringLiteral("strip.tif"));
    ASSERT_TRUE(writeTiff(path, pages));

    // A strip 300 high shows only the first few 130-pixel cells; the rest lie below the visible
    // area.
    QScrollArea strip;
    strip.resize(140, 300);
    auto *canvas = new QWidget;
    std::vector<ImageView *> thumbs;
    for (int i = 0; i < 30; ++i) {
        auto *thumb = new ImageView(canvas);
        thumb->setThumbnailMode(1);
        // Each thumbnail takes a 97x122 cell, placed 130 pixels below the one before.
        thumb->setGeometry(10, 10 + i * 130, 97, 122);
        // Page numbers start at 1, so thumbnail i shows page i + 1.
        thumb->setPageNumber(i + 1);
        thumb->setFileName(path);
        ASSERT_NE(thumb->FileType(), 0) << thumb->LastError().toStdString();
        thumbs.push_back(thumb);
    }
    // The canvas is as tall as all 30 cells: 10 + 30 * 130 = 3910.
    canvas->resize(120, 10 + 30 * 130);
    strip.setWidget(canvas);
    strip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    strip.repaint();
    QTRY_COMPARE_WITH_TIMEOUT(ThumbnailRenderer::instance().outstanding(), 0, 5000);
    QCoreApplication::processEvents();

    // No thumbnail, visible or not, may keep a full page after rendering.
    for (const ImageView *thumb : thumbs)
        EXPECT_FALSE(thumb->isFullImageLoaded());
    // The first thumbnail shows its page's shade.
    const QImage shown = thumbs[0]->grab().toImage();
    // Page 1's shade is 20, allowed to vary by 2 in the reduced rendition.
    EXPECT_NEAR(qGray(shown.pixel(48, 61)), 20, 2);
    // Page 30, far below, is decoded on demand at full size.
    EXPECT_EQ(thumbs[29]->CopyImageHandle().image.size(), QSize(300, 400));
    // Reading page 30 out at full size still leaves nothing kept in the view.
    EXPECT_FALSE(thumbs[29]->isFullImageLoaded());
}
