// Each effect against ImageMagick's own operation on the same whole picture: a colour
// picture taller than two of the 512-row strips the effects were once worked in, so a
// result pieced together from parts (each part equalized alone, say) shows as a seam.
#include "platform/effects/Effects.h"

#include <Magick++.h>

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// 240 x 1100: smooth colour waves with a fine grain over them, like a photograph.
QImage photo()
{
    QImage page(240, 1100, QImage::Format_RGB32);
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            // Hashes the coordinates into a fixed grain from -20 to 20, so every run draws the
            // same picture. At (0, 0) the hash is 0 and the grain is -20.
            const unsigned h = (unsigned(x) * 73856093u) ^ (unsigned(y) * 19349663u);
            const int grain = int((h >> 8) % 41) - 20;
            // Clamps each level to 0..255 after the grain is added.
            auto level = [&](double v) { return std::clamp(int(v) + grain, 0, 255); };
            page.setPixel(x, y, qRgb(level(128 + 100 * std::sin(x / 23.0 + y / 37.0)), level(120 + 90 * std::sin(y / 19.0 - x / 41.0)),
                                     level(110 + 80 * std::cos((x + y) / 53.0))));
        }
    }
    return page;
}

QImage throughMagick(const QImage &page, const std::function<void(Magick::Image &)> &op)
{
    Magick::InitializeMagick(nullptr);
    const QImage rgb = page.convertToFormat(QImage::Format_RGB32);
    // An RGB32 pixel is stored as 0xffRRGGBB, so on a little-endian machine its bytes are B, G, R
    // and an unused byte. "BGRP" reads these bytes with P skipping the unused one.
    Magick::Image image(size_t(rgb.width()), size_t(rgb.height()), "BGRP", Magick::CharPixel, rgb.constBits());
    op(image);
    // Alpha is turned off so the "BGRA" export writes an opaque top byte, as RGB32 expects.
    image.matte(false);
    // The output is sized from the ImageMagick result, so operations that change the size come
    // back at their new size.
    QImage out(int(image.columns()), int(image.rows()), QImage::Format_RGB32);
    image.write(0, 0, size_t(out.width()), size_t(out.height()), "BGRA", Magick::CharPixel, out.bits());
    return out;
}

struct Difference {
    int largest = 0;      // the largest difference of a channel, in levels
    double share = 0;     // the share of channels off by more than one level
    double mean = 0;      // the mean difference in levels
};

// Both images must be the same size, which the test asserts first. Shifts 0, 8 and 16 take blue,
// green and red, and alpha is ignored. For example, levels 100 and 102 give e = 2, which counts
// toward share.
Difference compare(const QImage &a, const QImage &b)
{
    const QImage p = a.convertToFormat(QImage::Format_RGB32), q = b.convertToFormat(QImage::Format_RGB32);
    Difference d;
    qint64 off = 0, sum = 0, count = 0;
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x)
            for (int shift : {0, 8, 16}) {
                const int e = std::abs(int((p.pixel(x, y) >> shift) & 0xff) - int((q.pixel(x, y) >> shift) & 0xff));
                d.largest = std::max(d.largest, e);
                off += e > 1;
                sum += e;
                ++count;
            }
    // count is width times height times 3, one per colour channel.
    d.share = double(off) / double(count);
    d.mean = double(sum) / double(count);
    return d;
}

// Masks the polynomial to the colour channels so alpha is left alone.
constexpr MagickCore::ChannelType kColour =
    MagickCore::ChannelType(MagickCore::RedChannel | MagickCore::GreenChannel | MagickCore::BlueChannel);

struct Peer {
    const char *word;
    std::function<Result<QImage>(const QImage &)> ours;
    std::function<void(Magick::Image &)> theirs;
    int largest;     // at most this many levels apart anywhere
    double share;    // at most this share of channels more than a level apart
    double mean;     // and on average at most this far apart
};

void PrintTo(const Peer &peer, std::ostream *os) { *os << peer.word; }

