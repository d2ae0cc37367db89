// Files other programs write in ways Image Sorvane once refused (tests/data, made by
// make_foreign_files.sh): each is read, and its pixels are what ImageMagick's convert
// reads from the same file.

#include "platform/codec/GifFrames.h"
#include "platform/codec/ImageCodec.h"
#include "support/ImageComparison.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <tiffio.h>

using namespace imaging;

namespace {

QString convertTool()
{
    return QStandardPaths::findExecutable(QStringLiteral("convert"));
}

// Every frame or page ImageMagick reads from source ("file" or "file[2]"), composed as an
// animation shows them when coalesce is set, as 8-bit RGBA.
QList<QImage> magickReading(const QString &source, bool coalesce = false)
{
    const QString folder = scratchPath(QStringLiteral("magick-%1").arg(qHash(source)));
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    QStringList args{source};
    if (coalesce)
        args << QStringLiteral("-coalesce");
    // Some BMP headers give ImageMagick a gamma its PNG writer cannot store; the pixels need none.
    args << QStringLiteral("-define") << QStringLiteral("png:exclude-chunks=gAMA,cHRM") << QStringLiteral("-scene")
         << QStringLiteral("0") << QStringLiteral("png32:%1/frame-%d.png").arg(folder);
    QProcess run;
    run.start(convertTool(), args);
    if (!run.waitForFinished(30000))
        return {};
    QList<QImage> frames;
    for (int i = 0;; ++i) {
        const QImage frame(QStringLiteral("%1/frame-%2.png").arg(folder).arg(i));
        if (frame.isNull())
            break;
        frames.append(frame.convertToFormat(QImage::Format_ARGB32));
    }
    return frames;
}

struct ForeignCase {
    const char *file;
    int fileType;
    int pages;
    int page;
    bool animation;   // frames composed as the GIF's disposal rules say
};

// Rounding 16 bits down to 8 may differ by one between libtiff and ImageMagick.
constexpr int kTolerance = 1;

const ForeignCase kCases[] = {
    {"tiff_grey_12bit.tif", 4, 1, 1, false},
    {"tiff_rgb_16bit.tif", 16, 1, 1, false},
    {"tiff_rgb_32bit.tif", 4, 1, 1, false},
    {"tiff_rgb_32bit_float.tif", 4, 1, 1, false},
    {"tiff_cmyk_16bit.tif", 19, 1, 1, false},
    {"tiff_cmyk_jpeg.tif", 18, 1, 1, false},
    {"tiff_second_page_12bit.tif", 4, 2, 1, false},
    {"tiff_second_page_12bit.tif", 4, 2, 2, false},
    {"gif_four_frames_disposals.gif", 3, 4, 1, true},
    {"gif_four_frames_disposals.gif", 3, 4, 2, true},
    {"gif_four_frames_disposals.gif", 3, 4, 3, true},
    {"gif_four_frames_disposals.gif", 3, 4, 4, true},
    {"gif_70_frames.gif", 3, 70, 35, true},
    {"gif_70_frames.gif", 3, 70, 70, true},
    {"bmp_info_header_44.bmp", 5, 1, 1, false},
    {"bmp_info_header_52.bmp", 5, 1, 1, false},
    {"bmp_info_header_56.bmp", 5, 1, 1, false},
    {"ico_entry_bit_count_3.ico", 20, 2, 1, false},
    {"ico_entry_reserved_set.ico", 20, 1, 1, false},
    {"ico_count_beyond_entries.ico", 20, 2, 1, false},
    {"ico_count_beyond_entries.ico", 20, 2, 2, false},
    {"pbm_plain_without_separators.pbm", 23, 1, 1, false},
    {"jpeg_data_after_end_marker.jpg", 8, 1, 1, false},
    {"jpeg_stray_bytes_between_segments.jpg", 8, 1, 1, false},
};

class ForeignFileTest : public ::testing::TestWithParam<ForeignCase> {};

} // namespace

