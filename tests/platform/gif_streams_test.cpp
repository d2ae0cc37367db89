// GIF files as other readers take them: valid files giflib refuses or that end oddly
// (tests/data, made by make_crafted_files.py), and animations whose frames bring more or
// fewer colours than a palette holds (made here with giflib), each page held against
// Pillow's or ImageMagick's reading.

#include "platform/codec/ImageCodec.h"
#include "support/ImageComparison.h"
#include "support/PeerReaders.h"
#include "support/TestPaths.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gif_lib.h>

#include <functional>

#include <gtest/gtest.h>

using namespace imaging;

namespace {

QImage ourPage(const QString &path, int page = 1)
{
    const Result<DecodedPage> loaded = loadPage(path, LoadRequest{page, {}});
    EXPECT_TRUE(loaded.ok()) << page << ": " << loaded.error().toStdString();
    return loaded.ok() ? loaded->raster.image : QImage();
}

QImage asArgb(const QImage &image)
{
    return image.convertToFormat(QImage::Format_ARGB32);
}

bool hasConvert()
{
    return !QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty();
}

// ImageMagick's reading of frame `frame` (0-based) drawn over the frames before it.
QImage magickComposed(const QString &path, int frame)
{
    QProcess convert;
    convert.start(QStandardPaths::findExecutable(QStringLiteral("convert")),
                  {path, QStringLiteral("-coalesce"), QStringLiteral("("), QStringLiteral("-clone"), QString::number(frame),
                   QStringLiteral(")"), QStringLiteral("-delete"), QStringLiteral("0--2"), QStringLiteral("png32:-")});
    if (!convert.waitForFinished(60000) || convert.exitCode() != 0)
        return {};
    return asArgb(QImage::fromData(convert.readAllStandardOutput(), "PNG"));
}

// The colours the fixtures were made with.
QRgb fixtureColour(int index)
{
    return qRgb(index, 255 - index, index * 7 % 256);
}

struct ValidFile {
    const char *file;
    QSize size;
    std::function<QRgb(int x, int y)> colour;
    bool magickReadsIt;   // ImageMagick refuses the widest screen by its policy, and shows
                          // no colour table as black
};

const ValidFile kValidFiles[] = {
    {"gif_lzw_code_size_11.gif", {100, 100}, [](int x, int y) { return fixtureColour((x / 4 + y / 4 * 3) % 256); }, true},
    {"gif_lzw_code_size_9_interlaced.gif", {100, 100}, [](int x, int y) { return fixtureColour((x / 4 + y / 4 * 3) % 256); }, true},
    {"gif_junk_after_last_image.gif", {20, 10}, [](int x, int y) { return fixtureColour((x + y) % 4); }, true},
    {"gif_no_colour_table.gif", {16, 16}, [](int x, int y) { return qRgb(y * 16 + x, y * 16 + x, y * 16 + x); }, false},
    {"gif_65535x1.gif", {65535, 1}, [](int x, int) { return fixtureColour(x / 1000 % 4); }, false},
};

} // namespace

// Valid GIFs that giflib refuses (an LZW minimum code size above 8), that end in bytes
// starting no block, that have no colour table (shown as greys), or that are as wide as
// the format allows: each opens as one page, as the file was made and as Pillow shows it.
TEST(GifStreams, ValidGifsOnceRefusedShowAsOtherReadersShowThem)
{
    for (const ValidFile &c : kValidFiles) {
        SCOPED_TRACE(c.file);
        const QString path = testDataPath(QString::fromLatin1(c.file));
        const Result<int> pages = pageCount(path);
        ASSERT_TRUE(pages.ok()) << pages.error().toStdString();
        EXPECT_EQ(*pages, 1);
        const QImage ours = asArgb(ourPage(path));
        ASSERT_EQ(ours.size(), c.size);
        for (int y = 0; y < c.size.height(); ++y)
            for (int x = 0; x < c.size.width(); ++x)
                ASSERT_EQ(ours.pixel(x, y), c.colour(x, y)) << x << "," << y;
        if (peers::hasPillow()) {
            EXPECT_EQ(largestDifference(ours, peers::pillowReading(path)), 0);
        }
        if (c.magickReadsIt && hasConvert()) {
            EXPECT_EQ(largestDifference(ours, peers::magickReading(path)), 0);
        }
    }
}

