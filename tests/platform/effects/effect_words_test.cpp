// One row per effect word: the operation the effects dialog calls, on a small generated
// page, keeps the page's size, gives the depth the page should have and changes the
// pixels the way the effect means.
#include "platform/view/ImageView.h"

#include "EffectPages.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using namespace effectpages;

// Reads one pixel as a single level through qGray, which weights red, green and blue, so a probe
// can compare lightness on colour pages and grey pages alike.
int grey(const QImage &image, int x, int y) { return qGray(image.pixel(x, y)); }
// Reads only the red channel, for probes that must tell a change in one channel from a change in
// lightness.
int red(const QImage &image, int x, int y) { return qRed(image.pixel(x, y)); }

bool differs(const QImage &a, const QImage &b)
{
    // Both sides go to RGB32 first, so two images held in different formats are compared by their
    // pixel values alone.
    return a.convertToFormat(QImage::Format_RGB32) != b.convertToFormat(QImage::Format_RGB32);
}

// One table entry: which page to start from, which call to make, the depth the result must have,
// and how to recognise the effect in the pixels.
struct Row {
    const char *word;
    // Called afresh for every test run, so each run starts from an untouched page.
    std::function<QImage()> page;
    // Returns the effect's own success flag, and the test stops on false.
    std::function<bool(ImageView &)> apply;
    int bits;                                                    // depth of the result
    // Gets the page before the call and the page after it, and returns true when the change the
    // effect should make is there.
    std::function<bool(const QImage &before, const QImage &after)> probe;
    // Printed only when the probe fails, to say what was expected.
    const char *expectation;
};

// Gives gtest a name to print for a parameter. Without it, gtest prints the raw bytes of the Row.
void PrintTo(const Row &row, std::ostream *os) { *os << row.word; }

