// The values the effects dialog starts from.
#include "platform/effects/Effects.h"

#include <QHash>

namespace effects {

// Looks up the value the effects dialog starts a parameter at. The name must match a key exactly,
// case included, so "blendpercent" is not found and gives 0.
int defaultParameter(const QString &property)
{
    // Built once on the first call, as a function-local static the language initialises safely
    // across threads, and only read after that.
    static const QHash<QString, int> defaults = {
        {QStringLiteral("HslHue"), 0},
        {QStringLiteral("HslSaturation"), 0},
        {QStringLiteral("HslLuminance"), 0},
        {QStringLiteral("RgbRed"), 0},
        {QStringLiteral("RgbGreen"), 0},
        {QStringLiteral("RgbBlue"), 0},
        {QStringLiteral("BlendPercent"), 50},
        {QStringLiteral("BrightnessIntensity"), 0},
        {QStringLiteral("ContrastIntensity"), 0},
        {QStringLiteral("ButtonizeStyle"), 1},
        {QStringLiteral("ButtonizeWidth"), 10},
        {QStringLiteral("ButtonizeIntensity"), 50},
        {QStringLiteral("MotionBlurIntensity"), 5},
        {QStringLiteral("MotionBlurHorizontal"), 5},
        {QStringLiteral("MotionBlurVertical"), 0},
        {QStringLiteral("MosaicBlockSize"), 8},
        {QStringLiteral("NoiseFrequency"), 5},
        {QStringLiteral("NoiseIntensity"), 32},
        {QStringLiteral("ParabolicType"), 0},
        {QStringLiteral("PerspectiveType"), 0},
        {QStringLiteral("PerspectivePercent"), 30},
        {QStringLiteral("PinchIntensity"), 50},
        {QStringLiteral("PosterizeColors"), 8},
        {QStringLiteral("RippleFrequency"), 5},
        {QStringLiteral("RippleIntensity"), 10},
        {QStringLiteral("RippleDirection"), 0},
        {QStringLiteral("SharpenIntensity"), 2},
        {QStringLiteral("SoftenIntensity"), 3},
        {QStringLiteral("SolarizeThreshold"), 128},
        {QStringLiteral("SwirlDegrees"), 90},
        {QStringLiteral("TwistBlockSize"), 16},
        {QStringLiteral("TwistAngle"), 0},
    };
    // value() falls back to 0 for a name not in the table. That is the same as the entries stored
    // as 0, so a caller cannot tell an unknown name from a zero default.
    return defaults.value(property, 0);
}

// Kept apart from the table because it is a double rather than an int; 1.0 is the neutral point of
// a gamma curve.
double defaultGamma() { return 1.0; }

} // namespace effects
