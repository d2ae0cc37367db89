// The effects ImageMagick has: each is one call (or a short sequence) on a working copy.
#include "platform/effects/Effects.h"
#include "platform/effects/EffectsInternal.h"

#include <Magick++.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace effects {
using detail::Kind;
using detail::throughMagick;

namespace {

constexpr MagickCore::ChannelType kColourChannels =
    MagickCore::ChannelType(MagickCore::RedChannel | MagickCore::GreenChannel | MagickCore::BlueChannel);

// Runs a MagickCore call that reports through an ExceptionInfo, as Magick++ does.
template <typename Call>
void core(Magick::Image &image, Call call)
{
    image.modifyImage();
    MagickCore::ExceptionInfo *exception = MagickCore::AcquireExceptionInfo();
    const bool ok = call(image.image(), exception) != MagickCore::MagickFalse;
    const std::string reason = exception->reason ? exception->reason : "";
    MagickCore::DestroyExceptionInfo(exception);
    if (!ok)
        throw std::runtime_error(reason.empty() ? std::string("ImageMagick refused the operation") : reason);
}

// Rows a Gaussian of sigma reaches (ImageMagick cuts its kernels off near 3 sigma).
int marginFor(double sigma) { return int(std::ceil(4 * sigma)) + 4; }
const int kSigmaOneMargin = marginFor(1.0);

// Distortions fill what comes from outside the page with white paper.
void whitePaper(Magick::Image &image)
{
    image.backgroundColor(Magick::Color("white"));
    image.virtualPixelMethod(MagickCore::WhiteVirtualPixelMethod);
}

// Leptonica does the bitonal morphology (see Morphology.cpp); grey and colour pages here.
Result<QImage> greyMorphology(const QImage &image, MagickCore::MorphologyMethod method)
{
    return throughMagick(image, Kind::Shape, [method](Magick::Image &m) { m.morphology(method, "Square:1"); }, 2);
}

} // namespace

// Bitonal dilate, erode and median, by Leptonica (Morphology.cpp).
Result<QImage> bitonalMorphology(const QImage &image, bool spreadLight);
Result<QImage> bitonalMedian(const QImage &image);
Result<QImage> greyOrColourMedian(const QImage &image);

Result<QImage> adjustHsl(const QImage &image, int hue, int saturation, int luminance)
{
    return throughMagick(image, Kind::Colour, [=](Magick::Image &m) {
        m.modulate(100.0 + luminance, 100.0 + saturation, 100.0 + hue);
    }, 0);
}

Result<QImage> adjustRgb(const QImage &image, int red, int green, int blue)
{
    return throughMagick(image, Kind::Colour, [=](Magick::Image &m) {
        const std::pair<MagickCore::ChannelType, int> shifts[] = {
            {MagickCore::RedChannel, red}, {MagickCore::GreenChannel, green}, {MagickCore::BlueChannel, blue}};
        for (const auto &shift : shifts) {
            // Plain names: a lambda cannot capture a structured binding with every compiler.
            const MagickCore::ChannelType channel = shift.first;
            const int percent = shift.second;
            if (percent == 0)
                continue;
            const double amount = detail::quantumRange() * percent / 100.0;
            core(m, [&](MagickCore::Image *img, MagickCore::ExceptionInfo *ex) {
                return MagickCore::EvaluateImageChannel(img, channel, MagickCore::AddEvaluateOperator, amount, ex);
            });
        }
    }, 0);
}

Result<QImage> blur(const QImage &image)
{
    return throughMagick(image, Kind::Tonal, [](Magick::Image &m) { m.blur(0, 1.0); }, kSigmaOneMargin);
}

Result<QImage> adjustBrightness(const QImage &image, int intensity)
{
    return throughMagick(image, Kind::Tonal, [=](Magick::Image &m) { m.brightnessContrast(intensity, 0); }, 0);
}

