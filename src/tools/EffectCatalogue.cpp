/*
 * Builds the effects table once. Each entry pairs a view operation (run) with the same operation
 * on a bare image (compute) and a reach function that tells the part preview how far around a
 * pixel the operation reads. direct() and sliders() fill EffectEntry in its field order. The reach
 * helpers cover the usual cases: the pixel alone, a fixed margin, or the whole page. entries()
 * returns the table and find() searches it by word.
 */
#include "tools/EffectCatalogue.h"

#include "platform/effects/Effects.h"
#include "platform/view/ImageView.h"

#include <cmath>

namespace catalogue {
namespace {

using V = const EffectValues &;
using K = EffectKind;

using Run = std::function<bool(ImageView &, V)>;
using Compute = std::function<Result<QImage>(const QImage &, V)>;
using Reach = preview::Reach;
using ReachOf = std::function<Reach(V)>;

// Each result pixel comes from the same pixel alone.
ReachOf point()
{
    // A default Reach, for operations that read only the pixel itself whatever the values.
    return [](V) { return Reach{}; };
}

ReachOf around(int margin)
{
    // A fixed margin in pixels, no block grid (block 1) and no whole-page computation; around(1)
    // lets Dilate, Erode, Median and Blend see one pixel past the cut.
    return [margin](V) { return Reach{margin, 1, false}; };
}

ReachOf wholePage()
{
    // Used where a result pixel can depend on any part of the page, so the preview always computes
    // the page whole, whatever its size.
    return [](V) { return Reach{0, 1, true}; };
}

// ImageMagick's Gaussian kernels end near 3 sigma; 4 sigma and a few pixels more is safe.
int gaussian(double sigma)
{
    // Worked: sigma 1.0 gives ceil(4) + 4 = 8, the margin of Blur; Sharpen at 10 uses sigma 5 and
    // gets 24, Soften at 10 uses sigma 3 and gets 16, and both get 6 at intensity 1.
    return int(std::ceil(4 * sigma)) + 4;
}

EffectEntry direct(const char *word, const char *title, const char *name, ReachOf reach, Run run, Compute compute)
{
    // Fills EffectEntry in its declared order: word, title, kind, directName, sliders (left
    // empty), run, compute, reach; the three texts are read as Latin-1.
    return {QString::fromLatin1(word), QString::fromLatin1(title), K::Direct, QString::fromLatin1(name), {}, std::move(run),
            std::move(compute), std::move(reach)};
}

EffectEntry sliders(const char *word, const char *title, std::vector<SliderSpec> specs, ReachOf reach, Run run,
                    Compute compute)
{
    // The same order, with an empty directName and the given slider specs.
    return {QString::fromLatin1(word), QString::fromLatin1(title), K::Sliders, {}, std::move(specs), std::move(run),
            std::move(compute), std::move(reach)};
}

SliderSpec slider(const char *label, int min, int max, const char *property, const char *legend = "")
{
    // legend defaults to empty, meaning the slider has no coded values to explain.
    return {QString::fromLatin1(label), min, max, QString::fromLatin1(property), QString::fromLatin1(legend)};
}

std::vector<EffectEntry> build()
{
    // Entries are listed alphabetically by word and no word repeats, so find() has a single match
    // for each. Slider values reach run and compute as s1, s2 and s3 in slider order; Gamma,
    // written in aggregate form, reads only gamma. Each reach must cover what compute reads, or a
    // part preview would differ from Apply near the cut. Mosaic, and Twist at angle codes 0 to 2,
    // report a block of the block size (at least 1) so that only whole blocks are computed;
    // Twist's code 3 asks for the whole page instead.
    return {
        sliders("ADJHSL", "   Adjust HSL Components",
                {slider("Hue", -100, 100, "HslHue"), slider("Saturation", -100, 100, "HslSaturation"),
                 slider("Luminance", -100, 100, "HslLuminance")},
                point(),
                [](ImageView &v, V x) { return v.AdjustHSL(x.s1, x.s2, x.s3); },
                [](const QImage &i, V x) { return effects::adjustHsl(i, x.s1, x.s2, x.s3); }),
        sliders("ADJRGB", "   Adjust RGB Components",
                {slider("Red Component", -100, 100, "RgbRed"), slider("Green Component", -100, 100, "RgbGreen"),
                 slider("Blue Component", -100, 100, "RgbBlue")},
                point(),
                [](ImageView &v, V x) { return v.AdjustRGB(0, x.s1, x.s2, x.s3); },
                [](const QImage &i, V x) { return effects::adjustRgb(i, x.s1, x.s2, x.s3); }),
        sliders("BLEND", "   Blend", {slider("Blend Percentage", 0, 100, "BlendPercent")},
                around(1),
                [](ImageView &v, V x) { return v.Blend(x.s1); },
                [](const QImage &i, V x) { return effects::blend(i, x.s1); }),
        direct("BLUR", "   Blur", "Blur", around(gaussian(1.0)),
                [](ImageView &v, V) { return v.Blur(); },
                [](const QImage &i, V) { return effects::blur(i); }),
        sliders("BRIGHTNESS & CONTRAST", "   Brightness & Contrast",
                {slider("Brightness Intensity", -100, 100, "BrightnessIntensity"),
                 slider("Contrast Intensity", -100, 100, "ContrastIntensity")},
                point(),
                [](ImageView &v, V x) { return v.AdjustBrightness(x.s1) && v.AdjustContrast(x.s2); },
                [](const QImage &i, V x) {
                    // Brightness first, then contrast on its result, the same order run uses,
                    // where && also skips contrast once brightness fails.
                    Result<QImage> lit = effects::adjustBrightness(i, x.s1);
                    // On a brightness failure lit itself is returned, so the caller sees that
                    // error and contrast is never tried.
                    return lit ? effects::adjustContrast(*lit, x.s2) : lit;
                }),
        sliders("BUTTONIZE", "   Buttonize",
                {slider("Button Style", 0, 1, "ButtonizeStyle", "0 Inset, 1 Raised"),
                 slider("Bevel Width", 0, 200, "ButtonizeWidth"), slider("Bevel Intensity", 0, 100, "ButtonizeIntensity")},
                wholePage(),
                [](ImageView &v, V x) { return v.Buttonize(x.s1, x.s2, x.s3); },
                [](const QImage &i, V x) { return effects::buttonize(i, x.s1, x.s2, x.s3); }),
        direct("DIFFUSE", "   Diffuse", "Diffuse", wholePage(),
                [](ImageView &v, V) { return v.Diffuse(); },
                [](const QImage &i, V) { return effects::diffuse(i); }),
        direct("DILATE", "   Dilate", "Dilate", around(1),
                [](ImageView &v, V) { return v.Dilate(); },
                [](const QImage &i, V) { return effects::dilate(i); }),
        direct("EMBOSS", "   Emboss", "Emboss", wholePage(),
                [](ImageView &v, V) { return v.Emboss(); },
                [](const QImage &i, V) { return effects::emboss(i); }),
        direct("EQUALIZE", "   Equalize", "Equalize", wholePage(),
                [](ImageView &v, V) { return v.Equalize(); },
                [](const QImage &i, V) { return effects::equalize(i); }),
        direct("ERODE", "   Erode", "Erode", around(1),
                [](ImageView &v, V) { return v.Erode(); },
                [](const QImage &i, V) { return effects::erode(i); }),
        {QStringLiteral("GAMMA"), QStringLiteral("   Gamma"), K::Gamma, {}, {},
         [](ImageView &v, V x) { return v.AdjustGamma(x.gamma); },
         [](const QImage &i, V x) { return effects::adjustGamma(i, x.gamma); }, point()},
        direct("GRAYSCALE", "   Gray Scale", "Gray Scale", point(),
                [](ImageView &v, V) { return v.ColorDepth(8, 2, 0); },
                [](const QImage &i, V) { return effects::colorDepth(i, 8, 2, 0); }),
        sliders("MBLUR", "   Motion Blur",
                {slider("Blur Intensity", 1, 25, "MotionBlurIntensity"),
                 slider("Horizontal Velocity", -10, 10, "MotionBlurHorizontal"),
                 slider("Vertical Velocity", -10, 10, "MotionBlurVertical")},
                [](V x) {
                    // A motion blur smears along one side only, up to twice its kernel radius.
                    const double sigma = std::max(0.5, x.s1 * std::hypot(double(x.s2), double(x.s3)) / 10.0);
                    // Worked: intensity 10 with velocities 3 and 4 gives hypot 5, sigma 5 and a
                    // margin of 2 * 15 + 2 = 32; intensity 1 at zero velocity floors sigma at 0.5,
                    // giving 2 * 2 + 2 = 6.
                    return Reach{2 * int(std::ceil(sigma * 3)) + 2, 1, false};
                },
                [](ImageView &v, V x) { return v.MotionBlur(x.s1, x.s2, x.s3); },
                [](const QImage &i, V x) { return effects::motionBlur(i, x.s1, x.s2, x.s3); }),
        direct("MEDIAN", "   Median", "Median", around(1),
                [](ImageView &v, V) { return v.Median(); },
                [](const QImage &i, V) { return effects::median(i); }),
        sliders("MOSIAC", "   Mosiac", {slider("Mosiac Block Size", 1, 63, "MosaicBlockSize")},
                [](V x) { return Reach{0, std::max(1, x.s1), false}; },
                [](ImageView &v, V x) { return v.Mosaic(x.s1); },
                [](const QImage &i, V x) { return effects::mosaic(i, x.s1); }),
        direct("NEGATE", "   Negate", "Negate", point(),
                [](ImageView &v, V) { return v.Negate(); },
                [](const QImage &i, V) { return effects::negate(i); }),
        sliders("NOISE", "   Noise",
                {slider("Noise Frequency", 1, 20, "NoiseFrequency"), slider("Noise Intensity", 1, 128, "NoiseIntensity")},
                wholePage(),
                [](ImageView &v, V x) { return v.AddNoise(x.s1, x.s2); },
                [](const QImage &i, V x) { return effects::addNoise(i, x.s1, x.s2); }),
        direct("OUTLINE", "   Outline", "Outline", around(4),
                [](ImageView &v, V) { return v.Outline(); },
                [](const QImage &i, V) { return effects::outline(i); }),
        sliders("PARABOLIC", "   Parabolic", {slider("Parabolic Transform", 0, 1, "ParabolicType", "0 Convex, 1 Concave")},
                point(),
                [](ImageView &v, V x) { return v.Parabolic(x.s1); },
                [](const QImage &i, V x) { return effects::parabolic(i, x.s1); }),
        sliders("PERSPECTIVE", "   Perspective",
                {slider("Perspective Type", 0, 3, "PerspectiveType", "0 Top-Bottom, 1 Bottom-Top, 2 Left-Right, 3 Right-Left"),
                 slider("Perspective Percentage", 0, 100, "PerspectivePercent")},
                wholePage(),
                [](ImageView &v, V x) { return v.Perspective(x.s1, x.s2); },
                [](const QImage &i, V x) { return effects::perspective(i, x.s1, x.s2); }),
        sliders("PINCH", "   Pinch", {slider("Pinch Intensity", -100, 100, "PinchIntensity")},
                wholePage(),
                [](ImageView &v, V x) { return v.Pinch(x.s1); },
                [](const QImage &i, V x) { return effects::pinch(i, x.s1); }),
        sliders("POSTERIZE", "   Posterize", {slider("Posterize Colours", 0, 100, "PosterizeColors")},
                point(),
                [](ImageView &v, V x) { return v.Posterize(x.s1); },
                [](const QImage &i, V x) { return effects::posterize(i, x.s1); }),
        sliders("RIPPLE", "   Ripple",
                {slider("Ripple Frequency", 1, 100, "RippleFrequency"), slider("Ripple Intensity", 1, 100, "RippleIntensity"),
                 slider("Ripple Direction", 0, 1, "RippleDirection", "0 Horizontal, 1 Vertical")},
                wholePage(),
                [](ImageView &v, V x) { return v.Ripple(x.s1, x.s2, x.s3); },
                [](const QImage &i, V x) { return effects::ripple(i, x.s1, x.s2, x.s3); }),
        sliders("SHARPEN", "   Sharpen", {slider("Sharpening Intensity", 1, 10, "SharpenIntensity")},
                [](V x) { return Reach{gaussian(0.5 * std::clamp(x.s1, 1, 10)), 1, false}; },
                [](ImageView &v, V x) { return v.Sharpen(x.s1); },
                [](const QImage &i, V x) { return effects::sharpen(i, x.s1); }),
        sliders("SOFTEN", "   Soften", {slider("Softening Intensity", 1, 10, "SoftenIntensity")},
                [](V x) { return Reach{gaussian(0.3 * std::clamp(x.s1, 1, 10)), 1, false}; },
                [](ImageView &v, V x) { return v.Soften(x.s1); },
                [](const QImage &i, V x) { return effects::soften(i, x.s1); }),
        sliders("SOLARIZE", "   Solarize", {slider("Solarization Threshold", 0, 255, "SolarizeThreshold")},
                point(),
                [](ImageView &v, V x) { return v.Solarize(x.s1); },
                [](const QImage &i, V x) { return effects::solarize(i, x.s1); }),
        sliders("SWIRL", "   Swirl", {slider("Swirl Degrees", 0, 360, "SwirlDegrees")},
                wholePage(),
                [](ImageView &v, V x) { return v.Swirl(double(x.s1)); },
                [](const QImage &i, V x) { return effects::swirl(i, double(x.s1)); }),
        sliders("TWIST", "   Twist",
                {slider("Twist Block Size", 1, 63, "TwistBlockSize"),
                 slider("Rotation Angle", 0, 3, "TwistAngle", "0 90 degrees, 1 180 degrees, 2 270 degrees, 3 Random")},
                [](V x) {
                    // Blocks turn in place; turns chosen at random follow the order of the whole page.
                    return x.s2 >= 0 && x.s2 <= 2 ? Reach{0, std::max(1, x.s1), false} : Reach{0, 1, true};
                },
                [](ImageView &v, V x) { return v.Twist(x.s1, x.s2); },
                [](const QImage &i, V x) { return effects::twist(i, x.s1, x.s2); }),
    };
}

} // namespace

const std::vector<EffectEntry> &entries()
{
    // Built on the first call; a function-local static is initialised once even with concurrent
    // callers and lives until the program ends, so pointers from find() stay valid.
    static const std::vector<EffectEntry> table = build();
    return table;
}

const EffectEntry *find(const QString &word)
{
    // A linear search; case and blanks must match exactly, so "blur" or " BLUR" finds nothing.
    for (const EffectEntry &e : entries()) {
        if (e.word == word)
            return &e;
    }
    // Callers must check for nullptr before using the entry.
    return nullptr;
}

} // namespace catalogue
