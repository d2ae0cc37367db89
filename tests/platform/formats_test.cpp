/*
 * Round-trip and option tests for the image codec: each writable type saves a sample raster with
 * savePage, then detectFileType, pageCount, loadPage and fileInfo must read it back with the same
 * pixels, depth and resolution. Other tests parse the written bytes (JPEG frame header and JFIF
 * density, GIF descriptor, PNG IHDR, PNM magic, DCX page table) to prove that SaveOptions reach
 * the file. The rest cover depth conversion, DCX appending, refusal of unwritable types, saves
 * that leave the old file untouched when they fail, and reduced loads for thumbnails. Several
 * tests reuse one scratch file name across their cases, so each case overwrites the previous file.
 */
#include "platform/codec/ImageCodec.h"
#include "platform/SampleImages.h"
#include "platform/TiffFixtures.h"
#include "support/ChildProcess.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <functional>


using namespace imaging;

namespace {

using samples::saveAs;

// One row per saved format and option set. The type saved with and the type detectFileType must
// report are separate fields, because some saves are detected as another type; bitsPerPixel is
// checked against both loadPage and fileInfo.
struct RoundTrip {
    const char *name;
    QImage (*source)();
    SaveOptions options;
    int detectedType;
    int bitsPerPixel;
    double tolerance;   // 0: pixels equal; otherwise the mean difference allowed (lossy)
    // Only when true is the 150 dpi resolution of the source checked after reading back; the TGA,
    // GIF and PNM rows leave it false.
    bool keepsResolution;
};

// These wrappers let a row hold a plain function pointer. Sixteen colours give the 4-bit BMP and
// PNG rows, two hundred give the 8-bit ones.
QImage palette16() { return samples::palette(16); }
QImage palette200() { return samples::palette(200); }

// The progressive JPEG row saves with type 8 but expects detection as 11. Colour saved as GIF is
// quantised to a palette, hence its mean tolerance of 8. The grey-option JPEG row's tolerance of
// 40 only marks it lossy: the test compares it with a greyscale conversion and its own limit of 4.
const std::vector<RoundTrip> kRoundTrips = {
    {"tga_colour", samples::colour, saveAs(1), 1, 24, 0, false},
    {"tga_palette", palette200, saveAs(1), 1, 8, 0, false},
    {"tga_grey", samples::grey, saveAs(1), 1, 8, 0, false},
    {"tga_alpha", samples::alpha, saveAs(1), 1, 32, 0, false},
    {"pcx_mono", samples::mono, saveAs(2), 2, 1, 0, true},
    {"pcx_palette", palette200, saveAs(2), 2, 8, 0, true},
    {"pcx_colour", samples::colour, saveAs(2), 2, 24, 0, true},
    {"gif89a_palette", palette200, saveAs(3, [](SaveOptions &o) { o.gifType = 0; o.gifInterlaced = false; }), 3, 8, 0, false},
    {"gif87a_palette", palette200, saveAs(3, [](SaveOptions &o) { o.gifType = 1; o.gifInterlaced = false; }), 3, 8, 0, false},
    {"gif_interlaced", palette200, saveAs(3, [](SaveOptions &o) { o.gifInterlaced = true; }), 3, 8, 0, false},
    {"gif_mono", samples::mono, saveAs(3), 3, 1, 0, false},
    {"gif_grey", samples::grey, saveAs(3), 3, 8, 0, false},
    {"gif_colour_quantised", samples::colour, saveAs(3), 3, 8, 8, false},
    {"bmp_mono", samples::mono, saveAs(5), 5, 1, 0, true},
    {"bmp_palette16", palette16, saveAs(5), 5, 4, 0, true},
    {"bmp_palette200", palette200, saveAs(5), 5, 8, 0, true},
    {"bmp_colour", samples::colour, saveAs(5), 5, 24, 0, true},
    {"jpeg_default", samples::colour, saveAs(8), 8, 24, 4, true},
    {"jpeg_grey_option", samples::colour, saveAs(8, [](SaveOptions &o) { o.jpegGrayscale = true; }), 8, 8, 40, true},
    {"jpeg_grey_page", samples::grey, saveAs(8), 8, 8, 4, true},
    {"jpeg_progressive", samples::colour, saveAs(8, [](SaveOptions &o) { o.jpegProgressive = true; }), 11, 24, 4, true},
    {"jpeg_subsampling_none", samples::colour, saveAs(8, [](SaveOptions &o) { o.jpegSubsampling = 0; }), 8, 24, 4, true},
    {"jpeg_subsampling_horizontal", samples::colour, saveAs(8, [](SaveOptions &o) { o.jpegSubsampling = 1; }), 8, 24, 4, true},
    {"jpeg_subsampling_vertical", samples::colour, saveAs(8, [](SaveOptions &o) { o.jpegSubsampling = 3; }), 8, 24, 4, true},
    {"png_colour", samples::colour, saveAs(10), 10, 24, 0, true},
    {"png_interlaced", samples::colour, saveAs(10, [](SaveOptions &o) { o.pngInterlaced = true; }), 10, 24, 0, true},
    {"png_mono", samples::mono, saveAs(10), 10, 1, 0, true},
    {"png_palette16", palette16, saveAs(10), 10, 4, 0, true},
    {"png_palette200", palette200, saveAs(10), 10, 8, 0, true},
    {"png_grey", samples::grey, saveAs(10), 10, 8, 0, true},
    {"png_alpha", samples::alpha, saveAs(10), 10, 32, 0, true},
    {"ppm_binary", samples::colour, saveAs(21), 21, 24, 0, false},
    {"ppm_ascii", samples::colour, saveAs(21, [](SaveOptions &o) { o.ppmFormat = 1; }), 21, 24, 0, false},
    {"pgm_binary", samples::grey, saveAs(22), 22, 8, 0, false},
    {"pgm_ascii", samples::grey, saveAs(22, [](SaveOptions &o) { o.pgmFormat = 1; }), 22, 8, 0, false},
    {"pbm_binary", samples::mono, saveAs(23), 23, 1, 0, false},
    {"pbm_ascii", samples::mono, saveAs(23, [](SaveOptions &o) { o.pbmFormat = 1; }), 23, 1, 0, false},
    {"dcx_one_page", samples::mono, saveAs(24), 24, 1, 0, true},
    {"cals_mono", samples::mono, saveAs(33), 33, 1, 0, true},
};

// GoogleTest calls this to print a parameter in failure messages, so a failing row shows its name
// rather than the struct's raw bytes.
void PrintTo(const RoundTrip &c, std::ostream *os)
{
    *os << c.name;
}

class RoundTripTest : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(RoundTripTest, SavedPageReadsBackTheSame)
{
    const RoundTrip &c = GetParam();
    const QString path = scratchPath(QStringLiteral("%1.out").arg(QLatin1String(c.name)));
    // The source carries 150 dpi, the value the keepsResolution check expects back.
    const Raster source = samples::raster(c.source(), 150);
    const Status saved = savePage(path, source, c.options);
    ASSERT_TRUE(saved.ok()) << saved.error().toStdString();

