#include "platform/codec/PageRendition.h"

#include "platform/codec/Conversions.h"

namespace imaging::formats {

QImage inRasterLayout(const QImage &image)
{
    switch (image.format()) {
    case QImage::Format_Invalid:
    case QImage::Format_Mono:
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        return image;
    case QImage::Format_MonoLSB:
        return image.convertToFormat(QImage::Format_Mono);
    case QImage::Format_Grayscale16:
    case QImage::Format_Alpha8:
        return image.convertToFormat(QImage::Format_Grayscale8);
    default:
        return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    }
}

DecodedPage finishPage(Raster raster, const LoadRequest &request)
{
    DecodedPage page;
    page.fullSize = raster.image.size();
    const QSize box = request.reduceTo;
    if (box.isValid() && !box.isEmpty() && (raster.width() > box.width() || raster.height() > box.height())) {
        raster.image = inRasterLayout(convert::scaleToFit(raster.image, box));
        raster.bitsPerPixel = naturalBitsPerPixel(raster.image);
        page.reduced = true;
    }
    page.raster = raster;
    return page;
}

Status pageOutOfRange(int page, int pageCount)
{
    return Status::failure(pageCount == 1
                               ? QStringLiteral("Page %1 does not exist: the file has 1 page.").arg(page)
                               : QStringLiteral("Page %1 does not exist: the file has %2 pages.").arg(page).arg(pageCount));
}

} // namespace imaging::formats