// The same word may appear more than once with different pages, because the page's kind decides
// the depth. For example, DILATE on the fax page stays 1 bit and on the grey page stays 8. For
// ADJRGB, 40 per cent of 255 is 102, and the probe accepts a rise of 95 or more.
const Row kRows[] = {
    {"ADJHSL", colourPage, [](ImageView &v) { return v.AdjustHSL(0, -100, 0); }, 24,
     [](const QImage &, const QImage &a) { QRgb p = a.pixel(2, 2); return std::abs(qRed(p) - qBlue(p)) < 6; },
     "no saturation leaves grey"},
    {"ADJRGB", colourPage, [](ImageView &v) { return v.AdjustRGB(0, 40, 0, 0); }, 24,
     [](const QImage &b, const QImage &a) { return red(a, 10, 2) >= red(b, 10, 2) + 95 && qBlue(a.pixel(10, 2)) == qBlue(b.pixel(10, 2)); },
     "red rises by 40 per cent of full scale, blue stays"},
    {"BLEND", colourPage, [](ImageView &v) { return v.Blend(100); }, 24,
     [](const QImage &b, const QImage &a) { return grey(a, 16, 20) > grey(b, 16, 20) + 20 && grey(a, 24, 20) < 10; },
     "the square's edge takes its light neighbours, its middle stays black"},
    {"BLUR", colourPage, [](ImageView &v) { return v.Blur(); }, 24,
     [](const QImage &b, const QImage &a) { return grey(a, 16, 20) > grey(b, 16, 20) + 20 && grey(a, 24, 20) < 10; },
     "the square's edge lightens, its middle stays black"},
    {"BRIGHTNESS & CONTRAST", twoGreys, [](ImageView &v) {
         // The dialog applies both adjustments as one edit.
         v.BeginEditGroup();
         // The && skips the contrast call if brightness fails, so a failure is reported without a
         // second change.
         const bool done = v.AdjustBrightness(40) && v.AdjustContrast(10);
         // Runs whichever way the adjustments went, so the group is always closed. The single Undo
         // in the test then has to take back both adjustments together.
         v.EndEditGroup();
         return done;
     }, 8,
     [](const QImage &b, const QImage &a) { return grey(a, 5, 5) > grey(b, 5, 5) + 30 && grey(a, 40, 5) > grey(b, 40, 5) + 30; },
     "both halves lighter"},
    {"BUTTONIZE", twoGreys, [](ImageView &v) { return v.Buttonize(1, 4, 50); }, 8,
     [](const QImage &b, const QImage &a) { return grey(a, 1, 10) > grey(b, 1, 10) && grey(a, 46, 10) < grey(b, 46, 10) && grey(a, 10, 10) == grey(b, 10, 10); },
     "raised: left edge lit, right edge shaded, inside unchanged"},
    {"DIFFUSE", colourPage, [](ImageView &v) { return v.Diffuse(); }, 24,
     [](const QImage &b, const QImage &a) { return differs(a, b) && grey(a, 24, 20) < 10; },
     "pixels scattered, the square's middle stays black"},
    {"DILATE", faxPage, [](ImageView &v) { return v.Dilate(); }, 1,
     [](const QImage &b, const QImage &a) { return grey(b, 19, 24) == 255 && grey(a, 19, 24) == 0 && grey(a, 17, 24) == 255; },
     "on a fax page the ink is the foreground: the black block grows by a pixel"},
    {"DILATE", twoGreys, [](ImageView &v) { return v.Dilate(); }, 8,
     [](const QImage &b, const QImage &a) { return grey(b, 23, 20) == 100 && grey(a, 23, 20) == 160 && grey(a, 22, 20) == 100; },
     "on a grey page the light level spreads by a pixel"},
    {"EMBOSS", twoGreys, [](ImageView &v) { return v.Emboss(); }, 8,
     [](const QImage &b, const QImage &a) { return differs(a, b) && grey(a, 23, 20) != grey(a, 24, 20); },
     "the step between the halves stands out"},
    {"EQUALIZE", twoGreys, [](ImageView &v) { return v.Equalize(); }, 8,
     [](const QImage &b, const QImage &a) { return grey(a, 40, 5) - grey(a, 5, 5) > grey(b, 40, 5) - grey(b, 5, 5); },
     "the two levels spread apart"},
    {"ERODE", faxPage, [](ImageView &v) { return v.Erode(); }, 1,
     [](const QImage &b, const QImage &a) { return grey(b, 20, 24) == 0 && grey(a, 20, 24) == 255 && grey(a, 21, 24) == 0; },
     "on a fax page the ink thins: the black block loses its edge"},
    {"ERODE", twoGreys, [](ImageView &v) { return v.Erode(); }, 8,
     [](const QImage &b, const QImage &a) { return grey(b, 24, 20) == 160 && grey(a, 24, 20) == 100 && grey(a, 25, 20) == 160; },
     "on a grey page the dark level spreads by a pixel"},
    {"GAMMA", twoGreys, [](ImageView &v) { return v.AdjustGamma(2.0); }, 8,
     [](const QImage &b, const QImage &a) { return grey(a, 5, 5) > grey(b, 5, 5) + 30; },
     "gamma above 1 lightens the middle tones"},
    {"GRAYSCALE", colourPage, [](ImageView &v) { return v.ColorDepth(8, 2, 0); }, 8,
     [](const QImage &, const QImage &a) { return a.format() == QImage::Format_Grayscale8 && a.isGrayscale(); },
     "8-bit grey"},
    {"MBLUR", colourPage, [](ImageView &v) { return v.MotionBlur(5, 5, 0); }, 24,
     [](const QImage &b, const QImage &a) { return grey(a, 14, 20) < grey(b, 14, 20) - 10; },
     "the square smears sideways"},
    {"MEDIAN", faxPage, [](ImageView &v) { return v.Median(); }, 1,
     [](const QImage &b, const QImage &a) { return grey(b, 5, 40) == 0 && grey(a, 5, 40) == 255 && grey(a, 30, 24) == 0; },
     "the speck goes, the block stays"},
    {"MEDIAN", [] { QImage p = colourPage(); p.setPixel(40, 30, qRgb(255, 255, 255)); return p; },
     [](ImageView &v) { return v.Median(); }, 24,
     [](const QImage &b, const QImage &a) { return grey(a, 40, 30) < grey(b, 40, 30) - 40 && grey(a, 24, 20) < 10; },
     "a white speck on colour goes, the square stays"},
    {"MOSIAC", colourPage, [](ImageView &v) { return v.Mosaic(8); }, 24,
     [](const QImage &, const QImage &a) { return a.pixel(0, 0) == a.pixel(7, 7) && a.pixel(8, 0) == a.pixel(15, 7) && a.pixel(0, 0) != a.pixel(8, 0); },
     "8 x 8 blocks of one colour"},
    {"NEGATE", faxPage, [](ImageView &v) { return v.Negate(); }, 1,
     [](const QImage &, const QImage &a) { return grey(a, 0, 0) == 0 && grey(a, 30, 24) == 255; },
     "white becomes black and black white"},
    {"NOISE", twoGreys, [](ImageView &v) { return v.AddNoise(20, 64); }, 8,
     [](const QImage &, const QImage &a) { int changed = 0; for (int x = 0; x < 20; ++x) changed += grey(a, x, 5) != 100; return changed > 10; },
     "most pixels of a flat area change"},
    {"OUTLINE", colourPage, [](ImageView &v) { return v.Outline(); }, 24,
     [](const QImage &, const QImage &a) { return grey(a, 24, 20) > 200 && grey(a, 2, 2) > 200 && grey(a, 15, 20) < 100; },
     "flat areas white, the square's edge dark"},
    {"PARABOLIC", twoGreys, [](ImageView &v) { return v.Parabolic(1); }, 8,
     [](const QImage &b, const QImage &a) { return grey(a, 5, 5) < grey(b, 5, 5) - 30; },
     "concave darkens the middle tones"},
    {"PERSPECTIVE", colourPage, [](ImageView &v) { return v.Perspective(0, 60); }, 24,
     [](const QImage &b, const QImage &a) { return a.pixel(0, 0) == qRgb(255, 255, 255) && std::abs(grey(a, 0, 39) - grey(b, 0, 39)) < 10; },
     "top-bottom narrows the top edge"},
    {"PINCH", colourPage, [](ImageView &v) { return v.Pinch(80); }, 24,
     [](const QImage &b, const QImage &a) { return differs(a, b); }, "the middle is pulled"},
    {"POSTERIZE", colourPage, [](ImageView &v) { return v.Posterize(2); }, 24,
     [](const QImage &, const QImage &a) { for (int x = 0; x < 48; ++x) { int r = red(a, x, 2); if (r != 0 && r != 255) return false; } return true; },
     "two levels per channel"},
    {"RIPPLE", colourPage, [](ImageView &v) { return v.Ripple(3, 50, 0); }, 24,
     [](const QImage &b, const QImage &a) { return differs(a, b); }, "rows shift"},
    {"SHARPEN", twoGreys, [](ImageView &v) { return v.Sharpen(4); }, 8,
     [](const QImage &, const QImage &a) { return grey(a, 24, 20) > 160 && grey(a, 23, 20) < 100; },
     "both sides of the step overshoot"},
    {"SOFTEN", colourPage, [](ImageView &v) { return v.Soften(5); }, 24,
     [](const QImage &b, const QImage &a) { return grey(a, 16, 20) > grey(b, 16, 20) + 20; },
     "the square's edge lightens"},
    {"SOLARIZE", twoGreys, [](ImageView &v) { return v.Solarize(128); }, 8,
     [](const QImage &, const QImage &a) { return grey(a, 5, 5) == 100 && std::abs(grey(a, 40, 5) - 95) <= 1; },
     "levels above the threshold invert"},
    {"SWIRL", colourPage, [](ImageView &v) { return v.Swirl(180.0); }, 24,
     [](const QImage &b, const QImage &a) { return differs(a, b); }, "the middle turns"},
    {"TWIST", colourPage, [](ImageView &v) { return v.Twist(16, 1); }, 24,
     [](const QImage &b, const QImage &a) { return a.pixel(15, 15) == b.pixel(0, 0) && a.pixel(0, 0) == b.pixel(15, 15); },
     "each 16 x 16 block turns a half turn"},
    // Depth rows: a tonal effect on a bitonal page gives grey, a palette page keeps 4 bits.
    {"BLUR", faxPage, [](ImageView &v) { return v.Blur(); }, 8,
     [](const QImage &, const QImage &a) { return grey(a, 20, 24) > 0 && grey(a, 20, 24) < 255; },
     "a blurred fax page holds grey edges"},
    {"SOFTEN", sixteenColours, [](ImageView &v) { return v.Soften(5); }, 4,
     [](const QImage &, const QImage &a) { return a.format() == QImage::Format_Indexed8 && a.colorCount() <= 16; },
     "a 16-colour page stays 16 colours"},
};