    EXPECT_EQ(detectFileType(path), c.detectedType);
    const Result<int> pages = pageCount(path);
    ASSERT_TRUE(pages.ok()) << pages.error().toStdString();
    EXPECT_EQ(*pages, 1);

    // A default request asks for the first page at full size, so the result must not be marked
    // reduced.
    const Result<DecodedPage> page = loadPage(path, LoadRequest{});
    ASSERT_TRUE(page.ok()) << page.error().toStdString();
    EXPECT_EQ(page->fileType, c.detectedType);
    EXPECT_FALSE(page->reduced);
    EXPECT_EQ(page->raster.image.size(), source.image.size());
    EXPECT_EQ(page->raster.bitsPerPixel, c.bitsPerPixel);
    // Three ways to compare: lossless rows must match exactly; a colour page saved with
    // jpegGrayscale is compared with its own greyscale conversion under a fixed mean of 4; other
    // lossy rows use their mean tolerance.
    if (c.tolerance == 0)
        EXPECT_EQ(samples::maxDifference(page->raster.image, source.image), 0);
    else if (c.options.jpegGrayscale)
        EXPECT_LE(samples::meanDifference(page->raster.image, source.image.convertToFormat(QImage::Format_Grayscale8)), 4);
    else
        EXPECT_LE(samples::meanDifference(page->raster.image, source.image), c.tolerance);
    if (c.keepsResolution) {
        EXPECT_NEAR(page->raster.resolutionX, 150, 0.5);
        EXPECT_NEAR(page->raster.resolutionY, 150, 0.5);
    }

