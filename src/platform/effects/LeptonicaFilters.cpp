// The filters Leptonica does best: bitonal morphology on packed bits, and the median.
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
    return out;
}

} // namespace

Result<QImage> bitonalMorphology(const QImage &image, bool spreadLight)
{
    // Spreading the light areas is shrinking the black ones, and the other way round.
    return onBits(image, [spreadLight](PIX *pix) {
        return spreadLight ? pixErodeBrick(nullptr, pix, 3, 3) : pixDilateBrick(nullptr, pix, 3, 3);
    });
}

// Grey (8 bpp) and colour (32 bpp, red in the high byte) pages for Leptonica.
PixPtr toPixDeep(const QImage &working)
{
    const bool grey = working.format() == QImage::Format_Grayscale8;
    const int w = working.width(), h = working.height();
    PixPtr pix(pixCreate(w, h, grey ? 8 : 32));
    if (!pix)
        return nullptr;
    l_uint32 *data = pixGetData(pix.get());
    const int wpl = pixGetWpl(pix.get());
    for (int y = 0; y < h; ++y) {
        l_uint32 *line = data + size_t(y) * wpl;
        if (grey) {
            std::memcpy(line, working.constScanLine(y), size_t(w));
        } else {
            const QRgb *in = reinterpret_cast<const QRgb *>(working.constScanLine(y));
            for (int x = 0; x < w; ++x)
                line[x] = (in[x] << 8) | 0xffu;
        }
    }
    if (grey)
        pixEndianByteSwap(pix.get());
    return pix;
}

QImage fromPixDeep(PIX *pix, const QImage &like)
{
    const bool grey = like.format() == QImage::Format_Grayscale8;
    if (grey)
        pixEndianByteSwap(pix);
    QImage out(like.size(), like.format());
    if (out.isNull())
        return out;
    const l_uint32 *data = pixGetData(pix);
    const int wpl = pixGetWpl(pix);
    for (int y = 0; y < like.height(); ++y) {
        const l_uint32 *line = data + size_t(y) * wpl;
        if (grey) {
            std::memcpy(out.scanLine(y), line, size_t(like.width()));
        } else {
            QRgb *target = reinterpret_cast<QRgb *>(out.scanLine(y));
            for (int x = 0; x < like.width(); ++x)
                target[x] = 0xff000000u | (line[x] >> 8);
        }
    }
    return out;
}

Result<QImage> greyOrColourMedian(const QImage &image)
{
    return detail::byHand(image, detail::Kind::Shape, [](QImage &working) {
        if (working.format() == QImage::Format_ARGB32)
            working = working.convertToFormat(QImage::Format_RGB32);
        PixPtr pix = toPixDeep(working);
        if (!pix)
            throw std::bad_alloc();
        PixPtr result(pixMedianFilter(pix.get(), 3, 3));
        if (!result)
            throw std::bad_alloc();
        working = fromPixDeep(result.get(), working);
        if (working.isNull())
            throw std::bad_alloc();
    });
}

Result<QImage> bitonalMedian(const QImage &image)
{
    // A pixel becomes black when most of its 3 x 3 neighbourhood is black.
    return onBits(image, [](PIX *pix) { return pixBlockrank(pix, nullptr, 1, 1, 0.5f); });
}

} // namespace effects
