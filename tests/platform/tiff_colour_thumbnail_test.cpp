// Thumbnails of colour TIFF pages are reduced while the page is decoded, never from a
// second, full decode held beside it.
#include "TiffFixtures.h"
#include "platform/codec/ImageCodec.h"
#include "support/PeakMemory.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

using namespace fixtures;

namespace {

// Red ramps across x and green down y. Blue is a checkerboard of 40-pixel squares switching
// between 200 and 40, LZW with 16 rows per strip.
bool writeRgbLzw(const QString &path, quint32 width, quint32 height)
{
    return writeWithLibtiff(path, 1, [&](TIFF *tif, int) {
        baseTags(tif, width, height, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW, 16);
        return writeRows(tif, height, size_t(width) * 3, [&](int y, uchar *row) {
            for (quint32 x = 0; x < width; ++x) {
                row[x * 3] = uchar(x * 255 / width);
                row[x * 3 + 1] = uchar(quint32(y) * 255 / height);
                row[x * 3 + 2] = uchar((x / 40 + quint32(y) / 40) % 2 ? 200 : 40);
            }
        });
    });
}

// An RGB page with an unassociated alpha sample, Deflate-compressed.
bool writeRgbaDeflate(const QString &path, quint32 width, quint32 height)
{
    // The same colours with a fourth sample of alpha, switching between 255 and 60 every 100
    // columns.
    return writeWithLibtiff(path, 1, [&](TIFF *tif, int) {
        baseTags(tif, width, height, 8, 4, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE, 16);
        const quint16 extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
        return writeRows(tif, height, size_t(width) * 4, [&](int y, uchar *row) {
            for (quint32 x = 0; x < width; ++x) {
                row[x * 4] = uchar(x * 255 / width);
                row[x * 4 + 1] = uchar(quint32(y) * 255 / height);
                row[x * 4 + 2] = uchar((x / 40 + quint32(y) / 40) % 2 ? 200 : 40);
                row[x * 4 + 3] = uchar((x / 100) % 2 ? 255 : 60);
            }
        });
    });
}

} // namespace

// 6000 by 4000 is 24 megapixels; fitted into 200 by 200 it becomes 200 by 4000*200/6000 = 133.
TEST(TiffColourThumbnail, A24MegapixelPageIsReducedWithoutHoldingIt)
{
    struct Case {
        const char *what;
        bool (*write)(const QString &, quint32, quint32);
    };
    for (const Case &c : {Case{"RGB LZW", writeRgbLzw}, Case{"RGBA Deflate", writeRgbaDeflate}}) {
        const QString path = scratchPath("large-colour.tif");
        ASSERT_TRUE(c.write(path, 6000, 4000)) << c.what;
        // Created just before loadPage, so its growth is measured over the load only, after the
        // file was written.
        const PeakMemory memory;
        // Page 1 with a reduceTo of 200 by 200, which asks for the reduced rendition.
        const Result<imaging::DecodedPage> thumb = imaging::loadPage(path, {1, QSize(200, 200)});
        ASSERT_TRUE(thumb.ok()) << thumb.error().toStdString();
        EXPECT_TRUE(thumb->reduced) << c.what;
        EXPECT_EQ(thumb->fullSize, QSize(6000, 4000)) << c.what;
        EXPECT_EQ(thumb->raster.image.size(), QSize(200, 133)) << c.what;
        // The page alone would be 96 MB as 32-bit pixels.
        EXPECT_LT(memory.grownMb(), 24.0) << c.what;
    }
}

// A thumbnail must look like the full decode scaled by Qt's smooth filter, for plain colour, alpha
// and palette pages.
TEST(TiffColourThumbnail, ReducedPagesLookLikeTheScaledPage)
{
    struct Case {
        const char *what;
        std::function<bool(const QString &)> write;
    };
    const Case cases[] = {
        {"RGB LZW", [](const QString &path) { return writeRgbLzw(path, 301, 203); }},
        {"RGBA Deflate", [](const QString &path) { return writeRgbaDeflate(path, 301, 203); }},
        {"palette", [](const QString &path) {
             const QImage image = palette8Pattern(301, 203);
             return writeWithLibtiff(path, 1, [&](TIFF *tif, int) {
                 // A palette page of 8-bit indices, PackBits with 9 rows per strip; multiplying by
                 // 257 widens each 8-bit colour to 16 bits, e.g. 255 to 65535.
                 baseTags(tif, 301, 203, 8, 1, PHOTOMETRIC_PALETTE, COMPRESSION_PACKBITS, 9);
                 std::vector<quint16> r(256), g(256), b(256);
                 for (int i = 0; i < image.colorCount(); ++i) {
                     r[size_t(i)] = quint16(qRed(image.color(i)) * 257);
                     g[size_t(i)] = quint16(qGreen(image.color(i)) * 257);
                     b[size_t(i)] = quint16(qBlue(image.color(i)) * 257);
                 }
                 TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
                 // One byte per pixel, so each row copies exactly 301 bytes of indices from the
                 // fixture image.
                 return writeRows(tif, 203, 301, [&](int y, uchar *row) { std::memcpy(row, image.constScanLine(y), 301); });
             });
         }},
    };
    for (const Case &c : cases) {
        const QString path = scratchPath("colour.tif");
        ASSERT_TRUE(c.write(path)) << c.what;
        // The same file is decoded twice: once whole, as the reference, and once reduced into 60
        // by 60.
        const Result<imaging::DecodedPage> full = imaging::loadPage(path, {1, {}});
        const Result<imaging::DecodedPage> thumb = imaging::loadPage(path, {1, QSize(60, 60)});
        ASSERT_TRUE(full.ok() && thumb.ok()) << c.what;
        EXPECT_TRUE(thumb->reduced) << c.what;
        // Both images go to RGB32 so palette, alpha and plain colour pages compare in one format.
        const QImage scaled = full->raster.image.convertToFormat(QImage::Format_RGB32)
                                  .scaled(thumb->raster.image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // 301 by 203 fitted into 60 by 60 gives 60 by 203*60/301 = 40.
        EXPECT_EQ(thumb->raster.image.size(), QSize(60, 40)) << c.what;
        EXPECT_LT(meanChannelDifference(thumb->raster.image.convertToFormat(QImage::Format_RGB32), scaled), 12.0) << c.what;
    }
}
