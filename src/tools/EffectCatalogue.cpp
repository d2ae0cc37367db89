#include "tools/EffectCatalogue.h"

#include "platform/view/ImageView.h"

namespace catalogue {
namespace {

using V = const EffectValues &;
using K = EffectKind;

EffectEntry direct(const char *word, const char *title, const char *name, std::function<bool(ImageView &, V)> run)
{
    return {QString::fromLatin1(word), QString::fromLatin1(title), K::Direct, QString::fromLatin1(name), {}, std::move(run)};
}

EffectEntry sliders(const char *word, const char *title, std::vector<SliderSpec> specs, std::function<bool(ImageView &, V)> run)
{
    return {QString::fromLatin1(word), QString::fromLatin1(title), K::Sliders, {}, std::move(specs), std::move(run)};
}

SliderSpec slider(const char *label, int min, int max, const char *property, const char *legend = "")
{
    return {QString::fromLatin1(label), min, max, QString::fromLatin1(property), QString::fromLatin1(legend)};
}

std::vector<EffectEntry> build()
{
    return {
        sliders("ADJHSL", "   Adjust HSL Components",
                {slider("Hue", -100, 100, "HslHue"), slider("Saturation", -100, 100, "HslSaturation"),
                 slider("Luminance", -100, 100, "HslLuminance")},
                [](ImageView &v, V x) { return v.AdjustHSL(x.s1, x.s2, x.s3); }),
        sliders("ADJRGB", "   Adjust RGB Components",
                {slider("Red Component", -100, 100, "RgbRed"), slider("Green Component", -100, 100, "RgbGreen"),
                 slider("Blue Component", -100, 100, "RgbBlue")},
                [](ImageView &v, V x) { return v.AdjustRGB(0, x.s1, x.s2, x.s3); }),
        sliders("BLEND", "   Blend", {slider("Blend Percentage", 0, 100, "BlendPercent")},
                [](ImageView &v, V x) { return v.Blend(x.s1); }),
        direct("BLUR", "   Blur", "Blur", [](ImageView &v, V) { return v.Blur(); }),
        sliders("BRIGHTNESS & CONTRAST", "   Brightness & Contrast",
                {slider("Brightness Intensity", -100, 100, "BrightnessIntensity"),
                 slider("Contrast Intensity", -100, 100, "ContrastIntensity")},
                [](ImageView &v, V x) { return v.AdjustBrightness(x.s1) && v.AdjustContrast(x.s2); }),
        sliders("BUTTONIZE", "   Buttonize",
                {slider("Button Style", 0, 1, "ButtonizeStyle", "0 Inset, 1 Raised"),
                 slider("Bevel Width", 0, 200, "ButtonizeWidth"), slider("Bevel Intensity", 0, 100, "ButtonizeIntensity")},
                [](ImageView &v, V x) { return v.Buttonize(x.s1, x.s2, x.s3); }),
        direct("DIFFUSE", "   Diffuse", "Diffuse", [](ImageView &v, V) { return v.Diffuse(); }),
        direct("DILATE", "   Dilate", "Dilate", [](ImageView &v, V) { return v.Dilate(); }),
        direct("EMBOSS", "   Emboss", "Emboss", [](ImageView &v, V) { return v.Emboss(); }),
        direct("EQUALIZE", "   Equalize", "Equalize", [](ImageView &v, V) { return v.Equalize(); }),
        direct("ERODE", "   Erode", "Erode", [](ImageView &v, V) { return v.Erode(); }),
        {QStringLiteral("GAMMA"), QStringLiteral("   Gamma"), K::Gamma, {}, {},
         [](ImageView &v, V x) { return v.AdjustGamma(x.gamma); }},
        direct("GRAYSCALE", "   Gray Scale", "Gray Scale", [](ImageView &v, V) { return v.ColorDepth(8, 2, 0); }),
        sliders("MBLUR", "   Motion Blur",
                {slider("Blur Intensity", 1, 25, "MotionBlurIntensity"),
                 slider("Horizontal Velocity", -10, 10, "MotionBlurHorizontal"),
                 slider("Vertical Velocity", -10, 10, "MotionBlurVertical")},
                [](ImageView &v, V x) { return v.MotionBlur(x.s1, x.s2, x.s3); }),
        direct("MEDIAN", "   Median", "Median", [](ImageView &v, V) { return v.Median(); }),
        sliders("MOSIAC", "   Mosiac", {slider("Mosiac Block Size", 1, 63, "MosaicBlockSize")},
                [](ImageView &v, V x) { return v.Mosaic(x.s1); }),
        direct("NEGATE", "   Negate", "Negate", [](ImageView &v, V) { return v.Negate(); }),
        sliders("NOISE", "   Noise",
                {slider("Noise Frequency", 1, 20, "NoiseFrequency"), slider("Noise Intensity", 1, 128, "NoiseIntensity")},
                [](ImageView &v, V x) { return v.AddNoise(x.s1, x.s2); }),
        direct("OUTLINE", "   Outline", "Outline", [](ImageView &v, V) { return v.Outline(); }),
        sliders("PARABOLIC", "   Parabolic", {slider("Parabolic Transform", 0, 1, "ParabolicType", "0 Convex, 1 Concave")},
                [](ImageView &v, V x) { return v.Parabolic(x.s1); }),
        sliders("PERSPECTIVE", "   Perspective",
                {slider("Perspective Type", 0, 3, "PerspectiveType", "0 Top-Bottom, 1 Bottom-Top, 2 Left-Right, 3 Right-Left"),
                 slider("Perspective Percentage", 0, 100, "PerspectivePercent")},
                [](ImageView &v, V x) { return v.Perspective(x.s1, x.s2); }),
        sliders("PINCH", "   Pinch", {slider("Pinch Intensity", -100, 100, "PinchIntensity")},
                [](ImageView &v, V x) { return v.Pinch(x.s1); }),
        sliders("POSTERIZE", "   Posterize", {slider("Posterize Colours", 0, 100, "PosterizeColors")},
                [](ImageView &v, V x) { return v.Posterize(x.s1); }),
        sliders("RIPPLE", "   Ripple",
                {slider("Ripple Frequency", 1, 100, "RippleFrequency"), slider("Ripple Intensity", 1, 100, "RippleIntensity"),
                 slider("Ripple Direction", 0, 1, "RippleDirection", "0 Horizontal, 1 Vertical")},
                [](ImageView &v, V x) { return v.Ripple(x.s1, x.s2, x.s3); }),
        sliders("SHARPEN", "   Sharpen", {slider("Sharpening Intensity", 1, 10, "SharpenIntensity")},
                [](ImageView &v, V x) { return v.Sharpen(x.s1); }),
        sliders("SOFTEN", "   Soften", {slider("Softening Intensity", 1, 10, "SoftenIntensity")},
                [](ImageView &v, V x) { return v.Soften(x.s1); }),
        sliders("SOLARIZE", "   Solarize", {slider("Solarization Threshold", 0, 255, "SolarizeThreshold")},
                [](ImageView &v, V x) { return v.Solarize(x.s1); }),
        sliders("SWIRL", "   Swirl", {slider("Swirl Degrees", 0, 360, "SwirlDegrees")},
                [](ImageView &v, V x) { return v.Swirl(double(x.s1)); }),
        sliders("TWIST", "   Twist",
                {slider("Twist Block Size", 1, 63, "TwistBlockSize"),
                 slider("Rotation Angle", 0, 3, "TwistAngle", "0 90 degrees, 1 180 degrees, 2 270 degrees, 3 Random")},
                [](ImageView &v, V x) { return v.Twist(x.s1, x.s2); }),
    };
}

} // namespace

const std::vector<EffectEntry> &entries()
{
    static const std::vector<EffectEntry> table = build();
    return table;
}

const EffectEntry *find(const QString &word)
{
    for (const EffectEntry &e : entries()) {
        if (e.word == word)
            return &e;
    }
    return nullptr;
}

} // namespace catalogue
