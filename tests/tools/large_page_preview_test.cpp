/*
 * Checks that the preview dialogs, on a page above preview::kWholePreviewPixels, give in the part
 * the before view shows exactly what Apply gives there on the whole page. A fixture helper opens
 * frmImgProc for one catalogue entry, sets its sliders, one-shot button or gamma box, and waits
 * for the preview. It then compares the shown part with entry->compute over the whole page, first
 * at the opening position, then scrolled to the far corner, then zoomed out. The same check covers
 * every catalogue word on a detailed colour page, shape effects on a 1-bit page, and the colour
 * replacement and colour depth dialogs. A last test calls preview::compute on a very tall page,
 * expecting a result or an error message.
 */
#include "platform/effects/Effects.h"
#include "tools/EffectCatalogue.h"
#include "tools/PartPreview.h"
#include "tools/frmImgColDep.h"
#include "tools/frmImgColRep.h"
#include "tools/frmImgProc.h"

#include "ToolsFixture.h"
#include "support/ModalDriver.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QToolBar>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

namespace {

// A page too large to be previewed whole, with detail at every scale so that every effect
// changes it.
QImage detailedColourPage()
{
    QImage page(1100, 800, QImage::Format_RGB32);
    for (int y = 0; y < page.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(page.scanLine(y));
        for (int x = 0; x < page.width(); ++x) {
            // The blue channel alternates in 24-pixel squares: (x/24 + y/24) % 2 is 0 or 1, times
            // 150 plus 40, giving 40 or 190.
            const int checker = ((x / 24 + y / 24) % 2) * 150 + 40;
            line[x] = qRgb((x ^ y) & 255, (x * 3 + y * 5) & 255, checker);
        }
    }
    return page;
}

// A 1-bit page of thin strokes and specks.
QImage strokedFaxPage()
{
    QImage page(1300, 900, QImage::Format_Mono);
    // Index 0 is white and index 1 black, so the fill leaves a white page and setPixel with 1
    // draws ink.
    page.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    page.fill(0);
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            // Two-pixel vertical strokes every 23 columns, one-pixel horizontal strokes every 31
            // rows, and specks wherever 7x + 13y is a multiple of 97.
            const bool stroke = x % 23 < 2 || y % 31 < 1 || (x * 7 + y * 13) % 97 == 0;
            if (stroke)
                page.setPixel(x, y, 1);
        }
    return page;
}

// One test row: the catalogue word, up to three slider values each left at the dialog's starting
// value when empty, and the gamma text for Gamma entries.
struct Case {
    std::string word;
    std::optional<int> s1, s2, s3;
    const char *gamma = nullptr;
};

class LargePagePreview : public ToolsFixture {
protected:
    void usePage(const QImage &page) { main().setImageHandle(rasterFromImage(page)); }

    // Opens the effect's dialog on the page, sets its values, previews, and checks that
    // the part shown is exactly what Apply gives there: at the opening scroll position,
    // then scrolled by hand to the page's far corner.
    void expectPreviewAsApplied(const Case &c)
    {
        SCOPED_TRACE(c.word);
        const catalogue::EffectEntry *entry = catalogue::find(QString::fromStdString(c.word));
        // A fatal assertion in a void helper ends only this helper; the calling test still records
        // the failure.
        ASSERT_NE(entry, nullptr);
        frmImgProc dialog(main(), entry->word);
        // Only sliders the case gives a value are moved; the others keep the dialog's starting
        // values.
        const std::optional<int> values[] = {c.s1, c.s2, c.s3};
        for (int i = 0; i < 3; ++i)
            if (values[i])
                dialog.sldSel[i]->setValue(*values[i]);
        if (entry->kind == catalogue::EffectKind::Direct)
            dialog.cmdDirect->click();
        if (entry->kind == catalogue::EffectKind::Gamma) {
            dialog.txtText->setText(QString::fromLatin1(c.gamma));
            dialog.cmdText->click();
        }
        ASSERT_TRUE(spinUntil([&] { return !dialog.previewPending(); }, 30000));
        // gtest evaluates the streamed message only when the assertion fails, so front() is called
        // only on a non-empty list.
        ASSERT_TRUE(script.shownMessages().empty()) << script.shownMessages().front().text.toStdString();

        const QImage page = main().CopyImageHandle().image;
        // The reference is the whole page computed by the entry with the dialog's own values.
        const Result<QImage> applied = entry->compute(page, dialog.values());
        ASSERT_TRUE(applied.ok()) << applied.error().toStdString();
        // A case with no slider value and no gamma runs at starting values that may leave this
        // page unchanged, so only cases that set a value must visibly change it.
        if (c.s1 || c.gamma) {
            ASSERT_NE(*applied, page) << "the effect changes this page";
        }
        expectShownAsApplied(dialog, *applied);

        // Scrolled by hand: the after view follows and shows that part as Apply gives it.
        for (QScrollBar *bar : dialog.ixBefore->findChildren<QScrollBar *>())
            bar->setValue(bar->maximum());
        // The before view's bars were set to their maximum, putting it at the page's bottom-right
        // corner, far from the part computed on opening; the after view must follow.
        EXPECT_EQ(dialog.ixAfter->ScrollX(), dialog.ixBefore->ScrollX());
        EXPECT_EQ(dialog.ixAfter->ScrollY(), dialog.ixBefore->ScrollY());
        // The new position starts another part preview, which is awaited before comparing.
        ASSERT_TRUE(spinUntil([&] { return !dialog.previewPending(); }, 30000));
        expectShownAsApplied(dialog, *applied);

        // Zoomed out, the views show more of the page: that part too.
        dialog.tlbBefore->actions().at(1)->trigger();   // "out"
        ASSERT_TRUE(spinUntil([&] { return !dialog.previewPending(); }, 30000));
        expectShownAsApplied(dialog, *applied);
    }

