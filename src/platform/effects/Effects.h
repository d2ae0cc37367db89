#pragma once

#include "platform/base/Result.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <array>
#include <vector>

// The image operations of the editing tools. Each takes a page image in any of the
// program's formats (see platform/base/Raster.h) and returns a new image of the same
// size; the source is never changed. An effect whose result shows the same colours as the
// source returns the source itself (its depth included), so that applying it changes
// nothing. Pages of any size the program holds are worked, on every core; no result
// depends on how the page is shared among them.
//
// Depth: 1, 4 and 8-bit pages are promoted to grey or colour for the filtering and the
// result is brought back to the source's kind where the operation keeps it:
//   - shape operations (geometry, morphology, negate, median, mosaic, outline, diffuse)
//     keep a bitonal page bitonal (threshold at mid-grey);
//   - tonal operations turn a bitonal page into 8-bit grey, since their result is grey
//     levels a bitonal page cannot hold, unless the result holds only the page's own two
//     colours;
//   - colour operations (RGB and HSL adjustment) give colour unless the result is grey (on
//     a bitonal page: holds only its two colours);
//   - a palette page stays a palette page with at most as many entries as its depth holds
//     (16 for 4 bits, 256 for 8), the entries chosen afresh from the result's colours.
// Morphology: on a bitonal page the ink (black) is the foreground, as in document
// imaging, so dilate thickens the strokes and erode thins them; on grey and colour pages
// it follows the grey-level convention, dilate spreading the light levels and erode the
// dark ones.
namespace effects {

// --- Filters and effects (arguments as the effects dialog passes them) ---
Result<QImage> adjustHsl(const QImage &image, int hue, int saturation, int luminance);   // each -100..100
Result<QImage> adjustRgb(const QImage &image, int red, int green, int blue);            // each -100..100
Result<QImage> blend(const QImage &image, int percent);                                 // 0..100 toward the neighbourhood mean
Result<QImage> blur(const QImage &image);
Result<QImage> adjustBrightness(const QImage &image, int intensity);                    // -100..100
Result<QImage> adjustContrast(const QImage &image, int intensity);                      // -100..100
Result<QImage> buttonize(const QImage &image, int style, int width, int intensity);    // style 0 inset, 1 raised
Result<QImage> diffuse(const QImage &image);
Result<QImage> dilate(const QImage &image);
Result<QImage> emboss(const QImage &image);
Result<QImage> equalize(const QImage &image);
Result<QImage> erode(const QImage &image);
Result<QImage> adjustGamma(const QImage &image, double gamma);                          // 0.01..10; above 1 lightens
// Whether adjustGamma takes gamma: 0.01 to 10, compared in single precision, the precision
// the effects dialog reads its gamma box in, so the box and the effect never disagree.
bool gammaInRange(double gamma);
Result<QImage> motionBlur(const QImage &image, int intensity, int horizontal, int vertical);
Result<QImage> median(const QImage &image);
Result<QImage> mosaic(const QImage &image, int blockSize);
Result<QImage> negate(const QImage &image);
Result<QImage> addNoise(const QImage &image, int frequency, int intensity);             // 1..20 (% of pixels x 5), 1..128
Result<QImage> outline(const QImage &image);                                            // dark edges on white
Result<QImage> parabolic(const QImage &image, int type);                                // 0 convex (lighter), 1 concave (darker)
Result<QImage> perspective(const QImage &image, int type, int percent);                 // 0 top-bottom .. 3 right-left
Result<QImage> pinch(const QImage &image, int intensity);                               // -100..100, positive pulls inward
Result<QImage> posterize(const QImage &image, int levels);
Result<QImage> ripple(const QImage &image, int frequency, int intensity, int direction);
Result<QImage> sharpen(const QImage &image, int intensity);                             // 1..10
Result<QImage> soften(const QImage &image, int intensity);                              // 1..10
Result<QImage> solarize(const QImage &image, int threshold);                            // 0..255
Result<QImage> swirl(const QImage &image, double degrees);
Result<QImage> twist(const QImage &image, int blockSize, int angle);                    // 0 90, 1 180, 2 270, 3 random degrees

// Bits 1, 4, 8 or 24; palette 0 optimized, 1 fixed, 2 grey, 3 palette file, 4 user
// defined, 5 optimized with dither, 6 grey with dither, 7 palette file with dither (no
// palette file or user palette is kept, so 3, 4 and 7 choose an optimized palette);
// dither 0 none, 1 Floyd-Steinberg, 2 ordered, 3 enhanced (serpentine error diffusion).
// Any other bits value leaves the image as it is, and so does a conversion that keeps the
// image's depth and every colour of it.
Result<QImage> colorDepth(const QImage &image, int bits, int palette, int dither);

// --- Size ---
// The image scaled to exactly width x height (each at least 1), keeping the page's kind.
Result<QImage> resize(const QImage &image, int width, int height);
// The part of the image inside rect (clipped to the image); fails when nothing is left.
Result<QImage> crop(const QImage &image, const QRect &rect);
// Crops to the content: the bounding box of the pixels that differ from the corner colour
// by more than fraction (0..1) of full scale, widened by borderX and borderY pixels on each
// side within the image. An image without such content is returned whole. kept, when
// given, receives the part of the image the result holds.
Result<QImage> autoCrop(const QImage &image, double fraction, int borderX, int borderY, QRect *kept = nullptr);
// Crops away edge rows and columns in which at least fraction (0..1) of the pixels are of
// the border colour: type 0 the page's background (the commonest corner colour),
// 1 its foreground (the opposite), 2 black, 3 white. kept as for autoCrop.
Result<QImage> cropBorder(const QImage &image, double fraction, int type, QRect *kept = nullptr);

// --- Analysis ---
struct Histogram {
    std::array<qint32, 257> red{};   // counts of levels 0..255; element 256 stays 0
    std::array<qint32, 257> green{};
    std::array<qint32, 257> blue{};
};
Histogram histogram(const QImage &image);

// The channels of a colour model as 8-bit grey images, brightness = amount: model 0 RGB
// (red, green, blue), 1 HSL (hue, saturation, luminance), 2 CMY, 3 CMYK. Other models give none.
Result<std::vector<QImage>> separate(const QImage &image, int model);

// --- Default parameters (the values the effects dialog starts from) ---
// By property name ("BlendPercent", "SharpenIntensity", ...); 0 for a name not known.
int defaultParameter(const QString &property);
double defaultGamma();

// The depth settings that describe image as it is: bits 1, 4, 8 or 24, palette 2 for
// grey pages and 0 otherwise, dither 0.
struct DepthSettings {
    int bits = 24;
    int palette = 0;
    int dither = 0;
};
DepthSettings currentDepth(const QImage &image);

} // namespace effects
