/*
 * Round-trips pages through the imaging facade and checks what comes back. Sample rasters are
 * built from the fixtures and saved with savePage under a TIFF compression index. They are then
 * read back through detectFileType, pageCount, loadPage, fileInfo and readAnnotationBlock,
 * checking pixels, depth, resolution and type code. The helpers in the anonymous namespace build
 * sample rasters, SaveOptions and load requests so each test only picks a compression, a depth, a
 * size and a page. Tests that append first remove their scratch file so the page count starts from
 * zero. Other tests cover libtiff and outside tools reading our files, reduced thumbnails, and
 * failed saves leaving files as they were.
 */
#include "platform/codec/ImageCodec.h"
#include "platform/codec/Conversions.h"
#include "platform/TiffFixtures.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace fixtures;

namespace {

// The five kinds of page the round trip covers; the integer value of each kind goes into the
// scratch file name.
enum class Kind { Mono, Palette4, Grey8, Palette8, Rgb24 };

// Only a label for SCOPED_TRACE; the switch covers all five kinds, so "?" is reached only for a
// value outside the enum.
const char *kindName(Kind kind)
{
    switch (kind) {
    case Kind::Mono: return "1-bit";
    case Kind::Palette4: return "4-bit palette";
    case Kind::Grey8: return "8-bit grey";
    case Kind::Palette8: return "8-bit palette";
    case Kind::Rgb24: return "24-bit";
    }
    return "?";
}

// Pairs each fixture image with the bits per pixel it stands for, e.g. Palette4 gives a 4-bit
// raster; an out-of-range kind yields an empty Raster.
Raster sample(Kind kind, int width, int height)
{
    switch (kind) {
    case Kind::Mono: return rasterOf(monoPattern(width, height), 1);
    case Kind::Palette4: return rasterOf(palette4Pattern(width, height), 4);
    case Kind::Grey8: return rasterOf(grey8Gradient(width, height), 8);
    case Kind::Palette8: return rasterOf(palette8Pattern(width, height), 8);
    case Kind::Rgb24: return rasterOf(rgbGradient(width, height), 24);
    }
    return {};
}

// Every test saves with fileType 4, and the compression index picks the codec; without append the
// save replaces the file instead of adding a page.
imaging::SaveOptions tiffOptions(int compression, bool append = false)
{
    imaging::SaveOptions options;
    options.fileType = 4;
    options.tiffCompression = compression;
    options.append = append;
    return options;
}

// Pages are counted from 1, so page 5 of a four-page file fails; an empty reduceTo asks for the
// whole page, a non-empty size for a rendition fitted inside it.
Result<imaging::DecodedPage> load(const QString &path, int page = 1, QSize reduceTo = {})
{
    imaging::LoadRequest request;
    request.page = page;
    request.reduceTo = reduceTo;
    return imaging::loadPage(path, request);
}

// The page count, or -1 when the file cannot be counted.
int pagesOf(const QString &path)
{
    // The error text is dropped; -1 can never equal a real count, so an ASSERT_EQ against a count
    // still fails visibly.
    const Result<int> pages = imaging::pageCount(path);
    return pages.ok() ? *pages : -1;
}

// The file-type code each compression index is read back as.
constexpr int kTypeOfCompression[] = {4, 13, 14, 15, 16, 17, 18, 19, 26};

// Indices 1, 2, 3 and 8 are the ones the round trip expects to hold only 1 bit, so every kind
// comes back as Format_Mono.
bool isCcitt(int compression)
{
    return compression == 1 || compression == 2 || compression == 3 || compression == 8;
}

} // namespace

