/*
 * Brings decoded images into the few pixel layouts a Raster allows, drops the text a file carried
 * while sharing its pixels, turns colour images of few colours back into palette images, and
 * shrinks a page to a requested box. finishPage runs inRasterLayout again after scaling, so a
 * reduced page stays in an allowed layout, and it takes its depth from the scaled image.
 * notSupported and pageOutOfRange word the failures that the readers share.
 */
#include "platform/codec/PageRendition.h"

#include "platform/codec/Conversions.h"

#include <QHash>

namespace imaging::formats {

QImage inRasterLayout(const QImage &image)
{
    // Allowed layouts pass through untouched, and Format_Invalid does too, so a null image stays
    // null. MonoLSB only changes the bit order within each byte, 16-bit grey and alpha-only images
    // become 8-bit grey, and every other format becomes 32-bit, keeping alpha only when the format
    // has it.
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

QImage withoutText(const QImage &image)
{
    if (image.textKeys().isEmpty())
        return image;
    // An image over the same pixels, which keeps the original alive as long as it needs them.
    auto *original = new QImage(image);
    // The buffer constructor takes only pixels, geometry and format, so palette and resolution are
    // set by hand below; the text keys are what is left behind.
    QImage bare(original->constBits(), original->width(), original->height(), original->bytesPerLine(),
                original->format(), [](void *held) { delete static_cast<QImage *>(held); }, original);
    bare.setColorTable(original->colorTable());
    bare.setDotsPerMeterX(original->dotsPerMeterX());
    bare.setDotsPerMeterY(original->dotsPerMeterY());
    return bare;
}

QImage asExactPalette(const QImage &image)
{
    // Only 32-bit pixels are scanned; palette, grey and mono images already have their layout.
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        return image;
    QImage indexed(image.size(), QImage::Format_Indexed8);
    if (indexed.isNull())
        return image;
    QHash<QRgb, int> indexOf;
    QList<QRgb> table;
    // Pictures come in runs of one colour: the previous pixel spares most hash look-ups.
    QRgb previous = 0;
    int previousIndex = -1;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        uchar *out = indexed.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            // previousIndex < 0 marks the first pixel, because previous starts as 0, which is also
            // a real colour (fully transparent black) and must not be taken as already indexed.
            if (previousIndex < 0 || line[x] != previous) {
                auto found = indexOf.constFind(line[x]);
                if (found == indexOf.constEnd()) {
                    // A 257th distinct colour gives up and returns the input unchanged, so a
                    // photograph stays RGB32.
                    if (table.size() == 256)
                        return image;
                    found = indexOf.insert(line[x], int(table.size()));
                    table.append(line[x]);
                }
                previous = line[x];
                previousIndex = found.value();
            }
            out[x] = uchar(previousIndex);
        }
    }
    indexed.setColorTable(table);
    indexed.setDotsPerMeterX(image.dotsPerMeterX());
    indexed.setDotsPerMeterY(image.dotsPerMeterY());
    const bool opaque = std::all_of(table.begin(), table.end(), [](QRgb c) { return qAlpha(c) == 255; });
    // Two or fewer opaque colours become Mono, converted with the exact table so each pixel keeps
    // its colour. One translucent colour keeps the image Indexed8.
    if (table.size() <= 2 && opaque)
        return indexed.convertToFormat(QImage::Format_Mono, table);
    return indexed;
}

DecodedPage finishPage(Raster raster, const LoadRequest &request)
{
    DecodedPage page;
    // Recorded before any scaling, so a reduced page still reports its full size.
    page.fullSize = raster.image.size();
    const QSize box = request.reduceTo;
    // The page is reduced only when the box is valid and non-empty and the page is larger on
    // either side: 4000 x 3000 into a 200 x 200 box is reduced, but 150 x 100 is kept as it is.
    if (box.isValid() && !box.isEmpty() && (raster.width() > box.width() || raster.height() > box.height())) {
        raster.image = inRasterLayout(convert::scaleToFit(raster.image, box));
        raster.bitsPerPixel = naturalBitsPerPixel(raster.image);
        page.reduced = true;
    }
    page.raster = raster;
    return page;
}

Status notSupported(const QString &path, const QString &kind)
{
    return Status::failure(QStringLiteral("The file \"%1\" is %2, which Image Sorvane does not support.").arg(path, kind));
}

Status pageOutOfRange(const QString &path, int page, int pageCount)
{
    // A one-page file gets the singular wording.
    return Status::failure(pageCount == 1
                               ? QStringLiteral("Page %1 does not exist in \"%2\": the file has 1 page.").arg(page).arg(path)
                               : QStringLiteral("Page %1 does not exist in \"%2\": the file has %3 pages.")
                                     .arg(page)
                                     .arg(path)
                                     .arg(pageCount));
}

} // namespace imaging::formats
