// PCX and DCX pages as the format defines them: a one-plane 1-bit page whose header palette
// is blank is black for 0 and white for 1, a 256-colour palette is the one in the last 769
// bytes, and every other layout shows its header palette or its colour planes, as
// ImageMagick shows them. Files come from tests/data (make_crafted_files.py) or are made here.

#include "platform/codec/DcxContainer.h"
#include "platform/codec/ImageCodec.h"
#include "support/ImageComparison.h"
#include "support/OwnReadings.h"
#include "support/PeerReaders.h"
#include "support/TestPaths.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>

using namespace imaging;

namespace {

// A line of PCX data in runs of up to 63 equal bytes (a byte below 0xC0 alone as itself).
QByteArray runs(const QByteArray &line)
{
    QByteArray out;
    for (qsizetype i = 0; i < line.size();) {
        qsizetype n = 1;
        while (i + n < line.size() && line[i + n] == line[i] && n < 63)
            ++n;
        if (n > 1 || quint8(line[i]) >= 0xC0)
            out += char(0xC0 | n);
        out += line[i];
        i += n;
    }
    return out;
}

// The 128-byte header of a PCX of width x height, with the header palette given (48 bytes
// at most) and lines of bytesPerLine bytes a plane.
QByteArray header(int width, int height, int bits, int planes, int bytesPerLine, const QByteArray &palette)
{
    QByteArray h(128, '\0');
    h[0] = 0x0A;
    h[1] = 5;
    h[2] = 1;
    h[3] = char(bits);
    qToLittleEndian<quint16>(quint16(width - 1), h.data() + 8);
    qToLittleEndian<quint16>(quint16(height - 1), h.data() + 10);
    qToLittleEndian<quint16>(72, h.data() + 12);
    qToLittleEndian<quint16>(72, h.data() + 14);
    h.replace(16, palette.size(), palette);
    h[65] = char(planes);
    qToLittleEndian<quint16>(quint16(bytesPerLine), h.data() + 66);
    h[68] = 1;
    return h;
}

QByteArray rgb(int red, int green, int blue)
{
    QByteArray colour(3, '\0');
    colour[0] = char(red);
    colour[1] = char(green);
    colour[2] = char(blue);
    return colour;
}

// The sixteen header colours of the layouts' files.
QByteArray headerPalette()
{
    QByteArray palette;
    for (int i = 0; i < 16; ++i)
        palette += rgb(i * 16, 255 - i * 16, i * 37 % 256);
    return palette;
}

// Pixel (x, y) of every layout's picture: an index (or a sample) that changes along both sides.
int sample(int x, int y, int plane = 0)
{
    return (x * 7 + y * 3 + plane * 50) % 256;
}

constexpr int kWidth = 13;   // no whole number of bytes at any depth
constexpr int kHeight = 5;

// A PCX of kWidth x kHeight in `planes` planes of `bits` bits each, the picture's index
// (sample) of each pixel cut to the bits the layout holds; with the tail after the picture data.
QByteArray layout(int bits, int planes, const QByteArray &palette, const QByteArray &tail = {})
{
    const int bytesPerLine = (kWidth * bits + 15) / 16 * 2;
    QByteArray data;
    for (int y = 0; y < kHeight; ++y) {
        QByteArray line;
        for (int p = 0; p < planes; ++p) {
            QByteArray plane(bytesPerLine, '\0');
            for (int x = 0; x < kWidth; ++x) {
                if (bits == 8) {
                    plane[x] = char(sample(x, y, p));
                    continue;
                }
                // Planes of one bit hold one bit of the index each; one plane of 2 or 4
                // bits holds the whole index.
                const int value = planes > 1 ? (sample(x, y) >> p) & 1 : sample(x, y) & ((1 << bits) - 1);
                const int bit = x * bits;
                plane[bit / 8] = char(quint8(plane[bit / 8]) | value << (8 - bits - bit % 8));
            }
            line += plane;
        }
        data += runs(line);
    }
    return header(kWidth, kHeight, bits, planes, bytesPerLine, palette) + data + tail;
}

QByteArray greyPalette()
{
    QByteArray palette;
    for (int i = 0; i < 256; ++i)
        palette += QByteArray(3, char(i));
    return palette;
}

QByteArray shuffledPalette(int seed)
{
    QByteArray palette;
    for (int i = 0; i < 256; ++i)
        palette += rgb(i * seed % 256, 255 - i, i * 3 % 256);
    return palette;
}

struct Layout {
    const char *name;
    std::function<QByteArray()> bytes;
    int bitsPerPixel;
};

const Layout kLayouts[] = {
    // ImageMagick's own 1-bit files: white for 0 and black for 1, as their header palette says.
    {"1_bit_white_black_palette", [] { return layout(1, 1, QByteArray("\xff\xff\xff\0\0\0", 6)); }, 1},
    {"1_bit_two_planes", [] { return layout(1, 2, headerPalette()); }, 4},
    {"1_bit_three_planes", [] { return layout(1, 3, headerPalette()); }, 4},
    {"1_bit_four_planes", [] { return layout(1, 4, headerPalette()); }, 4},
    {"2_bits", [] { return layout(2, 1, headerPalette()); }, 4},
    {"4_bits", [] { return layout(4, 1, headerPalette()); }, 4},
    {"8_bits_palette", [] { return layout(8, 1, {}, '\x0c' + shuffledPalette(11)); }, 8},
    {"8_bits_three_planes", [] { return layout(8, 3, {}); }, 24},
    {"8_bits_four_planes", [] { return layout(8, 4, {}); }, 32},
};

class PcxLayouts : public ::testing::TestWithParam<Layout> {};

// The page of the file at path, as 8-bit ARGB, once it is known to be held at bitsPerPixel.
QImage pageHeldAt(const QString &path, int bitsPerPixel)
{
    const Result<DecodedPage> page = loadPage(path, LoadRequest{});
    EXPECT_TRUE(page.ok()) << page.error().toStdString();
    EXPECT_EQ(page.ok() ? page->raster.bitsPerPixel : 0, bitsPerPixel);
    return page.ok() ? page->raster.image.convertToFormat(QImage::Format_ARGB32) : QImage();
}

} // namespace