Result<QImage> adjustContrast(const QImage &image, int intensity)
{
    return throughMagick(image, Kind::Tonal, [=](Magick::Image &m) { m.brightnessContrast(0, intensity); }, 0);
}

Result<QImage> dilate(const QImage &image)
{
    if (detail::isBitonal(image))
        return bitonalMorphology(image, true);
    return greyMorphology(image, MagickCore::DilateMorphology);
}

Result<QImage> erode(const QImage &image)
{
    if (detail::isBitonal(image))
        return bitonalMorphology(image, false);
    return greyMorphology(image, MagickCore::ErodeMorphology);
}

Result<QImage> emboss(const QImage &image)
{
    return throughMagick(image, Kind::Tonal, [](Magick::Image &m) { m.emboss(0, 1.0); }, kSigmaOneMargin);
}

Result<QImage> equalize(const QImage &image)
{
    return throughMagick(image, Kind::Tonal, [](Magick::Image &m) { m.equalize(); });
}

bool gammaInRange(double gamma)
{
    const float g = float(gamma);
    return std::isfinite(g) && g >= 0.01f && g <= 10.0f;
}

Result<QImage> adjustGamma(const QImage &image, double gamma)
{
    if (!gammaInRange(gamma))
        return Result<QImage>::failure(QStringLiteral("Gamma values must be between 0.01 and 10!"));
    return throughMagick(image, Kind::Tonal, [=](Magick::Image &m) { m.gamma(gamma); }, 0);
}

Result<QImage> motionBlur(const QImage &image, int intensity, int horizontal, int vertical)
{
    const double speed = std::hypot(double(horizontal), double(vertical));
    if (speed == 0 || intensity <= 0)
        return image;   // no movement, nothing to smear
    const double sigma = std::max(0.5, intensity * speed / 10.0);
    const double angle = std::atan2(double(vertical), double(horizontal)) * 180.0 / M_PI;
    return throughMagick(image, Kind::Tonal, [=](Magick::Image &m) { m.motionBlur(std::ceil(sigma * 3), sigma, angle); },
                         int(std::ceil(sigma * 3)) + 2);
}

Result<QImage> median(const QImage &image)
{
    // ImageMagick's median takes seconds on a large page; Leptonica's rank filter does it
    // in a fraction of that time, with the same 3 x 3 result.
    return detail::isBitonal(image) ? bitonalMedian(image) : greyOrColourMedian(image);
}

Result<QImage> negate(const QImage &image)
{
    return throughMagick(image, Kind::Shape, [](Magick::Image &m) { m.negate(); }, 0);
}

Result<QImage> outline(const QImage &image)
{
    return throughMagick(image, Kind::Shape, [](Magick::Image &m) {
        m.edge(1.0);
        m.negate();
    }, 4);
}

Result<QImage> parabolic(const QImage &image, int type)
{
    // Convex: 1 - (1 - u)^2 = -u^2 + 2u lifts the middle tones; concave: u^2 lowers them.
    const double convex[] = {-1.0, 2.0, 0.0};
    const double concave[] = {1.0, 0.0, 0.0};
    const double *coefficients = type == 1 ? concave : convex;
    return throughMagick(image, Kind::Tonal, [=](Magick::Image &m) {
        core(m, [&](MagickCore::Image *img, MagickCore::ExceptionInfo *ex) {
            return MagickCore::FunctionImageChannel(img, kColourChannels, MagickCore::PolynomialFunction, 3, coefficients, ex);
        });
    }, 0);
}