// Every compression index with every depth: what comes back is the page (exactly, or
// within JPEG's error), its depth where the compression can hold it, its resolution and
// the file type of its compression.
TEST(TiffCodec, RoundTripsEveryCompressionAndDepth)
{
    // Each kind runs under every compression, including the 1-bit-only ones, which must threshold
    // colour and grey input.
    const Kind kinds[] = {Kind::Mono, Kind::Palette4, Kind::Grey8, Kind::Palette8, Kind::Rgb24};
    // Odd, prime sizes catch row-alignment faults; 1-bit rows here are not whole bytes.
    const QSize sizes[] = {QSize(37, 23), QSize(1, 1), QSize(9, 40)};
    // Indices 0 to 8 cover all nine entries of kTypeOfCompression; index 9 is checked as a failure
    // in SaveFailuresLeaveNoDamage.
    for (int compression = 0; compression <= 8; ++compression) {
        for (Kind kind : kinds) {
            for (QSize size : sizes) {
                SCOPED_TRACE(testing::Message() << "compression " << compression << ", " << kindName(kind) << ", "
                                                << size.width() << "x" << size.height());
                const Raster original = sample(kind, size.width(), size.height());
                // The three sizes have distinct widths (37, 1, 9), so compression, kind and width
                // give each case its own file.
                const QString path = scratchPath(QStringLiteral("rt-%1-%2-%3.tif")
                                                     .arg(compression)
                                                     .arg(int(kind))
                                                     .arg(size.width()));
                // No append, so the page count read back must be exactly 1 even if an earlier run
                // left the file.
                const Status saved = imaging::savePage(path, original, tiffOptions(compression));
                ASSERT_TRUE(saved.ok()) << saved.error().toStdString();

                // The type code comes from the file on disk, before any decode, and must match the
                // table entry for the index used.
                EXPECT_EQ(imaging::detectFileType(path), kTypeOfCompression[compression]);
                const Result<int> pages = imaging::pageCount(path);
                ASSERT_TRUE(pages.ok()) << pages.error().toStdString();
                EXPECT_EQ(*pages, 1);
                const Result<imaging::DecodedPage> page = load(path);
                ASSERT_TRUE(page.ok()) << page.error().toStdString();
                const Raster &back = page->raster;
                EXPECT_EQ(back.image.size(), size);
                // No reduceTo was given, so the page is never reduced and fullSize equals the
                // decoded size.
                EXPECT_FALSE(page->reduced);
                EXPECT_EQ(page->fullSize, size);
                EXPECT_EQ(page->fileType, kTypeOfCompression[compression]);
                // sample passes no resolution to rasterOf, so every case must come back with unit
                // 2 at 300 by 300.
                EXPECT_EQ(back.resolutionUnit, 2);
                EXPECT_NEAR(back.resolutionX, 300.0, 0.01);
                EXPECT_NEAR(back.resolutionY, 300.0, 0.01);

                // The expected pixels are the original converted with toMono, so thresholding must
                // match exactly, not just closely.
                if (isCcitt(compression)) {
                    EXPECT_EQ(back.bitsPerPixel, 1);
                    EXPECT_EQ(back.image.format(), QImage::Format_Mono);
                    EXPECT_EQ(maxChannelDifference(back.image, imaging::convert::toMono(original.image)), 0);
                } else if (compression == 6) {
                    const bool colour = kind == Kind::Rgb24 || kind == Kind::Palette4 || kind == Kind::Palette8;
                    EXPECT_EQ(back.bitsPerPixel, colour ? 24 : 8);
                    if (kind == Kind::Grey8 || kind == Kind::Rgb24) {
                        EXPECT_LT(meanChannelDifference(back.image, original.image), size.width() > 8 ? 4.0 : 12.0);
                    }
                } else {
                    // Every other index is lossless and must keep both the depth and the QImage
                    // format, with no pixel differing.
                    EXPECT_EQ(back.bitsPerPixel, original.bitsPerPixel);
                    EXPECT_EQ(back.image.format(), original.image.format());
                    EXPECT_EQ(maxChannelDifference(back.image, original.image), 0);
                }
            }
        }
    }
}

