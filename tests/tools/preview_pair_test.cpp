/*
 * Unit tests of the preview helpers behind the effect dialogs, run on bare ImageViews made by
 * preview::makePreviewView rather than on a dialog. They cover the zoom ladder and centring
 * arithmetic, and preview::open copying the main view's page into the before and after views and
 * centring both. They also cover the rectangles that shownPart, wantedPart and neededPart derive
 * from a view and an effect's Reach, and preview::compute handing an operation only the needed
 * part with its page offset. Then PartPreview writing each computed part into the after view's own
 * buffer, and preview::follow keeping followers on the source's scroll position.
 */
#include "platform/view/ImageView.h"
#include "tools/PartPreview.h"
#include "tools/PreviewPair.h"
#include "support/ModalDriver.h"

#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

TEST(PreviewPair, ZoomLadderStepsAndStopsAtItsEnds)
{
    // Out steps from 1.0 through 0.75, 0.5 and 0.25 to 0.15, where it stays.
    const float out[] = {0.75f, 0.5f, 0.25f, 0.15f, 0.15f};
    float z = 1.0f;
    for (float expected : out) {
        z = preview::nextZoomFactor(z, QStringLiteral("out"));
        EXPECT_FLOAT_EQ(z, expected);
    }
    // In climbs back from 0.15 to 1.0, where it stays.
    const float in[] = {0.25f, 0.5f, 0.75f, 1.0f, 1.0f};
    for (float expected : in) {
        z = preview::nextZoomFactor(z, QStringLiteral("in"));
        EXPECT_FLOAT_EQ(z, expected);
    }
    // A factor between steps moves to the next step in the asked direction: 0.6 goes in to 0.75
    // and out to 0.5; an unknown word returns the factor unchanged.
    EXPECT_FLOAT_EQ(preview::nextZoomFactor(0.6f, QStringLiteral("in")), 0.75f);
    EXPECT_FLOAT_EQ(preview::nextZoomFactor(0.6f, QStringLiteral("out")), 0.5f);
    EXPECT_FLOAT_EQ(preview::nextZoomFactor(0.6f, QStringLiteral("other")), 0.6f);
}

TEST(PreviewPair, CentringScrollsByHalfTheOverhangAndNotAtAllWhenTheImageFits)
{
    // centredScroll is half of the scaled image width minus the view width: (2000 × 1.0 − 86) / 2
    // = 957 and (1000 − 86) / 2 = 457.
    EXPECT_EQ(preview::centredScroll(2000, 1.0, 86), 957);
    EXPECT_EQ(preview::centredScroll(1000, 1.0, 86), 457);
    EXPECT_EQ(preview::centredScroll(86, 1.0, 86), 0) << "exactly as wide as the view";
    // An image no wider than the view gives 0 rather than a negative scroll.
    EXPECT_EQ(preview::centredScroll(80, 1.0, 86), 0);
    EXPECT_EQ(preview::centredScroll(2000, 0.15, 86), 107);   // 300 - 86 = 214, half
}

TEST(PreviewPair, OpeningCopiesTheMainImageAndFollowersTakeTheSourcesScroll)
{
    ImageView main;
    QImage page(1200, 600, QImage::Format_RGB32);
    page.fill(Qt::white);
    main.setImageHandle(rasterFromImage(page));
    ImageView *before = preview::makePreviewView(QStringLiteral("ixBefore"), nullptr);
    ImageView *after = preview::makePreviewView(QStringLiteral("ixAfter"), nullptr);
    preview::open(*before, *after, main);
    // At zoom 1.0 both views open scrolled by half the overhang on each axis, and the after view
    // takes the before view's position.
    const int x = (1200 - before->width()) / 2, y = (600 - before->height()) / 2;
    EXPECT_EQ(before->ScrollX(), x);
    EXPECT_EQ(before->ScrollY(), y);
    EXPECT_EQ(after->ScrollX(), x);
    EXPECT_EQ(after->ScrollY(), y);

    // zoomStep zooms the source one step and gives each follower its zoom and scroll.
    preview::zoomStep(QStringLiteral("out"), *before, {after});
    EXPECT_DOUBLE_EQ(after->ZoomFactor(), before->ZoomFactor());
    EXPECT_FLOAT_EQ(float(before->ZoomFactor()), 0.75f);
    EXPECT_EQ(after->ScrollX(), before->ScrollX());
    EXPECT_EQ(after->ScrollY(), before->ScrollY());
    // Views made with no parent are owned by the test and deleted here by hand.
    delete before;
    delete after;
}

