/*
 * Supplies the Raster helpers: inferring depth from a QImage's format, testing two-colour tables,
 * copying resolution, allocating page buffers for decoders, and releasing large images. Page
 * buffers under 16 MiB come from Qt or malloc. Larger ones come from an anonymous mmap advised for
 * huge pages. Each buffer carries a cleanup callback, so it is freed in the matching way when the
 * last QImage sharing it goes.
 */
#include "platform/base/Raster.h"

#include <QThreadPool>

#include <cstdlib>
#include <limits>

#include <sys/mman.h>

int naturalBitsPerPixel(const QImage &image)
{
    switch (image.format()) {
    case QImage::Format_Invalid:
        return 0;
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return 1;
    case QImage::Format_Indexed8:
        // A palette of 16 entries or fewer counts as 4 bits: 16 colours give 4, and 17 give 8.
        return image.colorCount() <= 16 ? 4 : 8;
    case QImage::Format_Grayscale8:
    case QImage::Format_Alpha8:
        return 8;
    default:
        return image.hasAlphaChannel() ? 32 : 24;
    }
}

bool areBlackAndWhite(QRgb zero, QRgb one)
{
    // Alpha is forced opaque, so a transparent 0x00000000 still counts as black.
    zero |= 0xFF000000u;
    one |= 0xFF000000u;
    const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255);
    return (zero == black && one == white) || (zero == white && one == black);
}

bool isColouredBitonal(const QImage &image)
{
    if (image.format() != QImage::Format_Mono && image.format() != QImage::Format_MonoLSB)
        return false;
    // Qt's own table for a 1-bit image without one is black and white.
    return image.colorCount() >= 2 && !areBlackAndWhite(image.color(0), image.color(1));
}

Raster rasterFromImage(const QImage &image)
{
    Raster r;
    r.image = image;
    r.bitsPerPixel = naturalBitsPerPixel(image);
    if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0) {
        r.resolutionUnit = 2;
        // Dots per metre times 0.0254 gives dots per inch, so 3937 becomes about 100.
        r.resolutionX = image.dotsPerMeterX() * 0.0254;
        r.resolutionY = image.dotsPerMeterY() * 0.0254;
    }
    return r;
}

namespace {

// Below this the few page faults of an ordinary allocation do not matter.
constexpr qsizetype kHugePagesFrom = 16 * 1024 * 1024;

struct Mapping {
    void *at;
    size_t bytes;
};

// Cleanup callback for a mapped page. It unmaps the exact length recorded and then frees the
// record.
void unmap(void *info)
{
    auto *mapping = static_cast<Mapping *>(info);
    ::munmap(mapping->at, mapping->bytes);
    delete mapping;
}

} // namespace

qsizetype paddedBytesPerLine(int width, QImage::Format format)
{
    // Rounds bits up to whole 32-bit words: 10 one-bit pixels give (10 + 31) / 32 = 1 word, which
    // is 4 bytes.
    return (qsizetype(width) * QImage::toPixelFormat(format).bitsPerPixel() + 31) / 32 * 4;
}

QImage newPageImage(QSize size, QImage::Format format, qsizetype rowBytes)
{
    if (size.isEmpty() || format == QImage::Format_Invalid)
        return QImage();
    const qsizetype padded = paddedBytesPerLine(size.width(), format);
    const qsizetype least = (qsizetype(size.width()) * QImage::toPixelFormat(format).bitsPerPixel() + 7) / 8;
    const qsizetype bytesPerLine = rowBytes > 0 ? rowBytes : padded;
    // A row length shorter than the packed pixels is rejected, as is one above half the int range.
    if (bytesPerLine > std::numeric_limits<int>::max() / 2 || bytesPerLine < least)
        return QImage();
    const qsizetype bytes = bytesPerLine * size.height();
    if (bytes < kHugePagesFrom) {
        if (bytesPerLine == padded)
            return QImage(size, format);
        void *memory = std::malloc(size_t(bytes));
        if (!memory)
            return QImage();
        return QImage(static_cast<uchar *>(memory), size.width(), size.height(), bytesPerLine, format, std::free, memory);
    }
    // An anonymous mapping comes back zeroed. The huge-page advice is only a hint, and its result
    // is not checked.
    void *memory = ::mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return QImage();
    ::madvise(memory, size_t(bytes), MADV_HUGEPAGE);
    return QImage(static_cast<uchar *>(memory), size.width(), size.height(), bytesPerLine, format, unmap,
                  new Mapping{memory, size_t(bytes)});
}

bool isLargePage(const QImage &image)
{
    constexpr qsizetype kLargePageBytes = 256 * 1024 * 1024;
    return image.sizeInBytes() >= kLargePageBytes;
}

void letGoOffThread(QImage &&image)
{
    if (image.sizeInBytes() < kHugePagesFrom) {
        image = QImage();
        return;
    }
    // The lambda owns the moved image, leaving the caller's empty. Resetting it on the worker
    // frees the pixels there if no one else shares them.
    QThreadPool::globalInstance()->start([held = std::move(image)]() mutable { held = QImage(); });
}