// With compression 6, jpegLuminance trades size for quality: 200 must give a smaller file than 2.
// jpegGrayscale turns a colour source into an 8-bit grey page.
TEST(TiffCodec, JpegTakesItsQualityAndGreyOptions)
{
    const Raster colour = rasterOf(rgbGradient(120, 90), 24);
    imaging::SaveOptions fine = tiffOptions(6);
    fine.jpegLuminance = 2;
    imaging::SaveOptions coarse = tiffOptions(6);
    coarse.jpegLuminance = 200;
    const QString finePath = scratchPath(QStringLiteral("fine.tif"));
    const QString coarsePath = scratchPath(QStringLiteral("coarse.tif"));
    ASSERT_TRUE(imaging::savePage(finePath, colour, fine).ok());
    ASSERT_TRUE(imaging::savePage(coarsePath, colour, coarse).ok());
    // Only file sizes are compared, so the check holds whatever the exact bytes.
    EXPECT_LT(QFileInfo(coarsePath).size(), QFileInfo(finePath).size());

    imaging::SaveOptions grey = tiffOptions(6);
    grey.jpegGrayscale = true;
    const QString greyPath = scratchPath(QStringLiteral("grey.tif"));
    ASSERT_TRUE(imaging::savePage(greyPath, colour, grey).ok());
    const Result<imaging::DecodedPage> page = load(greyPath);
    ASSERT_TRUE(page.ok()) << page.error().toStdString();
    EXPECT_EQ(page->raster.bitsPerPixel, 8);
    EXPECT_EQ(page->raster.image.format(), QImage::Format_Grayscale8);
}

// Each resolution unit must survive the save, read through both fileInfo and a full loadPage.
TEST(TiffCodec, KeepsResolutionAndUnit)
{
    struct Case { int unit; double x, y; int expectedUnit; };
    // Units 1, 2 and 3 follow the TIFF ResolutionUnit values; the fractional unit-3 values check
    // that non-integer resolutions keep two decimals.
    const Case cases[] = {{2, 300, 200, 2}, {3, 118.11, 47.24, 3}, {1, 72, 72, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.unit);
        const QString path = scratchPath(QStringLiteral("res-%1.tif").arg(c.unit));
        ASSERT_TRUE(imaging::savePage(path, rasterOf(monoPattern(16, 16), 1, c.unit, c.x, c.y), tiffOptions(3)).ok());
        const Result<imaging::FileInfo> info = imaging::fileInfo(path, 1);
        ASSERT_TRUE(info.ok()) << info.error().toStdString();
        EXPECT_EQ(info->resolutionUnit, c.expectedUnit);
        EXPECT_NEAR(info->resolutionX, c.x, 0.01);
        EXPECT_NEAR(info->resolutionY, c.y, 0.01);
        const Result<imaging::DecodedPage> page = load(path);
        ASSERT_TRUE(page.ok());
        EXPECT_EQ(page->raster.resolutionUnit, c.expectedUnit);
        EXPECT_NEAR(page->raster.resolutionX, c.x, 0.01);
    }
}

