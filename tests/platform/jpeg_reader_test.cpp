// JPEG pages are decoded by libjpeg straight into the page's rows: every variant reads as
// Qt's own reader (the same libjpeg) reads it, a thumbnail is decoded at a reduced scale,
// and what libjpeg would not decode into colour or grey is left to Qt.
#include "platform/codec/ImageCodec.h"
#include "platform/codec/JpegReader.h"
#include "support/TestPaths.h"

#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// An empty result means ImageMagick's convert is not on the path, and the tests that need it skip.
QString convertTool()
{
    return QStandardPaths::findExecutable(QStringLiteral("convert"));
}

// Writes a 203x141 plasma fractal made with seed 7 to a scratch file, with the case's options
// placed before the output path. It returns the path, or an empty string if convert did not finish
// within 60 seconds or exited nonzero, which callers assert against.
QString magickJpeg(const QString &name, const QStringList &options)
{
    const QString path = scratchPath(name);
    QProcess run;
    run.start(convertTool(), QStringList{QStringLiteral("-size"), QStringLiteral("203x141"), QStringLiteral("plasma:fractal"),
                                         QStringLiteral("-seed"), QStringLiteral("7")}
                                 + options + QStringList{path});
    return run.waitForFinished(60000) && run.exitCode() == 0 ? path : QString();
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty array, which the decoder then has to reject.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QImage qtReading(const QString &path)
{
    // The format is forced to "jpeg", so the reference never depends on Qt guessing the format; it
    // gives a null image on failure.
    QImageReader reader(path, "jpeg");
    return reader.read();
}

} // namespace