TEST(PreviewPair, ALargePageIsShownAtFullSizeAndComputedOnlyWhereShown)
{
    ImageView main;
    QImage fax(4000, 3000, QImage::Format_Mono);
    fax.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    fax.fill(0);
    main.setImageHandle(rasterFromImage(fax));
    ImageView *before = preview::makePreviewView(QStringLiteral("ixBefore"), nullptr);
    ImageView *after = preview::makePreviewView(QStringLiteral("ixAfter"), nullptr);
    preview::open(*before, *after, main);
    // At zoom 1.0 the before view holds the page itself at full size and in its 1-bit format.
    EXPECT_EQ(before->CopyImageHandle().image.size(), fax.size()) << "no reduced copy: 1.0 shows page pixels";
    EXPECT_EQ(before->CopyImageHandle().image.format(), QImage::Format_Mono);

    const QRect shown = preview::shownPart(*before);
    EXPECT_EQ(shown.size(), before->size()) << "at 1.0 a view shows as many page pixels as it is wide";
    EXPECT_TRUE(QRect(0, 0, 4000, 3000).contains(shown));
    // wantedPart must contain everything shownPart returns.
    EXPECT_TRUE(preview::wantedPart(*before).contains(shown));

    // Only the part wanted is handed to the operation, with its place on the page.
    QRect given;
    // A Reach with margin 3 grows the part by 3 pixels on each side before the operation sees it;
    // the view sits centred on the 4000 by 3000 page, far from its edges, so nothing is clipped.
    const preview::Computed computed = preview::compute(
        fax, shown, preview::Reach{3, 1, false}, [&given](const QImage &part, QPoint offset) -> Result<QImage> {
            // The operation records the rectangle it receives, from its page offset and size.
            given = QRect(offset, part.size());
            QImage inverted = part;
            inverted.invertPixels();
            return inverted;
        });
    ASSERT_TRUE(computed.error.isEmpty());
    EXPECT_EQ(given, shown.adjusted(-3, -3, 3, 3));
    EXPECT_EQ(computed.part, shown) << "the margin's own pixels are not shown";
    EXPECT_EQ(computed.image.size(), shown.size()) << "the part comes back, not a copy of the page";
    // The fax page was filled with index 0, so an inverted pixel reads index 1.
    EXPECT_EQ(computed.image.pixelIndex(0, 0), 1);
    delete before;
    delete after;
}

// Each preview of a part of a large page writes that part into the after view (and puts the
// part written before back), instead of copying the whole page: a slider move costs what the
// part costs.
TEST(PreviewPair, APreviewOfAPartWritesThatPartAndNoCopyOfThePage)
{
    ImageView main;
    QImage page(3000, 2000, QImage::Format_RGB32);
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            page.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    main.setImageHandle(rasterFromImage(page));
    const std::unique_ptr<ImageView> before(preview::makePreviewView(QStringLiteral("ixBefore"), nullptr));
    const std::unique_ptr<ImageView> after(preview::makePreviewView(QStringLiteral("ixAfter"), nullptr));
    preview::open(*before, *after, main);
    // The callback turns any reported error into a test failure.
    preview::PartPreview preview(*before, *after, [](const QString &reason) { ADD_FAILURE() << reason.toStdString(); });
    // Each operation inverts red and writes its amount into green, so green tells which run wrote
    // a pixel.
    auto negateBy = [](int amount) {
        return [amount](const QImage &part, QPoint) -> Result<QImage> {
            QImage out = part;
            for (int y = 0; y < out.height(); ++y)
                for (int x = 0; x < out.width(); ++x)
                    out.setPixel(x, y, qRgb(255 - qRed(part.pixel(x, y)), amount, 0));
            return out;
        };
    };
    preview.showNow(negateBy(10), preview::Reach{});
    const QRect first = preview::shownPart(*before);
    // The after image's buffer address is kept to see whether the second preview allocates a new
    // one.
    const uchar *written = after->CopyImageHandle().image.constBits();
    preview.showNow(negateBy(20), preview::Reach{});
    EXPECT_EQ(after->CopyImageHandle().image.constBits(), written) << "the page was copied for the preview";
    // The first part's centre now holds the second run's mark, 20 in green.
    EXPECT_EQ(after->CopyImageHandle().image.pixel(first.center()), qRgb(255 - qRed(page.pixel(first.center())), 20, 0));

    // Another part shown: it is computed, and the part shown before is the page again.
    before->setScrollX(2000);
    // Scrolling to (2000, 1500) moves the shown part clear of the first one, which the assertion
    // below checks.
    before->setScrollY(1500);
    // sourceMoved tells the preview the before view moved; the new part is computed later, hence
    // the wait.
    preview.sourceMoved();
    const QRect second = preview::shownPart(*before);
    ASSERT_FALSE(second.intersects(first));
    // The wait ends only when no preview is pending and the second part's centre carries the mark
    // 20.
    ASSERT_TRUE(spinUntil([&] { return !preview.pending() && qGreen(after->CopyImageHandle().image.pixel(second.center())) == 20; }, 10000));
    const QImage shown = after->CopyImageHandle().image;
    EXPECT_EQ(shown.pixel(first.center()), page.pixel(first.center())) << "the part written before was left";
    EXPECT_EQ(shown.size(), page.size());
}

