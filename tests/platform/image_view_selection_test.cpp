/*
 * Exercises ImageView's selection tools on a zoomed, scrolled view: the rubber band, whose
 * view-pixel drags become image-pixel rectangles; the polygon region; a floating paste, placed and
 * moved in view pixels and merged at image coordinates; ReplaceColors limited to the selection;
 * and the clearing of the selection by edits that change the page size. Several tests read the
 * page back through CopyImageHandle and check undo and the imageChanged signal alongside the
 * pixels.
 */
#include "platform/view/ImageView.h"
#include "support/ViewFixtures.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace viewfixtures;

namespace {

// A 1000 x 800 colour page at zoom 2, scrolled to (200, 100) display pixels.
struct ScrolledView {
    ImageView view;
    // Zoom 2 with scroll (200, 100) puts image pixel (100, 50) at the view's top-left, so a view
    // point (x, y) is image pixel ((200 + x) / 2, (100 + y) / 2).
    ScrolledView()
    {
        view.resize(300, 200);
        view.CreateBlankImage(1000, 800, 24, 0xffffff);
        view.ZoomToFactor(2.0);
        view.setScrollX(200);
        view.setScrollY(100);
    }
};

} // namespace

TEST(ImageViewSelection, RubberBandGivesTheSelectionInImagePixels)
{
    ScrolledView s;
    ASSERT_EQ(s.view.ScrollX(), 200);
    ASSERT_EQ(s.view.ScrollY(), 100);
    struct Case {
        QPoint from;
        QPoint to;
        QRect expected;
    };
    // First case: (10, 20) is image (105, 60) and (110, 70) is image (155, 85), giving 50 by 25.
    // In the last, (-600, -400) maps to (-200, -150), clipped to 0, so the band runs from the
    // image origin to the start point (100, 50).
    const Case cases[] = {
        {{10, 20}, {110, 70}, QRect(105, 60, 50, 25)},   // dragged down and right
        {{110, 70}, {10, 20}, QRect(105, 60, 50, 25)},   // dragged up and left
        {{110, 20}, {10, 70}, QRect(105, 60, 50, 25)},   // the other diagonal
        {{0, 0}, {-600, -400}, QRect(0, 0, 100, 50)},     // clipped at the image's edge
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected.x());
        s.view.RubberBand(true, c.from.x(), c.from.y());
        // Starting a band resets the selection to empty before any drag, so the previous case's
        // rectangle does not carry over.
        EXPECT_EQ(s.view.SelectionWidth(), 0);
        s.view.RubberBandTo(c.to.x(), c.to.y());
        EXPECT_EQ(s.view.SelectionLeft(), c.expected.left());
        EXPECT_EQ(s.view.SelectionTop(), c.expected.top());
        EXPECT_EQ(s.view.SelectionWidth(), c.expected.width());
        EXPECT_EQ(s.view.SelectionHeight(), c.expected.height());
    }
    s.view.RubberBand(false);
    EXPECT_EQ(s.view.SelectionWidth(), 0);
    EXPECT_EQ(s.view.SelectionHeight(), 0);
}

TEST(ImageViewSelection, BandIsDrawn)
{
    ImageView view;
    view.resize(100, 100);
    view.CreateBlankImage(100, 100, 24, 0xffffff);
    view.RubberBand(true, 10, 10);
    view.RubberBandTo(60, 60);
    const QImage shown = view.grab().toImage();
    int marked = 0;
    // The band is drawn as an outline: most of its top edge differs from white while its middle,
    // at (35, 35), stays white.
    for (int x = 10; x < 60; ++x)
        marked += shown.pixel(x, 10) != qRgb(255, 255, 255) ? 1 : 0;
    EXPECT_GT(marked, 10);
    EXPECT_EQ(shown.pixel(35, 35), qRgb(255, 255, 255));
}