// A one-plane 1-bit PCX whose header palette is blank is black text on white paper: black
// for 0, white for 1, as Pillow shows it (ImageMagick shows it the other way round).
TEST(PcxReader, ABlankPaletteOneBitPcxIsBlackForZeroAndWhiteForOne)
{
    const QString path = testDataPath(QStringLiteral("pcx_1bit_blank_header_palette.pcx"));
    const QImage ours = pageHeldAt(path, 1);
    ASSERT_EQ(ours.size(), QSize(32, 16));
    EXPECT_EQ(ours.pixel(0, 0), qRgb(255, 255, 255)) << "the paper";
    EXPECT_EQ(ours.pixel(5, 5), qRgb(0, 0, 0)) << "the ink";
    EXPECT_EQ(ours.pixel(9, 5), qRgb(255, 255, 255)) << "the gap in the ink";
    EXPECT_EQ(ours.pixel(27, 11), qRgb(0, 0, 0));
    const Result<FileInfo> info = fileInfo(path, 1);
    ASSERT_TRUE(info.ok());
    EXPECT_FALSE(info->colouredBitonal);
    if (peers::hasPillow()) {
        EXPECT_EQ(largestDifference(ours, peers::pillowReading(path)), 0);
    }
}

// An 8-bit PCX takes its palette from the last 769 bytes of the file (0x0C, then 256
// colours), however many bytes lie between the picture data and it: its grey ramp shows
// index i as grey i, as Pillow shows it (ImageMagick reads the palette 20 bytes early).
TEST(PcxReader, AnEightBitPcxTakesItsPaletteFromTheEndOfTheFile)
{
    const QString path = testDataPath(QStringLiteral("pcx_8bit_grey_palette_20_bytes_after_the_picture.pcx"));
    const QImage ours = pageHeldAt(path, 8);
    ASSERT_EQ(ours.size(), QSize(16, 16));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(ours.pixel(x, y), qRgb(y * 16 + x, y * 16 + x, y * 16 + x)) << x << "," << y;
    if (peers::hasPillow()) {
        EXPECT_EQ(largestDifference(ours, peers::pillowReading(path)), 0);
    }
}

