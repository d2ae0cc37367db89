// Pages of 1 bit a pixel hold two colours, which need not be white paper and black ink:
// a two-colour palette (green and red), or black and white the other way round. Such a
// page shows its own two colours in every view, full size, reduced and as a thumbnail,
// keeps them through edits that keep its depth, and is saved with them.
#include "TiffFixtures.h"
#include "platform/codec/ImageCodec.h"
#include "platform/view/ImageView.h"
#include "platform/view/ThumbnailRenderer.h"
#include "support/TestPaths.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace fixtures;

namespace {

// 301 is odd, so the halves are unequal: kWidth / 2 is 150, and columns 0 to 149 hold 0 while
// columns 150 to 300 hold 1. Each 1-bit row takes (301 + 7) / 8 = 38 bytes.
constexpr int kWidth = 301;
constexpr int kHeight = 203;

struct TwoColours {
    const char *name;
    // Index 0 of the page's colour table. `one` is index 1, the colour of the right half and of
    // the left half's line.
    QRgb zero;   // the colour of a pixel 0
    QRgb one;
};

// Equal red, green and blue. Only such pairs can be stored as min-is-white or min-is-black, and
// only they come back from a save at 1 bit.
bool isGrey(QRgb c)
{
    return qRed(c) == qGreen(c) && qGreen(c) == qBlue(c);
}

// Two pairs that are not greys, and the grey pair in both orders. The pair with black as pixel 0
// checks that an inverted bitonal page is not shown as white paper and black ink.
const TwoColours kPalettes[] = {
    {"green and red", qRgb(0, 128, 0), qRgb(255, 0, 0)},
    {"yellow and navy", qRgb(255, 255, 0), qRgb(0, 0, 128)},
    {"white paper, black ink", qRgb(255, 255, 255), qRgb(0, 0, 0)},
    {"black paper, white ink", qRgb(0, 0, 0), qRgb(255, 255, 255)},
};

// Pixels 0 on the left half, 1 on the right half; a one-pixel line of the other value
// down each half shows that pixels, not just areas, keep their place.
QImage halvesPage(const TwoColours &colours)
{
    // With Format_Mono, pixel() returns the table entry of the stored bit, so the colours come
    // straight from the table set below.
    QImage page(kWidth, kHeight, QImage::Format_Mono);
    page.setColorTable({colours.zero, colours.one});
    // The test flips the half's value on columns 20 and 280 (kWidth - 21). Column 20 becomes 1 in
    // the left half, and column 280 becomes 0 in the right half.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            page.setPixel(x, y, (x >= kWidth / 2) != (x == 20 || x == kWidth - 21) ? 1 : 0);
    return page;
}

// Points well inside each half, as fractions of the page, so that they hold in a reduced
// rendition too.
const QPointF kLeft(0.25, 0.5);
// For the full page these are the pixels (75, 101) and (225, 101): 0.25 × 301 and 0.75 × 301
// truncated, and 0.5 × 203 truncated. Both lie far from the halves' border at column 150 and from
// the two lines.
const QPointF kRight(0.75, 0.5);

QRgb colourAt(const QImage &image, QPointF at)
{
    // The alpha bits are forced to full, so a grabbed or converted image compares on its colour
    // alone.
    return image.pixel(int(at.x() * image.width()), int(at.y() * image.height())) | 0xFF000000u;
}

::testing::AssertionResult near(QRgb actual, QRgb expected, int tolerance = 3)
{
    // The largest difference over the three channels. For example, green (0,128,0) shown as
    // (0,126,1) has a worst difference of 2, which passes the default tolerance of 3.
    const int worst = std::max({std::abs(qRed(actual) - qRed(expected)), std::abs(qGreen(actual) - qGreen(expected)),
                                std::abs(qBlue(actual) - qBlue(expected))});
    if (worst <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "shows " << QColor(actual).name().toStdString() << " where "
                                         << QColor(expected).name().toStdString() << " was wanted";
}

// Both halves of image show the page's two colours.
::testing::AssertionResult showsBothColours(const QImage &image, const TwoColours &colours)
{
    // A null image comes from a failed load, or from a thumbnail whose rendition did not arrive in
    // time.
    if (image.isNull())
        return ::testing::AssertionFailure() << "nothing is shown";
    if (auto left = near(colourAt(image, kLeft), colours.zero); !left)
        return left << " (left half)";
    if (auto right = near(colourAt(image, kRight), colours.one); !right)
        return right << " (right half)";
    return ::testing::AssertionSuccess();
}

QString magickTool(const char *name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// A 1-bit TIFF written by libtiff: a colour map for a palette, min-is-white or
// min-is-black for a grey pair as its order has it.
bool writeTiff(const QString &path, const QImage &page, int photometric)
{
    // One page. A palette page gets a colour map from the page's two-entry table. A grey page gets
    // no map, so its photometric alone decides which grey a 0 is.
    return writeWithLibtiff(path, 1, [&](TIFF *tif, int) {
        baseTags(tif, kWidth, kHeight, 1, 1, photometric, COMPRESSION_PACKBITS);
        if (photometric == PHOTOMETRIC_PALETTE)
            setColourMap(tif, page.colorTable(), 1);
        // The TIFF rows are Qt's mono scanlines copied byte for byte: 38 bytes each, with the
        // leftmost pixel in each byte's high bit.
        return writeRows(tif, kHeight, size_t((kWidth + 7) / 8),
                         [&](int y, uchar *row) { std::memcpy(row, page.constScanLine(y), size_t((kWidth + 7) / 8)); });
    });
}

// Files of other programs holding the page: Qt's PNG and BMP writers, ImageMagick's GIF
// writer and libtiff.
struct Source {
    const char *name;
    const char *extension;
    // True for a writer that can only express a grey pair. The first test skips the non-grey
    // palettes for such a writer.
    bool greyPairsOnly;
    std::function<bool(const QString &, const QImage &)> write;
};

// Two of these, the TIFF palette and TIFF grey writers, share the extension "tif" and so write to
// the same scratch path.
const Source kSources[] = {
    {"PNG", "png", false, [](const QString &path, const QImage &page) { return page.save(path, "PNG"); }},
    {"BMP", "bmp", false, [](const QString &path, const QImage &page) { return page.save(path, "BMP"); }},
    {"GIF", "gif", false,
     [](const QString &path, const QImage &page) {
         const QString png = path + QStringLiteral(".png");
         // The GIF is made from an intermediate PNG. Without ImageMagick's convert, this writer
         // returns false and the test's assertion on the write stops that case.
         if (!page.save(png, "PNG") || magickTool("convert").isEmpty())
             return false;
         return QProcess::execute(magickTool("convert"), {png, path}) == 0;
     }},
    {"TIFF palette", "tif", false,
     [](const QString &path, const QImage &page) { return writeTiff(path, page, PHOTOMETRIC_PALETTE); }},
    {"TIFF grey", "tif", true,
     [](const QString &path, const QImage &page) {
         // If colour 0 is lighter than colour 1, the file is min-is-white. With white paper and
         // black ink, 255 > 0 gives min-is-white. With black paper and white ink, 0 < 255 gives
         // min-is-black.
         return writeTiff(path, page, qGray(page.color(0)) > qGray(page.color(1)) ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
     }},
};

// The part of what view shows that is the page.
QImage shownPage(ImageView &view)
{
    // The page's rectangle is mapped into widget coordinates, then clipped to the widget. What is
    // grabbed is only the page, not the background around it.
    const QRect page = view.imageToWidget().mapRect(QRectF(0, 0, view.ImageWidth(), view.ImageHeight())).toRect();
    return view.grab().toImage().copy(page.intersected(view.rect()));
}

// A view in thumbnail mode showing page 1 of path, once its rendition has come.
QImage shownAsThumbnail(const QString &path)
{
    // A fresh view for each call, so no rendition cached in an earlier view is reused.
    ImageView thumb;
    thumb.setThumbnailMode(1);
    thumb.resize(97, 122);
    thumb.setFileName(path);
    thumb.show();
    if (!QTest::qWaitForWindowExposed(&thumb))
        return {};
    thumb.repaint();
    // The thumbnail is rendered elsewhere. The wait ends when the renderer has nothing
    // outstanding, or gives up after 5 seconds. The following processEvents lets the finished
    // rendition reach the view before it is grabbed.
    if (!QTest::qWaitFor([] { return ThumbnailRenderer::instance().outstanding() == 0; }, 5000))
        return {};
    QCoreApplication::processEvents();
    return shownPage(thumb);
}

// A view of the page fitted into 120 x 120 pixels, as the main view shows a page zoomed out.
QImage shownReduced(const Raster &page)
{
    ImageView view;
    view.resize(120, 120);
    view.setImageHandle(page);
    view.ZoomToFit(2);
    return shownPage(view);
}

} // namespace

TEST(TwoColourPages, EveryViewShowsTheTwoColoursOfThePage)
{
    // Five sources by four palettes, less the two non-grey palettes for TIFF grey, gives 18 cases.
    for (const Source &source : kSources) {
        for (const TwoColours &colours : kPalettes) {
            if (source.greyPairsOnly && !(isGrey(colours.zero) && isGrey(colours.one)))
                continue;
            SCOPED_TRACE(std::string(source.name) + ", " + colours.name);
            const QString path = scratchPath(QStringLiteral("page.%1").arg(QLatin1String(source.extension)));
            // The file is removed first, so a write that fails cannot leave an earlier case's file
            // at the shared path to be read instead.
            QFile::remove(path);
            ASSERT_TRUE(source.write(path, halvesPage(colours)));

            // Known from the file's header, as a save into a black-and-white format asks.
            const Result<imaging::FileInfo> info = imaging::fileInfo(path, 1);
            ASSERT_TRUE(info.ok()) << info.error().toStdString();
            EXPECT_EQ(info->bitsPerPixel, 1);
            // A pair counts as coloured unless it is black and white, in either order.
            EXPECT_EQ(info->colouredBitonal, !areBlackAndWhite(colours.zero, colours.one));

            const Result<imaging::DecodedPage> full = imaging::loadPage(path, {});
            ASSERT_TRUE(full.ok()) << full.error().toStdString();
            EXPECT_EQ(full->raster.bitsPerPixel, 1);
            EXPECT_TRUE(showsBothColours(full->raster.image, colours)) << "decoded";
            // Pixel (20, 10) lies on the left half's one-pixel line. The line must come back as
            // exactly colour 1, with tolerance 0.
            EXPECT_TRUE(near(full->raster.image.pixel(20, 10), colours.one, 0)) << "the line in the left half";

            // Page 1, bounded to 100 × 100. A 301 × 203 page exceeds that, so the load must report
            // that it reduced the page.
            const Result<imaging::DecodedPage> thumb = imaging::loadPage(path, {1, QSize(100, 100)});
            ASSERT_TRUE(thumb.ok()) << thumb.error().toStdString();
            EXPECT_TRUE(thumb->reduced);
            EXPECT_TRUE(showsBothColours(thumb->raster.image, colours)) << "reduced";

            EXPECT_TRUE(showsBothColours(shownReduced(full->raster), colours)) << "zoomed out";
            EXPECT_TRUE(showsBothColours(shownAsThumbnail(path), colours)) << "thumbnail";
        }
    }
}

TEST(TwoColourPages, EditsThatKeepTheDepthKeepTheColours)
{
    struct Edit {
        const char *name;
        std::function<void(ImageView &)> apply;
        // The sampling points after the edit. Rotating by 90 moves the left half to the bottom, at
        // (0.5, 0.75). A turn by 180 or a mirror swaps the halves left to right.
        QPointF zeroAt;   // where the left half's colour ends up, as fractions of the page
        QPointF oneAt;
    };
    // In the crop entry, both sampling points keep the halves they had before the crop. Despeckle
    // may remove the one-pixel lines, but the points are sampled far from them.
    const Edit edits[] = {
        {"rotate left", [](ImageView &v) { v.Rotate(90); }, {0.5, 0.75}, {0.5, 0.25}},
        {"rotate right", [](ImageView &v) { v.Rotate(-90); }, {0.5, 0.25}, {0.5, 0.75}},
        {"flip", [](ImageView &v) { v.Rotate(180); }, {0.75, 0.5}, {0.25, 0.5}},
        {"mirror", [](ImageView &v) { v.Mirror(); }, {0.75, 0.5}, {0.25, 0.5}},
        {"crop", [](ImageView &v) { v.Crop(50, 40, 200, 100); }, {0.25, 0.5}, {0.75, 0.5}},
        {"despeckle", [](ImageView &v) { v.Despeckle(); }, {0.25, 0.5}, {0.75, 0.5}},
    };
    for (const TwoColours &colours : kPalettes) {
        for (const Edit &edit : edits) {
            SCOPED_TRACE(std::string(colours.name) + ", " + edit.name);
            ImageView view;
            view.resize(120, 120);
            view.setImageHandle(rasterOf(halvesPage(colours), 1));
            edit.apply(view);
            // The edited raster is checked exactly, with tolerance 0. The zoomed-out view is then
            // allowed the default tolerance of 3 for scaling.
            const Raster page = view.CopyImageHandle();
            EXPECT_EQ(page.bitsPerPixel, 1);
            EXPECT_EQ(page.image.depth(), 1);
            EXPECT_TRUE(near(colourAt(page.image, edit.zeroAt), colours.zero, 0));
            EXPECT_TRUE(near(colourAt(page.image, edit.oneAt), colours.one, 0));
            view.ZoomToFit(2);
            const QImage shown = shownPage(view);
            EXPECT_TRUE(near(colourAt(shown, edit.zeroAt), colours.zero)) << "shown";
            EXPECT_TRUE(near(colourAt(shown, edit.oneAt), colours.one)) << "shown";
        }
    }
}

namespace {

// ImageMagick's reading of the colour at a point of a file, as "r,g,b".
QString magickColourAt(const QString &path, QPoint at)
{
    // ImageMagick's fx expression for the pixel at `at`. Its channels run from 0 to 1, and 255 × c
    // + 0.5 truncated rounds them to 0..255. The "[0]" suffix reads only the first frame.
    const QString p = QStringLiteral("p{%1,%2}").arg(at.x()).arg(at.y());
    QProcess run;
    run.start(magickTool("identify"), {QStringLiteral("-format"),
                                       QStringLiteral("%[fx:int(255*%1.r+0.5)],%[fx:int(255*%1.g+0.5)],%[fx:int(255*%1.b+0.5)]").arg(p),
                                       path + QStringLiteral("[0]")});
    run.waitForFinished(20000);
    // If identify fails, the output is empty and matches no "r,g,b" text, so the comparison fails.
    return QString::fromLocal8Bit(run.readAllStandardOutput()).trimmed();
}

QString rgbText(QRgb c)
{
    return QStringLiteral("%1,%2,%3").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

} // namespace

namespace {

struct Target {
    const char *name;
    const char *extension;
    int fileType;
    int tiffCompression;
    // The depth a save must give back for a non-grey pair. Grey pairs must come back at 1 bit
    // whatever the target. The JPEG targets leave this at 0 and never read it.
    int bitsOfColours = 0;   // what a page of two colours that are not greys is stored in
};

} // namespace

TEST(TwoColourPages, SavedFilesKeepBothColoursAndTheirDepth)
{
    if (magickTool("identify").isEmpty())
        GTEST_SKIP() << "ImageMagick's identify is not installed";
    // Most readers take a 1-bit PCX for black and white, whatever its header's palette
    // says: two other colours go into an 8-bit palette there.
    const Target targets[] = {
        {"TIFF", "tif", 4, 0, 1},
        {"TIFF PackBits", "tif", 4, 5, 1},
        {"TIFF LZW", "tif", 4, 4, 1},
        {"PNG", "png", 10, 0, 1},
        {"GIF", "gif", 3, 0, 1},
        {"BMP", "bmp", 5, 0, 1},
        {"PCX", "pcx", 2, 0, 8},
    };
    // The left point is (75, 101), the right point is (225, 101), and (20, 10) is on the left
    // half's line, which must be saved as colour 1.
    const QPoint left(kWidth / 4, kHeight / 2), right(3 * kWidth / 4, kHeight / 2), line(20, 10);
    for (const TwoColours &colours : kPalettes) {
        for (const Target &target : targets) {
            SCOPED_TRACE(std::string(colours.name) + " as " + target.name);
            const QString path = scratchPath(QStringLiteral("saved.%1").arg(QLatin1String(target.extension)));
            imaging::SaveOptions options;
            options.fileType = target.fileType;
            options.tiffCompression = target.tiffCompression;
            ASSERT_TRUE(imaging::savePage(path, rasterOf(halvesPage(colours), 1), options).ok());

            EXPECT_EQ(magickColourAt(path, left), rgbText(colours.zero));
            EXPECT_EQ(magickColourAt(path, right), rgbText(colours.one));
            EXPECT_EQ(magickColourAt(path, line), rgbText(colours.one));

            const Result<imaging::DecodedPage> back = imaging::loadPage(path, {});
            ASSERT_TRUE(back.ok()) << back.error().toStdString();
            const bool greys = isGrey(colours.zero) && isGrey(colours.one);
            // Grey pairs come back at 1 bit. Coloured pairs come back at the target's depth, which
            // is 1 for all targets but PCX, where it is 8.
            EXPECT_EQ(back->raster.bitsPerPixel, greys ? 1 : target.bitsOfColours);
            EXPECT_TRUE(showsBothColours(back->raster.image, colours));
        }
    }
}

TEST(TwoColourPages, JpegKeepsTheTwoColoursUnlessGreyIsChosen)
{
    if (magickTool("identify").isEmpty())
        GTEST_SKIP() << "ImageMagick's identify is not installed";
    // Both targets have the Target fields fileType and tiffCompression, and leave bitsOfColours at
    // 0, which this test does not use.
    const Target targets[] = {{"JPEG", "jpg", 8, 0}, {"TIFF JPEG", "tif", 4, 6}};
    const QPoint left(kWidth / 4, kHeight / 2), right(3 * kWidth / 4, kHeight / 2);
    auto colourIn = [&](const QString &path, QPoint at) {
        const QStringList rgb = magickColourAt(path, at).split(QLatin1Char(','));
        // A reply that does not split into three numbers gives a colour with alpha 0.
        return rgb.size() == 3 ? qRgb(rgb[0].toInt(), rgb[1].toInt(), rgb[2].toInt()) : qRgba(0, 0, 0, 0);
    };
    for (const TwoColours &colours : kPalettes) {
        for (const Target &target : targets) {
            for (const bool greyChosen : {false, true}) {
                SCOPED_TRACE(std::string(colours.name) + " as " + target.name + (greyChosen ? ", grey" : ""));
                const QString path = scratchPath(QStringLiteral("lossy.%1").arg(QLatin1String(target.extension)));
                imaging::SaveOptions options;
                options.fileType = target.fileType;
                options.tiffCompression = target.tiffCompression;
                options.jpegGrayscale = greyChosen;
                ASSERT_TRUE(imaging::savePage(path, rasterOf(halvesPage(colours), 1), options).ok());
                // With grey chosen, the test asks only that both halves come out grey, since the
                // two colours' grey values may be close.
                if (greyChosen) {
                    EXPECT_TRUE(isGrey(colourIn(path, left)));
                    EXPECT_TRUE(isGrey(colourIn(path, right)));
                } else {
                    // JPEG is lossy, so the colours may drift by up to 12 in a channel. This is a
                    // wider tolerance than the lossless targets get.
                    EXPECT_TRUE(near(colourIn(path, left), colours.zero, 12));
                    EXPECT_TRUE(near(colourIn(path, right), colours.one, 12));
                }
            }
        }
    }
}

TEST(TwoColourPages, FourBitPalettePagesShowAndKeepTheirColours)
{
    // Sixteen colours in bands across the page: a reduced view shows each band's colour.
    QImage page(kWidth, kHeight, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int i = 0; i < 16; ++i)
        table.append(qRgb((i * 67) % 256, (i * 151 + 40) % 256, 255 - i * 15));
    page.setColorTable(table);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            page.scanLine(y)[x] = uchar(x * 16 / kWidth);
    const auto showsBands = [&](const QImage &shown) -> ::testing::AssertionResult {
        for (int band = 0; band < 16; ++band) {
            // Each band is sampled at its middle. For band 0 that is (0.5 / 16) × 301, truncated
            // to 9, and 9 × 16 / 301 is 0, so the point lies in band 0.
            if (auto same = near(colourAt(shown, {(band + 0.5) / 16.0, 0.5}), table[band], 4); !same)
                return same << " (band " << band << ")";
        }
        return ::testing::AssertionSuccess();
    };
    const QString tiff = scratchPath(QStringLiteral("four.tif"));
    ASSERT_TRUE(writeWithLibtiff(tiff, 1, [&](TIFF *tif, int) {
        baseTags(tif, kWidth, kHeight, 4, 1, PHOTOMETRIC_PALETTE, COMPRESSION_LZW);
        setColourMap(tif, table, 4);
        // Four-bit rows hold two pixels a byte, (301 + 1) / 2 = 151 bytes. An even column goes in
        // the high nibble and an odd column in the low one.
        return writeRows(tif, kHeight, size_t((kWidth + 1) / 2), [&](int y, uchar *row) {
            for (int x = 0; x < kWidth; ++x)
                row[x / 2] |= uchar(page.constScanLine(y)[x] << (x % 2 ? 0 : 4));
        });
    }));
    const QString bmp = scratchPath(QStringLiteral("four.bmp"));
    ASSERT_TRUE(page.save(bmp, "BMP"));
    for (const QString &path : {tiff, bmp}) {
        SCOPED_TRACE(path.toStdString());
        const Result<imaging::DecodedPage> full = imaging::loadPage(path, {});
        ASSERT_TRUE(full.ok()) << full.error().toStdString();
        EXPECT_EQ(full->raster.bitsPerPixel, 4);
        EXPECT_TRUE(showsBands(full->raster.image));
        const Result<imaging::DecodedPage> thumb = imaging::loadPage(path, {1, QSize(200, 200)});
        ASSERT_TRUE(thumb.ok());
        EXPECT_TRUE(showsBands(thumb->raster.image)) << "reduced";
        EXPECT_TRUE(showsBands(shownAsThumbnail(path))) << "thumbnail";

        ImageView view;
        view.resize(250, 250);
        view.setImageHandle(full->raster);
        // Two turns of 180 bring the page back to its first orientation, so the bands are sampled
        // where they started. The depth must survive both edits.
        view.Rotate(180);
        view.Rotate(180);
        EXPECT_EQ(view.BitsPerPixel(), 4);
        view.ZoomToFit(2);
        EXPECT_TRUE(showsBands(shownPage(view))) << "zoomed out";

        // Per the Target table above, these are TIFF, PNG and BMP. The saved file is named by the
        // type number, so each type gets its own file.
        for (const int fileType : {4, 10, 5}) {
            SCOPED_TRACE(fileType);
            const QString saved = scratchPath(QStringLiteral("four-saved.%1").arg(fileType));
            imaging::SaveOptions options;
            options.fileType = fileType;
            ASSERT_TRUE(imaging::savePage(saved, view.CopyImageHandle(), options).ok());
            const Result<imaging::DecodedPage> back = imaging::loadPage(saved, {});
            ASSERT_TRUE(back.ok()) << back.error().toStdString();
            EXPECT_EQ(back->raster.bitsPerPixel, 4);
            EXPECT_TRUE(showsBands(back->raster.image));
        }
    }
}
