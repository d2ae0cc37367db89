/*
 * Checks how GIF pages saved with or without a chosen transparent colour read back in
 * ImageMagick's identify, netpbm's giftopnm and the program's own loader. blocksPage builds a
 * small page of known colours, identified runs identify with an fx format string and returns its
 * trimmed text, and kPixels samples the three spots that page was built around. The cases cover
 * GIF89a transparency in three input formats, GIF87a (which keeps every colour), a page with too
 * many colours for a palette, and pages with no transparent colour, which are written as they look
 * on white paper.
 */
#include "platform/codec/GifWriter.h"
#include "platform/codec/ImageCodec.h"
#include "support/TestPaths.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// White paper with a red and a blue block: red is the colour made transparent.
QImage blocksPage(QImage::Format format)
{
    // The 40x30 page has red at x 5..19, y 5..14 and blue at x 25..37, y 15..27, so (10,10) is
    // red, (2,2) is paper and (30,20) is blue, the spots the checks read.
    QImage page(40, 30, format);
    page.fill(qRgb(255, 255, 255));
    for (int y = 5; y < 15; ++y)
        for (int x = 5; x < 20; ++x)
            page.setPixel(x, y, qRgb(255, 0, 0));
    for (int y = 15; y < 28; ++y)
        for (int x = 25; x < 38; ++x)
            page.setPixel(x, y, qRgb(0, 0, 255));
    return page;
}

// ImageMagick's reading of the file: the colour of three pixels (red block, paper, blue
// block) with their opacity, and the colour it holds for the transparent entry.
QString identified(const QString &path, const char *format)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("identify"));
    // With no identify found, the result is an empty string.
    if (program.isEmpty())
        return {};
    QProcess run;
    run.start(program, {QStringLiteral("-format"), QString::fromLatin1(format), path});
    // The output is read whether or not the run ended within the 20 seconds.
    run.waitForFinished(20000);
    return QString::fromLocal8Bit(run.readAllStandardOutput()).trimmed();
}

// Gives each pixel as r,g,b,a, each scaled to 0..255 and cut to an integer, with spaces between
// pixels, in the order red block, paper, blue block.
constexpr const char *kPixels = "%[fx:int(255*p{10,10}.r)],%[fx:int(255*p{10,10}.g)],%[fx:int(255*p{10,10}.b)],"
                                "%[fx:int(255*p{10,10}.a)] "
                                "%[fx:int(255*p{2,2}.r)],%[fx:int(255*p{2,2}.g)],%[fx:int(255*p{2,2}.b)],"
                                "%[fx:int(255*p{2,2}.a)] "
                                "%[fx:int(255*p{30,20}.r)],%[fx:int(255*p{30,20}.g)],%[fx:int(255*p{30,20}.b)],"
                                "%[fx:int(255*p{30,20}.a)]";

// For pure red this is 255 + 256*0 + 65536*0 = 255, which is 0x0000FF.
constexpr quint32 kRed = 0x0000FF;   // red + 256 * green + 65536 * blue

} // namespace

