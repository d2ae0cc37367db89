// The effects, size, depth and colour operations of the imaging view.
#include "platform/view/ImageView.h"

#include "platform/effects/Effects.h"
#include "platform/view/ImageViewPrivate.h"

#include <algorithm>
#include <memory>

// Each computation gets its arguments by value: it may run on after a cancelled wait.
#define SORVANE_EDIT(expr) d->applyEdit([=](const QImage &image) -> Result<QImage> { return expr; })

// Each of these methods runs one effect as an applyEdit job. A false return means a failure, a
// cancelled wait or a page replaced meanwhile; LastEditCancelled and the last error tell these
// apart.
bool ImageView::AdjustHSL(int hue, int saturation, int luminance) { return SORVANE_EDIT(effects::adjustHsl(image, hue, saturation, luminance)); }
bool ImageView::AdjustRGB(int, int red, int green, int blue) { return SORVANE_EDIT(effects::adjustRgb(image, red, green, blue)); }
bool ImageView::Blend(int percent) { return SORVANE_EDIT(effects::blend(image, percent)); }
bool ImageView::Blur() { return SORVANE_EDIT(effects::blur(image)); }
bool ImageView::AdjustBrightness(int intensity) { return SORVANE_EDIT(effects::adjustBrightness(image, intensity)); }
bool ImageView::AdjustContrast(int intensity) { return SORVANE_EDIT(effects::adjustContrast(image, intensity)); }
bool ImageView::Buttonize(int style, int width, int intensity) { return SORVANE_EDIT(effects::buttonize(image, style, width, intensity)); }
bool ImageView::Diffuse() { return SORVANE_EDIT(effects::diffuse(image)); }
bool ImageView::Dilate() { return SORVANE_EDIT(effects::dilate(image)); }
bool ImageView::Emboss() { return SORVANE_EDIT(effects::emboss(image)); }
bool ImageView::Equalize() { return SORVANE_EDIT(effects::equalize(image)); }
bool ImageView::Erode() { return SORVANE_EDIT(effects::erode(image)); }
bool ImageView::AdjustGamma(double gamma) { return SORVANE_EDIT(effects::adjustGamma(image, gamma)); }
bool ImageView::MotionBlur(int intensity, int horizontal, int vertical) { return SORVANE_EDIT(effects::motionBlur(image, intensity, horizontal, vertical)); }
bool ImageView::Median() { return SORVANE_EDIT(effects::median(image)); }
bool ImageView::Mosaic(int blockSize) { return SORVANE_EDIT(effects::mosaic(image, blockSize)); }
bool ImageView::Negate() { return SORVANE_EDIT(effects::negate(image)); }
bool ImageView::AddNoise(int frequency, int intensity) { return SORVANE_EDIT(effects::addNoise(image, frequency, intensity)); }
bool ImageView::Outline() { return SORVANE_EDIT(effects::outline(image)); }
bool ImageView::Parabolic(int type) { return SORVANE_EDIT(effects::parabolic(image, type)); }
bool ImageView::Perspective(int type, int percent) { return SORVANE_EDIT(effects::perspective(image, type, percent)); }
bool ImageView::Pinch(int intensity) { return SORVANE_EDIT(effects::pinch(image, intensity)); }
bool ImageView::Posterize(int colours) { return SORVANE_EDIT(effects::posterize(image, colours)); }
bool ImageView::Ripple(int frequency, int intensity, int direction) { return SORVANE_EDIT(effects::ripple(image, frequency, intensity, direction)); }
bool ImageView::Sharpen(int intensity) { return SORVANE_EDIT(effects::sharpen(image, intensity)); }
bool ImageView::Soften(int intensity) { return SORVANE_EDIT(effects::soften(image, intensity)); }
bool ImageView::Solarize(int threshold) { return SORVANE_EDIT(effects::solarize(image, threshold)); }
bool ImageView::Swirl(double degrees) { return SORVANE_EDIT(effects::swirl(image, degrees)); }
bool ImageView::Twist(int blockSize, int angle) { return SORVANE_EDIT(effects::twist(image, blockSize, angle)); }

#undef SORVANE_EDIT

// The changes of size tell where the page's points went, for the annotations over it.
bool ImageView::Resize(int width, int height)
{
    auto placement = std::make_shared<QTransform>();
    // The placement scales each axis by new size over old; making a 200-pixel-wide page 100 wide
    // scales x by 0.5.
    return d->applyEdit([=](const QImage &image) -> Result<QImage> {
        *placement = QTransform::fromScale(double(width) / image.width(), double(height) / image.height());
        return effects::resize(image, width, height);
    }, {.placement = placement});
}

// A crop keeps the part `kept` of the page: its points move by the part's corner.
bool ImageView::Crop(int left, int top, int width, int height)
{
    auto placement = std::make_shared<QTransform>();
    return d->applyEdit([=](const QImage &image) -> Result<QImage> {
        // The requested rectangle is clipped to the page first, so a left of -10 gives a corner at
        // 0 and no horizontal shift; cropping at (50, 20) moves the point (60, 30) to (10, 10).
        const QRect kept = QRect(left, top, width, height).intersected(image.rect());
        *placement = QTransform::fromTranslate(-kept.left(), -kept.top());
        return effects::crop(image, QRect(left, top, width, height));
    }, {.placement = placement});
}

