#include "platform/view/ImageView.h"
#include "tools/PreviewPair.h"

#include <gtest/gtest.h>

TEST(PreviewPair, ZoomLadderStepsAndStopsAtItsEnds)
{
    const float out[] = {0.75f, 0.5f, 0.25f, 0.15f, 0.15f};
    float z = 1.0f;
    for (float expected : out) {
        z = preview::nextZoomFactor(z, QStringLiteral("out"));
        EXPECT_FLOAT_EQ(z, expected);
    }
    const float in[] = {0.25f, 0.5f, 0.75f, 1.0f, 1.0f};
    for (float expected : in) {
        z = preview::nextZoomFactor(z, QStringLiteral("in"));
        EXPECT_FLOAT_EQ(z, expected);
    }
    EXPECT_FLOAT_EQ(preview::nextZoomFactor(0.6f, QStringLiteral("in")), 0.75f);
    EXPECT_FLOAT_EQ(preview::nextZoomFactor(0.6f, QStringLiteral("out")), 0.5f);
    EXPECT_FLOAT_EQ(preview::nextZoomFactor(0.6f, QStringLiteral("other")), 0.6f);
}

TEST(PreviewPair, CentringScrollsByHalfTheOverhangAndNotAtAllWhenTheImageFits)
{
    EXPECT_EQ(preview::centredScroll(2000, 1.0, 86), 957);
    EXPECT_EQ(preview::centredScroll(1000, 1.0, 86), 457);
    EXPECT_EQ(preview::centredScroll(86, 1.0, 86), 0) << "exactly as wide as the view";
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
    const int x = (1200 - before->width()) / 2, y = (600 - before->height()) / 2;
    EXPECT_EQ(before->ScrollX(), x);
    EXPECT_EQ(before->ScrollY(), y);
    EXPECT_EQ(after->ScrollX(), x);
    EXPECT_EQ(after->ScrollY(), y);

    preview::zoomStep(QStringLiteral("out"), *before, {after});
    EXPECT_DOUBLE_EQ(after->ZoomFactor(), before->ZoomFactor());
    EXPECT_FLOAT_EQ(float(before->ZoomFactor()), 0.75f);
    EXPECT_EQ(after->ScrollX(), before->ScrollX());
    EXPECT_EQ(after->ScrollY(), before->ScrollY());
    delete before;
    delete after;
}

TEST(PreviewPair, ALargePageIsPreviewedOnAReducedCopyOfTheSameKind)
{
    QImage fax(4000, 3000, QImage::Format_Mono);
    fax.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    fax.fill(0);
    const ImageHandle copy = preview::previewCopy(rasterFromImage(fax));
    EXPECT_LE(qint64(copy.width()) * copy.height(), preview::kPreviewMaxPixels);
    EXPECT_EQ(copy.image.format(), QImage::Format_Mono);
    EXPECT_EQ(copy.bitsPerPixel, 1);
    QImage small(100, 80, QImage::Format_RGB32);
    small.fill(Qt::red);
    EXPECT_EQ(preview::previewCopy(rasterFromImage(small)).image.size(), small.size()) << "small pages are kept whole";
}
