// Pictures of other programs' files that the program once showed wrong (tests/data, made by
// make_crafted_files.py, or made here): each is held against what the file was made of and
// against other programs' readings of it.

#include "platform/codec/ImageCodec.h"
#include "platform/TiffFixtures.h"
#include "support/ImageComparison.h"
#include "support/OwnReadings.h"
#include "support/PeerReaders.h"
#include "support/TestPaths.h"


#include <gtest/gtest.h>

#include <functional>

using namespace imaging;

namespace {

// The 16-bit grey TGA fixtures' picture: (grey, alpha) pairs, top row first.
constexpr int kGreyAlpha[2][4][2] = {{{255, 255}, {128, 255}, {0, 255}, {200, 0}}, {{50, 128}, {255, 0}, {100, 255}, {10, 255}}};

QImage greyAlphaPicture()
{
    QImage picture(4, 2, QImage::Format_ARGB32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            picture.setPixel(x, y, qRgba(kGreyAlpha[y][x][0], kGreyAlpha[y][x][0], kGreyAlpha[y][x][0], kGreyAlpha[y][x][1]));
    return picture;
}

// That picture as a TGA stored from the corner the descriptor's bits 4 (right) and 5 (top)
// name, raw, or in run-length packets: a run of one, then one raw packet across both rows.
QByteArray greyAlphaTga(int corner, bool runLength)
{
    QByteArray pixels;
    for (int stored = 0; stored < 2; ++stored) {
        const int y = corner & 0x20 ? stored : 1 - stored;
        for (int i = 0; i < 4; ++i) {
            const int x = corner & 0x10 ? 3 - i : i;
            pixels += char(kGreyAlpha[y][x][0]);
            pixels += char(kGreyAlpha[y][x][1]);
        }
    }
    QByteArray head(18, '\0');
    head[2] = char(runLength ? 11 : 3);
    head[12] = 4;
    head[14] = 2;
    head[16] = 16;
    head[17] = char(0x08 | corner);
    if (!runLength)
        return head + pixels;
    return head + char(0x80) + pixels.left(2) + char(6) + pixels.mid(2);
}

} // namespace

// Raw or run-length, stored from any corner, a 16-bit grey TGA shows its greys and its alpha.
TEST(ReadAsOthersRead, A16BitGreyTgaShowsItsGreysAndAlphaFromEveryCorner)
{
    const QImage picture = greyAlphaPicture();
    for (const bool runLength : {false, true}) {
        for (const int corner : {0x00, 0x10, 0x20, 0x30}) {
            SCOPED_TRACE(testing::Message() << (runLength ? "run-length" : "raw") << ", corner " << corner);
            const QString path = scratchFileOf(QStringLiteral("grey-alpha-%1-%2.tga").arg(corner).arg(runLength), greyAlphaTga(corner, runLength));
            ASSERT_FALSE(path.isEmpty());
            EXPECT_EQ(detectFileType(path), 1);
            EXPECT_EQ(ourArgbReading(path), picture);
            const Result<FileInfo> info = fileInfo(path, 1);
            ASSERT_TRUE(info.ok()) << info.error().toStdString();
            EXPECT_EQ(info->bitsPerPixel, 32);
        }
    }
}

// The fixtures, one raw from the top left and one run-length from the bottom left, show as
// Pillow shows them (ImageMagick and netpbm take them for 16-bit colour).
TEST(ReadAsOthersRead, A16BitGreyTgaShowsAsPillowShowsIt)
{
    for (const char *name : {"tga_grey_alpha_16bit.tga", "tga_grey_alpha_16bit_rle.tga"}) {
        SCOPED_TRACE(name);
        const QString path = testDataPath(QString::fromLatin1(name));
        const QImage ours = ourArgbReading(path);
        EXPECT_EQ(ours, greyAlphaPicture());
        if (!peers::hasPillow())
            continue;
        const QImage pillows = peers::pillowReading(path);
        ASSERT_FALSE(pillows.isNull());
        EXPECT_EQ(largestDifference(ours, pillows), 0);
    }
}

// A 24-bit icon's AND mask hides its left half, as in other readers; a 32-bit icon with no
// alpha at all is drawn by its mask the same way (as Windows draws it: its alpha would hide
// everything).
TEST(ReadAsOthersRead, AnIconsAndMaskHidesWhatItCoversAboveEightBits)
{
    const QString masked24 = testDataPath(QStringLiteral("ico_24bit_and_mask_left_half.ico"));
    const QImage ours = ourArgbReading(masked24);
    ASSERT_EQ(ours.size(), QSize(16, 16));
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            ASSERT_EQ(qAlpha(ours.pixel(x, y)), x < 8 ? 0 : 255) << x << "," << y;
            if (x >= 8) {
                ASSERT_EQ(ours.pixel(x, y), qRgb(255, 0, 0)) << x << "," << y;
            }
        }
    }
    if (peers::hasConvert()) {
        EXPECT_EQ(largestDifference(ours, peers::magickReading(masked24)), 0);
    }
    if (peers::hasPillow()) {
        EXPECT_EQ(largestDifference(ours, peers::pillowReading(masked24)), 0);
    }

    const QImage ours32 = ourArgbReading(testDataPath(QStringLiteral("ico_32bit_no_alpha_and_mask_left_half.ico")));
    EXPECT_EQ(largestDifference(ours32, ours), 0);
}