TEST(PreviewPair, TheNeededPartTakesTheMarginAndWholeBlocksWithinThePage)
{
    const QSize page(1000, 800);
    // With no margin and blocks of 1 the needed part is the shown part.
    EXPECT_EQ(preview::neededPart(QRect(100, 100, 50, 50), page, preview::Reach{}), QRect(100, 100, 50, 50));
    // A margin of 8 grows 100..149 to 92..157 on each axis, a 66-pixel square.
    EXPECT_EQ(preview::neededPart(QRect(100, 100, 50, 50), page, preview::Reach{8, 1, false}), QRect(92, 92, 66, 66));
    // Clipped to the page: x from −6 to 0 with right edge 2 + 50 + 8 = 60; y from 787 to the
    // bottom at 800, 13 rows.
    EXPECT_EQ(preview::neededPart(QRect(2, 795, 50, 50), page, preview::Reach{8, 1, false}), QRect(0, 787, 60, 13));
    // Blocks of 8 counted from the page's top-left: 96..151 holds 100..149 in whole blocks.
    EXPECT_EQ(preview::neededPart(QRect(100, 100, 50, 50), page, preview::Reach{0, 8, false}), QRect(96, 96, 56, 56));
    // Blocks of 7: 990 rounds down to 987 = 141 × 7 and 790 to 784 = 112 × 7, and both run to the
    // page's edge.
    EXPECT_EQ(preview::neededPart(QRect(990, 790, 10, 10), page, preview::Reach{0, 7, false}), QRect(987, 784, 13, 16))
        << "the last, narrower block ends at the page's edge";
    // The third field set asks for the whole page, whatever is shown.
    EXPECT_EQ(preview::neededPart(QRect(100, 100, 50, 50), page, preview::Reach{0, 1, true}), QRect(QPoint(0, 0), page));
    // A part entirely off the page needs nothing.
    EXPECT_TRUE(preview::neededPart(QRect(2000, 0, 5, 5), page, preview::Reach{}).isEmpty());
}

TEST(PreviewPair, ScrollingAnyViewByHandScrollsTheOthersWithIt)
{
    ImageView main;
    QImage page(1200, 600, QImage::Format_RGB32);
    page.fill(Qt::white);
    main.setImageHandle(rasterFromImage(page));
    std::unique_ptr<ImageView> before(preview::makePreviewView(QStringLiteral("ixBefore"), nullptr));
    std::unique_ptr<ImageView> after(preview::makePreviewView(QStringLiteral("ixAfter"), nullptr));
    // A third view shows the before view's image so it can scroll like the after view.
    std::unique_ptr<ImageView> other(preview::makePreviewView(QStringLiteral("ixC2"), nullptr));
    preview::open(*before, *after, main);
    other->setImageHandle(before->CopyImageHandle());
    // follow makes after and other take the before view's scroll position.
    preview::follow(*before, {after.get(), other.get()});
    const auto together = [&](const char *how) {
        SCOPED_TRACE(how);
        for (ImageView *follower : {after.get(), other.get()}) {
            EXPECT_EQ(follower->ScrollX(), before->ScrollX());
            EXPECT_EQ(follower->ScrollY(), before->ScrollY());
        }
    };

    // The source's own scroll bars.
    const int openedX = before->ScrollX();
    // Each bar moves 100 pixels, so the source and every follower move 100 on both axes.
    for (QScrollBar *bar : before->findChildren<QScrollBar *>())
        bar->setValue(bar->value() + 100);
    EXPECT_EQ(before->ScrollX(), openedX + 100);
    together("source's scroll bars");

    // The wheel over a follower: the source takes its position and the others follow.
    const int x = before->ScrollX(), y = before->ScrollY();
    // Two wheel notches downward over the after view must move the source down while its x stays
    // put.
    QWheelEvent wheel(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(after.get(), &wheel);
    EXPECT_EQ(before->ScrollX(), x);
    EXPECT_GT(before->ScrollY(), y);
    together("wheel over a follower");

    // Set by the program, a follower's position stays its own business.
    other->setScrollY(0);
    EXPECT_NE(before->ScrollY(), 0);
}