TEST(ImageViewSelection, RegionKeepsItsPointsAndIsDrawnWhenActive)
{
    ImageView view;
    view.resize(100, 100);
    view.CreateBlankImage(100, 100, 24, 0xffffff);
    for (const QPoint p : {QPoint(10, 10), QPoint(60, 10), QPoint(60, 60), QPoint(10, 60)})
        view.RegionAddPoint(p.x(), p.y());
    view.RegionClose();
    EXPECT_EQ(view.region().size(), 4);
    EXPECT_FALSE(view.RegionActive());
    // A closed but inactive region is kept and not drawn, so a pixel on its top edge is still
    // white.
    EXPECT_EQ(view.grab().toImage().pixel(30, 10), qRgb(255, 255, 255));
    view.setRegionActive(true);
    int marked = 0;
    const QImage shown = view.grab().toImage();
    for (int x = 10; x < 60; ++x)
        marked += shown.pixel(x, 10) != qRgb(255, 255, 255) ? 1 : 0;
    EXPECT_GT(marked, 10);
    view.setRegionActive(false);
    view.RegionClear();
    EXPECT_TRUE(view.region().isEmpty());
}

TEST(ImageViewSelection, PasteOnAScrolledZoomedPageMergesWhereItStarted)
{
    ScrolledView s;
    QSignalSpy changed(&s.view, &ImageView::imageChanged);
    QImage patch(20, 10, QImage::Format_RGB32);
    patch.fill(qRgb(255, 0, 0));

    // The paste starts at the visible top-left: (ScrollOffset / ZoomFactor).
    const double x0 = s.view.ScrollOffsetX() / s.view.ZoomFactor();
    const double y0 = s.view.ScrollOffsetY() / s.view.ZoomFactor();
    EXPECT_DOUBLE_EQ(x0, 100);
    EXPECT_DOUBLE_EQ(y0, 50);
    s.view.FloatImageStart(rasterFromImage(patch), x0, y0);
    EXPECT_TRUE(s.view.floatImageActive());
    // The float's rectangle is in view pixels from the visible top-left: the 20 by 10 patch
    // doubled by the zoom is 40 by 20 at the origin.
    EXPECT_EQ(s.view.floatImageRect(), QRect(0, 0, 40, 20));
    EXPECT_EQ(s.view.grab().toImage().pixel(5, 5), qRgb(255, 0, 0));
    EXPECT_EQ(s.view.CopyImageHandle().image.pixel(100, 50), qRgb(255, 255, 255));   // not yet part of the page

    // Not moved: committed at (ScrollOffset + FloatLeft) / ZoomFactor with FloatLeft 0.
    const int floatLeft = 0;
    const int floatTop = 0;
    // (200 + 0) / 2 and (100 + 0) / 2 round to 100 and 50, so the 20 by 10 patch covers image
    // pixels 100 to 119 across and 50 to 59 down, which the probes just inside and outside check.
    s.view.FloatImageMerge(int(std::lround((s.view.ScrollOffsetX() + floatLeft) / s.view.ZoomFactor())),
                           int(std::lround((s.view.ScrollOffsetY() + floatTop) / s.view.ZoomFactor())));
    EXPECT_FALSE(s.view.floatImageActive());
    // Merging emits imageChanged once and makes an undo step; undoing emits it again and restores
    // white.
    EXPECT_EQ(changed.count(), 1);
    const QImage merged = s.view.CopyImageHandle().image;
    EXPECT_EQ(merged.pixel(100, 50), qRgb(255, 0, 0));
    EXPECT_EQ(merged.pixel(119, 59), qRgb(255, 0, 0));
    EXPECT_EQ(merged.pixel(99, 50), qRgb(255, 255, 255));
    EXPECT_EQ(merged.pixel(120, 59), qRgb(255, 255, 255));
    EXPECT_EQ(merged.pixel(100, 60), qRgb(255, 255, 255));

    ASSERT_TRUE(s.view.CanUndo());
    s.view.Undo();
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(s.view.CopyImageHandle().image.pixel(100, 50), qRgb(255, 255, 255));
}

