// Annotations are burnt into a 1-bit, grey or palette page a band of colour rows at a time,
// only over the rows they reach: every kind, straddling the bands, patterns and thick pens
// included, comes out as drawing the whole page in colour at once gives it.
#include "platform/annotation/AnnotationPainter.h"
#include "platform/annotation/BurnIn.h"
#include "platform/annotation/AnnotationSamples.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace annotation;

namespace {

constexpr int kWidth = 333;
constexpr int kHeight = 1100;

// Every kind, moved to cross the rows where one band ends and the next begins, a hatched
// box over most of the page and a thick line down it.
QList<Annotation> acrossTheBands()
{
    QList<Annotation> items;
    int row = 0;
    for (Annotation a : sampleAnnotations()) {
        a.translate(QPointF(20, 230 + 256 * (row++ % 4)));
        items.append(a);
    }
    Annotation box;
    box.kind = Kind::Rectangle;
    box.rect = QRectF(40.5, 100.25, 200, 800);
    box.attributes.hatchStyle = 3;
    box.attributes.hatchColor = 0x000000;
    box.attributes.penWidth = 9;
    items.append(box);
    Annotation line;
    line.kind = Kind::Line;
    line.points = {{300, 5}, {12, 1090}};
    line.attributes.penWidth = 17;
    line.attributes.penStyle = 1;
    items.append(line);
    return items;
}


// What the whole page drawn in colour at once gives, written back in the page's terms.
QImage drawnWhole(const Raster &raster, const QList<Annotation> &items)
{
    const QImage before = raster.image.convertToFormat(QImage::Format_RGB32);
    QImage after = before.copy();
    {
        QPainter painter(&after);
        for (const Annotation &a : items)
            paintAnnotation(painter, a, pagePixelsPerPoint(raster.resolutionUnit, raster.resolutionY));
    }
    QImage page = raster.image.copy();
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            const QRgb colour = after.pixel(x, y);
            if (colour == before.pixel(x, y))
                continue;
            if (page.format() == QImage::Format_Mono)
                page.setPixel(x, y, qGray(colour) < kBitonalThreshold ? 1 : 0);
            else if (page.format() == QImage::Format_Indexed8)
                page.setPixel(x, y, uint(nearestPaletteEntry(page.colorTable(), colour)));
            else
                page.scanLine(y)[x] = uchar(qGray(colour));
        }
    }
    return page;
}

Raster pageOf(QImage::Format format)
{
    QImage image(kWidth, kHeight, format);
    if (format == QImage::Format_Mono) {
        image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        image.fill(0);
    } else if (format == QImage::Format_Indexed8) {
        QList<QRgb> table;
        for (int i = 0; i < 256; ++i)
            table.append(qRgb(i, (i * 7) % 256, 255 - i));
        image.setColorTable(table);
        image.fill(200);
    } else {
        image.fill(230);
    }
    for (int y = 0; y < kHeight; y += 37)
        for (int x = 0; x < kWidth; x += 3)
            image.setPixel(x, y, format == QImage::Format_Mono ? 1 : 17);
    Raster raster = rasterFromImage(image);
    raster.resolutionUnit = 2;
    raster.resolutionX = raster.resolutionY = 200;
    return raster;
}

} // namespace

TEST(BurnInBands, EveryKindAcrossTheBandsComesOutAsTheWholePageDrawnAtOnce)
{
    const QList<Annotation> all = acrossTheBands();
    // All together, then each alone (the rows drawn on then start further down the page).
    QList<QList<Annotation>> layers{all};
    for (const Annotation &a : all)
        layers.append({a});
    for (const QImage::Format format : {QImage::Format_Mono, QImage::Format_Grayscale8, QImage::Format_Indexed8}) {
        for (qsizetype i = 0; i < layers.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "format " << int(format) << ", layer " << i);
            Raster page = pageOf(format);
            const QImage expected = drawnWhole(page, layers[i]);
            ASSERT_TRUE(burnIn(page, layers[i]).ok());
            EXPECT_EQ(page.image, expected);
        }
    }
}

TEST(BurnInBands, ColourLeftOnAGreyPageIsFoundWhereverItIs)
{
    Raster page = pageOf(QImage::Format_Grayscale8);
    Annotation grey;
    grey.kind = Kind::Rectangle;
    grey.rect = QRectF(10, 10, 50, 50);
    grey.attributes.fillColor = 0x808080;
    grey.attributes.backStyle = 2;
    EXPECT_FALSE(burnInLosesColour(page, {grey}));
    Annotation red = grey;
    red.rect = QRectF(100, 1000, 30, 30);   // far down, in the last band
    red.attributes.fillColor = 0x0000FF;
    EXPECT_TRUE(burnInLosesColour(page, {grey, red}));
    ASSERT_TRUE(burnIn(page, {grey, red}, PageColour::TakeColour).ok());
    EXPECT_EQ(page.bitsPerPixel, 24);
    EXPECT_EQ(page.image.pixel(115, 1015), qRgb(255, 0, 0));
}
