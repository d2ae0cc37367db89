/*
 * Builds sample files in many formats, made with ImageMagick, with Qt's writers or from
 * hand-assembled bytes, and checks that detectFileType gives each one its expected code. Every
 * maker returns a path, and the lambdas in the case table run only when a test walks the table,
 * after Magick::InitializeMagick. For each recognised code except TIFF, loadPage and fileInfo must
 * also succeed, report that code and agree on the page size. Files with code 0 must fail to load
 * with a message.
 */
#include "platform/codec/ImageCodec.h"
#include "platform/SampleImages.h"
#include "support/TestPaths.h"

#include <Magick++.h>

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <functional>

using namespace imaging;

// Files written by other libraries than our writers (ImageMagick, Qt, hand-made bytes),
// each recognised by content alone: every file is named ".ach", as archived documents are.
namespace {

QString target(const char *name)
{
    // Every generated file gets the same ".ach" extension, so only its bytes can tell detection
    // what it is.
    return scratchPath(QStringLiteral("%1.ach").arg(QLatin1String(name)));
}

// The tweak runs on the Magick image before encoding, so a case can change compression, colour
// space or image type. The magick string picks ImageMagick's coder.
QString withMagick(const char *name, const char *magick, const QImage &source,
                   const std::function<void(Magick::Image &)> &tweak = {})
{
    const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
    QByteArray packed;
    // QImage pads each scan line to a multiple of 4 bytes, but ImageMagick's "RGB" CharPixel
    // import expects tightly packed rows. A 37-pixel row is 111 bytes of pixels in a 112-byte scan
    // line, so only width * 3 bytes of each line are copied.
    for (int y = 0; y < rgb.height(); ++y)
        packed.append(reinterpret_cast<const char *>(rgb.constScanLine(y)), rgb.width() * 3);
    Magick::Image image(size_t(rgb.width()), size_t(rgb.height()), "RGB", Magick::CharPixel, packed.constData());
    if (tweak)
        tweak(image);
    Magick::Blob blob;
    image.write(&blob, magick);
    const QString path = target(name);
    samples::writeAll(path, QByteArray(static_cast<const char *>(blob.data()), qsizetype(blob.length())));
    return path;
}

// Encodes into memory rather than a file, so callers such as withExif can splice the bytes before
// saving them. The tweak must set writer options before write() is called.
QByteArray withQt(const QImage &image, const char *format, const std::function<void(QImageWriter &)> &tweak = {})
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (tweak)
        tweak(writer);
    writer.write(image);
    return buffer.data();
}

QString bytesFile(const char *name, const QByteArray &bytes)
{
    const QString path = target(name);
    samples::writeAll(path, bytes);
    return path;
}