TEST_P(ForeignFileTest, ReadsWhatImageMagickReads)
{
    const ForeignCase &c = GetParam();
    if (convertTool().isEmpty())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    const QString path = testDataPath(QString::fromLatin1(c.file));
    EXPECT_EQ(detectFileType(path), c.fileType);
    const Result<int> pages = pageCount(path);
    ASSERT_TRUE(pages.ok()) << pages.error().toStdString();
    EXPECT_EQ(*pages, c.pages);

    LoadRequest request;
    request.page = c.page;
    const Result<DecodedPage> page = loadPage(path, request);
    ASSERT_TRUE(page.ok()) << page.error().toStdString();
    EXPECT_TRUE(page->damage.isEmpty()) << page->damage.toStdString();
    const Result<FileInfo> info = fileInfo(path, c.page);
    ASSERT_TRUE(info.ok()) << info.error().toStdString();
    EXPECT_EQ(QSize(info->width, info->height), page->raster.image.size());

    const QList<QImage> theirs = c.animation ? magickReading(path, true)
                                             : magickReading(QStringLiteral("%1[%2]").arg(path).arg(c.page - 1));
    const qsizetype index = c.animation ? c.page - 1 : 0;
    ASSERT_GT(theirs.size(), index) << "ImageMagick read no such page";
    const int difference = largestDifference(page->raster.image, theirs[index]);
    EXPECT_GE(difference, 0) << "the sizes differ";
    EXPECT_LE(difference, kTolerance);

    // A thumbnail of the page is made the same way.
    request.reduceTo = QSize(8, 8);
    const Result<DecodedPage> thumb = loadPage(path, request);
    ASSERT_TRUE(thumb.ok()) << thumb.error().toStdString();
    EXPECT_FALSE(thumb->raster.isNull());
}

INSTANTIATE_TEST_SUITE_P(OtherProgramsFiles, ForeignFileTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ForeignCase> &info) {
                             QString name = QString::fromLatin1(info.param.file).section(QLatin1Char('.'), 0, 0);
                             return (name + QStringLiteral("_page%1").arg(info.param.page)).toStdString();
                         });

namespace {

// An animation the benchmark writes: frames of 64 x 48 that cover the screen with holes
// (a transparent colour) and take turns at the three ways of disposal.
QString benchAnimation(const QString &name, int frames)
{
    const QString path = scratchPath(name);
    QProcess bench;
    bench.start(QStringLiteral(SORVANE_BUILD_DIR "/sorvane_bench"),
                {QStringLiteral("--make-gif"), QString::number(frames), path, QStringLiteral("64x48")});
    return bench.waitForFinished(60000) && bench.exitCode() == 0 ? path : QString();
}

QImage pageOf(const QString &path, int page, QSize reduceTo = {})
{
    const Result<DecodedPage> loaded = loadPage(path, LoadRequest{page, reduceTo});
    EXPECT_TRUE(loaded.ok()) << page << ": " << loaded.error().toStdString();
    return loaded.ok() ? loaded->raster.image : QImage();
}

} // namespace

// Page k of an animation is frame k drawn over what frames 1 to k-1 left: read in order, the
// pages of a long one decode every frame once, not frames 1 to k again for each page.
TEST(ForeignFiles, ThePagesOfALongAnimationReadInOrderDecodeEveryFrameOnce)
{
    if (convertTool().isEmpty())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    constexpr int kFrames = 300;
    const QString path = benchAnimation(QStringLiteral("animation.gif"), kFrames);
    ASSERT_FALSE(path.isEmpty());
    const QList<QImage> theirs = magickReading(path, true);
    ASSERT_EQ(theirs.size(), kFrames);

    const quint64 before = formats::gif::framesDecoded();
    QList<QImage> pages;
    for (int page = 1; page <= kFrames; ++page) {
        pages.append(pageOf(path, page));
        // The page's thumbnail, asked for next, is made from the same composed frame.
        pageOf(path, page, QSize(8, 8));
    }
    EXPECT_EQ(formats::gif::framesDecoded() - before, quint64(kFrames));
    for (int page = 1; page <= kFrames; ++page)
        ASSERT_LE(largestDifference(pages[page - 1], theirs[page - 1]), kTolerance) << "page " << page;

    // Out of order, each page is still what it is in order.
    for (const int page : {300, 7, 8, 150, 2, 299})
        EXPECT_EQ(pageOf(path, page), pages[page - 1]) << "page " << page;
}

