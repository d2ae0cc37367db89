#include "platform/effects/EffectsInternal.h"

#include "platform/codec/MagickImages.h"

#include <Magick++.h>

#include <QHash>
#include <QThread>

#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <stdexcept>
#include <vector>

namespace effects::detail {
namespace {

const QString kNoMemory = QStringLiteral("There is not enough memory for this operation.");

// Rows of a strip for filters that run strip by strip.
constexpr int kStripRows = 512;

// Decoding runs ImageMagick on one thread; a filter the user waits for may use every core.
// A preview off the user-interface thread and an Apply may overlap: the last one out
// puts the limit back.
class AllCores {
public:
    AllCores()
    {
        const std::lock_guard<std::mutex> lock(s_mutex);
        if (s_users++ == 0)
            Magick::ResourceLimits::thread(size_t(std::max(1, QThread::idealThreadCount())));
    }
    ~AllCores()
    {
        const std::lock_guard<std::mutex> lock(s_mutex);
        if (--s_users == 0)
            Magick::ResourceLimits::thread(1);
    }

private:
    static inline std::mutex s_mutex;
    static inline int s_users = 0;
};

} // namespace

Magick::Image toMagick(const QImage &working)
{
    const int width = working.width(), height = working.height();
    // Beyond the policy's limit on a side some ImageMagick calls abort the process: refused.
    const MagickCore::MagickSizeType widest = MagickCore::GetMagickResourceLimit(MagickCore::WidthResource);
    const MagickCore::MagickSizeType tallest = MagickCore::GetMagickResourceLimit(MagickCore::HeightResource);
    if (MagickCore::MagickSizeType(width) > widest || MagickCore::MagickSizeType(height) > tallest)
        throw std::runtime_error(QStringLiteral("the page is %1 x %2 pixels, and this operation takes at most %3 x %4.")
                                     .arg(width).arg(height).arg(widest).arg(tallest).toStdString());
    const bool grey = working.format() == QImage::Format_Grayscale8;
    const int bytes = grey ? 1 : 4;
    const bool contiguous = working.bytesPerLine() == width * bytes;
    std::vector<uchar> packed;
    const uchar *pixels = working.constBits();
    if (!contiguous) {
        packed.resize(size_t(width) * height * bytes);
        for (int y = 0; y < height; ++y)
            std::memcpy(packed.data() + size_t(y) * width * bytes, working.constScanLine(y), size_t(width) * bytes);
        pixels = packed.data();
    }
    const bool alpha = working.format() == QImage::Format_ARGB32;
    Magick::Image image(size_t(width), size_t(height), grey ? "I" : alpha ? "BGRA" : "BGRP", Magick::CharPixel, pixels);
    image.quiet(true);
    if (grey)
        image.type(Magick::GrayscaleType);
    image.matte(alpha);
    return image;
}

QImage fromMagick(Magick::Image &image, QImage::Format format)
{
    const int width = int(image.columns()), height = int(image.rows());
    QImage out(width, height, format);
    if (out.isNull())
        throw std::bad_alloc();
    const bool grey = format == QImage::Format_Grayscale8;
    const int bytes = grey ? 1 : 4;
    const char *map = grey ? "I" : "BGRA";
    if (!grey && format == QImage::Format_RGB32)
        image.matte(false);
    if (out.bytesPerLine() == width * bytes) {
        image.write(0, 0, size_t(width), size_t(height), map, Magick::CharPixel, out.bits());
    } else {
        for (int y = 0; y < height; ++y)
            image.write(0, ssize_t(y), size_t(width), 1, map, Magick::CharPixel, out.scanLine(y));
    }
    return out;
}

Result<QImage> guardedWork(const std::function<Result<QImage>()> &work)
{
    try {
        return work();
    } catch (const Magick::Exception &e) {
        return Result<QImage>::failure(QStringLiteral("The operation failed: %1").arg(QString::fromLocal8Bit(e.what())));
    } catch (const std::bad_alloc &) {
        return Result<QImage>::failure(kNoMemory);
    } catch (const std::exception &e) {
        return Result<QImage>::failure(QStringLiteral("The operation failed: %1").arg(QString::fromLocal8Bit(e.what())));
    }
}

namespace {

bool allGrey(const QImage &image)
{
    if (image.format() == QImage::Format_Grayscale8)
        return true;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qRed(line[x]) != qGreen(line[x]) || qGreen(line[x]) != qBlue(line[x]))
                return false;
        }
    }
    return true;
}

} // namespace

double quantumRange()
{
    using MagickCore::Quantum;
    return double(QuantumRange);
}

bool isBitonal(const QImage &image)
{
    return image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB;
}

bool isGreyPage(const QImage &image)
{
    if (image.format() == QImage::Format_Grayscale8 || isBitonal(image))
        return true;
    if (image.format() != QImage::Format_Indexed8)
        return false;
    for (QRgb entry : image.colorTable()) {
        if (qRed(entry) != qGreen(entry) || qGreen(entry) != qBlue(entry))
            return false;
    }
    return true;
}

QImage promote(const QImage &source, Kind kind)
{
    if (kind != Kind::Colour && isGreyPage(source))
        return source.convertToFormat(QImage::Format_Grayscale8);
    if (source.hasAlphaChannel())
        return source.convertToFormat(QImage::Format_ARGB32);
    return source.convertToFormat(QImage::Format_RGB32);
}

