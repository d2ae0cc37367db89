/*
 * Checks ImageView's edits and the raster helpers behind them: quarter and free-angle rotation,
 * mirroring, deskew, despeckle, auto contrast and clipboard copy. Each test loads a page, applies
 * an edit and reads the result back through CopyImageHandle. It then checks size, bit depth,
 * format and marker pixels. Undo is checked alongside: each effective edit adds a step, Undo walks
 * the steps back in order, and setting a new page clears them. Some results are also measured
 * against Qt's own transforms or rasterops::estimateSkew.
 */
#include "platform/view/ImageView.h"
#include "platform/view/RasterOps.h"
#include "support/ViewFixtures.h"

#include <QApplication>
#include <QClipboard>
#include <QPainter>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

using namespace viewfixtures;

namespace {

// A 1-bit page 40 wide and 20 high with its top-left pixel black.
ImageHandle markedMonoPage()
{
    // The two resolutions differ, so a quarter turn that swaps them can be told from one that
    // leaves them alone.
    Raster r = rasterFromImage(monoPage(40, 20, {{0, 0}}));
    r.resolutionX = 200;
    r.resolutionY = 100;
    return r;
}

// Horizontal text-like bars on white, turned clockwise by degrees.
QImage skewedLines(double degrees)
{
    QImage page(800, 600, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    // Rotates about the page centre (400,300) by translating there, rotating and translating back,
    // so the bars stay on the page.
    painter.translate(400, 300);
    painter.rotate(degrees);
    painter.translate(-400, -300);
    // Bars 6 high, 600 wide and every 30 pixels from y = 80 to 530, like lines of text.
    for (int y = 80; y < 540; y += 30)
        painter.fillRect(QRect(100, y, 600, 6), Qt::black);
    return page;
}

} // namespace

TEST(ImageViewEdit, QuarterTurnsKeepOneBitAndTurnTheRightWay)
{
    struct Case {
        double degrees;
        QPoint corner;   // where the marked top-left pixel ends up
        QSize size;
    };
    // Worked for the 40x20 page: a counter-clockwise quarter turn maps (x,y) to (y, 39 - x), so
    // the mark at (0,0) lands at (0,39) of a 20x40 page. Clockwise maps it to (19 - y, x) =
    // (19,0), and a half turn to (39,19). A turn of 270 must equal -90.
    const Case cases[] = {
        {90, {0, 39}, {20, 40}},     // counter-clockwise: top-left goes to bottom-left
        {-90, {19, 0}, {20, 40}},    // clockwise: top-left goes to top-right
        {270, {19, 0}, {20, 40}},
        {180, {39, 19}, {40, 20}},   // a half turn, not a mirror image
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.degrees);
        ImageView view;
        view.setImageHandle(markedMonoPage());
        QSignalSpy changed(&view, &ImageView::imageChanged);
        view.Rotate(c.degrees);
        const ImageHandle out = view.CopyImageHandle();
        EXPECT_EQ(out.bitsPerPixel, 1);
        EXPECT_EQ(out.image.format(), QImage::Format_Mono);
        EXPECT_EQ(out.image.size(), c.size);
        EXPECT_TRUE(isBlack(out.image, c.corner.x(), c.corner.y()));
        // Exactly one black pixel afterwards shows that no pixel was lost or duplicated and no
        // padding bit leaked in.
        int black = 0;
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x)
                black += isBlack(out.image, x, y) ? 1 : 0;
        EXPECT_EQ(black, 1);
        // imageChanged fires exactly once per rotation.
        EXPECT_EQ(changed.count(), 1);
        // Only the quarter turns give width 20; a half turn leaves the resolutions in place.
        if (c.size.width() == 20) {
            EXPECT_EQ(out.resolutionX, 100);   // a quarter turn swaps the resolutions
        }
    }
}

TEST(ImageViewEdit, QuarterTurnsOfEveryDepthMatchQt)
{
    QImage colour(7, 5, QImage::Format_RGB32);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            colour.setPixel(x, y, qRgb(x * 30, y * 40, 7));
    const QImage formats[] = {colour, colour.convertToFormat(QImage::Format_Grayscale8),
                              colour.convertToFormat(QImage::Format_Indexed8)};
    for (const QImage &image : formats) {
        SCOPED_TRACE(int(image.format()));
        // QTransform's rotate(-90) turns counter-clockwise on a y-down image, the same direction
        // as Rotate(90) above, so the two must agree pixel for pixel.
        const QImage ours = rasterops::rotated(image, 90);
        const QImage reference = image.transformed(QTransform().rotate(-90));
        EXPECT_EQ(ours.format(), image.format());
        // ASSERT stops at the first mismatched size or pixel, so a wrong turn reports one failure
        // rather than one per pixel.
        ASSERT_EQ(ours.size(), reference.size());
        for (int y = 0; y < ours.height(); ++y)
            for (int x = 0; x < ours.width(); ++x)
                ASSERT_EQ(ours.pixel(x, y), reference.pixel(x, y)) << x << "," << y;
    }
}

