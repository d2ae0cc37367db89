#include "platform/base/Raster.h"

int naturalBitsPerPixel(const QImage &image)
{
    switch (image.format()) {
    case QImage::Format_Invalid:
        return 0;
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return 1;
    case QImage::Format_Indexed8:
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
        r.resolutionX = image.dotsPerMeterX() * 0.0254;
        r.resolutionY = image.dotsPerMeterY() * 0.0254;
    }
    return r;
}