TEST(GifTransparency, TheChosenColourAloneBecomesTransparentAndKeepsItsPaletteColour)
{
    struct Case {
        const char *name;
        QImage::Format format;
    };
    const Case cases[] = {{"rgb", QImage::Format_RGB32}, {"rgba", QImage::Format_ARGB32}, {"palette", QImage::Format_Indexed8}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same RGB32 pixels, so only the format handed to savePage
        // differs.
        QImage page = blocksPage(QImage::Format_RGB32);
        if (c.format == QImage::Format_Indexed8)
            page = page.convertToFormat(QImage::Format_Indexed8);
        else
            page = page.convertToFormat(c.format);
        imaging::SaveOptions options;
        options.fileType = 3;
        options.gifTransparent = true;
        options.gifTransparentColor = kRed;
        const QString path = scratchPath(QStringLiteral("%1.gif").arg(QString::fromLatin1(c.name)));
        ASSERT_TRUE(imaging::savePage(path, rasterFromImage(page), options).ok());
        // Red is marked transparent (alpha 0) yet keeps red in the palette; paper and blue
        // stay exactly as they were, opaque.
        EXPECT_EQ(identified(path, "%[fx:int(255*p{10,10}.a)]").toStdString(), "0");
        // section drops the first field, the red pixel whose colour identify reports as zero
        // alpha, and keeps paper and blue; red's palette colour is checked through the verbose
        // "Transparent color" line below.
        EXPECT_EQ(identified(path, kPixels).section(QLatin1Char(' '), 1).toStdString(), "255,255,255,255 0,0,255,255");
        // PaletteAlpha means identify sees a palette image that carries transparency.
        EXPECT_EQ(identified(path, "%[magick] %[type]").toStdString(), "GIF PaletteAlpha");
        QProcess verbose;
        verbose.start(QStandardPaths::findExecutable(QStringLiteral("identify")), {QStringLiteral("-verbose"), path});
        verbose.waitForFinished(20000);
        EXPECT_TRUE(verbose.readAllStandardOutput().contains("Transparent color: srgba(255,0,0,0)"));

        // Read back by the program: the same pixels where opaque.
        const Result<imaging::DecodedPage> back = imaging::loadPage(path, {1, {}});
        ASSERT_TRUE(back.ok());
        // Converted to ARGB32 so alpha can be read whatever format the loader returns.
        const QImage read = back->raster.image.convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(qAlpha(read.pixel(10, 10)), 0);
        EXPECT_EQ(read.pixel(2, 2), qRgb(255, 255, 255));
        EXPECT_EQ(read.pixel(30, 20), qRgb(0, 0, 255));
    }
}

TEST(GifTransparency, Gif87aHoldsNoTransparencySoEveryColourIsKept)
{
    imaging::SaveOptions options;
    options.fileType = 3;
    // With gifType 1 the file must start "GIF87a", and all three pixels, red included, come back
    // opaque.
    options.gifType = 1;
    options.gifTransparent = true;
    options.gifTransparentColor = kRed;
    for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32}) {
        const QString path = scratchPath(QStringLiteral("old%1.gif").arg(int(format)));
        ASSERT_TRUE(imaging::savePage(path, rasterFromImage(blocksPage(format)), options).ok());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.read(6), QByteArray("GIF87a"));
        EXPECT_EQ(identified(path, kPixels).toStdString(), "255,0,0,255 255,255,255,255 0,0,255,255");
    }
}

