// Pictures shown as other programs show them (tests/data, made by make_crafted_files.py):
// each page is compared with another program's reading of the same file, or, where every
// other reader errs, with the colours the file was made of.

#include "platform/base/Raster.h"
#include "platform/codec/ImageCodec.h"
#include "support/ImageComparison.h"
#include "support/TestPaths.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace imaging;

namespace {

// What a program writes on its standard output (empty when it is missing or fails).
QByteArray outputOf(const QString &program, const QStringList &arguments)
{
    const QString found = QStandardPaths::findExecutable(program);
    if (found.isEmpty())
        return {};
    QProcess run;
    run.start(found, arguments);
    if (!run.waitForFinished(30000) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0)
        return {};
    return run.readAllStandardOutput();
}

// ImageMagick's reading, put upright as the file says (-auto-orient), as 8-bit RGBA.
QImage magickReading(const QString &path)
{
    return QImage::fromData(outputOf(QStringLiteral("convert"), {path, QStringLiteral("-auto-orient"), QStringLiteral("png32:-")}), "PNG");
}

// netpbm's reading of a TGA.
QImage tgatoppmReading(const QString &path)
{
    return QImage::fromData(outputOf(QStringLiteral("tgatoppm"), {path}), "PPM");
}

QImage ourReading(const QString &path, QSize reduceTo = {})
{
    const Result<DecodedPage> page = loadPage(path, LoadRequest{1, reduceTo});
    EXPECT_TRUE(page.ok()) << page.error().toStdString();
    return page.ok() ? page->raster.image : QImage();
}

QString copyInScratch(const QString &name, const QByteArray &bytes)
{
    const QString path = scratchPath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

QByteArray fixtureBytes(const char *name)
{
    QFile file(testDataPath(QString::fromLatin1(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The camera's photo with its EXIF orientation set to orientation.
QString photoTurned(int orientation)
{
    QByteArray jpeg = fixtureBytes("jpeg_exif_orientation_6.jpg");
    // The Orientation entry, little-endian: tag 0x0112, SHORT, count 1, then its value.
    const qsizetype entry = jpeg.indexOf(QByteArray("\x12\x01\x03\x00\x01\x00\x00\x00", 8));
    if (entry < 0)
        return {};
    jpeg[entry + 8] = char(orientation);
    return copyInScratch(QStringLiteral("photo-%1.jpg").arg(orientation), jpeg);
}

bool needsTools(std::initializer_list<const char *> tools)
{
    for (const char *tool : tools)
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return false;
    return true;
}

// A case of a table named after its file.
template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case> &info)
{
    return QString::fromLatin1(info.param.file).section(QLatin1Char('.'), 0, 0).toStdString();
}

// libjpeg's decode and ImageMagick's (libjpeg too, its own settings) differ by a few levels.
constexpr int kJpegTolerance = 6;

} // namespace

// A camera's photo is shown turned as its EXIF orientation says, in every one of the eight
// ways, as ImageMagick shows it; its facts and its thumbnail are of the upright photo.
TEST(ShownAsOthersShow, APhotoIsTurnedAsItsCameraSays)
{
    if (!needsTools({"convert"}))
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const QString path = photoTurned(orientation);
        ASSERT_FALSE(path.isEmpty());
        const QImage ours = ourReading(path);
        const QImage theirs = magickReading(path);
        ASSERT_FALSE(theirs.isNull());
        EXPECT_EQ(ours.size(), theirs.size());
        EXPECT_LE(largestDifference(ours, theirs), kJpegTolerance);
        const Result<FileInfo> info = fileInfo(path, 1);
        ASSERT_TRUE(info.ok());
        EXPECT_EQ(QSize(info->width, info->height), theirs.size());
        const QImage thumbnail = ourReading(path, QSize(10, 10));
        EXPECT_EQ(thumbnail.width() < thumbnail.height(), theirs.width() < theirs.height()) << "thumbnail " << thumbnail.width() << "x" << thumbnail.height();
        EXPECT_LE(std::max(thumbnail.width(), thumbnail.height()), 10);
    }
}

// Saved again with no edit, the photo shows in other programs as it did before.
TEST(ShownAsOthersShow, ASavedPhotoShowsInOtherProgramsAsTheOriginalDid)
{
    if (!needsTools({"convert"}))
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    const QString original = testDataPath(QStringLiteral("jpeg_exif_orientation_6.jpg"));
    const Result<DecodedPage> page = loadPage(original, LoadRequest{});
    ASSERT_TRUE(page.ok());
    const QString saved = scratchPath(QStringLiteral("saved.jpg"));
    SaveOptions options;
    options.fileType = 8;
    options.jpegLuminance = 2;
    options.jpegChrominance = 2;
    options.jpegSubsampling = 0;
    ASSERT_TRUE(savePage(saved, page->raster, options).ok());
    const QImage before = magickReading(original);
    const QImage after = magickReading(saved);
    ASSERT_EQ(before.size(), QSize(20, 40));
    EXPECT_EQ(after.size(), before.size());
    EXPECT_LE(largestDifference(after, before), 2 * kJpegTolerance);
}

namespace {

enum class Peer { Tgatoppm, ImageMagick };

struct TgaCase {
    const char *file;
    Peer peer;
};

class TgaOrigin : public ::testing::TestWithParam<TgaCase> {};

} // namespace

// A TGA's rows are placed as its origin bits say, and a colour map a true-colour page does
// not use is passed over: what netpbm's tgatoppm shows (it ignores the right-to-left bit,
// so ImageMagick, told to honour it, shows those).
TEST_P(TgaOrigin, RowsArePlacedAsTheHeaderSays)
{
    if (!needsTools({"tgatoppm", "convert"}))
        GTEST_SKIP() << "netpbm's tgatoppm or ImageMagick's convert is not installed";
    const QString path = testDataPath(QString::fromLatin1(GetParam().file));
    EXPECT_EQ(detectFileType(path), 1);
    const QImage theirs = GetParam().peer == Peer::Tgatoppm ? tgatoppmReading(path) : magickReading(path);
    ASSERT_FALSE(theirs.isNull());
    const QImage ours = ourReading(path);
    EXPECT_EQ(largestDifference(ours, theirs), 0);
    // Top row: red, green, blue, white.
    EXPECT_EQ(ours.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(ours.pixel(3, 0), qRgb(255, 255, 255));
}

INSTANTIATE_TEST_SUITE_P(Files, TgaOrigin,
                         ::testing::Values(TgaCase{"tga_origin_bottom_left.tga", Peer::Tgatoppm},
                                           TgaCase{"tga_true_colour_with_unused_colour_map.tga", Peer::Tgatoppm},
                                           TgaCase{"tga_origin_bottom_right.tga", Peer::ImageMagick},
                                           TgaCase{"tga_origin_top_right.tga", Peer::ImageMagick}),
                         caseName<TgaCase>);

// A TGA the program writes has a header that matches its rows: other readers read back
// the very page that was saved.
TEST(ShownAsOthersShow, ASavedTgaReadsBackAsItWasSaved)
{
    if (!needsTools({"tgatoppm"}))
        GTEST_SKIP() << "netpbm's tgatoppm is not installed";
    QImage page(5, 3, QImage::Format_RGB32);
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            page.setPixel(x, y, qRgb(x * 60, y * 120, 200 - x * 40));
    const QString path = scratchPath(QStringLiteral("saved.tga"));
    SaveOptions options;
    options.fileType = 1;
    ASSERT_TRUE(savePage(path, rasterFromImage(page), options).ok());
    EXPECT_EQ(largestDifference(tgatoppmReading(path), page), 0) << "netpbm";
    EXPECT_EQ(largestDifference(ourReading(path), page), 0);
}

// A 16-bit colour PNG with a transparent colour reads as libpng reads it (ImageMagick's
// reading): its channels in place, only that colour transparent.
TEST(ShownAsOthersShow, ASixteenBitPngWithATransparentColourReadsAsLibpngReadsIt)
{
    if (!needsTools({"convert"}))
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    const QString path = testDataPath(QStringLiteral("png_16bit_rgb_trns.png"));
    const QImage ours = ourReading(path);
    // 16 bits to 8 may round one level apart.
    EXPECT_LE(largestDifference(ours, magickReading(path)), 1);
    EXPECT_EQ(ours.pixel(0, 0), qRgba(255, 0, 0, 255));
    EXPECT_EQ(qAlpha(ours.pixel(0, 1)), 0);
    EXPECT_EQ(qAlpha(ours.pixel(1, 1)), 255);
}

namespace {

struct MaskedBmp {
    const char *file;
    bool lastTransparent;
};

class BmpMasks : public ::testing::TestWithParam<MaskedBmp> {};

} // namespace

// BMPs whose pixels are read by channel masks show every channel at full strength: each
// file holds red, green and blue at their largest, then all three. ImageMagick and netpbm
// misread several of these (254 for 255, a 1-bit alpha as half), so the file's own colours
// are the reference.
TEST_P(BmpMasks, EveryChannelReachesFullStrength)
{
    const QImage ours = ourReading(testDataPath(QString::fromLatin1(GetParam().file)));
    ASSERT_EQ(ours.size(), QSize(4, 1));
    EXPECT_EQ(ours.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(ours.pixel(1, 0), qRgb(0, 255, 0));
    EXPECT_EQ(ours.pixel(2, 0), qRgb(0, 0, 255));
    if (GetParam().lastTransparent)
        EXPECT_EQ(qAlpha(ours.pixel(3, 0)), 0);
    else
        EXPECT_EQ(ours.pixel(3, 0), qRgb(255, 255, 255));
}

INSTANTIATE_TEST_SUITE_P(Files, BmpMasks,
                         ::testing::Values(MaskedBmp{"bmp_bitfields_32bit_11_11_10.bmp", false},
                                           MaskedBmp{"bmp_bitfields_16bit_3_6_7.bmp", false},
                                           MaskedBmp{"bmp_bitfields_32bit_10_10_10_v4_header.bmp", false},
                                           MaskedBmp{"bmp_16bit_5_5_5_channels_at_31.bmp", false},
                                           MaskedBmp{"bmp_16bit_1_bit_alpha.bmp", true}),
                         caseName<MaskedBmp>);

// Headers Qt's readers misread: an OS/2 BMP whose palette is shorter than its depth
// allows, and an icon whose picture has a V5 header. Read as ImageMagick reads the BMP and
// as it reads the same icon with the classic header.
TEST(ShownAsOthersShow, PicturesBehindUncommonHeadersReadAsOtherProgramsReadThem)
{
    if (!needsTools({"convert"}))
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    const QString os2 = testDataPath(QStringLiteral("bmp_os2_palette_shorter_than_its_depth.bmp"));
    EXPECT_EQ(largestDifference(ourReading(os2), magickReading(os2)), 0);
    const QImage icon = ourReading(testDataPath(QStringLiteral("ico_entry_v5_header.ico")));
    EXPECT_EQ(largestDifference(icon, magickReading(testDataPath(QStringLiteral("ico_classic_header.ico")))), 0);
}

// A run-length BMP whose data ends before its last row is refused as truncated, not shown
// with made-up rows; a few bytes declaring a huge page never open one.
TEST(ShownAsOthersShow, ARunLengthBmpWhoseDataEndsEarlyIsRefused)
{
    for (const char *name : {"bmp_rle8_cut_short.bmp", "bmp_rle8_253_bytes_declares_2554x18803.bmp"}) {
        SCOPED_TRACE(name);
        const QString path = testDataPath(QString::fromLatin1(name));
        const Result<DecodedPage> page = loadPage(path, LoadRequest{});
        ASSERT_FALSE(page.ok()) << "opened as " << page->raster.width() << "x" << page->raster.height();
        EXPECT_EQ(page.error(), QStringLiteral("The BMP file \"%1\" is truncated.").arg(path));
        EXPECT_FALSE(loadPage(path, LoadRequest{1, QSize(32, 32)}).ok()) << "its thumbnail";
    }
}
