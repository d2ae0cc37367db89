/*
 * Drives ImageView through its display settings and checks the numbers and pixels it produces:
 * zoom factors from each fit mode, scroll positions held within the zoomed page, and the
 * widget-to-image transform. It also checks grabbed pixels, scroll bar visibility, wheel
 * scrolling, held-off redraws and cursor shapes. Most tests build a view of known size over a
 * blank or 1-bit page, set a zoom or scroll, then read properties back or grab the widget.
 * Wherever a visible scroll bar takes room, the expected value is computed from the style's scroll
 * bar extent, so it holds under any style.
 */
#include "platform/view/ImageView.h"
#include "support/ViewFixtures.h"

#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace viewfixtures;

namespace {

// Thickness of a scroll bar in the view's style. A visible bar takes this much from the room the
// page is shown in, so expected zooms and scroll limits subtract it.
int scrollBarExtent(const ImageView &view)
{
    return view.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &view);
}

// A view of a known size holding a blank colour page.
struct ViewOfSize {
    ImageView view;
    // Makes a white 24-bit page of pageSize in a view of viewSize. The view is never shown here,
    // so tests read its properties or grab it.
    ViewOfSize(QSize viewSize, QSize pageSize)
    {
        view.resize(viewSize);
        view.CreateBlankImage(pageSize.width(), pageSize.height(), 24, 0xffffff);
    }
};

} // namespace

TEST(ImageViewDisplay, ZoomToFitModes)
{
    ViewOfSize tall(QSize(400, 300), QSize(800, 1200));
    ViewOfSize wide(QSize(400, 300), QSize(1000, 500));
    // However small the picture, a fit fills the view: there is no largest zoom for it.
    ViewOfSize tiny(QSize(400, 300), QSize(3, 3));
    const int bar = scrollBarExtent(tall.view);
    // Each case names a view, a fit mode and the zoom that mode must give. Worked for tall
    // (800x1200 in 400x300): mode 2 takes min(400/800, 300/1200) = 0.25. Mode 1 fits the height at
    // 0.25, leaving 200x300, which fits across. Mode 0 fits the width at 0.5, making the page 600
    // high, which overflows 300, so a vertical bar appears and the width left is 400 minus the
    // bar. The wide and tiny cases follow the same arithmetic, taking the bar from the height
    // where a fitted width overflows.
    const struct {
        const char *name;
        ImageView &view;
        int mode;
        double expected;
    } cases[] = {
        {"tall, whole page: limited by height", tall.view, 2, 300.0 / 1200},
        {"tall, height: the page fits across, no bar needed", tall.view, 1, 300.0 / 1200},
        {"tall, width: the page runs over, a vertical bar takes its room", tall.view, 0, (400.0 - bar) / 800},
        {"wide, whole page", wide.view, 2, 0.4},
        {"wide, width: 200 high fits, no bar", wide.view, 0, 0.4},
        {"wide, height: a horizontal bar takes its room", wide.view, 1, (300.0 - bar) / 500},
        {"tiny, whole page", tiny.view, 2, 300.0 / 3},
        {"tiny, height: 300 wide fits across", tiny.view, 1, 300.0 / 3},
        {"tiny, width: 400 high would run over", tiny.view, 0, (400.0 - bar) / 3},
    };
    // Every case starts scrolled to (50,50) and expects (0,0) afterwards. Even where 50 would be
    // within range (tall, width mode), the fit must reset the position, not merely clamp it.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.view.setScrollX(50);
        c.view.setScrollY(50);
        c.view.ZoomToFit(c.mode);
        // Compared within 1e-9 because the expected factors are floating-point ratios such as
        // 300.0/1200.
        EXPECT_NEAR(c.view.ZoomFactor(), c.expected, 1e-9);
        EXPECT_EQ(c.view.ScrollX(), 0);
        EXPECT_EQ(c.view.ScrollY(), 0);
    }
}