// The fixture adds nothing; it only carries a Row as the parameter of each instantiated test.
class EffectWord : public ::testing::TestWithParam<Row> {};

} // namespace

TEST_P(EffectWord, KeepsSizeGivesDepthAndChangesThePixelsTheRightWay)
{
    const Row &row = GetParam();
    ImageView view;
    // Kept as the reference for the size check, the probe and the final undo comparison.
    const QImage before = row.page();
    view.setImageHandle(rasterFromImage(before));
    // ASSERT rather than EXPECT, so a refused effect stops the run before its unchanged page is
    // probed. The view's own error is shown with the failure.
    ASSERT_TRUE(row.apply(view)) << view.LastError().toStdString();
    // The handle carries both the pixels and the depth the view reports, and the next checks use
    // both.
    const ImageHandle after = view.CopyImageHandle();
    EXPECT_EQ(after.image.size(), before.size());
    // The reported depth is checked, not the QImage format. For example, a blurred fax page must
    // report 8, and a 16-colour page 4 although its image is Indexed8.
    EXPECT_EQ(after.bitsPerPixel, row.bits);
    EXPECT_TRUE(row.probe(before, after.image)) << row.expectation;
    ASSERT_TRUE(view.CanUndo());
    // One Undo must be enough. This holds only if each row's call is recorded as a single step,
    // which is why the brightness row groups its two calls.
    view.Undo();
    // QImage equality, so the restored page must match the original exactly, not just look close.
    EXPECT_EQ(view.CopyImageHandle().image, before) << "undo brings the page back";
}