// A 32-bit icon with alpha of its own keeps it: its mask is not laid over it.
TEST(ReadAsOthersRead, A32BitIconWithAlphaKeepsItsOwn)
{
    QByteArray icon = fixtures::readBytes(testDataPath(QStringLiteral("ico_32bit_no_alpha_and_mask_left_half.ico")));
    // Every pixel half transparent: the alpha bytes of the 16 x 16 BGRA pixels after the header.
    const qint64 pixels = 22 + 40;
    for (int i = 0; i < 16 * 16; ++i)
        icon[pixels + 4 * i + 3] = char(128);
    const QImage ours = ourArgbReading(scratchFileOf(QStringLiteral("alpha.ico"), icon));
    ASSERT_EQ(ours.size(), QSize(16, 16));
    EXPECT_EQ(qAlpha(ours.pixel(0, 0)), 128);
    EXPECT_EQ(qAlpha(ours.pixel(15, 15)), 128);
}

namespace {

// A CIELab TIFF of 8-bit samples (L*, then signed a* and b*), one pixel a colour, with the
// WhitePoint tag when white is given.
QString labTiff(const QString &name, const QList<std::array<int, 3>> &colours, const float *white = nullptr)
{
    const QString path = scratchPath(name);
    const bool ok = fixtures::writeWithLibtiff(path, 1, [&](TIFF *tif, int) {
        fixtures::baseTags(tif, quint32(colours.size()), 1, 8, 3, PHOTOMETRIC_CIELAB, COMPRESSION_NONE);
        if (white)
            TIFFSetField(tif, TIFFTAG_WHITEPOINT, white);
        return fixtures::writeRows(tif, 1, size_t(3 * colours.size()), [&](int, uchar *row) {
            for (qsizetype i = 0; i < colours.size(); ++i) {
                row[3 * i] = uchar(colours[i][0] * 255 / 100);
                row[3 * i + 1] = uchar(qint8(colours[i][1]));
                row[3 * i + 2] = uchar(qint8(colours[i][2]));
            }
        });
    });
    return ok ? path : QString();
}

// L*, a*, b*: greys, and colours of every hue that sRGB can show.
const QList<std::array<int, 3>> kLabColours = {{100, 0, 0}, {50, 0, 0},   {20, 0, 0},    {70, 20, 60},
                                               {60, -40, -30}, {50, 30, -20}, {80, -20, 40}, {40, 10, 10}};

} // namespace