// An APP1 EXIF segment (a minimal little-endian TIFF header with no entries, then
// padding standing for a camera's thumbnail) right after SOI.
QByteArray withExif(const QByteArray &jpeg, int padding = 0)
{
    // After the "Exif\0\0" identifier comes an 8-byte little-endian TIFF header pointing to its
    // first IFD at offset 8, then a zero entry count. Any padding follows as zero bytes.
    const QByteArray payload = QByteArray("Exif\0\0", 6) + QByteArray("II*\0\x08\0\0\0\0\0", 10) + QByteArray(padding, '\0');
    // A JPEG segment length counts its own two length bytes but not the marker. With no padding
    // the payload is 16 bytes, so the length is 18. With 40000 bytes of padding it is 40018, which
    // still fits the 16-bit field.
    const int length = int(payload.size()) + 2;
    QByteArray segment("\xff\xe1");
    segment.append(char(length >> 8)).append(char(length & 0xff)).append(payload);
    // The first two bytes are SOI, so the APP1 segment becomes the first segment after it.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

QByteArray jpegByQt(bool progressive)
{
    return withQt(samples::colour(), "jpeg", [&](QImageWriter &w) { w.setProgressiveScanWrite(progressive); });
}

QString dcxByMagick()
{
    std::vector<Magick::Image> pages;
    for (const char *colour : {"white", "black"})
        pages.emplace_back(Magick::Geometry(20, 10), Magick::Color(colour));
    Magick::Blob blob;
    // writeImages takes the coder from the first image.
    pages.front().magick("DCX");
    // The last argument (adjoin) puts both frames into one multi-page blob. That gives a two-entry
    // page table: page 1 is white, page 2 is black.
    Magick::writeImages(pages.begin(), pages.end(), &blob, true);
    return bytesFile("magick_dcx", QByteArray(static_cast<const char *>(blob.data()), qsizetype(blob.length())));
}

QString pdfByQt()
{
    const QString path = target("qt_pdf");
    QPdfWriter writer(path);
    // At 72 dpi one painter unit is one point, which is what the PDF test's rectangle coordinates
    // rely on.
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.fillRect(QRect(10, 10, 100, 50), Qt::blue);
    // Ending the painter completes the PDF before its path is handed out.
    painter.end();
    return path;
}

// A DOS EPS binary: 30-byte header, then the PostScript, then a TIFF preview.
QString dosEps(bool withPreview)
{
    const QByteArray ps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 37 23\nshowpage\n";
    const QByteArray tiff = withPreview ? withQt(samples::grey(), "tiff") : QByteArray();
    // The header totals 4 + 6 * 4 + 2 = 30 bytes: magic, then six little-endian words, then a
    // 0xFFFF checksum. That is why the PostScript offset written first is 30.
    QByteArray header("\xc5\xd0\xd3\xc6", 4);
    auto le32 = [&](quint32 v) { for (int i = 0; i < 4; ++i) header.append(char((v >> (8 * i)) & 0xff)); };
    le32(30);
    le32(quint32(ps.size()));
    // The WMF preview offset and length are both zero: no such preview.
    le32(0);
    le32(0);
    // The TIFF preview sits directly after the PostScript. Without a preview, both its offset and
    // length are zero.
    le32(withPreview ? quint32(30 + ps.size()) : 0);
    le32(quint32(tiff.size()));
    header.append("\xff\xff", 2);
    return bytesFile(withPreview ? "dos_eps_tiff_preview" : "dos_eps_no_preview", header + ps + tiff);
}

// An uncompressed true-colour TGA whose 10-byte image ID makes it start with 0x0A, the
// PCX signature byte.
QString tgaStartingLikePcx()
{
    QByteArray tga(18, '\0');
    // Byte 0 is the image ID length (10), byte 2 is image type 2 (uncompressed true-colour), bytes
    // 12 and 14 hold the low bytes of width 4 and height 3, and byte 16 gives 24 bits per pixel.
    tga[0] = 10;
    tga[2] = 2;
    tga[12] = 4;
    tga[14] = 3;
    tga[16] = 24;
    tga.append(QByteArray(10, 'x'));
    // 4 * 3 pixels of 3 bytes each fill the 4x3 image exactly, after the 10 ID bytes.
    for (int i = 0; i < 4 * 3; ++i)
        tga.append("\x10\x80\xf0", 3);
    return bytesFile("tga_id_like_pcx", tga);
}

QByteArray randomBytes(int size)
{
    // A fixed seed makes the random and zip cases the same bytes on every run.
    QRandomGenerator generator(12345);
    QByteArray bytes(size, '\0');
    for (char &c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

struct DetectCase {
    const char *name;
    std::function<QString()> make;
    // Expected detectFileType code. 0 means the file is not recognised as any readable image.
    int type;
};

const std::vector<DetectCase> &cases()
{
    static const std::vector<DetectCase> table = {
        {"tga_magick", [] { return withMagick("tga_magick", "TGA", samples::colour()); }, 1},
        {"tga_rle_magick", [] { return withMagick("tga_rle_magick", "TGA", samples::colour(), [](Magick::Image &i) { i.compressType(Magick::RLECompression); }); }, 1},
        {"tga_id_starting_like_pcx", tgaStartingLikePcx, 1},
        {"pcx_magick", [] { return withMagick("pcx_magick", "PCX", samples::colour()); }, 2},
        {"dcx_magick", dcxByMagick, 24},
        {"gif_magick", [] { return withMagick("gif_magick", "GIF", samples::colour()); }, 3},
        {"tiff_qt", [] { return bytesFile("tiff_qt", withQt(samples::colour(), "tiff", [](QImageWriter &w) { w.setCompression(0); })); }, 4},
        {"bmp_qt", [] { return bytesFile("bmp_qt", withQt(samples::colour(), "bmp")); }, 5},
        {"bmp_os2_magick", [] { return withMagick("bmp_os2_magick", "BMP2", samples::colour()); }, 5},
        {"dib_headerless", [] { return testDataPath(QStringLiteral("dib_headerless_32bit_bit_fields_29x7.dib")); }, 5},
        {"wpg_fixture", [] { return testDataPath(QStringLiteral("bitonal_16x4.wpg")); }, 6},
        {"wmf_fixture", [] { return testDataPath(QStringLiteral("red_rectangle.wmf")); }, 7},
        {"jpeg_qt", [] { return bytesFile("jpeg_qt", jpegByQt(false)); }, 8},
        {"png_qt", [] { return bytesFile("png_qt", withQt(samples::colour(), "png")); }, 10},
        {"png_named_tif", [] { const QString p = scratchPath(QStringLiteral("really_a_png.tif")); samples::writeAll(p, withQt(samples::colour(), "png")); return p; }, 10},
        {"jpeg_progressive_qt", [] { return bytesFile("jpeg_progressive_qt", jpegByQt(true)); }, 11},
        {"rle_fixture", [] { return testDataPath(QStringLiteral("grey_4x2.rle")); }, 12},
        {"ico_qt", [] { return bytesFile("ico_qt", withQt(samples::alpha().scaled(32, 32), "ico")); }, 20},
        {"ppm_ascii", [] { return bytesFile("ppm_ascii", "P3\n# made by hand\n2 1\n255\n255 0 0  0 0 255\n"); }, 21},
        {"ppm_binary", [] { return bytesFile("ppm_binary", QByteArray("P6\n2 1\n255\n\xff\0\0\0\0\xff", 17)); }, 21},
        {"pgm_ascii", [] { return bytesFile("pgm_ascii", "P2\n3 1\n255\n0 128 255\n"); }, 22},
        {"pgm_binary", [] { return bytesFile("pgm_binary", QByteArray("P5 3 1 255\n\0\x80\xff", 14)); }, 22},
        {"pbm_ascii", [] { return bytesFile("pbm_ascii", "P1\n4 2\n1 0 1 0\n0 1 0 1\n"); }, 23},
        {"pbm_binary", [] { return bytesFile("pbm_binary", QByteArray("P4\n8 2\n\xa5\x5a", 9)); }, 23},
        {"pam_rgb_alpha", [] { return testDataPath(QStringLiteral("pam_rgb_alpha_4x1.pam")); }, 21},
        {"pam_grayscale", [] { return testDataPath(QStringLiteral("pam_grayscale_4x1.pam")); }, 22},
        {"pam_blackandwhite", [] { return testDataPath(QStringLiteral("pam_blackandwhite_4x1.pam")); }, 23},
        {"exif_jpeg", [] { return bytesFile("exif_jpeg", withExif(jpegByQt(false))); }, 27},
        {"exif_progressive_jpeg", [] { return bytesFile("exif_progressive_jpeg", withExif(jpegByQt(true))); }, 28},
        // The frame header lies past the first bytes read for detection.
        {"exif_progressive_large_app1", [] { return bytesFile("exif_large", withExif(jpegByQt(true), 40000)); }, 28},
        {"cmyk_jpeg_magick", [] { return withMagick("cmyk_jpeg_magick", "JPEG", samples::colour(), [](Magick::Image &i) { i.colorSpace(Magick::CMYKColorspace); }); }, 31},
        {"cals_magick", [] { return withMagick("cals_magick", "CALS", samples::mono(), [](Magick::Image &i) { i.type(Magick::BilevelType); }); }, 33},
        {"pdf_qt", pdfByQt, 34},
        {"eps_with_tiff_preview", [] { return dosEps(true); }, 35},
        // Formats no library here can show.
        {"eps_without_preview", [] { return dosEps(false); }, 0},
        {"eps_plain_text", [] { return bytesFile("eps_text", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\nshowpage\n"); }, 0},
        {"plain_text", [] { return bytesFile("plain_text", "Dear reader,\nthis is not an image.\n"); }, 0},
        {"zip_archive", [] { return bytesFile("zip", QByteArray("PK\x03\x04\x14\0\0\0\x08\0", 10) + randomBytes(200)); }, 0},
        {"random_bytes", [] { return bytesFile("random", randomBytes(5000)); }, 0},
        {"modca_structured_field", [] { return bytesFile("modca", QByteArray("\x5a\x00\x10\xd3\xa8\xa8\x00\x00\x00", 9) + randomBytes(100)); }, 0},
    };
    return table;
}

TEST(Detection, EveryFormatIsRecognisedByContent)
{
    // ImageMagick must be initialised before any Magick-based maker in the table runs.
    Magick::InitializeMagick(nullptr);
    for (const DetectCase &c : cases()) {
        SCOPED_TRACE(c.name);
        const QString path = c.make();
        // A maker that wrote nothing would otherwise let a code-0 expectation pass by accident.
        ASSERT_TRUE(QFileInfo(path).size() > 0) << path.toStdString();
        EXPECT_EQ(detectFileType(path), c.type);
        // A code is only given to what can be read (TIFF belongs to its own codec's tests).
        if (c.type != 0 && c.type != 4) {
            const Result<DecodedPage> page = loadPage(path, {});
            EXPECT_TRUE(page.ok()) << page.error().toStdString();
            EXPECT_EQ(page.ok() ? page->fileType : -1, c.type);
            // Page dimensions from fileInfo for page 1 must match the decoded raster.
            const Result<FileInfo> info = fileInfo(path, 1);
            EXPECT_TRUE(info.ok()) << info.error().toStdString();
            // Comparing only when both calls succeeded keeps a single failure from dereferencing
            // an error result.
            if (info.ok() && page.ok()) {
                EXPECT_EQ(info->width, page->raster.width());
                EXPECT_EQ(info->height, page->raster.height());
            }
        } else if (c.type == 0) {
            const Result<DecodedPage> page = loadPage(path, {});
            EXPECT_FALSE(page.ok());
            EXPECT_FALSE(page.error().isEmpty());
        }
    }
}

TEST(Detection, MissingAndEmptyFilesAreUnknown)
{
    // A missing file, a zero-byte file and the bare scratchPath() all give code 0 rather than an
    // error.
    EXPECT_EQ(detectFileType(scratchPath(QStringLiteral("nowhere.png"))), 0);
    EXPECT_EQ(detectFileType(bytesFile("empty", QByteArray())), 0);
    EXPECT_EQ(detectFileType(scratchPath()), 0);
}

TEST(Detection, DcxPageCountComesFromItsTable)
{
    Magick::InitializeMagick(nullptr);
    const QString path = dcxByMagick();
    // The count of 2 comes from the DCX page table, matching the two frames dcxByMagick wrote.
    const Result<int> count = pageCount(path);
    ASSERT_TRUE(count.ok()) << count.error().toStdString();
    EXPECT_EQ(*count, 2);
    LoadRequest second;
    // Pages are numbered from 1, so page 2 is the black frame and any pixel of it is black.
    second.page = 2;
    const Result<DecodedPage> page = loadPage(path, second);
    ASSERT_TRUE(page.ok()) << page.error().toStdString();
    EXPECT_EQ(page->raster.image.pixel(5, 5), qRgb(0, 0, 0));
}

TEST(Detection, PdfPagesRenderAtTheirResolution)
{
    const QString path = pdfByQt();
    const Result<FileInfo> info = fileInfo(path, 1);
    ASSERT_TRUE(info.ok()) << info.error().toStdString();
    EXPECT_EQ(info->resolutionUnit, 2);
    const Result<DecodedPage> page = loadPage(path, {});
    ASSERT_TRUE(page.ok()) << page.error().toStdString();
    EXPECT_EQ(page->raster.width(), info->width);
    // The blue rectangle drawn at (10, 10) in points.
    const double scale = info->resolutionX / 72.0;
    EXPECT_EQ(page->raster.image.pixel(int(30 * scale), int(30 * scale)), qRgb(0, 0, 255));
    LoadRequest thumb;
    // A thumbnail request must come back marked reduced and within the box, while fullSize still
    // reports the full rendered page size from fileInfo.
    thumb.reduceTo = QSize(64, 64);
    const Result<DecodedPage> small = loadPage(path, thumb);
    ASSERT_TRUE(small.ok());
    EXPECT_TRUE(small->reduced);
    EXPECT_LE(small->raster.width(), 64);
    EXPECT_EQ(small->fullSize, QSize(info->width, info->height));
}

} // namespace