// Every other layout shows as ImageMagick shows it: planes of one bit and one plane of 2 or
// 4 bits through the header palette, 8 bits through the palette at the end, three and four
// planes of 8 bits as red, green, blue (and alpha).
TEST_P(PcxLayouts, ReadsAsImageMagickReadsIt)
{
    const Layout &layout = GetParam();
    const QString path = scratchFileOf(QStringLiteral("%1.pcx").arg(QLatin1String(layout.name)), layout.bytes());
    ASSERT_FALSE(path.isEmpty());
    const Result<DecodedPage> page = loadPage(path, LoadRequest{});
    ASSERT_TRUE(page.ok()) << page.error().toStdString();
    EXPECT_EQ(page->raster.bitsPerPixel, layout.bitsPerPixel);
    const Result<FileInfo> info = fileInfo(path, 1);
    ASSERT_TRUE(info.ok());
    EXPECT_EQ(info->bitsPerPixel, layout.bitsPerPixel);
    EXPECT_EQ(page->raster.image.size(), QSize(kWidth, kHeight));
    if (!peers::hasConvert())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    EXPECT_EQ(largestDifference(ourArgbReading(path), peers::magickReading(path)), 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, PcxLayouts, ::testing::ValuesIn(kLayouts),
                         [](const auto &info) { return std::string(info.param.name); });

// Without a palette at the end, an 8-bit page shows its indexes as greys.
TEST(PcxReader, AnEightBitPcxWithoutAPaletteShowsGreys)
{
    const QString path = scratchFileOf(QStringLiteral("no-palette.pcx"), layout(8, 1, {}));
    const QImage ours = ourArgbReading(path);
    ASSERT_EQ(ours.size(), QSize(kWidth, kHeight));
    EXPECT_EQ(ours.pixel(3, 2), qRgb(sample(3, 2), sample(3, 2), sample(3, 2)));
}

// Each page of a DCX file takes its 256 colours from the end of its own PCX data.
TEST(PcxReader, EachDcxPageTakesItsOwnPalette)
{
    const QByteArray first = layout(8, 1, {}, '\x0c' + shuffledPalette(5));
    const QByteArray second = layout(8, 1, {}, QByteArray(7, '\0') + '\x0c' + greyPalette());
    const QString path = scratchFileOf(QStringLiteral("two.dcx"), formats::dcx::build({first, second}));
    ASSERT_FALSE(path.isEmpty());
    const QImage one = ourArgbReading(path, 1);
    const QImage two = ourArgbReading(path, 2);
    ASSERT_EQ(one.size(), QSize(kWidth, kHeight));
    ASSERT_EQ(two.size(), QSize(kWidth, kHeight));
    const int index = sample(4, 1);
    EXPECT_EQ(one.pixel(4, 1), qRgb(index * 5 % 256, 255 - index, index * 3 % 256));
    EXPECT_EQ(two.pixel(4, 1), qRgb(index, index, index));
}

// A 1-bit page saved as PCX, whichever way round its two colours are, reads back as it was
// saved, here and in ImageMagick.
TEST(PcxReader, AOneBitPageSavedAsPcxReadsBackAsSaved)
{
    for (const QList<QRgb> &table : {QList<QRgb>{qRgb(255, 255, 255), qRgb(0, 0, 0)}, QList<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)}}) {
        SCOPED_TRACE(table[0] == qRgb(0, 0, 0) ? "black first" : "white first");
        QImage mono(21, 9, QImage::Format_Mono);
        mono.setColorTable(table);
        for (int y = 0; y < mono.height(); ++y)
            for (int x = 0; x < mono.width(); ++x)
                mono.setPixel(x, y, (x / 3 + y) % 2);
        for (const int type : {2, 24}) {
            SaveOptions options;
            options.fileType = type;
            const QString path = scratchPath(QStringLiteral("mono.%1").arg(type == 2 ? QStringLiteral("pcx") : QStringLiteral("dcx")));
            ASSERT_TRUE(savePage(path, rasterFromImage(mono), options).ok());
            const QImage expected = mono.convertToFormat(QImage::Format_ARGB32);
            EXPECT_EQ(largestDifference(ourArgbReading(path), expected), 0) << type;
            if (type == 2 && peers::hasConvert()) {
                EXPECT_EQ(largestDifference(peers::magickReading(path), expected), 0);
            }
        }
    }
}