// L* 100 with no a* or b* is white, with or without a WhitePoint tag; the fixture without
// one shows as ImageMagick and Pillow show it.
TEST(ReadAsOthersRead, CieLabWhiteIsWhite)
{
    const QString fixture = testDataPath(QStringLiteral("tiff_lab_white_without_white_point.tif"));
    const QImage ours = ourArgbReading(fixture);
    ASSERT_EQ(ours.size(), QSize(10, 10));
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            const QRgb p = ours.pixel(x, y);
            ASSERT_GE(std::min({qRed(p), qGreen(p), qBlue(p)}), 254) << std::hex << p;
        }
    }
    if (peers::hasConvert()) {
        EXPECT_LE(largestDifference(ours, peers::magickReading(fixture)), 1);
    }
    if (peers::hasPillow()) {
        EXPECT_LE(largestDifference(ours, peers::pillowReading(fixture)), 1);
    }

    const float illuminantA[2] = {0.44757f, 0.40745f};
    const QImage underA = ourArgbReading(labTiff(QStringLiteral("lab-a.tif"), {{100, 0, 0}}, illuminantA));
    ASSERT_FALSE(underA.isNull());
    EXPECT_GE(std::min({qRed(underA.pixel(0, 0)), qGreen(underA.pixel(0, 0)), qBlue(underA.pixel(0, 0))}), 254);
}

// Colours are taken relative to the tag's white, or to D50 without one: an untagged page
// shows as Pillow shows it (which takes Lab relative to D50, as ICC profiles do), one tagged
// with D65's white as ImageMagick shows it (which takes Lab relative to D65). Both ignore
// the tag.
TEST(ReadAsOthersRead, CieLabColoursAreTakenRelativeToTheTagsWhite)
{
    const float d65[2] = {0.3127f, 0.3290f};
    const QString untagged = labTiff(QStringLiteral("lab-d50.tif"), kLabColours);
    const QString underD65 = labTiff(QStringLiteral("lab-d65.tif"), kLabColours, d65);
    ASSERT_FALSE(untagged.isEmpty());
    ASSERT_FALSE(underD65.isEmpty());
    if (!peers::hasPillow() || !peers::hasConvert())
        GTEST_SKIP() << "Pillow or ImageMagick's convert is not installed";
    EXPECT_LE(largestDifference(ourArgbReading(untagged), peers::pillowReading(untagged)), 2);
    EXPECT_LE(largestDifference(ourArgbReading(underD65), peers::magickReading(underD65)), 2);
    EXPECT_GT(largestDifference(ourArgbReading(untagged), ourArgbReading(underD65)), 4) << "the tag's white is not used";
}

