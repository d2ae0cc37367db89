/*
 * Saves a colour page as a JPEG-compressed TIFF under various chrominance, luminance, progressive,
 * subsampling and grey settings, then checks the file with outside tools. tiffinfo reads the TIFF
 * tags, djpeg reads the raw bytes of the first strip as a JPEG of its own for the frame type,
 * sampling and quantisation tables, and ImageMagick's convert and the program's own loader read
 * the pixels back. The last test saves a tall page and checks a point in its short final strip.
 */
#include "platform/codec/ImageCodec.h"
#include "support/TestPaths.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <tiffio.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

QString run(const QString &tool, const QStringList &arguments)
{
    // Finds the tool on PATH and waits up to 20 seconds. It returns stdout and stderr joined, so a
    // report on either stream can be searched; it returns an empty string when the tool is not
    // found.
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        return {};
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(20000);
    return QString::fromLocal8Bit(process.readAllStandardOutput() + process.readAllStandardError());
}

// A colour page with smooth gradients, so every quantisation table is used.
QImage colourPage()
{
    QImage page(96, 80, QImage::Format_RGB32);
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            page.setPixel(x, y, qRgb(x * 255 / 95, y * 255 / 79, (x + y) % 256));
    return page;
}

// The coded data of the file's first strip as it is stored: a JPEG stream of its own.
QString firstStripAsJpeg(const QString &tiffPath)
{
    TIFF *tif = TIFFOpen(QFile::encodeName(tiffPath).constData(), "r");
    if (!tif)
        return {};
    // A negative size is clamped to 0 so the vector is never sized from it. A failed or empty read
    // gives an empty path, which the callers assert against.
    const tmsize_t size = TIFFRawStripSize(tif, 0);
    std::vector<char> bytes(size_t(std::max<tmsize_t>(size, 0)));
    const tmsize_t read = size > 0 ? TIFFReadRawStrip(tif, 0, bytes.data(), size) : 0;
    TIFFClose(tif);
    const QString out = tiffPath + QStringLiteral(".strip.jpg");
    QFile file(out);
    if (read <= 0 || !file.open(QIODevice::WriteOnly))
        return {};
    file.write(bytes.data(), read);
    return out;
}

// The first entry of quantisation table `table` as djpeg reports it.
int firstQuantisationValue(const QString &djpegReport, int table)
{
    // Matches the table's header in djpeg's report and captures the first number after its
    // precision; -1 when the table is missing, so that table's expected value fails.
    const QRegularExpression pattern(QStringLiteral("Define Quantization Table %1\\s+precision \\d+\\s+(\\d+)").arg(table));
    const QRegularExpressionMatch match = pattern.match(djpegReport);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

} // namespace

TEST(TiffJpegOptions, ChrominanceAndSubsamplingReachTheFileAsForJpegAndStripsStayBaseline)
{
    struct Case {
        const char *name;
        int chrominance;
        int luminance;
        bool progressive;
        int subsampling;
        const char *tiffSampling;   // tiffinfo's YCbCr subsampling line
        const char *frame;          // djpeg's start-of-frame marker: c0 baseline
        const char *lumaSampling;   // djpeg's sampling of component 1
        int lumaTable;              // first entry of each quantisation table
        int chromaTable;
    };
    // Factor 8 is quality 90 (16 scaled to 3), factor 40 quality 50 (17 kept), factor 11 quality
    // 86 (16 scaled to 4, 17 to 5). Progressive scans are not allowed in a TIFF (libtiff warns
    // of them to every reader), so a page asked to be progressive is written baseline; nor is
    // vertical-only subsampling (vertical must not exceed horizontal), so that page's colours
    // are not subsampled.
    const Case cases[] = {
        {"defaults", 11, 8, false, 2, "YCbCr Subsampling: 2, 2", "0xc0", "2hx2v", 3, 5},
        {"coarse chroma, progressive, vertical", 40, 8, true, 3, "YCbCr Subsampling: 1, 1", "0xc0", "1hx1v", 3, 17},
        {"horizontal", 8, 40, false, 1, "YCbCr Subsampling: 2, 1", "0xc0", "2hx1v", 16, 3},
        {"none", 11, 8, true, 0, "YCbCr Subsampling: 1, 1", "0xc0", "1hx1v", 3, 5},
    };
    // Numbers each file, so no case overwrites an earlier one's output.
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        imaging::SaveOptions options;
        options.fileType = 4;
        options.tiffCompression = 6;
        options.jpegChrominance = c.chrominance;
        options.jpegLuminance = c.luminance;
        options.jpegProgressive = c.progressive;
        options.jpegSubsampling = c.subsampling;
        const QString path = scratchPath(QStringLiteral("jpeg%1.tif").arg(++n));
        const QImage page = colourPage();
        ASSERT_TRUE(imaging::savePage(path, rasterFromImage(page), options).ok());

        const QString info = run(QStringLiteral("tiffinfo"), {path});
        EXPECT_TRUE(info.contains(QStringLiteral("Compression Scheme: JPEG"))) << info.toStdString();
        EXPECT_TRUE(info.contains(QString::fromLatin1(c.tiffSampling))) << info.toStdString();

        // The first strip's undecoded bytes go to djpeg as a JPEG file.
        const QString strip = firstStripAsJpeg(path);
        ASSERT_FALSE(strip.isEmpty());
        const QString report = run(QStringLiteral("djpeg"), {QStringLiteral("-verbose"), QStringLiteral("-verbose"),
                                                              QStringLiteral("-outfile"), QStringLiteral("/dev/null"), strip});
        // Every case expects 0xc0, including the two that ask for progressive scans.
        EXPECT_TRUE(report.contains(QStringLiteral("Start Of Frame ") + QString::fromLatin1(c.frame))) << report.toStdString();
        EXPECT_TRUE(report.contains(QStringLiteral("Component 1: ") + QString::fromLatin1(c.lumaSampling)))
            << report.toStdString();
        EXPECT_EQ(firstQuantisationValue(report, 0), c.lumaTable);
        EXPECT_EQ(firstQuantisationValue(report, 1), c.chromaTable);

        // Another reader and the program itself read the page back close to what was saved.
        EXPECT_TRUE(run(QStringLiteral("tiffinfo"), {QStringLiteral("-D"), path}).contains(QStringLiteral("JPEG")));
        const Result<imaging::DecodedPage> back = imaging::loadPage(path, {1, {}});
        ASSERT_TRUE(back.ok()) << back.error().toStdString();
        const QImage read = back->raster.image.convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(read.size(), page.size());
        // The summed difference over three channels must be at most 40 at each of three points
        // spread over the page.
        for (const QPoint p : {QPoint(10, 10), QPoint(80, 20), QPoint(50, 70)}) {
            const QRgb a = page.pixel(p), b = read.pixel(p);
            EXPECT_LE(std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)), 40)
                << p.x() << "," << p.y();
        }
        // convert must report the full 96×80, showing that a second decoder reads the file whole.
        const QString converted = run(QStringLiteral("convert"), {path, QStringLiteral("-format"), QStringLiteral("%wx%h"), QStringLiteral("info:")});
        EXPECT_EQ(converted.trimmed().toStdString(), "96x80") << converted.toStdString();
    }
}