    static void expectShownAsApplied(frmImgProc &dialog, const QImage &applied)
    {
        // shownPart gives the page rectangle the before view shows; the after view is compared
        // only there.
        const QRect shown = preview::shownPart(*dialog.ixBefore);
        ASSERT_FALSE(shown.isEmpty());
        const QImage after = dialog.ixAfter->CopyImageHandle().image;
        ASSERT_EQ(after.size(), applied.size()) << "the preview is at the page's own size";
        // Both crops are converted to 32-bit colour so 1-bit and colour results compare pixel by
        // pixel alike.
        const QImage previewed = after.copy(shown).convertToFormat(QImage::Format_RGB32);
        const QImage expected = applied.copy(shown).convertToFormat(QImage::Format_RGB32);
        // Differing pixels are counted rather than asserted one at a time, so a failure reports
        // one count with the rectangle.
        int differing = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                differing += previewed.pixel(x, y) != expected.pixel(x, y);
        EXPECT_EQ(differing, 0) << "pixels of the part shown " << shown.x() << "," << shown.y() << " "
                                << shown.width() << "x" << shown.height() << " that Apply gives otherwise";
    }
};

std::vector<Case> colourCases()
{
    // Every word with its starting values, then the pixel-measured values set high and the
    // point operations set to change the page.
    std::vector<Case> cases;
    for (const catalogue::EffectEntry &e : catalogue::entries()) {
        // Gamma entries get 2.2 so their preview changes the page; every other entry starts with
        // no values set.
        cases.push_back({e.word.toStdString(), {}, {}, {}, e.kind == catalogue::EffectKind::Gamma ? "2.2" : nullptr});
    }
    // Each row gives the word, then sliders 1, 2 and 3; {} leaves that slider at its starting
    // value.
    const Case chosen[] = {
        {"MOSIAC", 8, {}, {}},       {"MOSIAC", 63, {}, {}}, {"BUTTONIZE", 1, 30, 60},
        {"TWIST", 7, 1, {}},         {"TWIST", 5, 3, {}},    {"MBLUR", 10, 5, -3},
        {"MBLUR", 12, -6, 6},      {"SHARPEN", 10, {}, {}}, {"SOFTEN", 10, {}, {}},
        {"BLEND", 70, {}, {}},       {"BRIGHTNESS & CONTRAST", 30, -40, {}}, {"ADJHSL", 20, -30, 10},
        {"ADJRGB", 30, 0, -20},
    };
    cases.insert(cases.end(), std::begin(chosen), std::end(chosen));
    return cases;
}

class LargeColourPagePreview : public LargePagePreview, public ::testing::WithParamInterface<Case> {};

} // namespace

TEST_P(LargeColourPagePreview, ShowsWhatApplyGivesWhereShown)
{
    usePage(detailedColourPage());
    // The product is taken in 64 bits and must exceed kWholePreviewPixels, so the dialog previews
    // in parts, the path under test.
    ASSERT_GT(qint64(main().ImageWidth()) * main().ImageHeight(), preview::kWholePreviewPixels);
    expectPreviewAsApplied(GetParam());
}

INSTANTIATE_TEST_SUITE_P(EveryEffect, LargeColourPagePreview, ::testing::ValuesIn(colourCases()),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             // A test name is the case index, an underscore and the word with
                             // every non-alphanumeric character turned into an underscore: the
                             // chosen BRIGHTNESS & CONTRAST row at index 39 becomes
                             // 39_BRIGHTNESS___CONTRAST, and the index keeps repeated words such
                             // as MOSIAC distinct.
                             std::string name = std::to_string(info.index) + "_";
                             for (const char c : info.param.word)
                                 name += std::isalnum(uchar(c)) ? c : '_';
                             return name;
                         });

TEST_F(LargePagePreview, ShapeEffectsPreviewOnALargeFaxPageWhatApplyGivesThere)
{
    usePage(strokedFaxPage());
    // MOSIAC and TWIST get slider values; the rest run at their starting values on the 1-bit page.
    const Case cases[] = {{"DILATE", {}, {}, {}}, {"ERODE", {}, {}, {}},  {"MEDIAN", {}, {}, {}},
                          {"NEGATE", {}, {}, {}}, {"OUTLINE", {}, {}, {}}, {"BLUR", {}, {}, {}},
                          {"MOSIAC", 9, {}, {}},  {"TWIST", 6, 2, {}},    {"DIFFUSE", {}, {}, {}}};
    for (const Case &c : cases)
        expectPreviewAsApplied(c);
}

