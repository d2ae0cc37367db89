// Resizing and the three ways of cropping.
#include "platform/effects/Effects.h"
#include "platform/effects/EffectsInternal.h"

#include "platform/effects/Parallel.h"
#include "platform/effects/PixelLoops.h"
#include "platform/effects/Resample.h"

#include "platform/codec/Conversions.h"
#include "platform/codec/ImageCodec.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

namespace effects {
using namespace detail;

namespace {

// The largest page the program holds, as the decoders limit it.
const QString kTooLarge = QStringLiteral("The new size is larger than the program can hold: at most %1 pixels a side and %2 million pixels in all.")
                              .arg(imaging::kMaxDimension)
                              .arg(imaging::kMaxPixels / 1000000);

// A grey level counts as the border colour within this distance.
constexpr int kBorderTolerance = 48;

// Lets each corner vote for every corner within kBorderTolerance of it (itself included) and
// returns the grey level with most votes. It reads one byte per pixel, so it expects an 8-bit grey
// image. Example: corners 250, 245, 10 and 252 give votes 3, 3, 1 and 3, so 250 is returned.
int commonestCornerGrey(const QImage &grey)
{
    const int w = grey.width() - 1, h = grey.height() - 1;
    const int corners[4] = {grey.constScanLine(0)[0], grey.constScanLine(0)[w], grey.constScanLine(h)[0], grey.constScanLine(h)[w]};
    int best = corners[0], bestVotes = 0;
    for (int c : corners) {
        int votes = 0;
        for (int other : corners)
            votes += std::abs(other - c) <= kBorderTolerance ? 1 : 0;
        // The strict comparison keeps the earlier corner on a tie.
        if (votes > bestVotes) {
            best = c;
            bestVotes = votes;
        }
    }
    return best;
}

// The content of a working image: the box outside which every pixel is within fraction
// of full scale of the corner colours (as ImageMagick bounds an image: the left and top
// edges against the top-left corner, the right edge against the top-right one, the
// bottom edge against the bottom-left one). Colours are compared by the root mean square
// of their channels' differences, a grey pixel's level standing for all three.
QRect contentBox(const QImage &working, double fraction)
{
    const int bpp = bytesPerPixel(working), width = working.width(), height = working.height();
    const double limit = fraction * 255.0;
    // A root mean square above limit means the summed squares over three channels exceed 3 * limit
    // * limit. Example: fraction 0.1 gives limit 25.5 and within = floor(1950.75) = 1950.
    const int within = int(std::floor(3 * limit * limit));
    const uchar *topLeft = working.constScanLine(0);
    const uchar *topRight = working.constScanLine(0) + (width - 1) * bpp;
    const uchar *bottomLeft = working.constScanLine(height - 1);
    auto differs = [&](const uchar *p, const uchar *target) {
        int distance = 0;
        // Only the first three bytes are compared, so a fourth channel never counts.
        for (int k = 0; k < std::min(bpp, 3); ++k)
            distance += (p[k] - target[k]) * (p[k] - target[k]);
        // A grey difference is tripled so that one channel stands for three and the same threshold
        // applies.
        return (bpp == 1 ? 3 * distance : distance) > within;
    };
    std::mutex merge;
    int left = width, top = height, right = 0, bottom = 0;
    // Each band of rows gathers its own bounds without locking; merge guards only the single merge
    // at the end of each band.
    inParallel(height, [&](int first, int last) {
        int l = width, t = height, r = 0, b = 0;
        for (int y = first; y < last; ++y) {
            const uchar *line = working.constScanLine(y);
            for (int x = 0; x < width; ++x) {
                const uchar *p = line + x * bpp;
                // A pixel at or beyond both current minimums could not lower either of them, so it
                // is not compared.
                if ((x < l || y < t) && differs(p, topLeft)) {
                    l = std::min(l, x);
                    t = std::min(t, y);
                }
                // Only pixels right of the current bound can widen it; bottom works the same way
                // by row.
                if (x > r && differs(p, topRight))
                    r = x;
                if (y > b && differs(p, bottomLeft))
                    b = y;
            }
        }
        const std::lock_guard<std::mutex> lock(merge);
        left = std::min(left, l);
        top = std::min(top, t);
        right = std::max(right, r);
        bottom = std::max(bottom, b);
    }, 64);
    // If no pixel differs from the right or bottom corner, or the bounds cross, the empty rect
    // tells the caller there is nothing to cut.
    if (right == 0 || bottom == 0 || left > right || top > bottom)
        return {};
    // The two-point QRect includes both corner pixels.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

Result<QImage> resize(const QImage &image, int width, int height)
{
    if (image.isNull())
        return Result<QImage>::failure(QStringLiteral("There is no image in the view."));
    if (width < 1 || height < 1)
        return Result<QImage>::failure(QStringLiteral("Width and height must be at least 1 pixel."));
    // The product is taken in 64 bits, because 50000 * 50000 would overflow an int.
    if (width > imaging::kMaxDimension || height > imaging::kMaxDimension || qint64(width) * height > imaging::kMaxPixels)
        return Result<QImage>::failure(kTooLarge);
    // The same size returns the input untouched, with no resampling.
    if (width == image.width() && height == image.height())
        return image;
    // Null images inside this callable are reported by throwing std::bad_alloc.
    return guardedWork([&]() -> Result<QImage> {
        const QImage working = promote(image, Kind::Shape);
        // Triangle averages when reducing; Lanczos keeps edges sharp when enlarging.
        const bool reducing = width < image.width() || height < image.height();
        QImage scaled = resampled(working, width, height, reducing ? ScaleFilter::Triangle : ScaleFilter::Lanczos);
        if (working.isNull() || scaled.isNull())
            throw std::bad_alloc();
        const QImage out = finish(std::move(scaled), image, Kind::Shape);
        if (out.isNull())
            throw std::bad_alloc();
        return out;
    });
}

Result<QImage> crop(const QImage &image, const QRect &rect)
{
    // The rect is first clipped to the image. Example: (-10, -10, 50 x 50) on a 100 x 100 page
    // keeps 40 x 40 from the origin. A null image has an empty rect, so it fails here.
    const QRect area = rect.intersected(image.rect());
    if (area.isEmpty())
        return Result<QImage>::failure(QStringLiteral("The area to crop to lies outside the image."));
    QImage out = image.copy(area);
    if (out.isNull())
        return Result<QImage>::failure(QStringLiteral("There is not enough memory for this operation."));
    return out;
}

Result<QImage> autoCrop(const QImage &image, double fraction, int borderX, int borderY, QRect *kept)
{
    if (image.isNull())
        return Result<QImage>::failure(QStringLiteral("There is no image in the view."));
    // kept starts as the whole page, so a failure or a page left as it is still reports a valid
    // area.
    if (kept)
        *kept = image.rect();
    return guardedWork([&]() -> Result<QImage> {
        const QImage working = promote(image, Kind::Shape);
        if (working.isNull())
            throw std::bad_alloc();
        const QRect box = contentBox(working, std::clamp(fraction, 0.0, 1.0));
        // A box that covers the whole page means nothing would be removed, so the original is
        // returned.
        if (box.isEmpty() || (box.width() >= image.width() && box.height() >= image.height()))
            return image;
        QRect content = box;
        // Negative borders count as zero, and the grown box may pass the page edge. Example: box
        // left 100 with borderX 20 gives left 80.
        content.adjust(-std::max(0, borderX), -std::max(0, borderY), std::max(0, borderX), std::max(0, borderY));
        Result<QImage> cropped = crop(image, content);
        if (cropped && kept)
            *kept = content.intersected(image.rect());
        return cropped;
    });
}

Result<QImage> cropBorder(const QImage &image, double fraction, int type, QRect *kept)
{
    if (image.isNull())
        return Result<QImage>::failure(QStringLiteral("There is no image in the view."));
    if (kept)
        *kept = image.rect();
    const QImage grey = imaging::convert::toGray8(image);
    if (grey.isNull())
        return Result<QImage>::failure(QStringLiteral("There is not enough memory for this operation."));
    // Type 0 trims the corners' grey, type 1 the extreme opposite to it, type 2 black and any
    // other type white. Example: background 200 under type 1 gives target 0.
    const int background = commonestCornerGrey(grey);
    int target = 255;
    switch (type) {
    case 0: target = background; break;
    case 1: target = background >= 128 ? 0 : 255; break;
    case 2: target = 0; break;
    default: target = 255; break;
    }
    const double share = std::clamp(fraction, 0.0, 1.0);
    auto isBorder = [&](int v) { return std::abs(v - target) <= kBorderTolerance; };
    auto rowIsBorder = [&](int y, int left, int right) {
        const uchar *line = grey.constScanLine(y);
        int count = 0;
        for (int x = left; x <= right; ++x)
            count += isBorder(line[x]) ? 1 : 0;
        // A row counts as border when at least share of its pixels lie near target. Example: 1000
        // pixels at share 0.9 need 900.
        return count >= share * (right - left + 1);
    };
    auto columnIsBorder = [&](int x, int top, int bottom) {
        int count = 0;
        for (int y = top; y <= bottom; ++y)
            count += isBorder(grey.constScanLine(y)[x]) ? 1 : 0;
        return count >= share * (bottom - top + 1);
    };
    int top = 0, bottom = grey.height() - 1, left = 0, right = grey.width() - 1;
    // Rows are trimmed first, then columns counted only over the rows left, in the order top,
    // bottom, left, right. The loop conditions stop short of removing the last row or column.
    while (top < bottom && rowIsBorder(top, left, right))
        ++top;
    while (bottom > top && rowIsBorder(bottom, left, right))
        --bottom;
    while (left < right && columnIsBorder(left, top, bottom))
        ++left;
    while (right > left && columnIsBorder(right, top, bottom))
        --right;
    if (top >= bottom || left >= right)
        return image;   // all border: nothing would be left to keep
    const QRect content(QPoint(left, top), QPoint(right, bottom));
    Result<QImage> cropped = crop(image, content);
    // content already lies inside the page, so it needs no clipping.
    if (cropped && kept)
        *kept = content;
    return cropped;
}

} // namespace effects
