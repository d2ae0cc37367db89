#include "platform/codec/Conversions.h"
#include "platform/codec/ImageCodec.h"
#include "platform/codec/JpegQuality.h"
#include "platform/codec/ScaleToGrey.h"
#include "platform/TiffFixtures.h"
#include "support/CpuTime.h"
#include "support/PeakMemory.h"
#include "support/TestPaths.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace imaging;

namespace {

constexpr QRgb kWhite = 0xFFFFFFFFu;
constexpr QRgb kBlack = 0xFF000000u;

bool isBlack(const QImage &mono, int x, int y)
{
    return qGray(mono.pixel(x, y)) < 128;
}

QImage randomMono(int width, int height, quint32 seed, int blackPercent)
{
    QRandomGenerator random(seed);
    QImage image(width, height, QImage::Format_Mono);
    image.setColorTable({kWhite, kBlack});
    image.fill(0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (int(random.bounded(100)) < blackPercent)
                image.setPixel(x, y, 1);
    return image;
}

// The box average the reduction is defined by, pixel by pixel and channel by channel:
// target pixel (x, y) covers source columns [x * W / w, (x + 1) * W / w) and rows likewise.
QImage referenceReduction(const QImage &source, QSize target)
{
    QImage out(target, QImage::Format_RGB32);
    for (int ty = 0; ty < target.height(); ++ty) {
        const int y0 = int(qint64(ty) * source.height() / target.height());
        const int y1 = int(qint64(ty + 1) * source.height() / target.height());
        for (int tx = 0; tx < target.width(); ++tx) {
            const int x0 = int(qint64(tx) * source.width() / target.width());
            const int x1 = int(qint64(tx + 1) * source.width() / target.width());
            quint64 red = 0, green = 0, blue = 0, area = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x, ++area) {
                    const QRgb p = source.pixel(x, y);
                    red += quint64(qRed(p));
                    green += quint64(qGreen(p));
                    blue += quint64(qBlue(p));
                }
            out.setPixel(tx, ty, qRgb(int((red + area / 2) / area), int((green + area / 2) / area), int((blue + area / 2) / area)));
        }
    }
    return out;
}

} // namespace

TEST(Conversions, ToMonoThresholdsByOtsu)
{
    // Dark text (around 90) on light paper (around 180), with noise: any fixed threshold
    // of 64 or 200 would lose it, Otsu's splits between the two.
    QImage grey(61, 37, QImage::Format_Grayscale8);
    QRandomGenerator random(7);
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x) {
            const bool ink = (x / 5 + y / 4) % 3 == 0;
            grey.scanLine(y)[x] = uchar((ink ? 90 : 180) + int(random.bounded(21)) - 10);
        }
    const QImage mono = convert::toMono(grey);
    ASSERT_EQ(mono.format(), QImage::Format_Mono);
    ASSERT_EQ(mono.colorCount(), 2);
    EXPECT_EQ(mono.color(0), kWhite);
    EXPECT_EQ(mono.color(1), kBlack);
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x)
            ASSERT_EQ(isBlack(mono, x, y), (x / 5 + y / 4) % 3 == 0) << x << "," << y;
}

TEST(Conversions, OtsuThresholdCountsItsOwnLevelAsInk)
{
    // Two levels, 60 and 61: the only split puts 60 on the ink side, so the threshold is 60
    // and a pixel of exactly that level turns black.
    std::array<quint64, 256> twoLevels{};
    twoLevels[60] = 10;
    twoLevels[61] = 10;
    EXPECT_EQ(convert::otsuThreshold(twoLevels), 60);
    QImage grey(2, 1, QImage::Format_Grayscale8);
    grey.scanLine(0)[0] = 60;
    grey.scanLine(0)[1] = 61;
    const QImage mono = convert::toMono(grey);
    EXPECT_TRUE(isBlack(mono, 0, 0));
    EXPECT_FALSE(isBlack(mono, 1, 0));

    std::array<quint64, 256> oneLevel{};
    oneLevel[200] = 5;
    EXPECT_EQ(convert::otsuThreshold(oneLevel), 127) << "no split: black below 128";
    EXPECT_EQ(convert::otsuThreshold({}), 127);
}