TEST(GifStreams, AGifWithoutAPictureSaysSo)
{
    const QString path = testDataPath(QStringLiteral("gif_no_image.gif"));
    const Result<DecodedPage> page = loadPage(path, LoadRequest{});
    ASSERT_FALSE(page.ok());
    EXPECT_EQ(page.error(), QStringLiteral("The GIF file \"%1\" holds no picture.").arg(path));
}

namespace {

struct GifFrame {
    QRect place;
    QList<QRgb> colours;                     // the frame's own colour table
    std::function<int(int x, int y)> index;  // within the frame
    int disposal = DISPOSE_DO_NOT;
    int transparent = NO_TRANSPARENT_COLOR;
    int delay = 2;   // hundredths of a second
};

// An animation of frames, each with a colour table of its own; the trailer is replaced by
// `instead` when that is given.
QString animation(const QString &name, QSize screen, const QList<GifFrame> &frames, const QByteArray &instead = {})
{
    const QString path = scratchPath(name);
    int error = 0;
    GifFileType *gif = EGifOpenFileName(QFile::encodeName(path).constData(), false, &error);
    if (!gif)
        return {};
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, screen.width(), screen.height(), 8, 0, nullptr) != GIF_ERROR;
    for (const GifFrame &frame : frames) {
        GraphicsControlBlock control{frame.disposal, false, frame.delay, frame.transparent};
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&control, extension);
        std::vector<GifColorType> table(256, GifColorType{0, 0, 0});
        for (qsizetype i = 0; i < frame.colours.size(); ++i)
            table[size_t(i)] = GifColorType{GifByteType(qRed(frame.colours[i])), GifByteType(qGreen(frame.colours[i])),
                                            GifByteType(qBlue(frame.colours[i]))};
        ColorMapObject *map = GifMakeMapObject(256, table.data());
        ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) != GIF_ERROR
            && EGifPutImageDesc(gif, frame.place.x(), frame.place.y(), frame.place.width(), frame.place.height(), false, map)
                != GIF_ERROR;
        GifFreeMapObject(map);
        std::vector<GifPixelType> line(size_t(frame.place.width()));
        for (int y = 0; y < frame.place.height() && ok; ++y) {
            for (int x = 0; x < frame.place.width(); ++x)
                line[size_t(x)] = GifPixelType(frame.index(x, y));
            ok = EGifPutLine(gif, line.data(), frame.place.width()) != GIF_ERROR;
        }
    }
    ok = EGifCloseFile(gif, &error) != GIF_ERROR && ok;
    if (ok && !instead.isEmpty()) {
        QFile file(path);
        ok = file.open(QIODevice::ReadWrite) && file.resize(file.size() - 1) && file.seek(file.size())
            && file.write(instead) == instead.size();
    }
    return ok ? path : QString();
}

// n colours, none of them in another call's with a different seed.
QList<QRgb> distinctColours(int n, int seed)
{
    QList<QRgb> colours;
    for (int i = 0; i < n; ++i)
        colours.append(qRgb(i, (seed * 37 + i / 16) % 256, seed * 64 % 256));
    return colours;
}

// Checks every page against ImageMagick's composition of the same frames.
void expectPagesAsMagickComposes(const QString &path, int pages)
{
    for (int page = 1; page <= pages; ++page)
        EXPECT_EQ(largestDifference(asArgb(ourPage(path, page)), magickComposed(path, page - 1)), 0) << "page " << page;
}

} // namespace