TEST(JpegReader, EveryVariantReadsAsQtReadsIt)
{
    if (convertTool().isEmpty())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    struct Case {
        const char *name;
        QStringList options;
        QImage::Format format;
    };
    // Each case covers one encoding: three chroma subsamplings, progressive, restart markers and
    // two grey variants. Colour decodes to Format_RGB32 and grey to Format_Grayscale8.
    const Case cases[] = {
        {"baseline_420", {QStringLiteral("-quality"), QStringLiteral("90")}, QImage::Format_RGB32},
        {"baseline_444", {QStringLiteral("-sampling-factor"), QStringLiteral("1x1")}, QImage::Format_RGB32},
        {"baseline_422", {QStringLiteral("-sampling-factor"), QStringLiteral("2x1")}, QImage::Format_RGB32},
        {"progressive", {QStringLiteral("-interlace"), QStringLiteral("JPEG")}, QImage::Format_RGB32},
        {"restart_markers", {QStringLiteral("-define"), QStringLiteral("jpeg:restart-interval=3")}, QImage::Format_RGB32},
        {"grey", {QStringLiteral("-colorspace"), QStringLiteral("Gray")}, QImage::Format_Grayscale8},
        {"grey_progressive", {QStringLiteral("-colorspace"), QStringLiteral("Gray"), QStringLiteral("-interlace"), QStringLiteral("JPEG")},
         QImage::Format_Grayscale8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = magickJpeg(QLatin1String(c.name) + QStringLiteral(".jpg"), c.options);
        ASSERT_FALSE(path.isEmpty());
        // The optional is empty when the data is left to Qt (see the CMYK test). It holds a failed
        // Result when libjpeg rejects the data.
        const std::optional<Result<imaging::formats::jpeg::DecodedJpeg>> ours = imaging::formats::jpeg::decode(bytesOf(path));
        ASSERT_TRUE(ours.has_value());
        ASSERT_TRUE(ours->ok()) << ours->error().toStdString();
        EXPECT_EQ((*ours)->image.format(), c.format);
        EXPECT_EQ((*ours)->fullSize, QSize(203, 141));
        const QImage theirs = qtReading(path);
        ASSERT_FALSE(theirs.isNull());
        // Both images are brought to RGB32 so that a grey decode compares pixel for pixel with
        // whatever format Qt returns.
        EXPECT_EQ((*ours)->image.convertToFormat(QImage::Format_RGB32), theirs.convertToFormat(QImage::Format_RGB32));

        // Through the codec, the same page.
        const Result<imaging::DecodedPage> page = imaging::loadPage(path, imaging::LoadRequest{});
        ASSERT_TRUE(page.ok()) << page.error().toStdString();
        EXPECT_EQ(page->raster.image.convertToFormat(QImage::Format_RGB32), theirs.convertToFormat(QImage::Format_RGB32));
        // An intact file must record no damage.
        EXPECT_TRUE(page->damage.isEmpty());
    }
}

// A thumbnail is decoded by libjpeg at 1/2, 1/4 or 1/8 of the size, as small as still covers
// the box, then fitted to it.
TEST(JpegReader, AThumbnailIsDecodedAtAReducedScale)
{
    const QString path = scratchPath(QStringLiteral("large.jpg"));
    QImage large(1600, 1200, QImage::Format_RGB32);
    large.fill(qRgb(30, 140, 200));
    ASSERT_TRUE(large.save(path, "JPEG", 90));
    using imaging::formats::jpeg::decodedSize;
    // A scale is chosen only if its result still covers the fit of the image in the box. For
    // 1600x1200 into 300x300 the fit is 300x225, 1/8 gives only 200x150, and 1/4 gives 400x300.
    // For a 1000x1000 box even 1/2 (800x600) falls short of 1000x750, so full size is used. An
    // empty box means no reduction.
    EXPECT_EQ(decodedSize(QSize(1600, 1200), QSize(200, 200)), QSize(200, 150));
    EXPECT_EQ(decodedSize(QSize(1600, 1200), QSize(300, 300)), QSize(400, 300));
    EXPECT_EQ(decodedSize(QSize(1601, 1201), QSize(200, 200)), QSize(201, 151)) << "rounded up, 1/8 covers the box";
    EXPECT_EQ(decodedSize(QSize(1600, 1200), QSize(201, 201)), QSize(400, 300)) << "1/8 would fall short";
    EXPECT_EQ(decodedSize(QSize(1600, 1200), QSize(1000, 1000)), QSize(1600, 1200));
    EXPECT_EQ(decodedSize(QSize(1600, 1200), QSize()), QSize(1600, 1200));

    const std::optional<Result<imaging::formats::jpeg::DecodedJpeg>> reduced =
        imaging::formats::jpeg::decode(bytesOf(path), QSize(200, 200));
    ASSERT_TRUE(reduced && reduced->ok());
    EXPECT_EQ((*reduced)->image.size(), QSize(200, 150));
    // The full size stays the file's own even when the image is reduced.
    EXPECT_EQ((*reduced)->fullSize, QSize(1600, 1200));

    imaging::LoadRequest thumbnail;
    thumbnail.reduceTo = QSize(120, 120);
    // A 120x120 box decodes at 1/8 (200x150), then fits to 120x90, the centre of which is (60,45).
    const Result<imaging::DecodedPage> page = imaging::loadPage(path, thumbnail);
    ASSERT_TRUE(page.ok());
    EXPECT_TRUE(page->reduced);
    EXPECT_EQ(page->fullSize, QSize(1600, 1200));
    EXPECT_EQ(page->raster.image.size(), QSize(120, 90));
    const QRgb centre = page->raster.image.pixel(60, 45);
    // The tolerance of 3 allows for JPEG's lossy rounding of the flat fill.
    EXPECT_NEAR(qRed(centre), 30, 3);
    EXPECT_NEAR(qBlue(centre), 200, 3);
}

// CMYK data is Qt's to read (it knows Adobe's inverted CMYK); damaged data fails with
// libjpeg's words and data cut short still shows, with a note.
TEST(JpegReader, CmykIsLeftToQtAndDamageIsTold)
{
    if (convertTool().isEmpty())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    const QString cmyk = magickJpeg(QStringLiteral("cmyk.jpg"), {QStringLiteral("-colorspace"), QStringLiteral("CMYK")});
    ASSERT_FALSE(cmyk.isEmpty());
    // For CMYK the decoder declines with an empty optional, yet the page still loads at full size.
    EXPECT_FALSE(imaging::formats::jpeg::decode(bytesOf(cmyk)).has_value());
    const Result<imaging::DecodedPage> page = imaging::loadPage(cmyk, imaging::LoadRequest{});
    ASSERT_TRUE(page.ok()) << page.error().toStdString();
    EXPECT_EQ(page->raster.image.size(), QSize(203, 141));

    const std::optional<Result<imaging::formats::jpeg::DecodedJpeg>> notJpeg =
        imaging::formats::jpeg::decode(QByteArray("\xFF\xD8\xFF\xE0 this is not really a JPEG"));
    ASSERT_TRUE(notJpeg.has_value());
    EXPECT_FALSE(notJpeg->ok());
    EXPECT_FALSE(notJpeg->error().isEmpty());

    const Result<imaging::DecodedPage> cut = imaging::loadPage(testDataPath(QStringLiteral("jpeg_cut_short.jpg")), {});
    ASSERT_TRUE(cut.ok()) << cut.error().toStdString();
    // A truncated file still loads, with the damage noted instead of an error.
    EXPECT_FALSE(cut->damage.isEmpty());
}

// A large picture of one scan is decoded by several threads, a band of rows each: the
// picture is the one Qt's reader decodes, whatever its height and the number of bands.
TEST(JpegReader, ALargePictureDecodedInBandsIsTheSamePicture)
{
    // The odd dimensions and per-pixel pattern mean the bands split unevenly (1703 rows do not
    // divide by 2 or 3), so any seam or misplaced row shows up as a mismatch.
    QImage picture(2501, 1703, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb((x * 7 + y) & 0xFF, (y * 3) & 0xFF, ((x ^ y) * 5) & 0xFF));
    for (const bool grey : {false, true}) {
        SCOPED_TRACE(grey ? "grey" : "colour");
        const QString path = scratchPath(grey ? QStringLiteral("large-grey.jpg") : QStringLiteral("large.jpg"));
        ASSERT_TRUE((grey ? picture.convertToFormat(QImage::Format_Grayscale8) : picture).save(path, "JPEG", 85));
        const QImage theirs = qtReading(path).convertToFormat(QImage::Format_RGB32);
        for (const int bands : {1, 2, 3}) {
            SCOPED_TRACE(bands);
            const std::optional<Result<imaging::formats::jpeg::DecodedJpeg>> ours =
                imaging::formats::jpeg::decode(bytesOf(path), QSize(), bands);
            ASSERT_TRUE(ours && ours->ok());
            EXPECT_EQ((*ours)->image.convertToFormat(QImage::Format_RGB32), theirs);
        }
    }
}
