// The filters Leptonica does best: morphology and the median on packed bits.
#include "platform/effects/Effects.h"
#include "platform/effects/EffectsInternal.h"

#include <allheaders.h>

#include <cstring>
#include <functional>
#include <memory>
#include <new>

namespace effects {
namespace {

struct PixDeleter {
    void operator()(PIX *pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;

// Leptonica's 1 bpp: 1 is black, pixels packed from the most significant bit of 32-bit words.
PixPtr toPix(const QImage &mono, bool blackIsOne)
{
    const int w = mono.width(), h = mono.height();
    PixPtr pix(pixCreate(w, h, 1));
    if (!pix)
        return nullptr;
    l_uint32 *data = pixGetData(pix.get());
    const int wpl = pixGetWpl(pix.get());
    const int rowBytes = (w + 7) / 8;
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<uchar *>(data + size_t(y) * wpl);
        std::memcpy(line, mono.constScanLine(y), size_t(rowBytes));
        if (!blackIsOne) {
            for (int i = 0; i < rowBytes; ++i)
                line[i] = uchar(~line[i]);
        }
    }
    pixEndianByteSwap(pix.get());
    return pix;
}

QImage fromPix(PIX *pix, const QImage &like, bool blackIsOne)
{
    pixEndianByteSwap(pix);
    QImage out(like.size(), QImage::Format_Mono);
    if (out.isNull())
        return out;
    out.setColorTable(like.colorTable());
    const l_uint32 *data = pixGetData(pix);
    const int wpl = pixGetWpl(pix);
    const int rowBytes = (like.width() + 7) / 8;
    for (int y = 0; y < like.height(); ++y) {
        const auto *line = reinterpret_cast<const uchar *>(data + size_t(y) * wpl);
        uchar *target = out.scanLine(y);
        for (int i = 0; i < rowBytes; ++i)
            target[i] = blackIsOne ? line[i] : uchar(~line[i]);
    }
    out.setDotsPerMeterX(like.dotsPerMeterX());
    out.setDotsPerMeterY(like.dotsPerMeterY());
    return out;
}

} // namespace

namespace {

// Runs op (which returns a new PIX or null) on a bitonal page's bits.
Result<QImage> onBits(const QImage &image, const std::function<PIX *(PIX *)> &op)
{
    const QImage mono = image.convertToFormat(QImage::Format_Mono);
    QList<QRgb> table = mono.colorTable();
    if (table.size() != 2)
        return Result<QImage>::failure(QStringLiteral("The page is not bitonal."));
    // Index 1 is black on a fax page; a page whose table is the other way round is flipped.
    const bool blackIsOne = qGray(table[1]) < qGray(table[0]);
    PixPtr pix = toPix(mono, blackIsOne);
    if (!pix)
        return Result<QImage>::failure(QStringLiteral("There is not enough memory for this operation."));
    PixPtr result(op(pix.get()));
    QImage out = result ? fromPix(result.get(), mono, blackIsOne) : QImage();
    if (out.isNull())
        return Result<QImage>::failure(QStringLiteral("There is not enough memory for this operation."));
    return detail::sameColours(out, image) ? image : out;
}

} // namespace

Result<QImage> bitonalMorphology(const QImage &image, bool thickenInk)
{
    // Ink (black) is the foreground, as Leptonica takes a 1 bpp image.
    return onBits(image, [thickenInk](PIX *pix) {
        return thickenInk ? pixDilateBrick(nullptr, pix, 3, 3) : pixErodeBrick(nullptr, pix, 3, 3);
    });
}

Result<QImage> bitonalMedian(const QImage &image)
{
    // A pixel becomes black when most of its 3 x 3 neighbourhood is black.
    return onBits(image, [](PIX *pix) { return pixBlockrank(pix, nullptr, 1, 1, 0.5f); });
}

} // namespace effects