namespace {

// How a Lab page's samples are laid out in its file.
struct LabStorage {
    const char *name;
    bool tiled;
    bool planes;
    int bitsPerSample;
};

// A 21 x 19 CIELab page (sides that are no multiple of a tile's) of colours that change with
// x and y, with white in its top left corner, stored as storage says.
QString labPageStored(const LabStorage &storage)
{
    constexpr quint32 kWidth = 21;
    constexpr quint32 kHeight = 19;
    constexpr quint32 kTile = 16;
    const int bytes = storage.bitsPerSample / 8;
    // Sample s of pixel (x, y): L* from 100 down, a* and b* across their range.
    auto sample = [&](quint32 x, quint32 y, int s) -> int {
        if (x == 0 && y == 0)
            return s == 0 ? (bytes == 2 ? 65535 : 255) : 0;
        const int signedMax = bytes == 2 ? 32767 : 127;
        if (s == 0)
            return int((100 - int(x + y) * 2) * (bytes == 2 ? 65535 : 255) / 100);
        const int v = (s == 1 ? int(x) * 6 - 60 : 50 - int(y) * 5) * signedMax / 127;
        return v & (bytes == 2 ? 0xFFFF : 0xFF);
    };
    auto put = [&](uchar *at, int value) {
        if (bytes == 2)
            *reinterpret_cast<quint16 *>(at) = quint16(value);
        else
            *at = uchar(value);
    };
    const QString path = scratchPath(QStringLiteral("lab-%1.tif").arg(QLatin1String(storage.name)));
    const bool ok = fixtures::writeWithLibtiff(path, 1, [&](TIFF *tif, int) {
        fixtures::baseTags(tif, kWidth, kHeight, storage.bitsPerSample, 3, PHOTOMETRIC_CIELAB, COMPRESSION_NONE, 4);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, storage.planes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
        const int samplesTogether = storage.planes ? 1 : 3;
        if (!storage.tiled) {
            std::vector<uchar> row(size_t(kWidth) * size_t(samplesTogether * bytes));
            for (int plane = 0; plane < (storage.planes ? 3 : 1); ++plane) {
                for (quint32 y = 0; y < kHeight; ++y) {
                    for (quint32 x = 0; x < kWidth; ++x)
                        for (int s = 0; s < samplesTogether; ++s)
                            put(&row[(size_t(x) * size_t(samplesTogether) + size_t(s)) * size_t(bytes)],
                                sample(x, y, storage.planes ? plane : s));
                    if (TIFFWriteScanline(tif, row.data(), y, tsample_t(plane)) < 0)
                        return false;
                }
            }
            return true;
        }
        TIFFUnsetField(tif, TIFFTAG_ROWSPERSTRIP);
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, kTile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, kTile);
        std::vector<uchar> tile(size_t(kTile) * kTile * size_t(samplesTogether * bytes));
        for (int plane = 0; plane < (storage.planes ? 3 : 1); ++plane) {
            for (quint32 top = 0; top < kHeight; top += kTile) {
                for (quint32 left = 0; left < kWidth; left += kTile) {
                    std::fill(tile.begin(), tile.end(), uchar(0));
                    for (quint32 y = top; y < std::min(top + kTile, kHeight); ++y)
                        for (quint32 x = left; x < std::min(left + kTile, kWidth); ++x)
                            for (int s = 0; s < samplesTogether; ++s)
                                put(&tile[((size_t(y - top) * kTile + (x - left)) * size_t(samplesTogether) + size_t(s)) * size_t(bytes)],
                                    sample(x, y, storage.planes ? plane : s));
                    if (TIFFWriteTile(tif, tile.data(), left, top, 0, tsample_t(plane)) < 0)
                        return false;
                }
            }
        }
        return true;
    });
    return ok ? path : QString();
}

} // namespace

// A Lab page shows the same colours however its file lays out its samples: in strips or in
// tiles, a pixel's samples together or in planes, at 8 or 16 bits; white stays white.
TEST(ReadAsOthersRead, CieLabInTilesAndPlanesShowsAsInStrips)
{
    const LabStorage storages[] = {{"tiles", true, false, 8},          {"strip-planes", false, true, 8},
                                   {"tile-planes", true, true, 8},     {"tiles-16", true, false, 16},
                                   {"strip-planes-16", false, true, 16}, {"tile-planes-16", true, true, 16}};
    for (const LabStorage &storage : storages) {
        SCOPED_TRACE(storage.name);
        const QString stripsPath = labPageStored({"strips", false, false, storage.bitsPerSample});
        const QString path = labPageStored(storage);
        ASSERT_FALSE(stripsPath.isEmpty());
        ASSERT_FALSE(path.isEmpty());
        const QImage strips = ourArgbReading(stripsPath);
        const QImage ours = ourArgbReading(path);
        ASSERT_EQ(ours.size(), QSize(21, 19));
        EXPECT_EQ(largestDifference(ours, strips), 0);
        const QRgb white = ours.pixel(0, 0);
        EXPECT_GE(std::min({qRed(white), qGreen(white), qBlue(white)}), 254) << std::hex << white;
    }
}