// Peers that must match exactly have 0, 0, 0. The others may differ by a level in places, with a
// mean gap of at most 0.25. SOLARIZE scales its 8-bit threshold to the 16-bit range, so 100 × 257
// = 25700.
const Peer kPeers[] = {
    {"BLUR", [](const QImage &i) { return effects::blur(i); }, [](Magick::Image &m) { m.blur(0, 1.0); }, 1, 0, 0.25},
    {"SOFTEN", [](const QImage &i) { return effects::soften(i, 3); }, [](Magick::Image &m) { m.blur(0, 0.9); }, 1, 0, 0.25},
    {"SHARPEN", [](const QImage &i) { return effects::sharpen(i, 2); }, [](Magick::Image &m) { m.unsharpmask(0, 1.0, 1.0, 0); }, 1, 0, 0.25},
    {"EMBOSS", [](const QImage &i) { return effects::emboss(i); }, [](Magick::Image &m) { m.emboss(0, 1.0); }, 1, 0, 0.25},
    {"EQUALIZE", [](const QImage &i) { return effects::equalize(i); }, [](Magick::Image &m) { m.equalize(); }, 0, 0, 0},
    {"MEDIAN", [](const QImage &i) { return effects::median(i); }, [](Magick::Image &m) { m.medianFilter(3); }, 0, 0, 0},
    {"DILATE", [](const QImage &i) { return effects::dilate(i); },
     [](Magick::Image &m) { m.morphology(MagickCore::DilateMorphology, "Square:1"); }, 0, 0, 0},
    {"ERODE", [](const QImage &i) { return effects::erode(i); },
     [](Magick::Image &m) { m.morphology(MagickCore::ErodeMorphology, "Square:1"); }, 0, 0, 0},
    {"OUTLINE", [](const QImage &i) { return effects::outline(i); }, [](Magick::Image &m) { m.edge(1.0); m.negate(); }, 1, 0, 0.25},
    {"NEGATE", [](const QImage &i) { return effects::negate(i); }, [](Magick::Image &m) { m.negate(); }, 0, 0, 0},
    {"GAMMA", [](const QImage &i) { return effects::adjustGamma(i, 2.0); }, [](Magick::Image &m) { m.gamma(2.0); }, 0, 0, 0},
    {"BRIGHTNESS", [](const QImage &i) { return effects::adjustBrightness(i, 40); },
     [](Magick::Image &m) { m.brightnessContrast(40, 0); }, 0, 0, 0},
    {"CONTRAST", [](const QImage &i) { return effects::adjustContrast(i, -30); },
     [](Magick::Image &m) { m.brightnessContrast(0, -30); }, 0, 0, 0},
    {"POSTERIZE", [](const QImage &i) { return effects::posterize(i, 8); }, [](Magick::Image &m) { m.posterize(8, false); }, 0, 0, 0},
    {"SOLARIZE", [](const QImage &i) { return effects::solarize(i, 100); }, [](Magick::Image &m) { m.solarize(100.0 * 257); }, 0, 0, 0},
    {"PARABOLIC", [](const QImage &i) { return effects::parabolic(i, 0); },
     [](Magick::Image &m) {
         // Coefficients run from the highest power down, giving f(u) = -u² + 2u on levels scaled
         // to 0..1. For example, u = 0.5 gives 0.75.
         const double convex[] = {-1.0, 2.0, 0.0};
         // The exception record is only created and freed here, and its contents are not examined.
         MagickCore::ExceptionInfo *e = MagickCore::AcquireExceptionInfo();
         MagickCore::FunctionImageChannel(m.image(), kColour, MagickCore::PolynomialFunction, 3, convex, e);
         MagickCore::DestroyExceptionInfo(e);
     }, 0, 0, 0},
    {"ADJRGB", [](const QImage &i) { return effects::adjustRgb(i, 40, 0, -20); },
     [](Magick::Image &m) {
         MagickCore::ExceptionInfo *e = MagickCore::AcquireExceptionInfo();
         // Shifts are a share of the full range: 0.4 raises red by about 102 of 255 levels, and
         // -0.2 lowers blue by about 51.
         MagickCore::EvaluateImageChannel(m.image(), MagickCore::RedChannel, MagickCore::AddEvaluateOperator, 0.4 * 65535, e);
         MagickCore::EvaluateImageChannel(m.image(), MagickCore::BlueChannel, MagickCore::AddEvaluateOperator, -0.2 * 65535, e);
         MagickCore::DestroyExceptionInfo(e);
     }, 0, 0, 0},
    {"ADJHSL", [](const QImage &i) { return effects::adjustHsl(i, 30, -20, 10); },
     [](Magick::Image &m) { m.modulate(110, 80, 130); }, 1, 0, 0.25},
    {"MBLUR", [](const QImage &i) { return effects::motionBlur(i, 5, 5, 0); },
     [](Magick::Image &m) { m.motionBlur(8, 2.5, 0); }, 1, 0, 0.25},
    {"SWIRL", [](const QImage &i) { return effects::swirl(i, 90); },
     [](Magick::Image &m) { m.backgroundColor(Magick::Color("white")); m.virtualPixelMethod(MagickCore::WhiteVirtualPixelMethod); m.swirl(90); }, 1, 0, 0.25},
    {"PINCH", [](const QImage &i) { return effects::pinch(i, 50); },
     [](Magick::Image &m) { m.backgroundColor(Magick::Color("white")); m.virtualPixelMethod(MagickCore::WhiteVirtualPixelMethod); m.implode(0.5); }, 1, 0, 0.25},
    {"RESIZE_DOWN", [](const QImage &i) { return effects::resize(i, 101, 333); },
     [](Magick::Image &m) { m.filterType(MagickCore::TriangleFilter); Magick::Geometry g(101, 333); g.aspect(true); m.resize(g); }, 1, 0, 0.25},
    {"RESIZE_UP", [](const QImage &i) { return effects::resize(i, 400, 1500); },
     [](Magick::Image &m) { m.filterType(MagickCore::LanczosFilter); Magick::Geometry g(400, 1500); g.aspect(true); m.resize(g); }, 1, 0, 0.25},
    {"PERSPECTIVE", [](const QImage &i) { return effects::perspective(i, 0, 30); },
     [](Magick::Image &m) {
         m.backgroundColor(Magick::Color("white")); m.virtualPixelMethod(MagickCore::WhiteVirtualPixelMethod);
         // w and h are the last column and row of the 240 x 1100 photo. Each group of four numbers
         // maps a corner from its source to its destination. The top corners move inward by w × p
         // = 239 × 0.147 ≈ 35.1 pixels, and the bottom corners stay where they are.
         const double w = 239, h = 1099, p = 0.3 * 0.49;
         const double arguments[16] = {0, 0, w * p, 0, w, 0, w * (1 - p), 0, w, h, w, h, 0, h, 0, h};
         m.distort(MagickCore::PerspectiveDistortion, 16, arguments, false);
     }, 64, 0.35, 1.5},   // ImageMagick averages where the page narrows; ours interpolates
    {"RIPPLE_ACROSS", [](const QImage &i) { return effects::ripple(i, 3, 10, 0); },
     [](Magick::Image &m) {
         m.backgroundColor(Magick::Color("white")); m.virtualPixelMethod(MagickCore::WhiteVirtualPixelMethod);
         // The crop takes the photo's original row count from the middle of the waved result. The
         // amplitude here is 27.5 and the wavelength 80.
         const size_t rows = m.rows();
         m.wave(1100 * 10 / 400.0, 80);
         m.crop(Magick::Geometry(m.columns(), rows, 0, ssize_t((m.rows() - rows) / 2)));
     }, 1, 0, 0.25},
    {"RIPPLE_DOWN", [](const QImage &i) { return effects::ripple(i, 3, 10, 1); },
     [](Magick::Image &m) {
         m.backgroundColor(Magick::Color("white")); m.virtualPixelMethod(MagickCore::WhiteVirtualPixelMethod);
         // Rotating first turns the wave into a sideways ripple. The amplitude here is 6 and the
         // wavelength about 366.7.
         m.rotate(90);
         const size_t rows = m.rows();
         m.wave(240 * 10 / 400.0, 1100 / 3.0);
         m.crop(Magick::Geometry(m.columns(), rows, 0, ssize_t((m.rows() - rows) / 2)));
         // Clears the page offset the crop leaves behind, so the rotation back does not carry it.
         m.page(Magick::Geometry(0, 0, 0, 0));
         m.rotate(-90);
     }, 1, 0, 0.25},
};