// Frames that together bring more colours than a palette holds: the page keeps one entry
// for each colour it shows while they fit in 256 (a frame covering the screen drops the
// colours it hides), and comes in full colour when they do not; each page as ImageMagick
// composes it.
TEST(GifStreams, PagesKeepAPaletteOfTheColoursTheyShowWhileTheyFit)
{
    if (!hasConvert())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    const QSize screen(32, 24);
    const QList<QRgb> first = distinctColours(256, 1);
    const QList<QRgb> second = distinctColours(200, 2);
    const QList<GifFrame> frames = {
        {QRect(0, 0, 32, 24), first, [](int x, int y) { return (x + 32 * y) % 256; }},
        {QRect(0, 0, 32, 24), second, [](int x, int y) { return (x + 32 * y) % 200; }},
        {QRect(0, 0, 16, 24), first, [](int x, int y) { return (x * 16 + y * 5) % 256; }},
        {QRect(0, 0, 32, 24), second, [](int x, int y) { return (x + y) % 2 ? 7 : 0; }, DISPOSE_DO_NOT, 0},
    };
    const QString path = animation(QStringLiteral("colours.gif"), screen, frames);
    ASSERT_FALSE(path.isEmpty());
    ASSERT_EQ(*pageCount(path), 4);
    expectPagesAsMagickComposes(path, 4);
    EXPECT_EQ(ourPage(path, 1).format(), QImage::Format_Indexed8);
    EXPECT_EQ(ourPage(path, 1).colorCount(), 256);
    EXPECT_EQ(ourPage(path, 2).format(), QImage::Format_Indexed8);
    EXPECT_EQ(ourPage(path, 2).colorCount(), 200);
    EXPECT_NE(ourPage(path, 3).format(), QImage::Format_Indexed8) << "256 colours on the left, 200 on the right";
}

// Transparent holes, and frames cleared to the background or put back: the palette keeps
// the transparent entry only while a pixel shows it.
TEST(GifStreams, DisposalsKeepThePaletteExact)
{
    if (!hasConvert())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    const QList<QRgb> colours = distinctColours(255, 3);
    const QList<GifFrame> frames = {
        {QRect(0, 0, 20, 20), colours, [](int x, int y) { return (x * 20 + y) % 255; }},
        {QRect(5, 5, 10, 10), distinctColours(64, 4), [](int x, int) { return x; }, DISPOSE_BACKGROUND},
        {QRect(2, 2, 6, 6), colours, [](int x, int y) { return x == y ? 254 : 1; }, DISPOSE_PREVIOUS, 254},
        {QRect(15, 0, 5, 20), colours, [](int, int y) { return y; }},
    };
    const QString path = animation(QStringLiteral("disposals.gif"), QSize(20, 20), frames);
    ASSERT_FALSE(path.isEmpty());
    expectPagesAsMagickComposes(path, 4);
    const QImage third = ourPage(path, 3);
    ASSERT_EQ(third.format(), QImage::Format_Indexed8);
    const QList<QRgb> table = third.colorTable();
    EXPECT_EQ(std::count_if(table.begin(), table.end(), [](QRgb c) { return qAlpha(c) == 0; }), 1)
        << "the cleared square shows through";
    for (int i = 0; i < table.size(); ++i)
        for (int j = i + 1; j < table.size(); ++j)
            ASSERT_NE(table[i], table[j]) << "entries " << i << " and " << j;
}

// Bytes in place of an animation's trailer end it there: its pages are the frames before
// them, and a page beyond says so, naming the file.
TEST(GifStreams, AnAnimationEndsWhereBytesStartNoBlock)
{
    const QList<QRgb> colours = distinctColours(16, 5);
    QList<GifFrame> frames;
    for (int k = 0; k < 3; ++k)
        frames.append({QRect(0, 0, 8, 8), colours, [k](int x, int y) { return (x + y + k) % 16; }});
    const QString whole = animation(QStringLiteral("whole.gif"), QSize(8, 8), frames);
    const QString junk = animation(QStringLiteral("junk.gif"), QSize(8, 8), frames, QByteArrayLiteral("GIF89a junk"));
    ASSERT_FALSE(whole.isEmpty());
    ASSERT_FALSE(junk.isEmpty());
    const Result<int> pages = pageCount(junk);
    ASSERT_TRUE(pages.ok()) << pages.error().toStdString();
    EXPECT_EQ(*pages, 3);
    for (int page = 1; page <= 3; ++page)
        EXPECT_EQ(ourPage(junk, page), ourPage(whole, page)) << "page " << page;
    const Result<DecodedPage> beyond = loadPage(junk, LoadRequest{4, {}});
    ASSERT_FALSE(beyond.ok());
    EXPECT_EQ(beyond.error(), QStringLiteral("Page 4 does not exist in \"%1\": the file has 3 pages.").arg(junk));
}

