// Bitonal dilate and erode by Leptonica, which works on packed bits directly.
#include "platform/effects/Effects.h"
#include "platform/effects/EffectsInternal.h"

#include <allheaders.h>

#include <cstring>
#include <memory>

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

Result<QImage> bitonalMorphology(const QImage &image, bool spreadLight)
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
    // Spreading the light areas is shrinking the black ones, and the other way round.
    PixPtr result(spreadLight ? pixErodeBrick(nullptr, pix.get(), 3, 3) : pixDilateBrick(nullptr, pix.get(), 3, 3));
    if (!result)
        return Result<QImage>::failure(QStringLiteral("There is not enough memory for this operation."));
    QImage out = fromPix(result.get(), mono, blackIsOne);
    if (out.isNull())
        return Result<QImage>::failure(QStringLiteral("There is not enough memory for this operation."));
    return out;
}

} // namespace effects
