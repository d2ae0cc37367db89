// Applying a change that changes nothing (an effect on a fax page, a page's own colour
// depth, grey scale of a grey page): the page keeps its pixels and depth, and neither the
// document nor the page counts as modified.
#include "tools/frmImgProc.h"

#include "ToolsFixture.h"
#include "platform/effects/EffectPages.h"
#include "support/ModalDriver.h"

#include <QPushButton>

#include <functional>

namespace {

class NoChangeDialog : public ToolsFixture {};

} // namespace

TEST_F(NoChangeDialog, EmbossOnAFaxPageLeavesItAOneBitPageAndUnmodified)
{
    window->fnOpenImgFile(testDataPath(QStringLiteral("g4_2001x50_ink_in_last_partial_byte.tif")));
    ASSERT_EQ(main().BitsPerPixel(), 1);
    const QImage fax = shown();
    modVars.ImageModified = false;
    modVars.PageModified = false;
    script.onModal([](QDialog *d) {
        auto *dialog = static_cast<frmImgProc *>(d);
        return driveModal(d, [dialog] { dialog->cmdApply->click(); });
    });
    window->mnuToolsEmboss_Click();
    EXPECT_EQ(modVars.CurrToolCmd, QStringLiteral("EMBOSS"));
    EXPECT_EQ(main().BitsPerPixel(), 1);
    EXPECT_EQ(shown(), fax);
    EXPECT_FALSE(modVars.ImageModified);
    EXPECT_FALSE(modVars.PageModified);
    EXPECT_FALSE(main().CanUndo());
}

TEST_F(NoChangeDialog, GammaOneOnColourMarksNothingModified)
{
    script.onModal([](QDialog *d) {
        auto *dialog = static_cast<frmImgProc *>(d);
        return driveModal(d, [dialog] { dialog->cmdApply->click(); });
    });
    window->mnuToolsGamma_Click();
    EXPECT_EQ(shown(), original);
    EXPECT_FALSE(modVars.ImageModified);
    EXPECT_FALSE(modVars.PageModified);
    EXPECT_FALSE(main().CanUndo());
}

namespace {

// A grey page as a palette of 256 greys (as 8-bit grey BMP, GIF and TIFF files load).
QImage greyPalette()
{
    QList<QRgb> greys;
    for (int i = 0; i < 256; ++i)
        greys.append(qRgb(i, i, i));
    return effectpages::twoGreys().convertToFormat(QImage::Format_Indexed8, greys);
}

struct SameDepth {
    const char *what;
    std::function<QImage()> page;
    int bits;
    // Opens the dialog from the Tools menu.
    std::function<void(frmImgClnt &)> open;
};

void PrintTo(const SameDepth &c, std::ostream *os) { *os << c.what; }

void depthDialog(frmImgClnt &w) { w.mnuToolsDepth_Click(); }
void greyScale(frmImgClnt &w) { w.mnuToolsGrayScale_Click(); }

const SameDepth kSameDepth[] = {
    {"Depth1OnAFaxPage", effectpages::faxPage, 1, depthDialog},
    {"Depth4On16Colours", effectpages::sixteenColours, 4, depthDialog},
    {"Depth8OnGreyLevels", effectpages::twoGreys, 8, depthDialog},
    {"Depth8OnAGreyPalette", greyPalette, 8, depthDialog},
    {"Depth24OnColour", effectpages::colourPage, 24, depthDialog},
    {"GreyScaleOnGreyLevels", effectpages::twoGreys, 8, greyScale},
    {"GreyScaleOnAGreyPalette", greyPalette, 8, greyScale},
};

class SameDepthDialog : public ToolsFixture, public ::testing::WithParamInterface<SameDepth> {};

} // namespace

// Colour Depth to the depth the page has (the dialog opens on it), and Gray Scale of a grey
// page, change no pixel and no depth: the page, the undo list and both flags stay as they
// were, and closing asks nothing.
TEST_P(SameDepthDialog, LeavesThePageTheUndoAndTheFlagsAsTheyWere)
{
    const SameDepth &c = GetParam();
    main().setImageHandle(rasterFromImage(c.page()));
    ASSERT_EQ(main().BitsPerPixel(), c.bits);
    const QImage before = shown();
    script.onModal([](QDialog *d) {
        auto *apply = d->findChild<QPushButton *>(QStringLiteral("cmdApply"));
        return driveModal(d, [apply] { apply->click(); });
    });
    c.open(*window);
    EXPECT_EQ(shown().cacheKey(), before.cacheKey()) << "the very same page";
    EXPECT_EQ(main().BitsPerPixel(), c.bits);
    EXPECT_FALSE(main().CanUndo());
    EXPECT_FALSE(modVars.ImageModified);
    EXPECT_FALSE(modVars.PageModified);
}

INSTANTIATE_TEST_SUITE_P(Table, SameDepthDialog, ::testing::ValuesIn(kSameDepth),
                         [](const auto &info) { return std::string(info.param.what); });