TEST(ImageViewDisplay, ScrollIsClampedToTheZoomedImage)
{
    ViewOfSize v(QSize(200, 100), QSize(300, 150));
    const int bar = scrollBarExtent(v.view);
    // Worked: 300x150 at 2.0 is 600x300, larger than 200x100 in both directions. Both bars show,
    // so the viewport is (200 - bar) x (100 - bar).
    v.view.ZoomToFactor(2.0);   // 600 x 300 shown: both bars
    struct Case {
        int x;
        int y;
        int expectedX;
        int expectedY;
    };
    // A negative position clamps to 0 and a position inside the range is kept. A huge position
    // clamps to the zoomed size minus the viewport, e.g. 600 - (200 - bar) across.
    const Case cases[] = {
        {-20, -5, 0, 0},
        {150, 80, 150, 80},
        {10000, 10000, 600 - (200 - bar), 300 - (100 - bar)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.x);
        v.view.setScrollX(c.x);
        // Y is set through the offset setter while X uses setScrollX, and both getter pairs are
        // compared, so each pair must agree after clamping.
        v.view.setScrollOffsetY(c.y);
        EXPECT_EQ(v.view.ScrollX(), c.expectedX);
        EXPECT_EQ(v.view.ScrollOffsetX(), c.expectedX);
        EXPECT_EQ(v.view.ScrollY(), c.expectedY);
        EXPECT_EQ(v.view.ScrollOffsetY(), c.expectedY);
    }
    // Zooming out until the page fits brings the position back to the start.
    v.view.ZoomToFactor(0.25);
    // At 0.25 the page is 75 x 37.5, inside the 200x100 view. The only allowed position is 0, so
    // the clamped maximum from the last case is reset.
    EXPECT_EQ(v.view.ScrollX(), 0);
    EXPECT_EQ(v.view.ScrollY(), 0);

    // The magnifier's view scrolls beyond the edges so a corner can be centred.
    v.view.setSizingMode(4);
    v.view.ZoomToFactor(2.0);
    // In sizing mode 4 the clamp at 0 no longer applies, and a negative position is kept as given.
    v.view.setScrollX(-50);
    EXPECT_EQ(v.view.ScrollX(), -50);
}

TEST(ImageViewDisplay, ZoomKeepsTheCentreOfTheView)
{
    ViewOfSize v(QSize(200, 200), QSize(1000, 1000));
    v.view.ZoomToFactor(1.0);
    v.view.setScrollX(300);
    v.view.setScrollY(300);
    // The widget's centre is mapped back through the inverted image-to-widget transform to the
    // image point under it. Worked: at 1.0 and scrolled to 300, the 200x200 view's centre lies
    // near image point 400. After zooming to 2.0 that point must stay under the centre, which
    // needs a scroll near 700.
    const QPointF centreBefore = v.view.imageToWidget().inverted().map(QPointF(v.view.width() / 2.0, v.view.height() / 2.0));
    v.view.ZoomToFactor(2.0);
    const QPointF centreAfter = v.view.imageToWidget().inverted().map(QPointF(v.view.width() / 2.0, v.view.height() / 2.0));
    EXPECT_NEAR(centreAfter.x(), centreBefore.x(), 12);   // within a scroll bar's half width
    EXPECT_NEAR(centreAfter.y(), centreBefore.y(), 12);
    // The requested factor is kept exactly; re-centring changes only the scroll position.
    EXPECT_DOUBLE_EQ(v.view.ZoomFactor(), 2.0);
}

TEST(ImageViewDisplay, ImagePixelFollowsScrollAndZoom)
{
    ViewOfSize v(QSize(300, 200), QSize(1000, 800));
    v.view.ZoomToFactor(2.0);
    v.view.setScrollX(200);
    v.view.setScrollY(100);
    // Worked: at zoom 2 and scrolled to (200,100), widget point (10,20) lies over display pixel
    // (210,120), which is image point (105,60).
    const QPointF imagePoint = v.view.imageToWidget().inverted().map(QPointF(10, 20));
    EXPECT_DOUBLE_EQ(imagePoint.x(), (200 + 10) / 2.0);
    EXPECT_DOUBLE_EQ(imagePoint.y(), (100 + 20) / 2.0);
}