// What is kept of a file's frames is for that file as it was: another file put under the
// same name is composed from its own first frame.
TEST(ForeignFiles, AnAnimationReplacedUnderItsNameIsComposedAfresh)
{
    if (convertTool().isEmpty())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    const QString path = benchAnimation(QStringLiteral("replaced.gif"), 20);
    ASSERT_FALSE(path.isEmpty());
    for (int page = 1; page <= 10; ++page)
        pageOf(path, page);
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::copy(testDataPath(QStringLiteral("gif_70_frames.gif")), path));
    const QList<QImage> theirs = magickReading(path, true);
    ASSERT_GT(theirs.size(), 11);
    EXPECT_LE(largestDifference(pageOf(path, 11), theirs[10]), kTolerance);
}

TEST(ForeignFiles, GifFramesAreComposedOverWhatTheEarlierOnesLeft)
{
    // Frame 2 (red at 2,2, disposed as "previous") is gone again in frame 3, whose blue
    // square (disposed as "background") is gone in frame 4, cleared to transparent as
    // browsers show it, while the white of frame 1 stays around it.
    const QString path = testDataPath(QStringLiteral("gif_four_frames_disposals.gif"));
    QList<QImage> frames;
    for (int page = 1; page <= 4; ++page) {
        LoadRequest request;
        request.page = page;
        const Result<DecodedPage> loaded = loadPage(path, request);
        ASSERT_TRUE(loaded.ok()) << loaded.error().toStdString();
        frames.append(loaded->raster.image.convertToFormat(QImage::Format_ARGB32));
    }
    EXPECT_EQ(frames[1].pixel(3, 3), qRgb(255, 0, 0));
    EXPECT_EQ(frames[2].pixel(3, 3), qRgb(255, 255, 255));
    EXPECT_EQ(frames[2].pixel(11, 4), qRgb(0, 0, 255));
    EXPECT_EQ(frames[3].pixel(1, 1), qRgb(0, 128, 0));
    EXPECT_EQ(frames[3].pixel(18, 8), qRgb(255, 255, 255));
    EXPECT_EQ(qAlpha(frames[3].pixel(11, 4)), 0) << "the blue square was disposed of to the background";

    LoadRequest beyond;
    beyond.page = 5;
    EXPECT_FALSE(loadPage(path, beyond).ok());
}

TEST(ForeignFiles, DamagedJpegsShowWhatDecodesAndSaySo)
{
    if (convertTool().isEmpty())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    const QString cut = testDataPath(QStringLiteral("jpeg_cut_short.jpg"));
    const QString junk = testDataPath(QStringLiteral("jpeg_junk_before_start.jpg"));
    const QString damaged = QStringLiteral(
        "The JPEG file \"%1\" is damaged: Image Sorvane shows as much of its picture as can be read.");

    // Cut short: the rows that are there match ImageMagick's reading of the same file.
    EXPECT_EQ(detectFileType(cut), 8);
    const Result<DecodedPage> partial = loadPage(cut, LoadRequest());
    ASSERT_TRUE(partial.ok()) << partial.error().toStdString();
    EXPECT_EQ(partial->damage, damaged.arg(cut));
    const QList<QImage> theirsCut = magickReading(cut);
    ASSERT_EQ(theirsCut.size(), 1);
    EXPECT_EQ(largestDifference(partial->raster.image, theirsCut[0], 8), 0);

    // Junk before the start: the whole picture, as ImageMagick reads the JPEG behind it.
    EXPECT_EQ(detectFileType(junk), 8);
    const Result<DecodedPage> whole = loadPage(junk, LoadRequest());
    ASSERT_TRUE(whole.ok()) << whole.error().toStdString();
    EXPECT_EQ(whole->damage, damaged.arg(junk));
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QString stripped = scratchPath(QStringLiteral("stripped.jpg"));
    QFile out(stripped);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes.mid(bytes.indexOf("\xff\xd8\xff")));
    out.close();
    const QList<QImage> theirsWhole = magickReading(stripped);
    ASSERT_EQ(theirsWhole.size(), 1);
    EXPECT_EQ(largestDifference(whole->raster.image, theirsWhole[0]), 0);
    const Result<FileInfo> info = fileInfo(junk, 1);
    ASSERT_TRUE(info.ok()) << info.error().toStdString();
    EXPECT_EQ(QSize(info->width, info->height), QSize(64, 48));

    // Behind junk, with a header longer than the bytes the content test reads first.
    const QString longHeader = testDataPath(QStringLiteral("jpeg_junk_before_long_header.jpg"));
    EXPECT_EQ(detectFileType(longHeader), 8);
    const Result<DecodedPage> red = loadPage(longHeader, LoadRequest());
    ASSERT_TRUE(red.ok()) << red.error().toStdString();
    EXPECT_EQ(red->damage, damaged.arg(longHeader));
    EXPECT_EQ(red->raster.image.size(), QSize(16, 8));
    EXPECT_GT(qRed(red->raster.image.pixel(8, 4)), 240);
}