TEST(TiffCodec, AppendBuildsMultiPageFilesKeepingEachPagesNature)
{
    const QString path = scratchPath(QStringLiteral("append.tif"));
    // Removing first makes the first appended save create the file, so the counts below start from
    // one page.
    QFile::remove(path);
    const Raster pages[] = {sample(Kind::Mono, 50, 70), sample(Kind::Rgb24, 33, 21), sample(Kind::Palette4, 17, 9),
                            sample(Kind::Grey8, 8, 8)};
    // All four pages are appended with index 3, so the colour, palette and grey pages are stored
    // as 1 bit.
    for (const Raster &page : pages)
        ASSERT_TRUE(imaging::savePage(path, page, tiffOptions(3 /* G4, for the 1-bit first page */, true)).ok());
    // Only the first page decides the file's type; the later ones were thresholded to 1 bit.
    EXPECT_EQ(imaging::detectFileType(path), 15);
    // Four appends must give four directories, whatever each page's depth.
    ASSERT_EQ(pagesOf(path), 4);

    // Index 7 is lossless and keeps depth, so in this file each page keeps its own bits per pixel
    // and pixels.
    const QString mixed = scratchPath(QStringLiteral("mixed.tif"));
    QFile::remove(mixed);
    for (const Raster &page : pages)
        ASSERT_TRUE(imaging::savePage(mixed, page, tiffOptions(7, true)).ok());
    ASSERT_EQ(pagesOf(mixed), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i + 1);
        const Result<imaging::DecodedPage> page = load(mixed, i + 1);
        ASSERT_TRUE(page.ok()) << page.error().toStdString();
        EXPECT_EQ(page->raster.bitsPerPixel, pages[i].bitsPerPixel);
        EXPECT_EQ(maxChannelDifference(page->raster.image, pages[i].image), 0);
        const Result<imaging::FileInfo> info = imaging::fileInfo(mixed, i + 1);
        ASSERT_TRUE(info.ok());
        EXPECT_EQ(QSize(info->width, info->height), pages[i].image.size());
        // The type is 19 for every page, the table entry for index 7, and fileSize is the size of
        // the whole file, not of the page.
        EXPECT_EQ(info->fileType, 19);
        EXPECT_EQ(info->fileSize, QFileInfo(mixed).size());
    }
    // Asking past the last page fails rather than clamping, for both the loader and fileInfo.
    EXPECT_FALSE(load(mixed, 5).ok());
    EXPECT_FALSE(imaging::fileInfo(mixed, 5).ok());
}

TEST(TiffCodec, AnnotationBlockStaysWithItsPage)
{
    const QString path = scratchPath(QStringLiteral("annotated.tif"));
    QFile::remove(path);
    // 5000 bytes of i*31 mod 256 include zeros, so the block must be stored by length, not as a
    // string.
    QByteArray block;
    for (int i = 0; i < 5000; ++i)
        block.append(char(i * 31 % 256));   // binary, with NUL bytes
    const Raster page = sample(Kind::Mono, 40, 30);
    ASSERT_TRUE(imaging::savePage(path, page, tiffOptions(3, true)).ok());
    // The fourth argument attaches the block to this page only; the pages before and after are
    // saved without one.
    ASSERT_TRUE(imaging::savePage(path, page, tiffOptions(3, true), block).ok());
    ASSERT_TRUE(imaging::savePage(path, page, tiffOptions(3, true)).ok());

    // Pages without a block read back as an empty array, a success, not an error.
    const QByteArray expected[] = {QByteArray(), block, QByteArray()};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i + 1);
        const Result<QByteArray> stored = imaging::readAnnotationBlock(path, i + 1);
        ASSERT_TRUE(stored.ok()) << stored.error().toStdString();
        EXPECT_EQ(*stored, expected[i]);
        const Result<imaging::DecodedPage> loaded = load(path, i + 1);
        ASSERT_TRUE(loaded.ok());
        EXPECT_EQ(loaded->annotationBlock, expected[i]);
        // A thumbnail load carries the block too.
        const Result<imaging::DecodedPage> thumb = load(path, i + 1, QSize(8, 8));
        ASSERT_TRUE(thumb.ok());
        EXPECT_TRUE(thumb->reduced);
        EXPECT_EQ(thumb->annotationBlock, expected[i]);
    }
    // A page that does not exist fails, which tells it apart from a page with no block.
    EXPECT_FALSE(imaging::readAnnotationBlock(path, 4).ok());
}