TEST(ImageViewSelection, FloatMovesInViewPixelsAndCanBeDropped)
{
    ScrolledView s;
    QImage patch(20, 10, QImage::Format_RGB32);
    patch.fill(qRgb(0, 0, 255));
    s.view.FloatImageStart(rasterFromImage(patch), 100, 50);
    // Moving to view (40, 20) would put the patch at image (120, 60), the pixel checked below
    // after the float is dropped.
    s.view.FloatImageMove(40, 20);   // view pixels from the visible top-left
    EXPECT_EQ(s.view.floatImageRect().topLeft(), QPoint(40, 20));
    // FloatImageEnd discards the float without merging, so no undo step exists and the page is
    // unchanged.
    s.view.FloatImageEnd();
    EXPECT_FALSE(s.view.floatImageActive());
    EXPECT_FALSE(s.view.CanUndo());
    EXPECT_EQ(s.view.CopyImageHandle().image.pixel(120, 60), qRgb(255, 255, 255));

    s.view.FloatImageStart(rasterFromImage(patch), 100, 50);
    s.view.FloatImageMode(false);
    EXPECT_FALSE(s.view.floatImageActive());
    s.view.FloatImageMerge(100, 50);   // nothing floats: nothing happens
    EXPECT_FALSE(s.view.CanUndo());
}

TEST(ImageViewSelection, PasteKeepsThePageDepth)
{
    QImage colour(4, 4, QImage::Format_RGB32);
    colour.fill(qRgb(10, 10, 200));   // dark blue
    struct Case {
        int bits;
        QImage::Format format;
    };
    // A 4-bit page is held as Indexed8 while its bitsPerPixel stays 4; the merge must map the
    // colour patch onto the page's depth instead of turning the page into colour.
    const Case cases[] = {{1, QImage::Format_Mono}, {4, QImage::Format_Indexed8}, {8, QImage::Format_Indexed8}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bits);
        ImageView view;
        view.CreateBlankImage(16, 16, c.bits, 0xffffff);
        view.FloatImageStart(rasterFromImage(colour), 2, 2);
        view.FloatImageMerge(2, 2);
        const ImageHandle page = view.CopyImageHandle();
        EXPECT_EQ(page.image.format(), c.format);
        EXPECT_EQ(page.bitsPerPixel, c.bits);
        // Dark blue (10, 10, 200) has gray level 39 by qGray, so any palette entry near it passes
        // below 100.
        EXPECT_LT(qGray(page.image.pixel(3, 3)), 100);                  // the paste arrived, dark
        EXPECT_EQ(page.image.pixel(10, 10) | 0xff000000u, qRgb(255, 255, 255));
    }
}

TEST(ImageViewSelection, ReplaceColorsStaysInsideTheSelection)
{
    for (const int bits : {1, 4, 8, 24}) {
        SCOPED_TRACE(bits);
        ImageView view;
        view.CreateBlankImage(50, 40, bits, 0x000000);   // all black
        view.setSelection(QRect(10, 5, 20, 15));
        EXPECT_EQ(view.SelectionWidth(), 20);
        // Erasing the selection: every colour from black to white becomes white.
        view.ReplaceColors(0x000000, 0xffffff, 0xffffff);
        const ImageHandle page = view.CopyImageHandle();
        EXPECT_EQ(page.bitsPerPixel, bits);
        // The selection (10, 5, 20, 15) spans x 10 to 29 and y 5 to 19; these probes sit on its
        // corners and one pixel past them.
        EXPECT_EQ(page.image.pixel(10, 5) | 0xff000000u, qRgb(255, 255, 255));
        EXPECT_EQ(page.image.pixel(29, 19) | 0xff000000u, qRgb(255, 255, 255));
        EXPECT_EQ(page.image.pixel(9, 5) | 0xff000000u, qRgb(0, 0, 0));
        EXPECT_EQ(page.image.pixel(30, 19) | 0xff000000u, qRgb(0, 0, 0));
        EXPECT_EQ(page.image.pixel(10, 20) | 0xff000000u, qRgb(0, 0, 0));
        EXPECT_TRUE(view.CanUndo());
    }
}

