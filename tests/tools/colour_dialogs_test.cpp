/*
 * Tests the colour dialogs for depth, replacement, separation and intensity levels against the
 * main view of ToolsFixture. Each dialog is either built directly on main() or opened through a
 * window menu handler, with script.onModal working the modal dialog from inside its loop. A test
 * sets a page, usually the fixture's original, works the dialog's controls, then checks the shown
 * page, the modVars modified flags and that undo brings the original back. Messages are answered
 * in advance with script.answerMessage and read back from script.shownMessages. The histogram
 * helpers channelBarHeights and combinedBarHeights are checked on their own with counts built by
 * countsAt.
 */
#include "tools/frmILevel.h"
#include "tools/frmImgColDep.h"
#include "tools/frmImgColRep.h"
#include "tools/frmImgColSep.h"

#include "ToolsFixture.h"
#include "support/ModalDriver.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QToolBar>

namespace {

// Adds usePage, which swaps the main view's image for the given QImage after converting it with
// rasterFromImage.
class ColourDialogs : public ToolsFixture {
protected:
    void usePage(const QImage &page) { main().setImageHandle(rasterFromImage(page)); }
};

// Builds a 257-entry count array that is zero except at the listed levels, and a later pair for
// the same level overwrites an earlier one. For example, countsAt({{10, 40}, {200, 40}}) holds 40
// at indices 10 and 200. Levels index the array unchecked, so they must lie in 0..256.
std::array<qint32, 257> countsAt(std::initializer_list<std::pair<int, qint32>> levels)
{
    // The empty braces value-initialise the array, so every level left out of the list counts
    // zero.
    std::array<qint32, 257> a{};
    for (auto [level, count] : levels)
        a[size_t(level)] = count;
    return a;
}

} // namespace

// On an 8-bit grey page the dialog opens on 8 bits, the grey palette and no dither. On the
// original it opens on 24 bits, and Apply then converts that page.
TEST_F(ColourDialogs, DepthOpensOnThePagesOwnSettingsAndAppliesTheChosenOnes)
{
    QImage grey(40, 30, QImage::Format_Grayscale8);
    grey.fill(100);
    usePage(grey);
    frmImgColDep opened(main());
    EXPECT_EQ(opened.windowTitle(), QStringLiteral("   Colour Depth"));
    EXPECT_EQ(opened.cmbBitsPixel->currentText(), QStringLiteral("8"));
    EXPECT_EQ(opened.cmbPalette->currentText(), QStringLiteral("2 - Gray Scale"));
    EXPECT_EQ(opened.cmbDither->currentText(), QStringLiteral("0 - None"));
    EXPECT_EQ(opened.ixAfter->BitsPerPixel(), 8);

    usePage(original);
    main().setImageHandle(rasterFromImage(original));
    // The handler runs once the menu has opened the dialog modally. Going to 1 bit and back to 24
    // checks that the preview is converted again from the page as it was, not from the 1-bit
    // preview.
    script.onModal([](QDialog *d) {
        auto *dialog = static_cast<frmImgColDep *>(d);
        EXPECT_EQ(dialog->cmbBitsPixel->currentText(), QStringLiteral("24"));
        dialog->cmbBitsPixel->setCurrentIndex(0);   // 1 bit
        EXPECT_EQ(dialog->ixAfter->BitsPerPixel(), 1);
        dialog->cmbBitsPixel->setCurrentIndex(3);   // 24 bits again, from the untouched copy
        EXPECT_EQ(dialog->ixAfter->BitsPerPixel(), 24);
        EXPECT_NE(qGray(dialog->ixAfter->CopyImageHandle().image.pixel(90, 5)), 255) << "not a conversion of the 1-bit preview";
        dialog->cmbBitsPixel->setCurrentIndex(1);   // 4 bits
        dialog->cmbPalette->setCurrentIndex(5);     // optimized with dither
        // driveModal clicks Apply while the dialog's modal loop is running, so the menu handler
        // returns only after the dialog has closed.
        return driveModal(d, [dialog] { dialog->cmdApply->click(); });
    });
    window->mnuToolsDepth_Click();
    // Four bits per pixel allows at most 16 colours. The size stays the same, both flags are set,
    // and Edit > Undo restores the exact original.
    EXPECT_EQ(main().BitsPerPixel(), 4);
    EXPECT_LE(shown().colorCount(), 16);
    EXPECT_EQ(shown().size(), original.size());
    EXPECT_TRUE(modVars.ImageModified);
    EXPECT_TRUE(modVars.PageModified);
    window->mnuEditUndo_Click();
    EXPECT_EQ(shown(), original);
}

// A case for each depth, so the sanitizer build's slower conversions never add up to one
// long test.
class ColourDepthChoices : public ColourDialogs, public ::testing::WithParamInterface<int> {};