// An 8-bit run-length BMP whose bottom row is given 4 pixels more than it holds shows as
// the same picture stored without them, as ImageMagick shows it.
TEST(ReadAsOthersRead, AnRle8RunPastItsRowIsCutAtTheRowsEnd)
{
    const QString overrun = testDataPath(QStringLiteral("bmp_rle8_run_overruns_row.bmp"));
    const QImage ours = ourArgbReading(overrun);
    ASSERT_EQ(ours.size(), QSize(8, 4));
    EXPECT_EQ(ours, ourArgbReading(testDataPath(QStringLiteral("bmp_rle8_run_within_row.bmp"))));
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(ours.pixel(x, 3), qRgb(0, 255, 0)) << x;
    }
    if (peers::hasConvert()) {
        EXPECT_EQ(largestDifference(ours, peers::magickReading(overrun)), 0);
    }
}

// Run-length BMPs whose runs go past the end of their rows, in 8 and in 4 bits a pixel: each
// run is cut at its own row's end and reaches no other row (ImageMagick and Qt's reader carry
// it into the next), and the page comes with the note that the file is damaged.
TEST(ReadAsOthersRead, RunsPastTheirRowsStopAtTheirOwnRowsEnd)
{
    const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0);
    for (const char *name : {"bmp_rle8_runs_past_their_rows_8x3.bmp", "bmp_rle4_runs_past_their_rows_8x3.bmp"}) {
        SCOPED_TRACE(name);
        const QString path = testDataPath(QString::fromLatin1(name));
        const Result<DecodedPage> page = loadPage(path, LoadRequest{});
        ASSERT_TRUE(page.ok()) << page.error().toStdString();
        const QImage ours = page->raster.image.convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(ours.size(), QSize(8, 3));
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(ours.pixel(x, 0), green) << x;
            EXPECT_EQ(ours.pixel(x, 1), red) << x;
            EXPECT_EQ(ours.pixel(x, 2), green) << x;
        }
        EXPECT_EQ(page->damage, QStringLiteral("The BMP file \"%1\" is damaged: some of its rows hold more pixels than the "
                                               "picture is wide, and those are not shown.")
                                    .arg(path));
    }
    // 128 rows of 382 pixels each, in runs of colours 1, 2 and 3 in turn from the bottom row.
    const QString wide = testDataPath(QStringLiteral("bmp_rle8_rows_of_382_pixels_128x128.bmp"));
    const Result<DecodedPage> page = loadPage(wide, LoadRequest{});
    ASSERT_TRUE(page.ok()) << page.error().toStdString();
    const QImage ours = page->raster.image.convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(ours.size(), QSize(128, 128));
    const QRgb colours[] = {red, green, qRgb(0, 0, 255)};
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            ASSERT_EQ(ours.pixel(x, y), colours[(127 - y) % 3]) << x << "," << y;
    EXPECT_FALSE(page->damage.isEmpty());
    // A whole file comes without the note.
    const Result<DecodedPage> whole = loadPage(testDataPath(QStringLiteral("bmp_rle8_run_within_row.bmp")), LoadRequest{});
    ASSERT_TRUE(whole.ok());
    EXPECT_TRUE(whole->damage.isEmpty()) << whole->damage.toStdString();
}