    // The file facts for page 1 must agree with the sample's size and with the type and depth the
    // decoded page reported.
    const Result<FileInfo> info = fileInfo(path, 1);
    ASSERT_TRUE(info.ok()) << info.error().toStdString();
    EXPECT_EQ(info->width, samples::kWidth);
    EXPECT_EQ(info->height, samples::kHeight);
    EXPECT_EQ(info->fileType, c.detectedType);
    EXPECT_GT(info->fileSize, 0);
    EXPECT_EQ(info->bitsPerPixel, c.bitsPerPixel);
}

// Each instance is named after its row, so a failure reads as, say,
// EveryWritableType/RoundTripTest.SavedPageReadsBackTheSame/png_alpha.
INSTANTIATE_TEST_SUITE_P(EveryWritableType, RoundTripTest, ::testing::ValuesIn(kRoundTrips),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

namespace {

// The first frame header of a JPEG: marker, component count, luma sampling byte.
struct JpegFrame {
    // All three stay zero when no frame header is found, so every expectation on them fails.
    int marker = 0;
    int components = 0;
    int lumaSampling = 0;
};

// Walks the marker segments from byte 2, past the start-of-image marker. Each segment's big-endian
// length counts its two length bytes but not the two marker bytes, hence the step of 2 + length.
// The walk stops at the first SOF0 (0xc0) or SOF2 (0xc2) and returns the component count at offset
// 9 and the first component's sampling byte at offset 11.
JpegFrame jpegFrame(const QByteArray &b)
{
    // Example: an APP0 segment at 2 with length 16 puts the next marker at 2 + 2 + 16 = 20.
    for (int at = 2; at + 10 < b.size();) {
        const int marker = quint8(b[at + 1]);
        const int length = quint8(b[at + 2]) << 8 | quint8(b[at + 3]);
        if (marker == 0xc0 || marker == 0xc2)
            return {marker, quint8(b[at + 9]), quint8(b[at + 11])};
        at += 2 + length;
    }
    return {};
}

struct JpegOptionCase {
    const char *name;
    SaveOptions options;
    JpegFrame expected;
};

TEST(JpegWriter, OptionsReachTheFile)
{
    // The high nibble of the sampling byte is the horizontal factor and the low nibble the
    // vertical one: 0x22 is 2x2, 0x21 halves only across, 0x12 only down, 0x11 none. The grey
    // option leaves one component and a progressive save gives SOF2.
    const std::vector<JpegOptionCase> cases = {
        {"baseline 2x2", saveAs(8), {0xc0, 3, 0x22}},
        {"no subsampling", saveAs(8, [](SaveOptions &o) { o.jpegSubsampling = 0; }), {0xc0, 3, 0x11}},
        {"horizontal", saveAs(8, [](SaveOptions &o) { o.jpegSubsampling = 1; }), {0xc0, 3, 0x21}},
        {"vertical", saveAs(8, [](SaveOptions &o) { o.jpegSubsampling = 3; }), {0xc0, 3, 0x12}},
        {"progressive", saveAs(8, [](SaveOptions &o) { o.jpegProgressive = true; }), {0xc2, 3, 0x22}},
        {"grey", saveAs(8, [](SaveOptions &o) { o.jpegGrayscale = true; }), {0xc0, 1, 0x11}},
    };
    for (const JpegOptionCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The same path serves every case, so each save replaces the previous file.
        const QString path = scratchPath(QStringLiteral("options.jpg"));
        ASSERT_TRUE(savePage(path, samples::raster(samples::colour(), 300), c.options).ok());
        const QByteArray bytes = samples::readAll(path);
        const JpegFrame frame = jpegFrame(bytes);
        EXPECT_EQ(frame.marker, c.expected.marker);
        EXPECT_EQ(frame.components, c.expected.components);
        EXPECT_EQ(frame.lumaSampling, c.expected.lumaSampling);
        // JFIF density in dots per inch.
        EXPECT_EQ(bytes.mid(6, 5), QByteArray("JFIF\0", 5));
        // This assumes APP0 comes first: bytes 6 to 10 are its identifier, byte 13 is the density
        // unit (1 for dots per inch), and bytes 14 and 15 hold the big-endian horizontal density,
        // the 300 dpi given to the raster.
        EXPECT_EQ(int(bytes[13]), 1);
        EXPECT_EQ(quint8(bytes[14]) << 8 | quint8(bytes[15]), 300);
    }
}

TEST(JpegWriter, CoarserFactorsGiveSmallerFiles)
{
    const QString fine = scratchPath(QStringLiteral("fine.jpg")), coarse = scratchPath(QStringLiteral("coarse.jpg"));
    const Raster page = samples::raster(samples::colour().scaled(300, 200));
    ASSERT_TRUE(savePage(fine, page, saveAs(8, [](SaveOptions &o) { o.jpegLuminance = 2; o.jpegChrominance = 2; })).ok());
    // Factors of 120 and 200 must give a strictly smaller file than factors of 2 for the same 300
    // x 200 page.
    ASSERT_TRUE(savePage(coarse, page, saveAs(8, [](SaveOptions &o) { o.jpegLuminance = 120; o.jpegChrominance = 200; })).ok());
    EXPECT_LT(QFileInfo(coarse).size(), QFileInfo(fine).size());
}

// The GIF image descriptor's flags and the graphic control extension, read from the file.
struct GifFacts {
    // The six-byte header, the interlace flag of the first image descriptor, and the transparency
    // flag of any graphic control extension before it.
    QByteArray signature;
    bool interlaced = false;
    bool transparent = false;
};

// Skips the 13 bytes of header and logical screen descriptor, then the global colour table when
// bit 0x80 of byte 10 is set. Its size is 3 * 2^(N+1) for the low three bits N: N = 7 gives 768
// bytes, so reading resumes at 781.
GifFacts gifFacts(const QByteArray &b)
{
    GifFacts facts;
    facts.signature = b.left(6);
    int at = 13;
    if (quint8(b[10]) & 0x80)
        at += 3 * (2 << (quint8(b[10]) & 7));
    // Only extensions are walked; the first image descriptor ends the walk, and any other byte
    // stops it without setting either flag.
    while (at < b.size()) {
        const quint8 block = quint8(b[at]);
        if (block == 0x21) {
            // In a graphic control extension, byte 2 is the block size and byte 3 its packed
            // flags, whose bit 0 marks a transparent index.
            if (quint8(b[at + 1]) == 0xf9)
                facts.transparent = quint8(b[at + 3]) & 1;
            // Steps past introducer and label, then over each sub-block (length byte plus data) up
            // to the zero terminator, which the increment after the loop skips.
            at += 2;
            while (at < b.size() && b[at] != 0)
                at += 1 + quint8(b[at]);
            ++at;
        } else if (block == 0x2c) {
            // The descriptor's packed byte sits at offset 9, after the separator and four 16-bit
            // fields; bit 0x40 is interlace.
            facts.interlaced = quint8(b[at + 9]) & 0x40;
            break;
        } else {
            break;
        }
    }
    return facts;
}

TEST(GifWriter, OptionsReachTheFile)
{
    struct Case {
        const char *name;
        SaveOptions options;
        const char *signature;
        bool interlaced;
        bool transparent;
    };
    const QRgb transparentColour = samples::palette(200).color(5);
    // The colour is packed red + 256 green + 65536 blue; red 10, green 20, blue 30 pack to 10 +
    // 5120 + 1966080 = 1971210.
    const quint32 packed = qRed(transparentColour) + 256 * qGreen(transparentColour) + 65536 * qBlue(transparentColour);
    // The first case shows that saveAs(3) alone writes GIF89a with interlace on.
    const std::vector<Case> cases = {
        {"89a interlaced", saveAs(3), "GIF89a", true, false},
        {"87a", saveAs(3, [](SaveOptions &o) { o.gifType = 1; o.gifInterlaced = false; }), "GIF87a", false, false},
        {"transparent", saveAs(3, [&](SaveOptions &o) { o.gifTransparent = true; o.gifTransparentColor = packed; }), "GIF89a", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = scratchPath(QStringLiteral("options.gif"));
        ASSERT_TRUE(savePage(path, samples::raster(samples::palette(200)), c.options).ok());
        const GifFacts facts = gifFacts(samples::readAll(path));
        EXPECT_EQ(facts.signature, QByteArray(c.signature));
        EXPECT_EQ(facts.interlaced, c.interlaced);
        EXPECT_EQ(facts.transparent, c.transparent);
        const Result<DecodedPage> page = loadPage(path, {});
        ASSERT_TRUE(page.ok()) << page.error().toStdString();
        // Every pixel of the first row comes back as it was, except those of the
        // transparent colour, which come back transparent.
        for (int x = 0; x < samples::kWidth; ++x) {
            const QRgb original = samples::palette(200).pixel(x, 0);
            const QRgb loaded = page->raster.image.pixel(x, 0);
            if (c.transparent && original == transparentColour)
                EXPECT_EQ(qAlpha(loaded), 0);
            else
                EXPECT_EQ(loaded, original);
        }
    }
}

TEST(PngWriter, InterlaceOptionReachesTheHeader)
{
    for (const bool interlaced : {false, true}) {
        const QString path = scratchPath(QStringLiteral("options.png"));
        ASSERT_TRUE(savePage(path, samples::raster(samples::colour()), saveAs(10, [&](SaveOptions &o) { o.pngInterlaced = interlaced; })).ok());
        const QByteArray bytes = samples::readAll(path);
        // The IHDR type follows the 8-byte signature and 4-byte chunk length, so it spans bytes 12
        // to 15.
        ASSERT_EQ(bytes.mid(12, 4), QByteArray("IHDR"));
        // IHDR data starts at 16 with width, height, depth, colour type, compression and filter;
        // byte 28 is the interlace method, 1 for Adam7.
        EXPECT_EQ(int(bytes[28]), interlaced ? 1 : 0);
    }
}

TEST(PnmWriter, BinaryOrAsciiByOption)
{
    struct Case {
        int type;
        int format;
        QImage (*source)();
        const char *magic;
    };
    // Format 0 asks for binary output (P4 to P6) and 1 for ASCII (P1 to P3).
    const std::vector<Case> cases = {
        {21, 0, samples::colour, "P6"}, {21, 1, samples::colour, "P3"}, {22, 0, samples::grey, "P5"},
        {22, 1, samples::grey, "P2"},   {23, 0, samples::mono, "P4"},   {23, 1, samples::mono, "P1"},
        // A colour page saved as PBM is thresholded to one bit.
        {23, 0, samples::colour, "P4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.magic);
        const QString path = scratchPath(QStringLiteral("options.pnm"));
        SaveOptions o = saveAs(c.type);
        // All three format fields are set, so whichever of the three types is saved takes the
        // case's format.
        o.ppmFormat = o.pgmFormat = o.pbmFormat = c.format;
        ASSERT_TRUE(savePage(path, samples::raster(c.source()), o).ok());
        EXPECT_EQ(samples::readAll(path).left(2), QByteArray(c.magic));
        EXPECT_EQ(detectFileType(path), c.type);
    }
}

TEST(Conversions, PagesAreBroughtToADepthTheFormatHolds)
{
    struct Case {
        const char *name;
        QImage (*source)();
        int type;
        int bits;
    };
    const std::vector<Case> cases = {
        {"colour as PBM", samples::colour, 23, 1}, {"colour as CALS", samples::colour, 33, 1},
        {"colour as PGM", samples::colour, 22, 8}, {"mono as PPM", samples::mono, 21, 24},
        {"colour as GIF", samples::colour, 3, 8},  {"alpha as BMP", samples::alpha, 5, 24},
        {"grey as PCX", samples::grey, 2, 8},      {"mono as JPEG", samples::mono, 8, 8},
        {"grey as BMP", samples::grey, 5, 8},      {"alpha as PCX", samples::alpha, 2, 24},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = scratchPath(QStringLiteral("converted.out"));
        const Status saved = savePage(path, samples::raster(c.source()), saveAs(c.type));
        ASSERT_TRUE(saved.ok()) << saved.error().toStdString();
        const Result<DecodedPage> page = loadPage(path, {});
        ASSERT_TRUE(page.ok()) << page.error().toStdString();
        // The depth read back is the one the format was brought to: one bit for PBM and CALS, 24
        // for an alpha page as BMP or PCX.
        EXPECT_EQ(page->raster.bitsPerPixel, c.bits);
    }
}

TEST(DcxWriter, PagesAppendedOneByOneReadBackInOrder)
{
    const QString path = scratchPath(QStringLiteral("pages.dcx"));
    const std::vector<QImage> pages = {samples::mono(), samples::palette(200), samples::colour()};
    for (const QImage &image : pages) {
        // Appending with type 24 to a file that does not exist yet must create it, then add each
        // later page.
        const Status s = savePage(path, samples::raster(image), saveAs(24, [](SaveOptions &o) { o.append = true; }));
        ASSERT_TRUE(s.ok()) << s.error().toStdString();
    }
    EXPECT_EQ(detectFileType(path), 24);
    ASSERT_TRUE(pageCount(path).ok());
    EXPECT_EQ(*pageCount(path), 3);
    const std::vector<int> bits = {1, 8, 24};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i + 1);
        LoadRequest request;
        request.page = i + 1;
        const Result<DecodedPage> page = loadPage(path, request);
        ASSERT_TRUE(page.ok()) << page.error().toStdString();
        // Every page must come back exactly, whatever its depth, and keep that depth in loadPage
        // and fileInfo alike.
        EXPECT_EQ(samples::maxDifference(page->raster.image, pages[size_t(i)]), 0);
        EXPECT_EQ(page->raster.bitsPerPixel, bits[size_t(i)]);
        const Result<FileInfo> info = fileInfo(path, i + 1);
        ASSERT_TRUE(info.ok());
        EXPECT_EQ(info->bitsPerPixel, bits[size_t(i)]);
    }
    // Asking for a page past the last must fail with a message.
    LoadRequest beyond;
    beyond.page = 4;
    const Result<DecodedPage> missing = loadPage(path, beyond);
    EXPECT_FALSE(missing.ok());
    EXPECT_FALSE(missing.error().isEmpty());

    // Appending writes the page at the end and one table entry: the table is reserved
    // whole, the first page starts right after it, and nothing earlier moves.
    const QByteArray bytes = samples::readAll(path);
    // The first page offset is little-endian at byte 4: 4100 is the 4-byte header plus a full
    // table of 1024 four-byte entries.
    EXPECT_EQ(quint8(bytes[4]) | quint8(bytes[5]) << 8, 4100);
}

TEST(DcxWriter, AppendingToAPcxMakesItTheFirstPage)
{
    const QString path = scratchPath(QStringLiteral("single.pcx"));
    ASSERT_TRUE(savePage(path, samples::raster(samples::mono()), saveAs(2)).ok());
    ASSERT_EQ(detectFileType(path), 2);
    // Appending with type 24 to a single PCX makes the file a two-page DCX whose first page is the
    // old PCX.
    ASSERT_TRUE(savePage(path, samples::raster(samples::colour()), saveAs(24, [](SaveOptions &o) { o.append = true; })).ok());
    EXPECT_EQ(detectFileType(path), 24);
    EXPECT_EQ(*pageCount(path), 2);
    const Result<DecodedPage> first = loadPage(path, {});
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(samples::maxDifference(first->raster.image, samples::mono()), 0);
}

TEST(SaveRefusal, TypesThatCannotBeWrittenWriteNothing)
{
    // For each listed type, canWriteType must say no, and savePage must fail with a message before
    // creating the path.
    for (const int type : {0, 6, 7, 9, 12, 20, 25, 32, 34, 35, 36}) {
        SCOPED_TRACE(type);
        const QString path = scratchPath(QStringLiteral("refused-%1.out").arg(type));
        EXPECT_FALSE(canWriteType(type));
        const Status s = savePage(path, samples::raster(samples::colour()), saveAs(type));
        EXPECT_FALSE(s.ok());
        EXPECT_FALSE(s.error().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(path));
    }
}

TEST(SaveRefusal, SinglePageFormatsDoNotTakeAppendedPages)
{
    const QString path = scratchPath(QStringLiteral("single.png"));
    ASSERT_TRUE(savePage(path, samples::raster(samples::colour()), saveAs(10)).ok());
    const QByteArray before = samples::readAll(path);
    // Appending to a PNG must fail and leave every byte of the existing file unchanged.
    const Status s = savePage(path, samples::raster(samples::grey()), saveAs(10, [](SaveOptions &o) { o.append = true; }));
    EXPECT_FALSE(s.ok());
    EXPECT_EQ(samples::readAll(path), before);
}

TEST(AtomicSave, FailedSaveLeavesTheOldFileAsItWas)
{
    const QString folder = scratchPath(QStringLiteral("atomic"));
    QDir().mkpath(folder);
    const QString target = folder + QStringLiteral("/page.pcx");
    ASSERT_TRUE(savePage(target, samples::raster(samples::colour()), saveAs(2)).ok());
    const QByteArray before = samples::readAll(target);

    // ImageMagick refuses a page wider than its width limit, after the temporary file
    // has been made: the save fails late, as a full disk would.
    QImage tooWide(kMaxDimension + 10, 1, QImage::Format_Mono);
    tooWide.fill(0);
    const Status failed = savePage(target, rasterFromImage(tooWide), saveAs(2));
    EXPECT_FALSE(failed.ok());
    EXPECT_FALSE(failed.error().isEmpty());
    EXPECT_EQ(samples::readAll(target), before);
    // Hidden files are listed too, so the check catches a temporary file left in the folder.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("page.pcx")});
}

TEST(AtomicSave, ReadOnlyFolderLeavesTheOldFileAsItWas)
{
    // Root writes into read-only folders.
    if (ranInChildProcess(Account::Unprivileged))
        return;
    const QString folder = scratchPath(QStringLiteral("readonly"));
    QDir().mkpath(folder);
    const QString target = folder + QStringLiteral("/page.png");
    ASSERT_TRUE(savePage(target, samples::raster(samples::colour()), saveAs(10)).ok());
    const QByteArray before = samples::readAll(target);
    // With read and execute only, nothing can be created in the folder, so the save fails before
    // replacing anything.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const Status failed = savePage(target, samples::raster(samples::grey()), saveAs(10));
    // Write permission is restored before the checks, so the folder stays usable whatever the
    // checks find.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(failed.ok());
    EXPECT_FALSE(failed.error().isEmpty());
    EXPECT_EQ(samples::readAll(target), before);
}

struct ReducedCase {
    const char *name;
    int type;
    bool averaged = true;   // each pixel of the rendition averages the page's (a GIF's takes one)
};

// A 400 x 300 page reduced to fit 100 x 100 comes out about 100 x 75; a width of 99 is allowed for
// rounding.
TEST(ReducedLoad, ThumbnailRequestsGiveARenditionThatFits)
{
    const QImage big = samples::colour().scaled(400, 300);
    const QImage bigMono = samples::mono().scaled(400, 300);
    for (const ReducedCase c : {ReducedCase{"jpeg", 8}, ReducedCase{"png", 10}, ReducedCase{"pcx", 2},
                                ReducedCase{"tga", 1}, ReducedCase{"gif", 3, false}, ReducedCase{"cals", 33}}) {
        SCOPED_TRACE(c.name);
        const QString path = scratchPath(QStringLiteral("big.%1").arg(QLatin1String(c.name)));
        // The CALS case gets a mono page, the others the colour one.
        ASSERT_TRUE(savePage(path, samples::raster(c.type == 33 ? bigMono : big), saveAs(c.type)).ok());
        LoadRequest request;
        request.reduceTo = QSize(100, 100);
        const Result<DecodedPage> page = loadPage(path, request);
        ASSERT_TRUE(page.ok()) << page.error().toStdString();
        EXPECT_TRUE(page->reduced);
        EXPECT_EQ(page->fullSize, QSize(400, 300));
        EXPECT_LE(page->raster.width(), 100);
        EXPECT_LE(page->raster.height(), 100);
        EXPECT_GE(page->raster.width(), 99);
        // Reduced as it is read or from the decoded page, it is the page made smaller.
        if (!c.averaged)
            continue;
        const Result<DecodedPage> full = loadPage(path, {});
        ASSERT_TRUE(full.ok());
        // The full page smoothly scaled to the rendition's size must lie within a mean channel
        // difference of 12 of it, however the reader reduced it.
        const QImage scaled = full->raster.image.convertToFormat(QImage::Format_RGB32)
                                  .scaled(page->raster.image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        EXPECT_LT(fixtures::meanChannelDifference(page->raster.image.convertToFormat(QImage::Format_RGB32), scaled), 12.0);
    }
}

} // namespace

namespace {

TEST(GifWriter, TransparencySurvivesASaveInAnotherFormat)
{
    const QImage source = samples::palette(200);
    // Palette entry 7 is saved as the transparent colour, packed like the one in
    // GifWriter.OptionsReachTheFile.
    const QRgb key = source.color(7);
    const QString gif = scratchPath(QStringLiteral("transparent.gif"));
    ASSERT_TRUE(savePage(gif, samples::raster(source), saveAs(3, [&](SaveOptions &o) {
                    o.gifTransparent = true;
                    o.gifTransparentColor = qRed(key) + 256 * qGreen(key) + 65536 * qBlue(key);
                })).ok());
    const Result<DecodedPage> loaded = loadPage(gif, {});
    ASSERT_TRUE(loaded.ok());
    const QString png = scratchPath(QStringLiteral("transparent.png"));
    const Status resaved = savePage(png, loaded->raster, saveAs(10));
    ASSERT_TRUE(resaved.ok()) << resaved.error().toStdString();
    const Result<DecodedPage> again = loadPage(png, {});
    ASSERT_TRUE(again.ok());
    for (int x = 0; x < samples::kWidth; ++x) {
        const QRgb original = source.pixel(x, 0);
        // After GIF, decode, PNG, decode, pixels of the key colour must have alpha 0 and all
        // others alpha 255.
        EXPECT_EQ(qAlpha(again->raster.image.pixel(x, 0)), original == key ? 0 : 255) << x;
    }
}

} // namespace

namespace {

// Writes v least significant byte first: 0x01020304 becomes 04 03 02 01.
QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (8 * i)) & 0xff);
    return b;
}

// Another writer may leave no spare room in the page table: appending then lays the
// file out anew, keeping every page.
TEST(DcxWriter, AppendingToACompactTableKeepsEveryPage)
{
    QList<QByteArray> pcx;
    const std::vector<QImage> images = {samples::mono(), samples::colour()};
    for (const QImage &image : images) {
        // Both pages go through one scratch PCX and are read into memory before the next save
        // overwrites it.
        const QString path = scratchPath(QStringLiteral("page.pcx"));
        ASSERT_TRUE(savePage(path, samples::raster(image), saveAs(2)).ok());
        pcx.append(samples::readAll(path));
    }
    // The header word, two page offsets and a zero entry ending the table take 4 + 3 * 4 = 16
    // bytes, so the first page starts at 16.
    const quint32 first = 4 + 3 * 4;
    // The pages follow the table back to back, so there is no room for a third offset without
    // moving them.
    const QByteArray compact = le32(987654321) + le32(first) + le32(first + quint32(pcx[0].size())) + le32(0) + pcx[0] + pcx[1];
    const QString path = scratchPath(QStringLiteral("compact.dcx"));
    ASSERT_TRUE(samples::writeAll(path, compact));
    ASSERT_EQ(*pageCount(path), 2);

    // Appending must lay the file out anew rather than write a third entry over the first page's
    // bytes.
    ASSERT_TRUE(savePage(path, samples::raster(samples::grey()), saveAs(24, [](SaveOptions &o) { o.append = true; })).ok());
    ASSERT_EQ(*pageCount(path), 3);
    const std::vector<QImage> expected = {samples::mono(), samples::colour(), samples::grey()};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i + 1);
        LoadRequest request;
        request.page = i + 1;
        const Result<DecodedPage> page = loadPage(path, request);
        ASSERT_TRUE(page.ok()) << page.error().toStdString();
        // Both old pages and the appended grey one must come back exactly and in order.
        EXPECT_EQ(samples::maxDifference(page->raster.image, expected[size_t(i)]), 0);
    }
}

} // namespace