TEST(Conversions, ToMonoHandlesEveryKindOfInput)
{
    struct Case { const char *name; QImage input; std::function<bool(int, int)> black; };
    QImage inverted = fixtures::monoPattern(37, 23);
    inverted.invertPixels();
    inverted.setColorTable({kBlack, kWhite});   // same look, indices the other way round
    QImage colour(20, 10, QImage::Format_ARGB32);
    colour.fill(qRgb(250, 240, 120));                         // yellow paper
    for (int x = 0; x < 20; x += 2)
        for (int y = 0; y < 10; ++y)
            colour.setPixel(x, y, qRgb(200, 0, 0));            // red ink
    colour.setPixel(1, 1, qRgba(0, 0, 0, 0));                  // transparent: paper
    QImage blank(9, 9, QImage::Format_Grayscale8);
    blank.fill(250);
    QImage ink(9, 9, QImage::Format_RGB32);
    ink.fill(qRgb(10, 10, 10));
    const std::vector<Case> cases = {
        {"1-bit with the table the other way round", inverted, [](int x, int y) { return fixtures::blackAt(x, y); }},
        {"colour with alpha", colour, [](int x, int) { return x % 2 == 0; }},
        {"blank page", blank, [](int, int) { return false; }},
        {"all ink", ink, [](int, int) { return true; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage mono = convert::toMono(c.input);
        ASSERT_EQ(mono.size(), c.input.size());
        EXPECT_EQ(mono.colorTable(), QList<QRgb>({kWhite, kBlack}));
        for (int y = 0; y < mono.height(); ++y)
            for (int x = 0; x < mono.width(); ++x)
                ASSERT_EQ(isBlack(mono, x, y), c.black(x, y)) << x << "," << y;
    }
    EXPECT_TRUE(convert::toMono(QImage()).isNull());
}

TEST(Conversions, AlphaIsFlattenedOntoWhite)
{
    QImage image(3, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(0, 0, 0, 0));
    image.setPixel(1, 0, qRgba(0, 0, 0, 255));
    image.setPixel(2, 0, qRgba(0, 0, 0, 128));
    const QImage rgb = convert::toRgb32(image);
    EXPECT_EQ(rgb.format(), QImage::Format_RGB32);
    EXPECT_EQ(rgb.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(rgb.pixel(1, 0), qRgb(0, 0, 0));
    EXPECT_NEAR(qRed(rgb.pixel(2, 0)), 127, 1);
    const QImage grey = convert::toGray8(image);
    EXPECT_EQ(grey.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(grey.constScanLine(0)[0], 255);
    EXPECT_EQ(grey.constScanLine(0)[1], 0);
    const QImage mono = fixtures::monoPattern(13, 7);
    EXPECT_EQ(convert::toGray8(mono).format(), QImage::Format_Grayscale8);
    EXPECT_EQ(fixtures::maxChannelDifference(convert::toGray8(mono), mono), 0);
}

// The reduction against its definition, for sizes that take each of its paths: columns
// at least 8 pixels wide (whole bytes), narrower columns, and 8-bit grey.
TEST(Conversions, ScaleToGreyAveragesEachBox)
{
    struct Case { QSize source; QSize box; };
    const Case cases[] = {
        {QSize(1001, 777), QSize(100, 100)},   // wide columns, rows not whole bytes
        {QSize(1001, 777), QSize(500, 500)},   // narrow columns
        {QSize(37, 23), QSize(5, 5)},
        {QSize(64, 8), QSize(8, 8)},           // columns of exactly one byte
        {QSize(3000, 2), QSize(7, 7)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.source.width() << "x" << c.source.height() << " into "
                                        << c.box.width() << "x" << c.box.height());
        const QImage mono = randomMono(c.source.width(), c.source.height(), quint32(c.source.width()), 30);
        const QImage reduced = convert::scaleToFit(mono, c.box);
        ASSERT_EQ(reduced.format(), QImage::Format_Grayscale8);
        const QSize target = convert::fitSize(c.source, c.box);
        ASSERT_EQ(reduced.size(), target);
        EXPECT_LE(reduced.width(), c.box.width());
        EXPECT_LE(reduced.height(), c.box.height());
        const QImage expected = referenceReduction(mono, target);
        EXPECT_EQ(fixtures::maxChannelDifference(reduced, expected), 0);

        const QImage grey = mono.convertToFormat(QImage::Format_Grayscale8);
        EXPECT_EQ(fixtures::maxChannelDifference(convert::scaleToFit(grey, c.box), expected), 0);

        // Two colours that are not greys are averaged the same way, in colour; black and
        // white the other way round stay grey.
        QImage twoColours = mono;
        twoColours.setColorTable({qRgb(0, 128, 0), qRgb(255, 0, 64)});
        const QImage mixed = convert::scaleToFit(twoColours, c.box);
        ASSERT_EQ(mixed.format(), QImage::Format_RGB32);
        EXPECT_EQ(fixtures::maxChannelDifference(mixed, referenceReduction(twoColours, target)), 0);
        QImage inverted = mono;
        inverted.setColorTable({kBlack, kWhite});
        const QImage invertedGrey = convert::scaleToFit(inverted, c.box);
        ASSERT_EQ(invertedGrey.format(), QImage::Format_Grayscale8);
        EXPECT_EQ(fixtures::maxChannelDifference(invertedGrey, referenceReduction(inverted, target)), 0);
    }
}

TEST(Conversions, FaxThumbnailInkedToTheLastPartialByte)
{
    const QString path = testDataPath(QStringLiteral("g4_2001x50_ink_in_last_partial_byte.tif"));
    const Result<DecodedPage> full = loadPage(path, LoadRequest{});
    ASSERT_TRUE(full.ok()) << full.error().toStdString();
    LoadRequest thumbnail;
    thumbnail.reduceTo = QSize(96, 96);
    const Result<DecodedPage> reduced = loadPage(path, thumbnail);
    ASSERT_TRUE(reduced.ok()) << reduced.error().toStdString();
    ASSERT_TRUE(reduced->reduced);
    const QImage expected = referenceReduction(full->raster.image, reduced->raster.image.size());
    EXPECT_EQ(fixtures::maxChannelDifference(reduced->raster.image, expected), 0);
    EXPECT_LT(qGray(reduced->raster.image.pixel(reduced->raster.width() - 1, 0)), 128);
}

TEST(Conversions, ScaleToFitKeepsShapeAndNeverEnlarges)
{
    const QImage small = fixtures::monoPattern(40, 30);
    EXPECT_EQ(convert::scaleToFit(small, QSize(100, 100)).size(), QSize(40, 30));
    EXPECT_EQ(convert::scaleToFit(small, QSize(100, 100)).format(), QImage::Format_Mono);
    EXPECT_EQ(convert::scaleToFit(small, QSize()).size(), QSize(40, 30));

    const QImage colour = fixtures::rgbGradient(400, 100);
    const QImage reduced = convert::scaleToFit(colour, QSize(100, 100));
    EXPECT_EQ(reduced.size(), QSize(100, 25));
    EXPECT_NE(reduced.format(), QImage::Format_Grayscale8);
    EXPECT_LE(fixtures::maxChannelDifference(reduced, colour.scaled(100, 25)), 8);

    // A palette of greys is treated as grey, a colour palette as colour.
    const QImage palette = fixtures::palette8Pattern(90, 90);
    EXPECT_NE(convert::scaleToFit(palette, QSize(30, 30)).format(), QImage::Format_Grayscale8);
    EXPECT_EQ(convert::scaleToFit(palette, QSize(30, 30)).size(), QSize(30, 30));
    QImage greyPalette = palette;
    QList<QRgb> greys;
    for (int i = 0; i < 256; ++i)
        greys.append(qRgb(i, i, i));
    greyPalette.setColorTable(greys);
    EXPECT_EQ(convert::scaleToFit(greyPalette, QSize(30, 30)).format(), QImage::Format_Grayscale8);
}

// A large page of a layout Qt would first convert whole (with alpha, or a colour palette)
// is reduced a band of rows at a time: no second copy of the page, and the picture Qt's own
// scaling gives.
TEST(Conversions, ScaleToFitOfALargePageHoldsNoCopyOfIt)
{
    struct Case {
        const char *what;
        QImage page;
    };
    QImage argb(3000, 2000, QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(argb.scanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            row[x] = qRgba(x * 255 / argb.width(), y * 255 / argb.height(), (x / 50 + y / 50) % 2 ? 220 : 30,
                           (x / 300) % 2 ? 255 : 90);
    }
    const QImage palette = fixtures::palette8Pattern(3000, 2000);
    const Case cases[] = {{"ARGB32", argb}, {"colour palette", palette}};
    for (const Case &c : cases) {
        const QSize box(300, 300);
        const QImage expected = c.page.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        const PeakMemory memory;
        const QImage reduced = convert::scaleToFit(c.page, box);
        // A whole 32-bit copy of the page would be 23 MB.
        EXPECT_LT(memory.grownMb(), 8.0) << c.what;
        ASSERT_EQ(reduced.size(), QSize(300, 200)) << c.what;
        EXPECT_EQ(reduced.hasAlphaChannel(), c.page.hasAlphaChannel()) << c.what;
        EXPECT_LE(fixtures::maxChannelDifference(reduced.convertToFormat(QImage::Format_ARGB32),
                                                 expected.convertToFormat(QImage::Format_ARGB32)), 12)
            << c.what;
    }
}

// Thumbnails of a whole fax document go through this: an A4 page at 300 dpi must take
// a few milliseconds (the bound is loose for slow machines).
TEST(Conversions, ScaleToGreyIsFastOnAFaxPage)
{
    const QImage page = randomMono(2480, 3508, 3, 8);
    QImage thumb;
    // CPU time, not the clock's: on a busy machine the clock counts other processes' work.
    const double ms = leastCpuMs(3, [&] { thumb = convert::scaleToFit(page, QSize(200, 200)); });
    EXPECT_EQ(thumb.size(), QSize(141, 200));
    EXPECT_LT(ms, 100) << "took " << ms << " ms";
    RecordProperty("scale_ms", int(ms));
}

TEST(JpegQuality, FactorMapsOntoLibjpegQuality)
{
    EXPECT_EQ(jpegQualityFromFactor(8), 90);
    EXPECT_EQ(jpegQualityFromFactor(0), 100);
    EXPECT_EQ(jpegQualityFromFactor(40), 50);
    EXPECT_EQ(jpegQualityFromFactor(255), 8);
    EXPECT_EQ(jpegQualityFromFactor(-5), 100);
    EXPECT_EQ(jpegQualityFromFactor(1000), 8);
    EXPECT_EQ(jpegTableScaleFromFactor(8), 20);
    EXPECT_EQ(jpegTableScaleFromFactor(40), 100);
    for (int f = 1; f <= 255; ++f)
        ASSERT_LE(jpegQualityFromFactor(f), jpegQualityFromFactor(f - 1)) << f;
}
