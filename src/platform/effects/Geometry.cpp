// Resizing and the three ways of cropping.
#include "platform/effects/Effects.h"
#include "platform/effects/EffectsInternal.h"

#include "platform/codec/Conversions.h"
#include "platform/codec/ImageCodec.h"
#include "platform/codec/MagickImages.h"

#include <Magick++.h>

#include <algorithm>
#include <cmath>

namespace effects {
using namespace detail;

namespace {

const QString kTooLarge = QStringLiteral("The new size is larger than the program can hold.");

// A grey level counts as the border colour within this distance.
constexpr int kBorderTolerance = 48;

int commonestCornerGrey(const QImage &grey)
{
    const int w = grey.width() - 1, h = grey.height() - 1;
    const int corners[4] = {grey.constScanLine(0)[0], grey.constScanLine(0)[w], grey.constScanLine(h)[0], grey.constScanLine(h)[w]};
    int best = corners[0], bestVotes = 0;
    for (int c : corners) {
        int votes = 0;
        for (int other : corners)
            votes += std::abs(other - c) <= kBorderTolerance ? 1 : 0;
        if (votes > bestVotes) {
            best = c;
            bestVotes = votes;
        }
    }
    return best;
}

} // namespace

Result<QImage> resize(const QImage &image, int width, int height)
{
    if (image.isNull())
        return Result<QImage>::failure(QStringLiteral("There is no image in the view."));
    if (width < 1 || height < 1)
        return Result<QImage>::failure(QStringLiteral("Width and height must be at least 1 pixel."));
    if (width > imaging::kMaxDimension || height > imaging::kMaxDimension || qint64(width) * height > imaging::kMaxPixels)
        return Result<QImage>::failure(kTooLarge);
    if (width == image.width() && height == image.height())
        return image;
    return guardedWork([&]() -> Result<QImage> {
        imaging::formats::magick::initialise();
        const QImage working = promote(image, Kind::Shape);
        Magick::Image m = toMagick(working);
        m.filterType(width < image.width() || height < image.height() ? MagickCore::TriangleFilter : MagickCore::LanczosFilter);
        Magick::Geometry size{size_t(width), size_t(height)};
        size.aspect(true);   // exactly this size, not fitted inside it
        m.resize(size);
        return finish(fromMagick(m, working.format()), image, Kind::Shape);
    });
}

Result<QImage> crop(const QImage &image, const QRect &rect)
{
    const QRect area = rect.intersected(image.rect());
    if (area.isEmpty())
        return Result<QImage>::failure(QStringLiteral("The area to crop to lies outside the image."));
    QImage out = image.copy(area);
    if (out.isNull())
        return Result<QImage>::failure(QStringLiteral("There is not enough memory for this operation."));
    return out;
}

Result<QImage> autoCrop(const QImage &image, double fraction, int borderX, int borderY)
{
    if (image.isNull())
        return Result<QImage>::failure(QStringLiteral("There is no image in the view."));
    return guardedWork([&]() -> Result<QImage> {
        imaging::formats::magick::initialise();
        const QImage working = promote(image, Kind::Shape);
        Magick::Image m = toMagick(working);
        m.colorFuzz(std::clamp(fraction, 0.0, 1.0) * quantumRange());
        const Magick::Geometry box = m.boundingBox();
        if (box.width() == 0 || box.height() == 0 || (int(box.width()) >= image.width() && int(box.height()) >= image.height()))
            return image;
        QRect content(int(box.xOff()), int(box.yOff()), int(box.width()), int(box.height()));
        content.adjust(-std::max(0, borderX), -std::max(0, borderY), std::max(0, borderX), std::max(0, borderY));
        return crop(image, content);
    });
}

Result<QImage> cropBorder(const QImage &image, double fraction, int type)
{
    if (image.isNull())
        return Result<QImage>::failure(QStringLiteral("There is no image in the view."));
    const QImage grey = imaging::convert::toGray8(image);
    if (grey.isNull())
        return Result<QImage>::failure(QStringLiteral("There is not enough memory for this operation."));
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
        return count >= share * (right - left + 1);
    };
    auto columnIsBorder = [&](int x, int top, int bottom) {
        int count = 0;
        for (int y = top; y <= bottom; ++y)
            count += isBorder(grey.constScanLine(y)[x]) ? 1 : 0;
        return count >= share * (bottom - top + 1);
    };
    int top = 0, bottom = grey.height() - 1, left = 0, right = grey.width() - 1;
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
    return crop(image, QRect(QPoint(left, top), QPoint(right, bottom)));
}

} // namespace effects