// Runs 8 palettes times 4 dithers, which is 32 conversions for each depth. Each conversion gets a
// fresh ImageView loaded from the original, so one conversion never feeds the next.
TEST_P(ColourDepthChoices, EveryPaletteAndDitherGivesTheDepthAndKeepsTheSize)
{
    const int bits = GetParam();
    for (int palette = 0; palette < 8; ++palette)
        for (int dither = 0; dither < 4; ++dither) {
            ImageView view;
            view.setImageHandle(rasterFromImage(original));
            // ASSERT ends this case at the first failing combination, and the streamed values name
            // that combination.
            ASSERT_TRUE(view.ColorDepth(bits, palette, dither)) << bits << " " << palette << " " << dither;
            EXPECT_EQ(view.BitsPerPixel(), bits);
            EXPECT_EQ(view.CopyImageHandle().image.size(), original.size());
        }
}

// The name generator turns each parameter into a case name such as "1_bits".
INSTANTIATE_TEST_SUITE_P(Bits, ColourDepthChoices, ::testing::Values(1, 4, 8, 24),
                         [](const auto &info) { return std::to_string(info.param) + "_bits"; });

// Apply and Preview start disabled and come on once To rises above From. They go off again while
// From lies above To.
TEST_F(ColourDialogs, ReplacementEnablesOnlyForARisingRangeAndAppliesAsOneStep)
{
    frmImgColRep dialog(main());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("   Replace Colours"));
    EXPECT_FALSE(dialog.cmdApply->isEnabled());
    EXPECT_FALSE(dialog.cmdPreview->isEnabled());
    dialog.sld[frmImgColRep::To][0]->setValue(1);
    EXPECT_TRUE(dialog.cmdApply->isEnabled());
    // From (0, 0, 1) = 65536 is above To (255, 255, 0) = 65535.
    dialog.sld[frmImgColRep::From][2]->setValue(1);
    dialog.sld[frmImgColRep::To][0]->setValue(255);
    dialog.sld[frmImgColRep::To][1]->setValue(255);
    EXPECT_FALSE(dialog.cmdApply->isEnabled());
    EXPECT_EQ(dialog.colour(frmImgColRep::To), 65535);
    // From goes back to 0 and To becomes (10, 10, 10), so the range rises again. With red at 255
    // makes the replacement colour pure red.
    dialog.sld[frmImgColRep::From][2]->setValue(0);
    dialog.sld[frmImgColRep::To][0]->setValue(10);
    dialog.sld[frmImgColRep::To][1]->setValue(10);
    dialog.sld[frmImgColRep::To][2]->setValue(10);
    dialog.sld[frmImgColRep::With][0]->setValue(255);
    EXPECT_TRUE(dialog.cmdApply->isEnabled());
    // Preview changes only ixAfter. The main page stays the original until Apply is clicked.
    dialog.cmdPreview->click();
    EXPECT_EQ(dialog.ixAfter->CopyImageHandle().image.pixel(40, 20), qRgb(255, 0, 0));
    EXPECT_EQ(shown(), original);
    dialog.cmdApply->click();
    EXPECT_EQ(shown().pixel(40, 20), qRgb(255, 0, 0)) << "black square turned red";
    EXPECT_TRUE(modVars.ImageModified);
}