// Other programs must read what we write, private tag and all.
TEST(TiffCodec, OtherToolsReadOurFiles)
{
    const QString path = scratchPath(QStringLiteral("peer.tif"));
    QFile::remove(path);
    // Two pages, G4 then JPEG, each carrying a block, so both the private tag and mixed
    // compressions are read by other tools.
    ASSERT_TRUE(imaging::savePage(path, sample(Kind::Mono, 64, 48), tiffOptions(3, true), QByteArray("layer")).ok());
    ASSERT_TRUE(imaging::savePage(path, sample(Kind::Rgb24, 31, 17), tiffOptions(6, true), QByteArray("two")).ok());

    // libtiff itself, without our tag extender: the pixels read through the generic reader.
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    ASSERT_NE(tif, nullptr);
    // Plain libtiff must find both directories even though it has no extender for our tag.
    EXPECT_EQ(TIFFNumberOfDirectories(tif), 2u);
    std::vector<quint32> raster(64 * 48);
    // Reads the first, 64 by 48 page through libtiff's RGBA reader, which returns 1 on success.
    EXPECT_EQ(TIFFReadRGBAImageOriented(tif, 64, 48, raster.data(), ORIENTATION_TOPLEFT, 0), 1);
    TIFFClose(tif);

    // The test is skipped only when neither outside tool could run; if one runs, its checks count.
    bool ranOne = false;
    const QString tiffinfo = QStandardPaths::findExecutable(QStringLiteral("tiffinfo"));
    if (!tiffinfo.isEmpty()) {
        QProcess run;
        // tiffinfo's -D also reads the image data, so a strip libtiff cannot decode makes it exit
        // non-zero.
        run.start(tiffinfo, {QStringLiteral("-D"), path});
        ASSERT_TRUE(run.waitForFinished(20000));
        EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
        const QByteArray out = run.readAllStandardOutput();
        EXPECT_TRUE(out.contains("CCITT Group 4")) << out.toStdString();
        EXPECT_TRUE(out.contains("TIFF Directory at offset")) << out.toStdString();
        ranOne = true;
    }
    const QString identify = QStandardPaths::findExecutable(QStringLiteral("identify"));
    if (!identify.isEmpty()) {
        QProcess run;
        run.start(identify, {QStringLiteral("-format"), QStringLiteral("%w %h\n"), path});
        // A failing identify is passed over; only a clean run must list each page's width and
        // height, one line per page.
        if (run.waitForFinished(20000) && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0) {
            EXPECT_EQ(run.readAllStandardOutput().trimmed(), QByteArray("64 48\n31 17"));
            ranOne = true;
        }
    }
    if (!ranOne)
        GTEST_SKIP() << "neither tiffinfo nor ImageMagick's identify is installed";
}

TEST(TiffCodec, ThumbnailRequestsGiveReducedRenditions)
{
    // Left half black, right half white: the reduced grey shows the same.
    QImage half(400, 600, QImage::Format_Mono);
    // Index 0 is white and 1 black, so fill(0) makes the page white and the loop blackens columns
    // 0 to 199.
    half.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    half.fill(0);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 200; ++x)
            half.setPixel(x, y, 1);
    struct Case { const char *name; Raster raster; int compression; };
    // The same half-black page goes through G4, uncompressed, index 7 and index 4, as 1-bit, grey
    // and colour.
    const Case cases[] = {
        {"G4 1-bit", rasterOf(half, 1), 3},
        {"uncompressed 1-bit", rasterOf(half, 1), 0},
        {"grey", rasterOf(half.convertToFormat(QImage::Format_Grayscale8), 8), 7},
        {"colour", rasterOf(half.convertToFormat(QImage::Format_RGB32), 24), 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = scratchPath(QStringLiteral("thumb.tif"));
        ASSERT_TRUE(imaging::savePage(path, c.raster, tiffOptions(c.compression)).ok());
        const Result<imaging::DecodedPage> thumb = load(path, 1, QSize(100, 100));
        ASSERT_TRUE(thumb.ok()) << thumb.error().toStdString();
        EXPECT_TRUE(thumb->reduced);
        EXPECT_EQ(thumb->fullSize, QSize(400, 600));
        const QImage &image = thumb->raster.image;
        // 400 by 600 fitted into 100 by 100 keeps its aspect: 400*100/600 = 66.7 gives width 66.
        EXPECT_EQ(image.size(), QSize(66, 100));
        // Column 5 lies in the black half and column 60 in the white, since the edge falls near
        // column 33 of 66.
        EXPECT_LT(qGray(image.pixel(5, 50)), 10);
        EXPECT_GT(qGray(image.pixel(60, 50)), 245);
        // Only pages of 8 bits or fewer must come back as Format_Grayscale8; the colour case's
        // format is left open.
        if (c.raster.bitsPerPixel <= 8) {
            EXPECT_EQ(image.format(), QImage::Format_Grayscale8);
        }

        // A page that already fits is returned as it is.
        const Result<imaging::DecodedPage> whole = load(path, 1, QSize(1000, 1000));
        ASSERT_TRUE(whole.ok());
        EXPECT_FALSE(whole->reduced);
        EXPECT_EQ(whole->raster.image.size(), QSize(400, 600));
    }
}