// A headerless DIB (a BITMAPINFOHEADER and its pixels, as the clipboard keeps them, with no
// file header) is the BMP it is: 32 bits of bit fields, or 8 bits of a palette of four
// colours, shown as the file was made and as ImageMagick shows it.
TEST(ReadAsOthersRead, AHeaderlessDibReadsAsTheBmpItIs)
{
    const QRgb four[] = {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
    const std::pair<const char *, std::function<QRgb(int, int)>> files[] = {
        {"dib_headerless_32bit_bit_fields_29x7.dib", [](int x, int y) { return qRgb(x * 8, y * 32, 0x80); }},
        {"dib_headerless_8bit_four_colours_29x7.dib", [&four](int x, int y) { return four[(x + y) % 4]; }},
    };
    for (const auto &[name, colour] : files) {
        SCOPED_TRACE(name);
        const QString path = testDataPath(QString::fromLatin1(name));
        EXPECT_EQ(detectFileType(path), 5);
        const Result<FileInfo> info = fileInfo(path, 1);
        ASSERT_TRUE(info.ok()) << info.error().toStdString();
        EXPECT_EQ(QSize(info->width, info->height), QSize(29, 7));
        const QImage ours = ourArgbReading(path);
        ASSERT_EQ(ours.size(), QSize(29, 7));
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 29; ++x)
                ASSERT_EQ(ours.pixel(x, y), colour(x, y)) << x << "," << y;
        if (peers::hasConvert()) {
            EXPECT_EQ(largestDifference(ours, peers::magickReading(path)), 0);
        }
    }
}

// PAM files (Netpbm's P7) read as their tuple types say, as ImageMagick reads them: colour
// with alpha, greys, and black (0) and white (1).
TEST(ReadAsOthersRead, PamFilesReadAsTheirTupleTypesSay)
{
    struct Pam {
        const char *file;
        int type;
        QList<QRgb> pixels;
    };
    const Pam files[] = {
        {"pam_rgb_alpha_4x1.pam", 21, {qRgba(255, 0, 0, 255), qRgba(0, 255, 0, 128), qRgba(0, 0, 255, 0), qRgb(255, 255, 255)}},
        {"pam_grayscale_4x1.pam", 22, {qRgb(0, 0, 0), qRgb(85, 85, 85), qRgb(170, 170, 170), qRgb(255, 255, 255)}},
        {"pam_blackandwhite_4x1.pam", 23, {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(255, 255, 255)}},
    };
    for (const Pam &pam : files) {
        SCOPED_TRACE(pam.file);
        const QString path = testDataPath(QString::fromLatin1(pam.file));
        EXPECT_EQ(detectFileType(path), pam.type);
        const QImage ours = ourArgbReading(path);
        ASSERT_EQ(ours.size(), QSize(4, 1));
        for (int x = 0; x < 4; ++x) {
            if (qAlpha(pam.pixels[x]) == 0)
                EXPECT_EQ(qAlpha(ours.pixel(x, 0)), 0) << x;
            else
                EXPECT_EQ(ours.pixel(x, 0), pam.pixels[x]) << x;
        }
        if (peers::hasConvert()) {
            EXPECT_EQ(largestDifference(ours, peers::magickReading(path)), 0);
        }
    }
}

// The pixels a run-length BMP's data leave unset (a row ended early, a move to the right)
// show its first colour, as ImageMagick shows them, whatever the memory held before.
TEST(ReadAsOthersRead, PixelsARunLengthBmpLeavesUnsetShowItsFirstColour)
{
    const QString path = testDataPath(QStringLiteral("bmp_rle8_rows_leaving_pixels_unset_8x3.bmp"));
    const Result<DecodedPage> page = loadPage(path, LoadRequest{});
    ASSERT_TRUE(page.ok()) << page.error().toStdString();
    const QImage ours = page->raster.image.convertToFormat(QImage::Format_ARGB32);
    const QRgb k = qRgb(0, 0, 0), r = qRgb(255, 0, 0), g = qRgb(0, 255, 0), b = qRgb(0, 0, 255);
    const QRgb rows[3][8] = {{k, k, k, b, b, k, k, k}, {r, g, b, r, g, k, k, k}, {g, g, g, g, g, g, g, g}};
    ASSERT_EQ(ours.size(), QSize(8, 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(ours.pixel(x, y), rows[y][x]) << x << "," << y;
    EXPECT_TRUE(page->damage.isEmpty()) << page->damage.toStdString();
    if (peers::hasConvert()) {
        EXPECT_EQ(largestDifference(ours, peers::magickReading(path)), 0);
    }
}