TEST(GifTransparency, APageOfManyColoursIsReducedAroundTheTransparentEntry)
{
    // The gradient gives 64*64 = 4096 distinct colours, far beyond a 256-entry palette, so the
    // writer has to reduce them while keeping red as the transparent entry.
    QImage page(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            page.setPixel(x, y, qRgb(x * 4, y * 4, 128));   // 4096 colours
    for (int y = 5; y < 15; ++y)
        for (int x = 5; x < 20; ++x)
            page.setPixel(x, y, qRgb(255, 0, 0));
    imaging::SaveOptions options;
    options.fileType = 3;
    options.gifTransparent = true;
    options.gifTransparentColor = kRed;
    const QString path = scratchPath(QStringLiteral("photo.gif"));
    ASSERT_TRUE(imaging::savePage(path, rasterFromImage(page), options).ok());
    // (4,4) lies just outside the red block and holds (16,16,128); (40,40) holds (160,160,128),
    // and both must stay opaque.
    EXPECT_EQ(identified(path, "%[fx:int(255*p{10,10}.a)] %[fx:int(255*p{40,40}.a)] %[fx:int(255*p{4,4}.a)]").toStdString(),
              "0 255 255")
        << "only the red block is transparent";
    const QString near = identified(path, "%[fx:int(255*p{40,40}.r)],%[fx:int(255*p{40,40}.g)],%[fx:int(255*p{40,40}.b)]");
    const QStringList rgb = near.split(QLatin1Char(','));
    ASSERT_EQ(rgb.size(), 3);
    // The reduced colour at (40,40) may sit up to 24 away from (160,160,128) in each channel.
    EXPECT_NEAR(rgb[0].toInt(), 160, 24);
    EXPECT_NEAR(rgb[1].toInt(), 160, 24);
    EXPECT_NEAR(rgb[2].toInt(), 128, 24);
}

namespace {

// The page as netpbm's giftopnm reads the GIF: its colours, whatever the file marks.
QImage readByGiftopnm(const QString &path)
{
    QProcess run;
    run.start(QStandardPaths::findExecutable(QStringLiteral("giftopnm")), {path});
    run.waitForFinished(20000);
    // giftopnm writes the palette colours as PPM and gives no alpha, so a pixel marked transparent
    // would show its stored colour here.
    return QImage::fromData(run.readAllStandardOutput(), "PPM").convertToFormat(QImage::Format_RGB32);
}

// Paper showing through a page with an alpha channel: a*colour + (1 - a)*white.
QRgb onWhite(QRgb c)
{
    const int a = qAlpha(c);
    // Adding 127 before dividing by 255 rounds to the nearest value: green 87 at alpha 128 gives
    // (11136 + 32385 + 127) / 255 = 171, and red 0 gives 32512 / 255 = 127, the colour expected at
    // (10,24).
    auto blend = [a](int v) { return (v * a + 255 * (255 - a) + 127) / 255; };
    return qRgb(blend(qRed(c)), blend(qGreen(c)), blend(qBlue(c)));
}

} // namespace

TEST(GifTransparency, WithoutATransparentColourThePageIsWrittenAsShownOnWhitePaper)
{
    // 212 opaque colours, a transparent margin and a half-transparent block: 214 colours as
    // the page is shown, few enough for a palette, so every pixel is kept exactly.
    QImage page(40, 30, QImage::Format_ARGB32);
    page.fill(qRgba(0, 0, 0, 0));
    // Rows of 30 start at (4,4), so i up to 211 fills rows 4..11; each colour has its own red
    // value i, so all 212 are distinct.
    for (int i = 0; i < 212; ++i)
        page.setPixel(4 + i % 30, 4 + i / 30, qRgba(i, 255 - i, (i * 7) % 256, 255));
    for (int y = 20; y < 28; ++y)
        for (int x = 4; x < 20; ++x)
            page.setPixel(x, y, qRgba(0, 87, 255, 128));
    const Raster raster = rasterFromImage(page);
    // gifType 0 is traced as GIF89a and 1 as GIF87a; neither marks a transparent colour here.
    for (const int gifType : {0, 1}) {
        SCOPED_TRACE(gifType == 0 ? "GIF89a" : "GIF87a");
        imaging::SaveOptions options;
        options.fileType = 3;
        options.gifType = gifType;
        // ImageMagick writes a page within its pixel limits, giflib one beyond them.
        const QString path = scratchPath(QStringLiteral("shown%1.gif").arg(gifType));
        ASSERT_TRUE(imaging::savePage(path, raster, options).ok());
        const QString bigPath = scratchPath(QStringLiteral("big%1.gif").arg(gifType));
        // The second file holds the bytes gifwriter::encode returns, written out here without
        // going through savePage.
        const Result<QByteArray> big = imaging::formats::gifwriter::encode(raster, options);
        ASSERT_TRUE(big.ok());
        QFile bigFile(bigPath);
        ASSERT_TRUE(bigFile.open(QIODevice::WriteOnly) && bigFile.write(*big) == big->size());
        bigFile.close();
        for (const QString &file : {path, bigPath}) {
            SCOPED_TRACE(file.toStdString());
            const QImage read = readByGiftopnm(file);
            ASSERT_EQ(read.size(), page.size());
            // Mismatches are counted rather than asserted one by one, so a failure reports how
            // many pixels differ.
            int wrong = 0;
            for (int y = 0; y < page.height(); ++y)
                for (int x = 0; x < page.width(); ++x)
                    wrong += read.pixel(x, y) != onWhite(page.pixel(x, y));
            EXPECT_EQ(wrong, 0);
            EXPECT_EQ(read.pixel(0, 0), qRgb(255, 255, 255)) << "the transparent margin is paper";
            EXPECT_EQ(read.pixel(10, 24), qRgb(127, 171, 255)) << "the half-transparent block as shown";
            // Even the fully transparent margin at (0,0) reads as opaque, since the file holds no
            // transparent entry.
            EXPECT_EQ(identified(file, "%[fx:int(255*p{0,0}.a)]").toStdString(), "255") << "nothing is transparent";
        }
    }
}