TEST(ImageViewSelection, ReplaceColorsMatchesARangePerChannel)
{
    QImage image(3, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(100, 100, 100));
    image.setPixel(1, 0, qRgb(100, 200, 100));   // green outside the range
    image.setPixel(2, 0, qRgb(50, 50, 50));
    ImageView view;
    view.setPicture(image);
    // 0x0000ff comes out as red, so the low byte of the replacement is taken as red; a pixel
    // matches only if each of its three channels lies between 90 and 110.
    view.ReplaceColors(0x5a5a5a /* 90 */, 0x6e6e6e /* 110 */, 0x0000ff);
    const QImage out = view.CopyImageHandle().image;
    EXPECT_EQ(out.pixel(0, 0), qRgb(255, 0, 0));
    // Its green of 200 is above 110, so it is left alone, as is the pixel at 50, below the range.
    EXPECT_EQ(out.pixel(1, 0), qRgb(100, 200, 100));
    EXPECT_EQ(out.pixel(2, 0), qRgb(50, 50, 50));
}

// After an edit that gives the page another size no selection refers to the old page's
// coordinates; an edit that keeps the size keeps the selection.
TEST(ImageViewSelection, ASelectionNeverOutlivesThePageSizeItWasDrawnOn)
{
    struct Case {
        const char *name;
        std::function<bool(ImageView &)> edit;
        bool keepsSize;
    };
    const Case cases[] = {
        {"resize", [](ImageView &v) { return v.Resize(500, 400); }, false},
        {"crop", [](ImageView &v) { return v.Crop(0, 0, 300, 300); }, false},
        {"auto crop", [](ImageView &v) { return v.AutoCrop(0.1, 0, 0); }, false},
        {"crop border", [](ImageView &v) { return v.CropBorder(0.9, 3); }, false},
        {"rotate 90", [](ImageView &v) { v.Rotate(90); return true; }, false},
        {"rotate 180", [](ImageView &v) { v.Rotate(180); return true; }, true},
        {"deskew", [](ImageView &v) { v.Deskew(); return true; }, true},
        {"blur", [](ImageView &v) { return v.Blur(); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ImageView view;
        view.CreateBlankImage(1000, 800, 24, 0xffffff);
        QImage page = view.CopyImageHandle().image;
        for (int y = 200; y < 600; ++y)
            for (int x = 300; x < 700; ++x)
                page.setPixel(x, y, qRgb((x * 3) & 255, 40, 90));
        view.setImageHandle(rasterFromImage(page));
        view.setSelection(QRect(600, 500, 300, 200));
        view.RegionAddPoint(600, 500);
        view.RegionAddPoint(900, 700);
        view.RegionClose();
        view.setRegionActive(true);
        // Each edit runs with both a selection and an active region in place; keepsSize is checked
        // against the real page size, so a case cannot pass by mistake.
        ASSERT_TRUE(c.edit(view));
        ASSERT_EQ(view.CopyImageHandle().image.size() == page.size(), c.keepsSize);
        if (c.keepsSize) {
            EXPECT_EQ(QRect(view.SelectionLeft(), view.SelectionTop(), view.SelectionWidth(), view.SelectionHeight()),
                      QRect(600, 500, 300, 200));
            continue;
        }
        EXPECT_EQ(view.SelectionWidth(), 0);
        EXPECT_EQ(view.SelectionHeight(), 0);
        EXPECT_FALSE(view.RegionActive());
        EXPECT_TRUE(view.region().isEmpty());
        // Undo brings the old size back, not the old selection over a page it no longer matches.
        view.setSelection(QRect(10, 10, 50, 50));
        view.Undo();
        EXPECT_EQ(view.CopyImageHandle().image.size(), page.size());
        EXPECT_EQ(view.SelectionWidth(), 0);
    }
}
