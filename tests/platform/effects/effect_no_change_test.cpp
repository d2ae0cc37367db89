// An effect that changes no pixel leaves the page as it was: the same image, its depth
// included, and nothing to undo. A fax page that only went through such an effect stays
// a 1-bit page, so saving it asks nothing about lost colours.
#include "platform/view/ImageView.h"

#include "EffectPages.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace effectpages;

// An all-white fax page, on which blur and median have no edge to change.
QImage blankFax()
{
    QImage page(64, 48, QImage::Format_Mono);
    page.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    page.fill(0);
    return page;
}

// bits is the depth the page must report both before and after the effect.
struct Row {
    const char *what;
    std::function<QImage()> page;
    int bits;
    std::function<bool(ImageView &)> apply;
};

void PrintTo(const Row &row, std::ostream *os) { *os << row.what; }

// Both steps go into one edit group so they count as a single edit. Because of the short-circuit,
// contrast is skipped if brightness fails.
bool brightnessAndContrast(ImageView &v, int brightness, int contrast)
{
    v.BeginEditGroup();
    const bool done = v.AdjustBrightness(brightness) && v.AdjustContrast(contrast);
    v.EndEditGroup();
    return done;
}

// Each row is expected to change no pixel on its page, either because its settings are neutral
// (gamma 1, zero shifts) or because of what the page holds.
const Row kRows[] = {
    {"emboss_on_a_fax_page", faxPage, 1, [](ImageView &v) { return v.Emboss(); }},
    {"gamma_1_on_a_fax_page", faxPage, 1, [](ImageView &v) { return v.AdjustGamma(1.0); }},
    {"brightness_and_contrast_0_on_a_fax_page", faxPage, 1, [](ImageView &v) { return brightnessAndContrast(v, 0, 0); }},
    {"rgb_0_on_a_fax_page", faxPage, 1, [](ImageView &v) { return v.AdjustRGB(0, 0, 0, 0); }},
    {"hsl_0_on_a_fax_page", faxPage, 1, [](ImageView &v) { return v.AdjustHSL(0, 0, 0); }},
    {"equalize_on_a_fax_page", faxPage, 1, [](ImageView &v) { return v.Equalize(); }},
    {"blur_on_a_blank_fax_page", blankFax, 1, [](ImageView &v) { return v.Blur(); }},
    {"median_on_a_blank_fax_page", blankFax, 1, [](ImageView &v) { return v.Median(); }},
    {"gamma_1_on_colour", colourPage, 24, [](ImageView &v) { return v.AdjustGamma(1.0); }},
    {"rgb_0_on_colour", colourPage, 24, [](ImageView &v) { return v.AdjustRGB(0, 0, 0, 0); }},
    {"hsl_0_on_colour", colourPage, 24, [](ImageView &v) { return v.AdjustHSL(0, 0, 0); }},
    {"brightness_and_contrast_0_on_colour", colourPage, 24, [](ImageView &v) { return brightnessAndContrast(v, 0, 0); }},
    {"gamma_1_on_16_colours", sixteenColours, 4, [](ImageView &v) { return v.AdjustGamma(1.0); }},
    {"brightness_0_on_16_colours", sixteenColours, 4, [](ImageView &v) { return v.AdjustBrightness(0); }},
};

class NoChangeEffect : public ::testing::TestWithParam<Row> {};

} // namespace

TEST_P(NoChangeEffect, LeavesThePageItsDepthAndTheUndoAlone)
{
    const Row &row = GetParam();
    ImageView view;
    view.setImageHandle(rasterFromImage(row.page()));
    // The cache key is compared below because an equal but new image would carry a different key,
    // so only the very same image passes.
    const ImageHandle before = view.CopyImageHandle();
    ASSERT_EQ(before.bitsPerPixel, row.bits);
    int changes = 0;
    // Counts every imageChanged signal, and an effect that changes nothing must send none.
    QObject::connect(&view, &ImageView::imageChanged, [&] { ++changes; });
    ASSERT_TRUE(row.apply(view)) << view.LastError().toStdString();
    const ImageHandle after = view.CopyImageHandle();
    EXPECT_EQ(after.image.cacheKey(), before.image.cacheKey()) << "the very same page";
    EXPECT_EQ(after.image.format(), before.image.format());
    EXPECT_EQ(after.bitsPerPixel, row.bits);
    EXPECT_FALSE(view.CanUndo());
    EXPECT_EQ(changes, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, NoChangeEffect, ::testing::ValuesIn(kRows), [](const auto &info) { return std::string(info.param.what); });