TEST(ImageViewEdit, RotateLeftThenRightRestores)
{
    ImageView view;
    view.setImageHandle(markedMonoPage());
    // The whole image, size included, must compare equal after the two opposite turns.
    const QImage before = view.CopyImageHandle().image;
    view.Rotate(90);
    view.Rotate(-90);
    EXPECT_EQ(view.CopyImageHandle().image, before);
}

TEST(ImageViewEdit, FreeAngleRotationKeepsDepthAndEnlarges)
{
    ImageView view;
    view.setImageHandle(markedMonoPage());
    // Worked: a 40x20 page turned 30 degrees needs a box 40 cos 30 + 20 sin 30 ≈ 44.6 wide and 40
    // sin 30 + 20 cos 30 ≈ 37.3 high, so both sides grow.
    view.Rotate(30);
    const ImageHandle out = view.CopyImageHandle();
    EXPECT_EQ(out.bitsPerPixel, 1);
    EXPECT_GT(out.width(), 40);
    EXPECT_GT(out.height(), 20);
}

TEST(ImageViewEdit, MirrorAndUndo)
{
    ImageView view;
    view.setImageHandle(markedMonoPage());
    // A freshly set page has nothing to undo.
    EXPECT_FALSE(view.CanUndo());
    view.Mirror();
    const ImageHandle mirrored = view.CopyImageHandle();
    EXPECT_EQ(mirrored.bitsPerPixel, 1);
    // Mirroring runs left to right: the mark moves from (0,0) to (39,0) on the same row.
    EXPECT_TRUE(isBlack(mirrored.image, 39, 0));
    EXPECT_FALSE(isBlack(mirrored.image, 0, 0));
    ASSERT_TRUE(view.CanUndo());

    QSignalSpy changed(&view, &ImageView::imageChanged);
    // Undo emits imageChanged once and removes the only step.
    view.Undo();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(isBlack(view.CopyImageHandle().image, 0, 0));
    EXPECT_FALSE(view.CanUndo());
}

TEST(ImageViewEdit, UndoStepsGoBackInOrderAndNeverAcrossPages)
{
    ImageView view;
    view.setImageHandle(markedMonoPage());
    view.Mirror();
    view.Rotate(180);
    // The first Undo reverts the half turn, leaving the mirrored page with its mark at (39,0). The
    // second Undo reverts the mirror.
    view.Undo();
    EXPECT_TRUE(isBlack(view.CopyImageHandle().image, 39, 0));
    view.Undo();
    EXPECT_TRUE(isBlack(view.CopyImageHandle().image, 0, 0));

    view.Mirror();
    ASSERT_TRUE(view.CanUndo());
    // Setting a new handle, creating a blank page and setting an empty file name each drop the
    // steps taken on the previous page.
    view.setImageHandle(markedMonoPage());
    EXPECT_FALSE(view.CanUndo());
    view.Mirror();
    view.CreateBlankImage(5, 5, 24, 0);
    EXPECT_FALSE(view.CanUndo());
    view.Mirror();
    view.setFileName(QString());
    EXPECT_FALSE(view.CanUndo());
}

TEST(ImageViewEdit, FailedOrEmptyEditsLeaveNoUndoStep)
{
    ImageView empty;
    // With no page, Mirror and Rotate change nothing and record nothing.
    empty.Mirror();
    empty.Rotate(90);
    EXPECT_FALSE(empty.CanUndo());

    ImageView view;
    view.CreateBlankImage(10, 10, 24, 0xffffff);
    // Turns of 0 and 360 leave the page as it was, so they must not add a step either.
    view.Rotate(0);
    view.Rotate(360);
    view.AutoContrast();   // a uniform page has nothing to stretch
    EXPECT_FALSE(view.CanUndo());
}

TEST(ImageViewEdit, DeskewFindsAndRemovesTheSkew)
{
    for (const double skew : {3.0, -2.0}) {
        SCOPED_TRACE(skew);
        const QImage page = skewedLines(skew);
        // The skew of the colour page must be found within 0.15 degrees, and the unturned page
        // must read as near 0.
        EXPECT_NEAR(rasterops::estimateSkew(page), skew, 0.15);
        EXPECT_NEAR(rasterops::estimateSkew(skewedLines(0)), 0.0, 0.15);

        // On a 1-bit page: deskewed and back to 1 bit.
        ImageView view;
        // matchFormat converts the page to the format of a 1x1 1-bit page, giving a 1-bit copy of
        // the skewed lines.
        view.setPicture(rasterops::matchFormat(page, monoPage(1, 1)));
        ASSERT_EQ(view.BitsPerPixel(), 1);
        view.Deskew();
        const ImageHandle out = view.CopyImageHandle();
        EXPECT_EQ(out.bitsPerPixel, 1);
        EXPECT_EQ(out.image.size(), page.size());
        // After Deskew the page keeps its size and depth, and its remaining skew is within 0.2
        // degrees.
        EXPECT_NEAR(rasterops::estimateSkew(out.image), 0.0, 0.2);
        EXPECT_TRUE(view.CanUndo());
    }
}