class EffectPeer : public ::testing::TestWithParam<Peer> {};

} // namespace

TEST_P(EffectPeer, GivesTheWholePictureResultOfImageMagick)
{
    const Peer &peer = GetParam();
    const QImage page = photo();
    // Both sides get the same photo, and the sizes must agree before the comparison means
    // anything.
    Result<QImage> ours = peer.ours(page);
    ASSERT_TRUE(ours.ok()) << ours.error().toStdString();
    const QImage theirs = throughMagick(page, peer.theirs);
    ASSERT_EQ(ours->size(), theirs.size());
    const Difference d = compare(*ours, theirs);
    EXPECT_LE(d.largest, peer.largest);
    EXPECT_LE(d.share, peer.share);
    EXPECT_LE(d.mean, peer.mean);
    // Prints the measured gaps, so the log shows how close each effect comes to its limits.
    std::cout << peer.word << " largest " << d.largest << " share " << d.share << " mean " << d.mean << "\n";
}

INSTANTIATE_TEST_SUITE_P(Table, EffectPeer, ::testing::ValuesIn(kPeers), [](const auto &info) { return std::string(info.param.word); });

TEST(EffectPeerCrop, AutoCropFindsImageMagicksBoundingBox)
{
    // The photograph on a page with margins of slightly uneven paper, different at each side.
    QImage page(400, 1300, QImage::Format_RGB32);
    // Off-white paper with a lighter grey dotted in a diagonal pattern gives the margins an uneven
    // tone.
    page.fill(qRgb(250, 250, 248));
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if ((x * 7 + y * 3) % 11 == 0)
                page.setPixel(x, y, qRgb(238, 240, 236));
    const QImage inside = photo();
    for (int y = 0; y < inside.height(); ++y)
        for (int x = 0; x < inside.width(); ++x)
            page.setPixel(x + 60, y + 90, inside.pixel(x, y));
    // The speck is placed away from the photo, so whether it ends up inside the box depends on the
    // fuzz.
    page.setPixel(390, 20, qRgb(120, 120, 120));   // a speck on the right margin
    for (const double fraction : {0.0, 0.05, 0.1, 0.3}) {
        SCOPED_TRACE(fraction);
        Magick::InitializeMagick(nullptr);
        Magick::Image image(size_t(page.width()), size_t(page.height()), "BGRP", Magick::CharPixel, page.constBits());
        // Scales the fraction to the 16-bit range, so 0.05 becomes 3276.75.
        image.colorFuzz(fraction * 65535);
        const Magick::Geometry box = image.boundingBox();
        const QImage expected = page.copy(int(box.xOff()), int(box.yOff()), int(box.width()), int(box.height()));
        // Our crop must equal ImageMagick's bounding box at each fuzz in both size and pixels.
        Result<QImage> cropped = effects::autoCrop(page, fraction, 0, 0);
        ASSERT_TRUE(cropped.ok()) << cropped.error().toStdString();
        EXPECT_EQ(cropped->width(), expected.width());
        EXPECT_EQ(cropped->height(), expected.height());
        // The expected image is a copy of an RGB32 page, so our result is converted to RGB32
        // before the pixels are compared.
        EXPECT_TRUE(cropped->convertToFormat(QImage::Format_RGB32) == expected);
    }
}