bool ImageView::AutoCrop(double fraction, int borderX, int borderY)
{
    auto placement = std::make_shared<QTransform>();
    return d->applyEdit([=](const QImage &image) -> Result<QImage> {
        // The rectangle is filled in by autoCrop; left unset, its corner is at (0, 0) and the
        // placement stays the identity, so annotations do not move.
        QRect kept;
        Result<QImage> cropped = effects::autoCrop(image, fraction, borderX, borderY, &kept);
        *placement = QTransform::fromTranslate(-kept.left(), -kept.top());
        return cropped;
    }, {.placement = placement});
}

bool ImageView::CropBorder(double fraction, int type)
{
    auto placement = std::make_shared<QTransform>();
    return d->applyEdit([=](const QImage &image) -> Result<QImage> {
        // As with AutoCrop, cropBorder reports the part it kept, and its corner sets the
        // translation.
        QRect kept;
        Result<QImage> cropped = effects::cropBorder(image, fraction, type, &kept);
        *placement = QTransform::fromTranslate(-kept.left(), -kept.top());
        return cropped;
    }, {.placement = placement});
}

bool ImageView::ColorDepth(int bits, int palette, int dither)
{
    // An 8-bit palette that happens to need few entries is still an 8-bit page.
    const bool setsDepth = bits == 1 || bits == 4 || bits == 8 || bits == 24;
    // Any other bits value passes 0, so the depth comes from the new image's format when that
    // changes and is otherwise kept.
    return d->applyEdit([=](const QImage &image) { return effects::colorDepth(image, bits, palette, dither); },
                        {.bitsAfter = setsDepth ? bits : 0});
}

int ImageView::EffectDefault(const QString &property) const { return effects::defaultParameter(property); }
double ImageView::GammaValue() const { return effects::defaultGamma(); }

// With no full page the depth reads as 24 bits, with no palette and no dither.
int ImageView::DepthBits() { return d->ensureFull() ? effects::currentDepth(d->raster.image).bits : 24; }
int ImageView::DepthPalette() { return d->ensureFull() ? effects::currentDepth(d->raster.image).palette : 0; }
int ImageView::DepthDither() { return d->ensureFull() ? effects::currentDepth(d->raster.image).dither : 0; }

void ImageView::Histogram(qint32 *red, qint32 *green, qint32 *blue)
{
    // Counted on a copy of the page; a cancelled count leaves every level at 0.
    effects::Histogram counts;
    // The job writes through a shared pointer, so it can finish after a cancelled wait without
    // touching this frame.
    auto counted = std::make_shared<effects::Histogram>();
    if (d->ensureFull() && d->compute([counted, image = d->raster.image] { *counted = effects::histogram(image); }))
        counts = *counted;
    // Each output array receives 256 counts, so callers must pass room for that many.
    std::copy_n(counts.red.begin(), 256, red);
    std::copy_n(counts.green.begin(), 256, green);
    std::copy_n(counts.blue.begin(), 256, blue);
}

void ImageView::SeparateColors(int model)
{
    // The old channels are dropped first, so any early return leaves none.
    d->separation.clear();
    if (!d->ensureFull())
        return;
    // The channels start as a failure with an empty message, so a job the runner never ran leaves
    // an empty error.
    auto channels = std::make_shared<Result<std::vector<QImage>>>(Status::failure(QString()));
    if (!d->compute([channels, image = d->raster.image, model] { *channels = effects::separate(image, model); }))
        return;   // cancelled: no channels
    if (!*channels) {
        d->lastError = channels->error();
        return;
    }
    for (const QImage &channel : **channels) {
        // Each channel keeps the page's other raster fields, with its own image and 8 bits per
        // pixel.
        Raster r = d->raster;
        r.image = channel;
        r.bitsPerPixel = 8;
        d->separation.push_back(r);
    }
}

ImageHandle ImageView::SeparationChannel(int channel) const
{
    // Out of range, an empty handle is returned.
    if (channel < 0 || channel >= int(d->separation.size()))
        return {};
    return d->separation[size_t(channel)];
}

bool ImageView::ReplaceImage(const ImageHandle &image)
{
    if (image.isNull()) {
        d->lastError = QStringLiteral("There is no image to put into the view.");
        return false;
    }
    // The handle's depth is kept; a depth of 0 leaves the depth to the new image's format.
    return d->applyEdit([picture = image.image](const QImage &) -> Result<QImage> { return picture; },
                        {.bitsAfter = image.bitsPerPixel});
}

void ImageView::BeginEditGroup()
{
    // Only the outermost Begin clears the saved flag, so nested groups share one undo step.
    if (d->editGroupDepth++ == 0)
        d->editGroupSaved = false;
}

void ImageView::EndEditGroup()
{
    // Depth never goes below 0; the saved flag waits for the next outermost Begin to reset it.
    if (d->editGroupDepth > 0)
        --d->editGroupDepth;
}