TEST(ImageViewDisplay, EnlargedPixelsStayCrispAndBackColourFillsAround)
{
    ImageView view;
    view.resize(100, 100);
    view.setPicture(monoPage(10, 10, {{0, 0}}));
    view.setBackColor(QColor(0, 128, 0));
    // The 10x10 page at 4x covers widget pixels 0 to 39 in each direction. The 100x100 view needs
    // no scrolling, so everything from 40 onwards is background.
    view.ZoomToFactor(4.0);
    const QImage shown = view.grab().toImage();
    // Pixel (0,0) black covers exactly 4x4 display pixels, its neighbour is pure white.
    EXPECT_EQ(shown.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(shown.pixel(3, 3), qRgb(0, 0, 0));
    EXPECT_EQ(shown.pixel(4, 4), qRgb(255, 255, 255));
    EXPECT_EQ(shown.pixel(39, 39), qRgb(255, 255, 255));
    // Pixel 40 is the first past the enlarged page, so it shows the green back colour. (99,0)
    // checks the far end of the top row as well.
    EXPECT_EQ(shown.pixel(40, 40), qRgb(0, 128, 0));
    EXPECT_EQ(shown.pixel(99, 0), qRgb(0, 128, 0));
}

// A 1-bit page at 100 % shows each pixel in its own colour, whichever bit order the page
// has and wherever the shown part starts within a byte.
TEST(ImageViewDisplay, BitonalPixelsAt100PercentKeepTheirPlaceAndColour)
{
    // Format_Mono keeps the leftmost pixel of a byte in the high bit and Format_MonoLSB in the low
    // bit, so both layouts are checked.
    for (const QImage::Format format : {QImage::Format_Mono, QImage::Format_MonoLSB}) {
        QImage page(101, 30, format);
        // Neither table colour is black or white, so a renderer that ignored the table and drew
        // plain black and white would fail.
        page.setColorTable({qRgb(250, 240, 10), qRgb(20, 30, 200)});
        // A pixel is set where (7x + 13y + xy) mod 5 is 0. The mix is irregular, so a shifted or
        // reordered bit does not line up by chance.
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                page.setPixel(x, y, uint((x * 7 + y * 13 + x * y) % 5 == 0));
        // Offsets 0, 3, 13 and 61 start the visible part at bit 0, 3, 5 and 5 of a byte (13 = 8 +
        // 5, 61 = 56 + 5). Aligned and unaligned starts are both covered.
        for (const int scroll : {0, 3, 13, 61}) {
            SCOPED_TRACE(::testing::Message() << "format " << format << ", scrolled " << scroll);
            ImageView view;
            view.resize(37, 60);   // the whole height shown, above the horizontal bar
            view.setImageHandle(rasterFromImage(page));
            view.setScrollX(scroll);
            const QImage shown = view.grab().toImage();
            // ScrollX is read back rather than the requested offset, so a clamped position is
            // still compared correctly. The width is limited to what remains of the 101-pixel row:
            // for 61 that is min(37, 40) = 37 columns.
            const int width = std::min(view.width(), page.width() - view.ScrollX());
            // Mismatches are counted rather than checked pixel by pixel, so a broken render gives
            // one failure, not thousands.
            int wrong = 0;
            for (int y = 0; y < page.height(); ++y)
                for (int x = 0; x < width; ++x)
                    wrong += shown.pixel(x, y) != page.pixel(x + view.ScrollX(), y);
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST(ImageViewDisplay, ReducedBitonalPageTurnsToGrey)
{
    // Fine black and white stripes one pixel wide would flicker to all-white or all-black
    // when pixels are dropped; a filtered rendition shows mid grey.
    QImage stripes = monoPage(400, 400);
    // Every even column is set to index 1, so the columns alternate one pixel at a time.
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; x += 2)
            stripes.setPixel(x, y, 1);
    ImageView view;
    view.resize(100, 100);
    view.setPicture(stripes);
    view.ZoomToFit(2);
    // Worked: 400 pixels into a 100-pixel view gives 0.25 in mode 2. Each shown pixel then covers
    // a 4x4 block holding two columns of each kind.
    EXPECT_NEAR(view.ZoomFactor(), 0.25, 1e-9);
    const QImage shown = view.grab().toImage();
    // An averaging reduction gives about 128, while dropping pixels would give 0 or 255, far
    // outside the tolerance of 30.
    EXPECT_NEAR(qGray(shown.pixel(50, 50)), 128, 30);
}

TEST(ImageViewDisplay, SelectedFrameIsDrawn)
{
    ImageView view;
    view.resize(60, 60);
    view.CreateBlankImage(60, 60, 24, 0xffffff);
    // The frame colour is read from the palette's Highlight role, so the check does not depend on
    // the platform.
    const QRgb highlight = view.palette().color(QPalette::Highlight).rgb();
    view.setFrameStyle(3);
    QImage shown = view.grab().toImage();
    // The points touch all four edges. (2,30) and (30,57) are two pixels inside, so the frame must
    // be at least three pixels thick while the centre stays white.
    for (const QPoint p : {QPoint(0, 0), QPoint(2, 30), QPoint(59, 59), QPoint(30, 57)})
        EXPECT_EQ(shown.pixel(p), highlight) << p.x() << "," << p.y();
    EXPECT_EQ(shown.pixel(30, 30), qRgb(255, 255, 255));
    // Frame style 0 must remove the frame again, so the corner returns to the page's white.
    view.setFrameStyle(0);
    shown = view.grab().toImage();
    EXPECT_EQ(shown.pixel(0, 0), qRgb(255, 255, 255));
}

TEST(ImageViewDisplay, ScrollBarsAppearOnlyWhenNeeded)
{
    ImageView view;
    view.resize(200, 200);
    view.CreateBlankImage(100, 100, 24, 0xffffff);
    // The view is shown so that each bar's visibility reflects what the view decided.
    view.show();
    // Counts the visible QScrollBar children found anywhere below the view.
    const auto bars = [&] {
        int shown = 0;
        for (QScrollBar *bar : view.findChildren<QScrollBar *>())
            shown += bar->isVisible() ? 1 : 0;
        return shown;
    };
    // A 100x100 page in a 200x200 view needs no bar.
    EXPECT_EQ(bars(), 0);
    // At 4x the page is 400x400, twice the view, so both bars must appear.
    view.ZoomToFactor(4.0);
    EXPECT_EQ(bars(), 2);
    // Sizing mode 4 hides both bars even though the zoomed page is still larger than the view.
    view.setSizingMode(4);
    EXPECT_EQ(bars(), 0);
}

TEST(ImageViewDisplay, WheelScrolls)
{
    ImageView view;
    view.resize(200, 200);
    view.CreateBlankImage(1000, 1000, 24, 0xffffff);
    view.show();
    // An angle delta of -120 in y is one wheel notch turned towards the user, which scrolls down.
    // The x delta is 0, so the horizontal position must stay put.
    QWheelEvent wheel(QPointF(50, 50), view.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &wheel);
    EXPECT_GT(view.ScrollY(), 0);
    EXPECT_EQ(view.ScrollX(), 0);
}

TEST(ImageViewDisplay, RedrawCanBeHeldOff)
{
    ImageView view;
    view.resize(50, 50);
    view.CreateBlankImage(50, 50, 24, 0xffffff);
    view.show();
    // While redraw is held off, the property reads false, and Repaint must still be callable.
    view.setRedrawEnabled(false);
    EXPECT_FALSE(view.RedrawEnabled());
    view.Repaint();   // held off: nothing to check but that it does not paint or crash
    view.setRedrawEnabled(true);
    // Re-enabling redraw lets a grab paint the white page again.
    EXPECT_EQ(view.grab().toImage().pixel(25, 25), qRgb(255, 255, 255));
}

TEST(ImageViewDisplay, MousePointerShapes)
{
    ImageView view;
    struct Case {
        int pointer;
        Qt::CursorShape shape;
    };
    // Pointer values 0 and 1 both give the arrow, and 30 gives a bitmap cursor even before any
    // icon is set.
    const Case cases[] = {{0, Qt::ArrowCursor}, {1, Qt::ArrowCursor}, {2, Qt::CrossCursor},
                          {43, Qt::SizeAllCursor}, {30, Qt::BitmapCursor}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pointer);
        view.setMousePointer(c.pointer);
        EXPECT_EQ(view.MousePointer(), c.pointer);
        EXPECT_EQ(view.cursor().shape(), c.shape);
    }
    QPixmap hand(16, 16);
    hand.fill(Qt::red);
    view.setMouseIcon(hand);
    // With an icon set, pointer 99 uses that pixmap as the cursor. The red pixel at the cursor's
    // centre shows the icon's own pixels reach it.
    view.setMousePointer(99);
    EXPECT_EQ(view.cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(view.cursor().pixmap().toImage().pixel(8, 8), qRgb(255, 0, 0));
}