// Test names may hold only letters, digits and underscores, so other characters become
// underscores. The index keeps repeated words apart. Row 4 becomes BRIGHTNESS___CONTRAST_4, and
// the two DILATE rows become DILATE_7 and DILATE_8.
INSTANTIATE_TEST_SUITE_P(Table, EffectWord, ::testing::ValuesIn(kRows), [](const auto &info) {
    std::string name = info.param.word;
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name + "_" + std::to_string(info.index);
});

// Each refused call must fail, set an error, and leave both the pixels and the undo history
// untouched.
TEST(EffectRefusals, ValuesOutOfRangeLeaveThePageAndTheUndoAlone)
{
    ImageView view;
    const QImage before = colourPage();
    view.setImageHandle(rasterFromImage(before));
    // Every lambda captures the one view by reference, so the calls run one after another against
    // the same page. A refusal that slipped a change through would also show up in the checks for
    // the calls after it.
    const std::pair<const char *, std::function<bool()>> refused[] = {
        {"gamma 0", [&] { return view.AdjustGamma(0.0); }},
        {"gamma 11", [&] { return view.AdjustGamma(11.0); }},
        {"swirl not a number", [&] { return view.Swirl(std::nan("")); }},
        {"resize to 0 wide", [&] { return view.Resize(0, 10); }},
        {"resize past the limit", [&] { return view.Resize(70000, 10); }},
        {"crop outside", [&] { return view.Crop(100, 100, 10, 10); }},
    };
    // Neither side passes 65535, but 20000 × 20001 = 400,020,000 pixels, just over 400 million. So
    // this call can be refused only by the limit on the total.
    EXPECT_FALSE(view.Resize(20000, 20001));
    EXPECT_EQ(view.LastError(), QStringLiteral("The new size is larger than the program can hold: at most 65535 pixels a side and 400 million pixels in all."));
    for (const auto &[what, call] : refused) {
        EXPECT_FALSE(call()) << what;
        EXPECT_FALSE(view.LastError().isEmpty()) << what;
        EXPECT_EQ(view.CopyImageHandle().image, before) << what;
        // No undo step may be pushed for an edit that was refused.
        EXPECT_FALSE(view.CanUndo()) << what;
    }
}

TEST(EffectRefusals, AnEmptyViewRefusesEveryOperation)
{
    ImageView view;
    EXPECT_FALSE(view.Blur());
    EXPECT_FALSE(view.ColorDepth(8, 2, 0));
    EXPECT_FALSE(view.AutoCrop(0.1, 10, 10));
    // 257 entries each, zeroed so that any count the call wrote would show.
    qint32 r[257] = {}, g[257] = {}, b[257] = {};
    view.Histogram(r, g, b);
    // Bin 0 stays 0, so a view with no page fills in no counts.
    EXPECT_EQ(r[0], 0);
    view.SeparateColors(0);
    // With no page, the separation gives back a null image rather than an empty channel of some
    // size.
    EXPECT_TRUE(view.SeparationChannel(0).isNull());
}
