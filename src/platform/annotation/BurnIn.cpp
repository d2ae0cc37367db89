#include "platform/annotation/BurnIn.h"

#include "platform/annotation/AnnotationPainter.h"

#include <QHash>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace annotation {

namespace {

const QString kNoImage = QStringLiteral("There is no image to burn the annotations into.");

void paintAll(QImage &canvas, const QList<Annotation> &items, double ppp)
{
    QPainter painter(&canvas);
    for (const Annotation &a : items)
        paintAnnotation(painter, a, ppp);
}


// Rows of the page compared at a time. The rows drawn on start at a multiple of it, which
// is a multiple of every brush pattern's period, so patterns fall where they fall on the page.
constexpr int kBandRows = 256;

// The rows the annotations may draw on: their geometry, widened by twice the pen (a mitred
// corner reaches no further) and a few pixels of smoothing.
QRect rowsReached(const QImage &page, const QList<Annotation> &items)
{
    QRectF reach;
    for (const Annotation &a : items) {
        const double margin = 2.0 * std::clamp(a.attributes.penWidth, 0, 1000) + 8;
        reach = reach.united(a.bounds().adjusted(-margin, -margin, margin, margin));
    }
    const int top = std::max(0, int(std::floor(reach.top())) / kBandRows * kBandRows);
    const QRect rows(0, top, page.width(), int(std::ceil(reach.bottom())) - top + 1);
    return rows.intersected(page.rect());
}

// The annotations painted on a colour copy of the rows they reach (not of the whole page),
// then work(band, before, after) called band by band: before holds the band's rows in
// colour, after the same rows painted. work returns whether to go on.
template <typename Work>
void paintOnTheRowsReached(const QImage &page, const QList<Annotation> &items, double ppp, Work &&work)
{
    const QRect rows = rowsReached(page, items);
    if (rows.isEmpty())
        return;
    QImage painted = page.copy(rows).convertToFormat(QImage::Format_RGB32);
    {
        QPainter painter(&painted);
        painter.translate(0, -rows.top());
        for (const Annotation &a : items)
            paintAnnotation(painter, a, ppp);
    }
    for (int top = rows.top(); top <= rows.bottom(); top += kBandRows) {
        const QRect band(0, top, page.width(), std::min(kBandRows, rows.bottom() + 1 - top));
        const QImage before = page.copy(band).convertToFormat(QImage::Format_RGB32);
        const QImage after = painted.copy(band.translated(0, -rows.top()));
        if (!work(band, before, after))
            return;
    }
}

// Paints on colour copies of the rows the annotations reach, then writes back only the
// pixels that changed, in the page's own terms (grey level or palette index).
void burnThroughCopy(QImage &page, bool bitonal, const QList<Annotation> &items, double ppp)
{
    const QImage source = page;   // the bands are read from the page as it was
    const QList<QRgb> table = page.colorTable();
    QHash<QRgb, int> nearest;
    const bool indexed = page.format() == QImage::Format_Mono || page.format() == QImage::Format_MonoLSB
        || page.format() == QImage::Format_Indexed8;
    paintOnTheRowsReached(source, items, ppp, [&](const QRect &band, const QImage &before, const QImage &after) {
        for (int row = 0; row < band.height(); ++row) {
            const int y = band.top() + row;
            const QRgb *was = reinterpret_cast<const QRgb *>(before.constScanLine(row));
            const QRgb *now = reinterpret_cast<const QRgb *>(after.constScanLine(row));
            for (int x = 0; x < page.width(); ++x) {
                if (was[x] == now[x])
                    continue;
                QRgb colour = now[x];
                if (bitonal)
                    colour = qGray(colour) < kBitonalThreshold ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
                if (indexed) {
                    auto it = nearest.constFind(colour);
                    if (it == nearest.constEnd())
                        it = nearest.insert(colour, nearestPaletteEntry(table, colour));
                    page.setPixel(x, y, uint(*it));
                } else if (page.format() == QImage::Format_Grayscale16) {
                    reinterpret_cast<quint16 *>(page.scanLine(y))[x] = quint16(qGray(colour) * 257);
                } else {
                    page.scanLine(y)[x] = uchar(qGray(colour));
                }
            }
        }
        return true;
    });
}

bool isGreyOrBitonal(const QImage &page)
{
    switch (page.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
        return true;
    case QImage::Format_Indexed8:
        return page.isGrayscale();
    default:
        return false;
    }
}

// Whether the annotations leave a coloured pixel on a 1-bit or grey page (only they can).
bool leavesColour(const Raster &raster, const QList<Annotation> &items)
{
    if (raster.isNull() || items.isEmpty() || !isGreyOrBitonal(raster.image))
        return false;
    bool coloured = false;
    paintOnTheRowsReached(raster.image, items, pagePixelsPerPoint(raster.resolutionUnit, raster.resolutionY),
                 [&](const QRect &band, const QImage &, const QImage &after) {
                     for (int row = 0; row < band.height() && !coloured; ++row) {
                         const QRgb *line = reinterpret_cast<const QRgb *>(after.constScanLine(row));
                         for (int x = 0; x < band.width() && !coloured; ++x)
                             coloured = qRed(line[x]) != qGreen(line[x]) || qGreen(line[x]) != qBlue(line[x]);
                     }
                     return !coloured;
                 });
    return coloured;
}

// The page drawn on a colour copy, when the annotations leave a coloured pixel on a 1-bit
// or grey page; a null image when they leave none (or the page holds colour itself).
QImage colouredCopy(const Raster &raster, const QList<Annotation> &items)
{
    if (!leavesColour(raster, items))
        return {};
    QImage after = raster.image.convertToFormat(QImage::Format_RGB32);
    paintAll(after, items, pagePixelsPerPoint(raster.resolutionUnit, raster.resolutionY));
    return after;
}

} // namespace