TEST(ForeignFiles, SamplesWiderThan8BitsAreToldInTheFileFacts)
{
    struct Case { const char *file; int page; int bitsPerSample; bool wider; };
    const Case cases[] = {
        {"tiff_rgb_16bit.tif", 1, 16, true},
        {"tiff_grey_12bit.tif", 1, 12, true},
        {"tiff_second_page_12bit.tif", 1, 8, true},   // the file holds a 12-bit page 2
        {"tiff_second_page_12bit.tif", 2, 12, true},
        {"png_16bit.png", 1, 16, true},
        {"gif_four_frames_disposals.gif", 1, 0, false},
        {"jpeg_data_after_end_marker.jpg", 1, 0, false},
        {"bmp_info_header_52.bmp", 1, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = testDataPath(QString::fromLatin1(c.file));
        const Result<FileInfo> info = fileInfo(path, c.page);
        ASSERT_TRUE(info.ok()) << info.error().toStdString();
        EXPECT_EQ(info->bitsPerSample, c.bitsPerSample);
        EXPECT_EQ(storesMoreThan8BitsPerSample(path), c.wider);
    }
    // The page itself keeps 8 bits a sample.
    const Result<DecodedPage> page = loadPage(testDataPath(QStringLiteral("png_16bit.png")), LoadRequest());
    ASSERT_TRUE(page.ok());
    EXPECT_EQ(page->raster.bitsPerPixel, 24);
}


// ImageMagick reads a 12-bit TIFF through its own TIFF coder, whose libtiff message
// handlers write into the exception of the read under way. Once the read is over, a
// message libtiff gives anyone else on the same thread must go nowhere, not into the
// freed exception (which aborted the program, or corrupted its memory).
TEST(ForeignFiles, LibtiffMessagesAfterAnImageMagickTiffReadGoNowhere)
{
    const Result<DecodedPage> page = loadPage(testDataPath(QStringLiteral("tiff_grey_12bit.tif")), LoadRequest());
    ASSERT_TRUE(page.ok()) << page.error().toStdString();
    const QString notTiff = scratchPath(QStringLiteral("not-a-tiff.tif"));
    QFile text(notTiff);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("this is no TIFF file at all");
    text.close();
    // libtiff reports "Not a TIFF file" through its process-wide error handler.
    EXPECT_EQ(TIFFOpen(QFile::encodeName(notTiff).constData(), "r"), nullptr);
    // The next ImageMagick read still has its own messages.
    const Result<DecodedPage> again = loadPage(testDataPath(QStringLiteral("tiff_second_page_12bit.tif")), LoadRequest{2, {}});
    EXPECT_TRUE(again.ok()) << again.error().toStdString();
}