TEST_F(LargePagePreview, ReplaceColoursPreviewsOnALargePageWhatApplyGivesThere)
{
    usePage(detailedColourPage());
    // A selection across the part the dialog opens on, reaching beyond it.
    main().setSelection(QRect(300, 250, 350, 200));
    frmImgColRep dialog(main());
    for (int c = 0; c < 3; ++c)
        dialog.sld[frmImgColRep::To][c]->setValue(200);
    dialog.sld[frmImgColRep::With][1]->setValue(255);
    dialog.cmdPreview->click();
    ASSERT_TRUE(spinUntil([&] { return !dialog.previewPending(); }));

    // A separate ImageView on the same page with the same selection serves as the whole-page
    // reference for Apply.
    ImageView applied;
    applied.setImageHandle(main().CopyImageHandle());
    applied.setSelection(QRect(300, 250, 350, 200));
    // dialog.colour reads the three colours back, so the reference replaces exactly what the
    // sliders set.
    applied.ReplaceColors(quint32(dialog.colour(frmImgColRep::From)), quint32(dialog.colour(frmImgColRep::To)),
                          quint32(dialog.colour(frmImgColRep::With)));
    const auto expectShownAsApplied = [&] {
        const QRect shown = preview::shownPart(*dialog.ixBefore);
        const QImage after = dialog.ixAfter->CopyImageHandle().image;
        ASSERT_EQ(after.size(), applied.CopyImageHandle().image.size());
        EXPECT_EQ(after.copy(shown), applied.CopyImageHandle().image.copy(shown));
        EXPECT_NE(after.copy(shown), main().CopyImageHandle().image.copy(shown)) << "the replacement shows";
    };
    expectShownAsApplied();
    EXPECT_EQ(dialog.ixAfter->SelectionWidth(), 350) << "the after view keeps the outline of where it applies";

    // Zoomed out, the views show more of the page: that part is replaced too.
    for (int i = 0; i < 3; ++i)
        dialog.tlbBefore->actions().at(1)->trigger();   // "out"
    ASSERT_TRUE(spinUntil([&] { return !dialog.previewPending(); }));
    expectShownAsApplied();
}

TEST_F(LargePagePreview, ColourDepthPreviewsALargePageAsApplyConvertsIt)
{
    usePage(detailedColourPage());
    frmImgColDep dialog(main());
    ASSERT_TRUE(spinUntil([&] { return !dialog.previewPending(); }));
    dialog.cmbBitsPixel->setCurrentIndex(0);   // 1 bit
    dialog.cmbDither->setCurrentIndex(1);      // Floyd-Steinberg: every pixel depends on those before it
    EXPECT_TRUE(dialog.previewPending()) << "a large page is converted off the user-interface thread";
    ASSERT_TRUE(spinUntil([&] { return !dialog.previewPending(); }, 30000));
    // The whole after image is compared, not only the part shown, since error diffusion makes a
    // shown pixel depend on pixels outside it.
    const Result<QImage> applied = effects::colorDepth(main().CopyImageHandle().image, 1, frmImgColDep::settingCode(dialog.cmbPalette), 1);
    ASSERT_TRUE(applied.ok());
    EXPECT_EQ(dialog.ixAfter->CopyImageHandle().image, *applied);
    EXPECT_EQ(dialog.ixAfter->BitsPerPixel(), 1);
}

// A page taller than ImageMagick's policy allows: the preview of a whole-page effect either
// comes out or says why it cannot; it never ends the program.
TEST(LargePagePreviewLimits, AWholePageEffectBeyondImageMagicksLimitNeverEndsTheProgram)
{
    // 120 pixels wide and 16500 tall, with ink on every 40th row.
    QImage tall(120, 16500, QImage::Format_Mono);
    tall.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    tall.fill(0);
    for (int y = 0; y < tall.height(); y += 40)
        for (int x = 0; x < tall.width(); ++x)
            tall.setPixel(x, y, 1);
    for (const char *word : {"SWIRL", "EQUALIZE", "PERSPECTIVE"}) {
        SCOPED_TRACE(word);
        const catalogue::EffectEntry *entry = catalogue::find(QString::fromLatin1(word));
        // Each effect receives s1 = 90 and s2 = 30; fields not set keep their defaults.
        catalogue::EffectValues values;
        values.s1 = 90;
        values.s2 = 30;
        const auto compute = entry->compute;
        // Only a 172-row band from row 8000 is asked for; entry->reach tells compute how much of
        // the page the effect needs around it.
        const preview::Computed computed =
            preview::compute(tall, QRect(0, 8000, 120, 172), entry->reach(values),
                             [compute, values](const QImage &part, QPoint) { return compute(part, values); });
        // Success must return an image the size of the whole tall page, failure a message without
        // ImageMagick's own error text.
        if (computed.error.isEmpty())
            EXPECT_EQ(computed.image.size(), tall.size());
        else
            EXPECT_FALSE(computed.error.contains(QStringLiteral("error/"))) << "no raw ImageMagick text";
    }
}