int nearestPaletteEntry(const QList<QRgb> &table, QRgb colour)
{
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < table.size(); ++i) {
        const long dr = qRed(table[i]) - qRed(colour);
        const long dg = qGreen(table[i]) - qGreen(colour);
        const long db = qBlue(table[i]) - qBlue(colour);
        const long d = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

Status burnIn(Raster &raster, const QList<Annotation> &items, PageColour colour)
{
    if (colour == PageColour::TakeColour) {
        const QImage coloured = colouredCopy(raster, items);
        if (!coloured.isNull()) {
            raster.image = coloured;
            raster.bitsPerPixel = 24;
            return {};
        }
    }
    return burnIn(raster, items);
}

bool burnInLosesColour(const Raster &raster, const QList<Annotation> &items)
{
    return leavesColour(raster, items);
}

double pagePixelsPerPoint(int resolutionUnit, double resolutionY)
{
    double dpi = 96;
    if (resolutionY > 0 && resolutionUnit == 2)
        dpi = resolutionY;
    else if (resolutionY > 0 && resolutionUnit == 3)
        dpi = resolutionY * 2.54;
    return std::clamp(dpi, 36.0, 4800.0) / 72.0;
}

Status burnIn(Raster &raster, const QList<Annotation> &items)
{
    if (raster.isNull())
        return Status::failure(kNoImage);
    if (items.isEmpty())
        return {};
    const double ppp = pagePixelsPerPoint(raster.resolutionUnit, raster.resolutionY);
    QImage &page = raster.image;
    switch (page.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
        burnThroughCopy(page, raster.bitsPerPixel == 1 || page.depth() == 1, items, ppp);
        break;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        paintAll(page, items, ppp);
        break;
    default: {
        // Formats QPainter draws poorly on: draw on a 32-bit copy and convert back.
        const QImage::Format own = page.format();
        QImage canvas = page.convertToFormat(page.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        paintAll(canvas, items, ppp);
        page = canvas.convertToFormat(own);
        break;
    }
    }
    return {};
}

} // namespace annotation