Result<QImage> perspective(const QImage &image, int type, int percent)
{
    const double w = image.width() - 1, h = image.height() - 1;
    const double p = std::clamp(percent, 0, 100) / 100.0 * 0.49;   // the narrow edge never vanishes
    // Corner pairs source -> destination: top-left, top-right, bottom-right, bottom-left.
    double dst[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    switch (type) {
    case 0: dst[0][0] = w * p; dst[1][0] = w * (1 - p); break;       // top edge narrowed
    case 1: dst[3][0] = w * p; dst[2][0] = w * (1 - p); break;       // bottom edge narrowed
    case 2: dst[0][1] = h * p; dst[3][1] = h * (1 - p); break;       // left edge narrowed
    case 3: dst[1][1] = h * p; dst[2][1] = h * (1 - p); break;       // right edge narrowed
    default: return image;
    }
    const double src[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    double arguments[16];
    for (int i = 0; i < 4; ++i) {
        arguments[i * 4 + 0] = src[i][0];
        arguments[i * 4 + 1] = src[i][1];
        arguments[i * 4 + 2] = dst[i][0];
        arguments[i * 4 + 3] = dst[i][1];
    }
    return throughMagick(image, Kind::Shape, [&](Magick::Image &m) {
        whitePaper(m);
        m.distort(MagickCore::PerspectiveDistortion, 16, arguments, false);
    });
}

Result<QImage> pinch(const QImage &image, int intensity)
{
    const double factor = std::clamp(intensity, -100, 100) / 100.0;
    return throughMagick(image, Kind::Shape, [=](Magick::Image &m) {
        whitePaper(m);
        m.implode(factor);
    });
}

Result<QImage> posterize(const QImage &image, int levels)
{
    return throughMagick(image, Kind::Tonal, [=](Magick::Image &m) { m.posterize(size_t(std::max(2, levels)), false); }, 0);
}

Result<QImage> ripple(const QImage &image, int frequency, int intensity, int direction)
{
    const bool vertical = direction == 1;
    const int along = vertical ? image.height() : image.width();
    const int across = vertical ? image.width() : image.height();
    const double wavelength = std::max(2.0, double(along) / std::max(1, frequency));
    const double amplitude = std::max(1.0, std::clamp(intensity, 1, 100) * across / 400.0);
    return throughMagick(image, Kind::Shape, [=](Magick::Image &m) {
        whitePaper(m);
        if (vertical)
            m.rotate(90);
        const size_t columns = m.columns(), rows = m.rows();
        m.wave(amplitude, wavelength);
        // The wave adds its amplitude above and below; the page keeps its own size.
        m.crop(Magick::Geometry(columns, rows, 0, ssize_t((m.rows() - rows) / 2)));
        m.page(Magick::Geometry(0, 0, 0, 0));
        if (vertical) {
            m.rotate(-90);
            m.page(Magick::Geometry(0, 0, 0, 0));
        }
    });
}

Result<QImage> sharpen(const QImage &image, int intensity)
{
    const double sigma = 0.5 * std::clamp(intensity, 1, 10);
    // Unsharp masking: the Gaussian runs as two one-dimensional passes, so a large page
    // sharpens in a fraction of the time of a two-dimensional sharpening kernel.
    return throughMagick(image, Kind::Tonal, [=](Magick::Image &m) { m.unsharpmask(0, sigma, 1.0, 0); }, marginFor(sigma));
}

Result<QImage> soften(const QImage &image, int intensity)
{
    const double sigma = 0.3 * std::clamp(intensity, 1, 10);
    return throughMagick(image, Kind::Tonal, [=](Magick::Image &m) { m.blur(0, sigma); }, marginFor(sigma));
}

Result<QImage> solarize(const QImage &image, int threshold)
{
    const double level = detail::quantumRange() * std::clamp(threshold, 0, 255) / 255.0;
    return throughMagick(image, Kind::Tonal, [=](Magick::Image &m) {
        core(m, [&](MagickCore::Image *img, MagickCore::ExceptionInfo *) { return MagickCore::SolarizeImage(img, level); });
    }, 0);
}

Result<QImage> swirl(const QImage &image, double degrees)
{
    if (!std::isfinite(degrees))
        return Result<QImage>::failure(QStringLiteral("The swirl angle is not a number."));
    return throughMagick(image, Kind::Shape, [=](Magick::Image &m) {
        whitePaper(m);
        m.swirl(degrees);
    });
}

} // namespace effects