namespace {

// The fixtures' one picture: red, green, blue and white quarters, left to right and top to
// bottom.
QRgb quarterColour(QSize size, int x, int y)
{
    const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)};
    return colours[(x * 2 / size.width()) + 2 * (y * 2 / size.height())];
}

} // namespace

// Image blocks without a Graphic Control Extension, or with a delay of 0, are one picture
// drawn on one logical screen: the file opens as one page that shows every block.
TEST(GifStreams, BlocksShownWithoutADelayAreOnePicture)
{
    const std::pair<const char *, QSize> files[] = {{"gif_one_picture_in_four_16x16_blocks.gif", QSize(32, 32)},
                                                    {"gif_one_picture_in_four_1x1_blocks.gif", QSize(2, 2)},
                                                    {"gif_one_picture_in_four_blocks_of_delay_0.gif", QSize(32, 32)}};
    for (const auto &[name, size] : files) {
        SCOPED_TRACE(name);
        const QString path = testDataPath(QString::fromLatin1(name));
        const Result<int> pages = pageCount(path);
        ASSERT_TRUE(pages.ok()) << pages.error().toStdString();
        EXPECT_EQ(*pages, 1);
        const QImage page = asArgb(ourPage(path));
        ASSERT_EQ(page.size(), size);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                ASSERT_EQ(page.pixel(x, y), quarterColour(size, x, y)) << x << "," << y;
        const Result<DecodedPage> second = loadPage(path, LoadRequest{2, {}});
        ASSERT_FALSE(second.ok());
        EXPECT_EQ(second.error(), QStringLiteral("Page 2 does not exist in \"%1\": the file has 1 page.").arg(path));
    }
}

// A frame shown for a while ends a picture: blocks before it without a delay are drawn with
// it on its page, and frames with delays stay pages of their own.
TEST(GifStreams, AFrameWithADelayEndsItsPicture)
{
    const QList<QRgb> colours = distinctColours(16, 6);
    const QList<GifFrame> frames = {
        {QRect(0, 0, 4, 8), colours, [](int, int) { return 1; }, DISPOSE_DO_NOT, NO_TRANSPARENT_COLOR, 0},
        {QRect(4, 0, 4, 8), colours, [](int, int) { return 2; }, DISPOSE_DO_NOT, NO_TRANSPARENT_COLOR, 10},
        {QRect(0, 0, 4, 4), colours, [](int, int) { return 3; }, DISPOSE_DO_NOT, NO_TRANSPARENT_COLOR, 10},
    };
    const QString path = animation(QStringLiteral("delays.gif"), QSize(8, 8), frames);
    ASSERT_FALSE(path.isEmpty());
    ASSERT_EQ(*pageCount(path), 2);
    const QImage first = asArgb(ourPage(path, 1));
    EXPECT_EQ(first.pixel(0, 0), colours[1]);
    EXPECT_EQ(first.pixel(7, 7), colours[2]);
    const QImage second = asArgb(ourPage(path, 2));
    EXPECT_EQ(second.pixel(0, 0), colours[3]);
    EXPECT_EQ(second.pixel(0, 7), colours[1]);
    EXPECT_EQ(second.pixel(7, 7), colours[2]);
    // An animation of frames with delays keeps its frames.
    EXPECT_EQ(*pageCount(testDataPath(QStringLiteral("gif_four_frames_disposals.gif"))), 4);
}
