// A page too large to hold twice is held once in the window: shown again, it is let go of
// before it is decoded anew, and saved after an edit, it is written from the page itself and
// read back only once the window has let go of it.
#include "common/modVars.h"
#include "document/frmImgClnt.h"
#include "platform/TiffFixtures.h"
#include "platform/view/ImageView.h"
#include "support/MainWindowFixture.h"
#include "support/PeakMemory.h"
#include "support/ScriptedDialogs.h"
#include "support/StripProbe.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

namespace {

// 8192 x 8200 colour pixels: 269 MB a copy as the window holds it.
constexpr int kWidth = 8192;
constexpr int kHeight = 8200;
constexpr double kPageMb = double(kWidth) * kHeight * 4 / (1024 * 1024);

QImage largePage()
{
    QImage page(kWidth, kHeight, QImage::Format_RGB32);
    page.fill(qRgb(250, 250, 240));
    for (int y = 100; y < 200; ++y)
        std::fill_n(reinterpret_cast<QRgb *>(page.scanLine(y)) + 100, 4000, qRgb(20, 30, 200));
    return page;
}

bool writeLargePage(const QString &path)
{
    if (path.endsWith(QLatin1String(".tif"))) {
        const QImage page = largePage();
        return fixtures::writeWithLibtiff(path, 1, [&](TIFF *tif, int) {
            fixtures::baseTags(tif, kWidth, kHeight, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE, 64);
            return fixtures::writeRows(tif, kHeight, size_t(kWidth) * 3, [&](int y, uchar *row) {
                const QRgb *pixels = reinterpret_cast<const QRgb *>(page.constScanLine(y));
                for (int x = 0; x < kWidth; ++x) {
                    row[3 * x] = uchar(qRed(pixels[x]));
                    row[3 * x + 1] = uchar(qGreen(pixels[x]));
                    row[3 * x + 2] = uchar(qBlue(pixels[x]));
                }
            });
        });
    }
    return largePage().save(path);
}

class LargePageMemory : public ::testing::TestWithParam<const char *> {};

} // namespace

TEST_P(LargePageMemory, IsHeldOnceWhenShownAgainAndWhenSaved)
{
    const QString path = scratchPath(QStringLiteral("large.%1").arg(QLatin1String(GetParam())));
    ASSERT_TRUE(writeLargePage(path));
    ScriptedDialogs script;
    const auto window = shownMainWindow();
    window->fnOpenImgFile(path);
    ASSERT_EQ(window->ixMain()->CopyImageHandle().image.size(), QSize(kWidth, kHeight));
    waitForTheStripToRest(window->thumbnailStrip());

    {
        const PeakMemory memory;
        window->ixTmb_Click(0);
        const double grown = memory.grownMb();
        ASSERT_TRUE(window->ixMain()->hasImage());
        if (grown >= 0) {
            EXPECT_LT(grown, kPageMb * 0.3) << "shown again, the page is not decoded beside itself";
        }
    }

    window->mnuToolsFlip_Click();
    ASSERT_TRUE(modVars.ImageModified);
    waitForTheStripToRest(window->thumbnailStrip());
    {
        const PeakMemory memory;
        window->mnuFileSave_Click();
        const double grown = memory.grownMb();
        EXPECT_TRUE(script.messageTexts().isEmpty()) << script.messageTexts().join('|').toStdString();
        EXPECT_FALSE(modVars.ImageModified);
        if (grown >= 0) {
            EXPECT_LT(grown, kPageMb * 0.3) << "written row by row, read back once the page is let go of";
        }
    }
    const QImage shown = window->ixMain()->CopyImageHandle().image;
    ASSERT_EQ(shown.size(), QSize(kWidth, kHeight));
    // The blue band near the top went to the bottom with the turn.
    const auto isBlue = [](QRgb c) { return qBlue(c) > 150 && qRed(c) < 80; };
    EXPECT_TRUE(isBlue(shown.pixel(kWidth - 2000, kHeight - 150))) << "the page read back is the edited one";
    EXPECT_FALSE(isBlue(shown.pixel(2000, 150)));
}

INSTANTIATE_TEST_SUITE_P(Formats, LargePageMemory, ::testing::Values("tif", "jpg"),
                         [](const auto &info) { return std::string(info.param); });