TEST(ImageViewEdit, DespeckleRemovesSpecksAndKeepsStrokes)
{
    // One speck is a single pixel and the other is a three-pixel L; the stroke is 40 by 3.
    std::vector<QPoint> black = {{5, 5}, {20, 20}, {21, 20}, {20, 21}};   // two specks
    for (int x = 40; x < 80; ++x)
        for (int y = 40; y < 43; ++y)
            black.push_back({x, y});   // a stroke
    ImageView view;
    Raster page = rasterFromImage(monoPage(100, 100, black));
    page.resolutionX = page.resolutionY = 200;
    view.setImageHandle(page);
    view.Despeckle();
    const ImageHandle out = view.CopyImageHandle();
    EXPECT_EQ(out.bitsPerPixel, 1);
    // Both specks must be gone, while the stroke's first and last pixels remain.
    EXPECT_FALSE(isBlack(out.image, 5, 5));
    EXPECT_FALSE(isBlack(out.image, 20, 20));
    EXPECT_TRUE(isBlack(out.image, 40, 40));
    EXPECT_TRUE(isBlack(out.image, 79, 42));

    QImage grey(60, 60, QImage::Format_Grayscale8);
    grey.fill(255);
    grey.setPixel(30, 30, 0);
    for (int y = 10; y < 50; ++y)
        grey.setPixel(45, y, 0);   // a one-pixel stroke
    ImageView greyView;
    greyView.setPicture(grey);
    greyView.Despeckle();
    const ImageHandle greyOut = greyView.CopyImageHandle();
    EXPECT_EQ(greyOut.image.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(qGray(greyOut.image.pixel(30, 30)), 255);
    EXPECT_EQ(qGray(greyOut.image.pixel(45, 30)), 0);
    EXPECT_EQ(qGray(greyOut.image.pixel(45, 10)), 0);
}

TEST(ImageViewEdit, AutoContrastStretchesAndKeepsFormat)
{
    QImage grey(100, 1, QImage::Format_Grayscale8);
    // Values run from 100 to 149 across the row, a narrow band that the stretch must spread to
    // nearly 0 and 255.
    for (int x = 0; x < 100; ++x)
        grey.scanLine(0)[x] = uchar(100 + x / 2);   // 100..149
    ImageView view;
    view.setPicture(grey);
    view.AutoContrast();
    const QImage out = view.CopyImageHandle().image;
    EXPECT_EQ(out.format(), QImage::Format_Grayscale8);
    EXPECT_LE(qGray(out.pixel(0, 0)), 5);
    EXPECT_GE(qGray(out.pixel(99, 0)), 250);
    EXPECT_TRUE(view.CanUndo());

    // An indexed page showing grey 80 and 160 must come out showing black and white and still be
    // indexed.
    QImage palette(2, 1, QImage::Format_Indexed8);
    palette.setColorTable({qRgb(80, 80, 80), qRgb(160, 160, 160)});
    palette.scanLine(0)[0] = 0;
    palette.scanLine(0)[1] = 1;
    ImageView paletteView;
    paletteView.setPicture(palette);
    paletteView.AutoContrast();
    const QImage paletteOut = paletteView.CopyImageHandle().image;
    EXPECT_EQ(paletteOut.format(), QImage::Format_Indexed8);
    EXPECT_EQ(paletteOut.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(paletteOut.pixel(1, 0), qRgb(255, 255, 255));

    ImageView mono;
    mono.setImageHandle(markedMonoPage());
    // On a 1-bit page, auto contrast must leave the depth at 1.
    mono.AutoContrast();
    EXPECT_EQ(mono.BitsPerPixel(), 1);
}

TEST(ImageViewEdit, CopyToClipboardTakesTheSelectionElseTheWholeImage)
{
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(Qt::white);
    picture.setPixel(12, 7, qRgb(0, 255, 0));
    ImageView view;
    view.setPicture(picture);
    // With no selection, the whole 30x20 picture is copied.
    view.CopyToClipboard();
    EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(30, 20));

    // Worked: the selection starts at (10,5), so the green pixel at (12,7) appears at (2,2) in the
    // 8x4 copy.
    view.setSelection(QRect(10, 5, 8, 4));
    view.CopyToClipboard();
    const QImage copied = QApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), QSize(8, 4));
    EXPECT_EQ(copied.pixel(2, 2), qRgb(0, 255, 0));
}