QImage threshold(const QImage &grey, const QImage &like)
{
    QList<QRgb> table = like.colorTable();
    if (table.size() != 2)
        table = {qRgb(255, 255, 255), qRgb(0, 0, 0)};
    const uint light = qGray(table[0]) >= qGray(table[1]) ? 0 : 1;
    const QImage source = grey.format() == QImage::Format_Grayscale8 ? grey : grey.convertToFormat(QImage::Format_Grayscale8);
    QImage mono(source.size(), QImage::Format_Mono);
    if (mono.isNull())
        return {};
    mono.setColorTable(table);
    mono.fill(light ^ 1u);
    for (int y = 0; y < source.height(); ++y) {
        const uchar *in = source.constScanLine(y);
        uchar *out = mono.scanLine(y);
        for (int x = 0; x < source.width(); ++x) {
            if ((in[x] >= 128) == (light == 1))
                out[x >> 3] |= uchar(0x80 >> (x & 7));
            else
                out[x >> 3] &= uchar(~(0x80 >> (x & 7)));
        }
    }
    mono.setDotsPerMeterX(like.dotsPerMeterX());
    mono.setDotsPerMeterY(like.dotsPerMeterY());
    return mono;
}

QImage quantize(const QImage &image, int colours)
{
    const QImage working = image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_RGB32)
                                                   : image.convertToFormat(isGreyPage(image) ? QImage::Format_Grayscale8
                                                                                             : QImage::Format_RGB32);
    Magick::Image magick = toMagick(working);
    magick.quantizeColors(size_t(colours));
    magick.quantizeDither(false);
    magick.quantize();
    return indexExactly(fromMagick(magick, QImage::Format_RGB32));
}

QImage indexExactly(const QImage &rgb)
{
    QList<QRgb> table;
    QHash<QRgb, uchar> index;
    QImage out(rgb.size(), QImage::Format_Indexed8);
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb *in = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        uchar *line = out.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb c = in[x] | 0xff000000u;
            auto it = index.constFind(c);
            if (it == index.constEnd()) {
                if (table.size() >= 256)
                    it = index.constBegin();   // cannot happen: the quantizer keeps the count
                else {
                    it = index.insert(c, uchar(table.size()));
                    table.append(c);
                }
            }
            line[x] = *it;
        }
    }
    if (table.isEmpty())
        table.append(qRgb(0, 0, 0));
    out.setColorTable(table);
    return out;
}

QImage finish(const QImage &result, const QImage &source, Kind kind)
{
    QImage out;
    if (isBitonal(source)) {
        if (kind == Kind::Shape)
            out = threshold(result, source);
        else if (result.format() == QImage::Format_Grayscale8 || allGrey(result))
            out = result.convertToFormat(QImage::Format_Grayscale8);
        else
            out = result;
    } else if (source.format() == QImage::Format_Grayscale8) {
        out = (result.format() == QImage::Format_Grayscale8 || allGrey(result)) ? result.convertToFormat(QImage::Format_Grayscale8)
                                                                                 : result;
    } else if (source.format() == QImage::Format_Indexed8) {
        out = quantize(result, source.colorCount() <= 16 ? 16 : 256);
    } else {
        out = result;
    }
    out.setDotsPerMeterX(source.dotsPerMeterX());
    out.setDotsPerMeterY(source.dotsPerMeterY());
    return out;
}

Result<QImage> throughMagick(const QImage &source, Kind kind, const std::function<void(Magick::Image &)> &op, int margin)
{
    if (source.isNull())
        return Result<QImage>::failure(QStringLiteral("There is no image in the view."));
    return guardedWork([&]() -> Result<QImage> {
        imaging::formats::magick::initialise();
        AllCores cores;
        const QImage working = promote(source, kind);
        const int height = working.height();
        // A filter that looks only `margin` rows around each pixel runs strip by strip: the
        // same result, but a large page never needs several whole copies in ImageMagick.
        const int step = margin < 0 ? height : std::max(kStripRows, 4 * margin);
        QImage result(working.size(), working.format());
        if (result.isNull())
            throw std::bad_alloc();
        for (int top = 0; top < height; top += step) {
            const int rows = std::min(step, height - top);
            const int above = margin < 0 ? 0 : std::min(margin, top);
            const int below = margin < 0 ? 0 : std::min(margin, height - top - rows);
            const QImage strip = step >= height ? working : working.copy(0, top - above, working.width(), rows + above + below);
            Magick::Image image = toMagick(strip);
            op(image);
            if (int(image.columns()) != strip.width() || int(image.rows()) != strip.height())
                return Result<QImage>::failure(QStringLiteral("The operation changed the size of the image."));
            const QImage done = fromMagick(image, working.format());
            for (int y = 0; y < rows; ++y)
                std::memcpy(result.scanLine(top + y), done.constScanLine(above + y), size_t(result.bytesPerLine()));
        }
        return finish(result, source, kind);
    });
}

Result<QImage> byHand(const QImage &source, Kind kind, const std::function<void(QImage &)> &op)
{
    if (source.isNull())
        return Result<QImage>::failure(QStringLiteral("There is no image in the view."));
    return guardedWork([&]() -> Result<QImage> {
        QImage working = promote(source, kind);
        working.detach();
        if (working.isNull())
            throw std::bad_alloc();
        op(working);
        return finish(working, source, kind);
    });
}

} // namespace effects::detail
