// A tonal effect on a fax page gives grey levels, a page of 8 bits. Where its result holds
// only the page's own two colours it stays a 1-bit page, as the shape effects keep it, so
// the fax is still saved as a fax (G4) without a word about lost colours.
#include "platform/effects/Effects.h"
#include "platform/view/ImageView.h"

#include "EffectPages.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace effectpages;

struct Row {
    const char *what;
    std::function<Result<QImage>(const QImage &)> effect;
    // The colour each pixel of the fax page (white or black) turns into.
    QRgb fromWhite;
    QRgb fromBlack;
};

void PrintTo(const Row &row, std::ostream *os) { *os << row.what; }

const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlack = qRgb(0, 0, 0);

const Row kRows[] = {
    {"solarize_128_turns_it_black", [](const QImage &i) { return effects::solarize(i, 128); }, kBlack, kBlack},
    {"solarize_0_turns_it_black", [](const QImage &i) { return effects::solarize(i, 0); }, kBlack, kBlack},
    {"brightness_minus_100_turns_it_black", [](const QImage &i) { return effects::adjustBrightness(i, -100); }, kBlack, kBlack},
    {"brightness_100_turns_it_white", [](const QImage &i) { return effects::adjustBrightness(i, 100); }, kWhite, kWhite},
};

class FaxPageEffect : public ::testing::TestWithParam<Row> {};

} // namespace

TEST_P(FaxPageEffect, WithOnlyThePagesTwoColoursStaysAOneBitPage)
{
    const Row &row = GetParam();
    const QImage fax = faxPage();
    const Result<QImage> result = row.effect(fax);
    ASSERT_TRUE(result) << result.error().toStdString();
    EXPECT_EQ(result->format(), QImage::Format_Mono);
    EXPECT_EQ(result->colorTable(), fax.colorTable()) << "white and black as the page has them";
    for (int y = 0; y < fax.height(); ++y)
        for (int x = 0; x < fax.width(); ++x)
            ASSERT_EQ(result->pixel(x, y) & 0xFFFFFF, (fax.pixelIndex(x, y) == 0 ? row.fromWhite : row.fromBlack) & 0xFFFFFF)
                << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Table, FaxPageEffect, ::testing::ValuesIn(kRows), [](const auto &info) { return std::string(info.param.what); });

// Grey levels the page cannot hold still make it a page of 8 bits.
TEST(FaxPageEffect, GreyLevelsStillMakeAnEightBitPage)
{
    const Result<QImage> blurred = effects::blur(faxPage());
    ASSERT_TRUE(blurred);
    EXPECT_EQ(blurred->format(), QImage::Format_Grayscale8);
}

// Through the main view, as Apply does it: the page keeps 1 bit per pixel.
TEST(FaxPageEffect, SolarizeOnTheViewKeepsItsDepth)
{
    ImageView view;
    view.setImageHandle(rasterFromImage(faxPage()));
    ASSERT_TRUE(view.Solarize(128));
    EXPECT_EQ(view.BitsPerPixel(), 1);
    EXPECT_TRUE(view.CanUndo());
}