// With jpegGrayscale the page is written as min-is-black with one JPEG component. It stays
// baseline despite the progressive request, and luminance factor 40 gives a first table entry of
// 16.
TEST(TiffJpegOptions, GreyScaleWritesOneBaselineComponentWithTheLuminanceTable)
{
    imaging::SaveOptions options;
    options.fileType = 4;
    options.tiffCompression = 6;
    options.jpegGrayscale = true;
    options.jpegLuminance = 40;
    options.jpegProgressive = true;
    const QString path = scratchPath(QStringLiteral("grey.tif"));
    ASSERT_TRUE(imaging::savePage(path, rasterFromImage(colourPage()), options).ok());
    const QString info = run(QStringLiteral("tiffinfo"), {path});
    EXPECT_TRUE(info.contains(QStringLiteral("Photometric Interpretation: min-is-black"))) << info.toStdString();
    const QString report = run(QStringLiteral("djpeg"), {QStringLiteral("-verbose"), QStringLiteral("-verbose"),
                                                          QStringLiteral("-outfile"), QStringLiteral("/dev/null"),
                                                          firstStripAsJpeg(path)});
    EXPECT_TRUE(report.contains(QStringLiteral("Start Of Frame 0xc0"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("components=1"))) << report.toStdString();
    EXPECT_EQ(firstQuantisationValue(report, 0), 16);
    const Result<imaging::DecodedPage> back = imaging::loadPage(path, {1, {}});
    ASSERT_TRUE(back.ok()) << back.error().toStdString();
    EXPECT_EQ(back->raster.image.size(), QSize(96, 80));
}

TEST(TiffJpegOptions, APageOfManyStripsReadsBackWholeIncludingItsShortLastStrip)
{
    // With strips of 64 rows, 700 rows make 10 full strips (640 rows) and a last strip of 60; the
    // red band from row 650 lies entirely within that last strip.
    QImage page(1200, 700, QImage::Format_RGB32);
    page.fill(qRgb(40, 160, 90));
    for (int y = 650; y < 700; ++y)
        for (int x = 0; x < 1200; ++x)
            page.setPixel(x, y, qRgb(200, 30, 30));
    imaging::SaveOptions options;
    options.fileType = 4;
    options.tiffCompression = 6;
    // Uses the same subsampling setting that the first test expects tiffinfo to show as 1, 1.
    options.jpegSubsampling = 3;
    const QString path = scratchPath(QStringLiteral("tall.tif"));
    ASSERT_TRUE(imaging::savePage(path, rasterFromImage(page), options).ok());
    const QString info = run(QStringLiteral("tiffinfo"), {path});
    EXPECT_TRUE(info.contains(QStringLiteral("Rows/Strip: 64"))) << info.toStdString();
    // Samples red at (600,690) in the short last strip and green at (600,10) in the first; int(255
    // × value) gives levels from 0 to 255.
    const QString bottom = run(QStringLiteral("convert"), {path, QStringLiteral("-format"),
                                                           QStringLiteral("%[fx:int(255*p{600,690}.r)] %[fx:int(255*p{600,10}.g)]"),
                                                           QStringLiteral("info:")});
    const QStringList values = bottom.trimmed().split(QLatin1Char(' '));
    ASSERT_EQ(values.size(), 2) << bottom.toStdString();
    // Both must land within 8 of the saved colours, allowing for JPEG loss.
    EXPECT_NEAR(values[0].toInt(), 200, 8);
    EXPECT_NEAR(values[1].toInt(), 160, 8);
    const Result<imaging::DecodedPage> back = imaging::loadPage(path, {1, {}});
    ASSERT_TRUE(back.ok()) << back.error().toStdString();
    // The program's own loader must also read the last strip's red.
    EXPECT_NEAR(qRed(back->raster.image.pixel(600, 690)), 200, 8);
}