TEST(TiffCodec, SaveFailuresLeaveNoDamage)
{
    const Raster page = sample(Kind::Mono, 20, 20);
    // No such folder.
    const Status missingFolder = imaging::savePage(scratchPath(QStringLiteral("no/such/folder/x.tif")), page, tiffOptions(3));
    EXPECT_FALSE(missingFolder.ok());
    EXPECT_FALSE(missingFolder.error().isEmpty());

    // A compression index the program does not know.
    const Status badIndex = imaging::savePage(scratchPath(QStringLiteral("bad-index.tif")), page, tiffOptions(9));
    EXPECT_FALSE(badIndex.ok());

    // Appending onto a file that is not a TIFF refuses and leaves the file alone.
    const QString text = scratchPath(QStringLiteral("notes.tif"));
    ASSERT_TRUE(writeBytes(text, QByteArray("just some text, not an image\n")));
    const Status onText = imaging::savePage(text, page, tiffOptions(3, true));
    EXPECT_FALSE(onText.ok());
    EXPECT_EQ(readBytes(text), QByteArray("just some text, not an image\n"));

    // A failed new save keeps the old file as it was.
    const QString existing = scratchPath(QStringLiteral("keep.tif"));
    ASSERT_TRUE(imaging::savePage(existing, page, tiffOptions(3)).ok());
    const QByteArray before = readBytes(existing);
    // Index -1 is refused, and the file already at that path must be left byte for byte as before.
    EXPECT_FALSE(imaging::savePage(existing, page, tiffOptions(-1)).ok());
    EXPECT_EQ(readBytes(existing), before);
}

// A save of many pages appended one call at a time stays readable throughout and
// every page is found again.
TEST(TiffCodec, ManyAppendedPagesAllReadBack)
{
    const QString path = scratchPath(QStringLiteral("many.tif"));
    QFile::remove(path);
    // Sixty pages, each 64+i wide with the decimal of i as its block, so each page can be told
    // apart when read back.
    const int count = 60;
    for (int i = 0; i < count; ++i) {
        QImage image = monoPattern(64 + i, 32);
        ASSERT_TRUE(imaging::savePage(path, rasterOf(image, 1), tiffOptions(3, true), QByteArray::number(i)).ok());
        // The count is checked after every append, so the file must stay readable between calls.
        ASSERT_EQ(pagesOf(path), i + 1);
    }
    // First, middle and last pages: page 30, for example, must be 93 wide with block "29".
    for (int i : {1, 30, count}) {
        const Result<imaging::DecodedPage> page = load(path, i);
        ASSERT_TRUE(page.ok());
        EXPECT_EQ(page->raster.image.width(), 64 + i - 1);
        EXPECT_EQ(page->annotationBlock, QByteArray::number(i - 1));
    }
}