TEST_F(ColourDialogs, SeparationShowsTheModelsChannelsAndSelectTakesTheMarkedOne)
{
    frmImgColSep dialog(main());
    EXPECT_EQ(dialog.lblOrig->text(), QStringLiteral("Original"));
    EXPECT_EQ(dialog.lblC[3]->text(), QStringLiteral("Channel 4"));
    EXPECT_FALSE(dialog.cmdSelect->isEnabled());

    // Marking a view before any separation: Select refuses instead of emptying the page.
    dialog.ixC_Click(1);
    // The answer is queued before Select, so the refusal message is answered at once. Exactly one
    // message appears, and the page and ImageModified stay untouched.
    script.answerMessage(dialogs::Answer::OK);
    dialog.cmdSelect_Click();
    EXPECT_EQ(script.shownMessages().size(), 1u);
    EXPECT_EQ(shown(), original);
    EXPECT_FALSE(modVars.ImageModified);

    // Index 3 gives a four-channel model whose views are labelled CYAN to BLACK and all hold
    // images. Index 0 gives RED, GREEN and BLUE, with the fourth view empty and "Not Applicable".
    dialog.cmbSepType->setCurrentIndex(3);
    EXPECT_EQ(dialog.lblC[0]->text(), QStringLiteral("CYAN"));
    EXPECT_EQ(dialog.lblC[3]->text(), QStringLiteral("BLACK"));
    EXPECT_TRUE(dialog.ixC[3]->hasImage());
    dialog.cmbSepType->setCurrentIndex(0);
    EXPECT_EQ(dialog.lblC[0]->text(), QStringLiteral("RED"));
    EXPECT_EQ(dialog.lblC[3]->text(), QStringLiteral("Not Applicable"));
    EXPECT_FALSE(dialog.ixC[3]->hasImage());

    // Only the last view clicked keeps the marking frame (style 3). The view marked before it
    // drops back to style 0.
    dialog.ixC_Click(2);
    dialog.ixC_Click(0);
    EXPECT_EQ(dialog.ixC[2]->FrameStyle(), 0);
    EXPECT_EQ(dialog.ixC[0]->FrameStyle(), 3);
    // Select replaces the page with the marked channel as an 8-bit grey image and sets both
    // modified flags.
    dialog.cmdSelect_Click();
    const QImage red = shown();
    EXPECT_EQ(red.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(qGray(red.pixel(95, 0)), 255) << "the red channel, full at the right edge";
    EXPECT_EQ(qGray(red.pixel(40, 20)), 0);
    EXPECT_TRUE(modVars.ImageModified);
    EXPECT_TRUE(modVars.PageModified);
    // This undo goes through main().Undo rather than the Edit menu.
    main().Undo();
    EXPECT_EQ(shown(), original);
}

// Bars are scaled so the highest count reaches 127. A level with 20 against a peak of 40 therefore
// gets 127 × 20 / 40 = 63.5.
TEST_F(ColourDialogs, HistogramBarsForOneChannelAndForAll)
{
    // All red 0: one full bar at level 0.
    std::vector<double> bars = channelBarHeights(countsAt({{0, 500}}));
    ASSERT_EQ(bars.size(), 256u);
    EXPECT_DOUBLE_EQ(bars[0], 127.0);
    EXPECT_DOUBLE_EQ(bars[1], 0.0);
    // Two levels sharing the peak both reach full height.
    bars = channelBarHeights(countsAt({{10, 40}, {200, 40}, {100, 20}}));
    EXPECT_DOUBLE_EQ(bars[10], 127.0);
    EXPECT_DOUBLE_EQ(bars[200], 127.0);
    EXPECT_DOUBLE_EQ(bars[100], 63.5);
    // Nothing counted: no bars and no division by zero.
    bars = channelBarHeights(countsAt({}));
    EXPECT_EQ(bars, std::vector<double>(256, 0.0));
    EXPECT_EQ(combinedBarHeights(countsAt({}), countsAt({}), countsAt({})), std::vector<double>(256, 0.0));
    // Pure blue: about 126.5 pixels at 255; red and green peaks at 0 give half a pixel.
    bars = combinedBarHeights(countsAt({{0, 9}}), countsAt({{0, 9}}), countsAt({{255, 9}}));
    EXPECT_NEAR(bars[255], 126.5, 0.1);
    EXPECT_LT(bars[0], 1.0);
}

// On an all-red 10×10 page the dialog opens with no bars and no owner. Closing it leaves the page
// unmodified.
TEST_F(ColourDialogs, HistogramWindowDrawsTheChosenChannelOfTheMainPage)
{
    QImage red(10, 10, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    usePage(red);
    script.onModal([](QDialog *d) {
        auto *dialog = static_cast<frmILevel *>(d);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("   Intensity Levels"));
        EXPECT_TRUE(dialog->bars().empty());
        EXPECT_EQ(dialog->parentWidget(), nullptr) << "shown without an owner";
        // With the Red channel chosen, every pixel sits at level 255, so that bar has the full
        // 127.
        dialog->cmbChannels->setCurrentIndex(1);   // Red
        dialog->cmbChannels_Click();
        EXPECT_DOUBLE_EQ(dialog->bars()[255], 127.0);
        // With RGB chosen, the green and blue zeros put the peak at level 0, within 0.6 of 127.
        // Level 255 is left with almost nothing.
        dialog->cmbChannels->setCurrentIndex(0);   // RGB
        dialog->cmbChannels_Click();
        EXPECT_NEAR(dialog->bars()[0], 127.0, 0.6);
        EXPECT_LT(dialog->bars()[255], 0.01);
        return driveModal(d, [dialog] { dialog->cmdClose->click(); });
    });
    window->mnuToolsIntLvl_Click();
    EXPECT_FALSE(modVars.ImageModified);
}

TEST_F(ColourDialogs, SeparationViewsZoomAndScrollTogether)
{
    QImage wide(600, 400, QImage::Format_RGB32);
    wide.fill(qRgb(200, 100, 50));
    usePage(wide);
    frmImgColSep dialog(main());
    dialog.cmbSepType->setCurrentIndex(3);
    // The second action of tlbBefore is the zoom-out one. After it, every channel view matches the
    // original's zoom (0.75) and its scroll offsets.
    dialog.tlbBefore->actions().at(1)->trigger();   // "out"
    for (ImageView *channel : dialog.ixC) {
        EXPECT_DOUBLE_EQ(channel->ZoomFactor(), dialog.ixOrig->ZoomFactor());
        EXPECT_EQ(channel->ScrollX(), dialog.ixOrig->ScrollX());
        EXPECT_EQ(channel->ScrollY(), dialog.ixOrig->ScrollY());
    }
    EXPECT_FLOAT_EQ(float(dialog.ixOrig->ZoomFactor()), 0.75f);

    // Scrolled by hand, the original takes the channels with it.
    for (QScrollBar *bar : dialog.ixOrig->findChildren<QScrollBar *>())
        bar->setValue(bar->maximum());
    // This ensures the page really scrolled, so the equalities below are not trivially 0 = 0.
    ASSERT_GT(dialog.ixOrig->ScrollX(), 0);
    for (ImageView *channel : dialog.ixC) {
        EXPECT_EQ(channel->ScrollX(), dialog.ixOrig->ScrollX());
        EXPECT_EQ(channel->ScrollY(), dialog.ixOrig->ScrollY());
    }
}

// CurrToolCmd still reads BLUR after Depth is cancelled, while Resize records RESIZE even though
// it is cancelled. The selection at (5, 5, 20, 20) survives both, and the page stays the original.
TEST_F(ColourDialogs, DialogsWithoutAWordLeaveTheLastWordAndResizeKeepsTheSelection)
{
    script.onModal([](QDialog *d) { return driveModal(d, [d] { d->reject(); }); });
    window->mnuToolsBlur_Click();
    main().setSelection(QRect(5, 5, 20, 20));
    script.onModal([](QDialog *d) { return driveModal(d, [d] { d->reject(); }); });
    window->mnuToolsDepth_Click();
    EXPECT_EQ(modVars.CurrToolCmd, QStringLiteral("BLUR"));
    EXPECT_NE(main().SelectionWidth(), 0) << "Depth leaves the selection";
    script.onModal([](QDialog *d) { return driveModal(d, [d] { d->reject(); }); });
    window->mnuToolsResize_Click();
    EXPECT_EQ(modVars.CurrToolCmd, QStringLiteral("RESIZE"));
    EXPECT_NE(main().SelectionWidth(), 0) << "Resize leaves the selection";
    EXPECT_EQ(shown(), original);
}

TEST_F(ColourDialogs, ReplacementPreviewKeepsToTheSelectionAsApplyDoes)
{
    // The selection covers x 32 to 47. Point (40, 20) lies inside it and point (56, 20) outside.
    main().setSelection(QRect(32, 16, 16, 32));   // the left half of the black square
    frmImgColRep dialog(main());
    for (int c = 0; c < 3; ++c)
        dialog.sld[frmImgColRep::To][c]->setValue(10);
    dialog.sld[frmImgColRep::With][0]->setValue(255);
    dialog.cmdPreview->click();
    const QImage previewed = dialog.ixAfter->CopyImageHandle().image;
    EXPECT_EQ(previewed.pixel(40, 20), qRgb(255, 0, 0));
    EXPECT_EQ(previewed.pixel(56, 20), qRgb(0, 0, 0)) << "outside the selection nothing is replaced";
    EXPECT_EQ(dialog.ixBefore->SelectionWidth(), 16) << "the views show where the replacement applies";
    dialog.cmdApply->click();
    // The applied page must match the preview pixel for pixel, including the part outside the
    // selection that was left black.
    EXPECT_EQ(shown(), previewed) << "Apply gives what the preview showed";
}

// Clicking the "Not Applicable" fourth view still enables Select. Select then explains the refusal
// and leaves the dialog open with result 0. Marking view 1 afterwards is accepted and gives a grey
// page.
TEST_F(ColourDialogs, SelectingTheNotApplicableViewSaysWhy)
{
    frmImgColSep dialog(main());
    dialog.cmbSepType->setCurrentIndex(0);   // RGB: three channels
    ASSERT_EQ(dialog.lblC[3]->text(), QStringLiteral("Not Applicable"));
    dialog.ixC_Click(3);
    EXPECT_TRUE(dialog.cmdSelect->isEnabled()) << "a click marks a view whatever it holds";
    script.answerMessage(dialogs::Answer::OK);
    dialog.cmdSelect_Click();
    ASSERT_EQ(script.shownMessages().size(), 1u);
    EXPECT_EQ(script.shownMessages()[0].text,
              QStringLiteral("The marked view is not applicable to this separation type. Mark one of the views that hold a channel."));
    EXPECT_EQ(dialog.result(), 0) << "the dialog stays open for another choice";
    EXPECT_EQ(shown(), original);
    EXPECT_FALSE(modVars.ImageModified);
    dialog.ixC_Click(1);
    dialog.cmdSelect_Click();
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    EXPECT_EQ(shown().format(), QImage::Format_Grayscale8) << "the green channel";
}
