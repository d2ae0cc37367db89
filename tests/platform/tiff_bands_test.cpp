// A large page of many strips is decoded by several threads, a band of strips each: every
// kind of such page reads as libtiff's own RGBA reader reads it, and damage in any band
// fails the page as it does read in one pass.
#include "platform/codec/ImageCodec.h"
#include "platform/TiffFixtures.h"

#include <QFile>

#include <gtest/gtest.h>

#include <vector>

using namespace fixtures;

namespace {

constexpr quint32 kWidth = 2100;
constexpr quint32 kHeight = 2000;   // 4.2 megapixels
constexpr quint32 kRowsPerStrip = 16;

uchar sampleAt(quint32 x, quint32 y, int channel)
{
    return uchar((x * (3 + channel) + y * (5 + 2 * channel) + (x * y) / 97) & 0xFF);
}

struct BandCase {
    const char *name;
    int samples;
    int photometric;
    int extra;          // EXTRASAMPLE_* for a fourth sample, or -1
    int orientation;
};

bool writeBandPage(const QString &path, const BandCase &c)
{
    return writeWithLibtiff(path, 1, [&](TIFF *tif, int) {
        baseTags(tif, kWidth, kHeight, 8, c.samples, c.photometric, COMPRESSION_LZW, kRowsPerStrip);
        TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        TIFFSetField(tif, TIFFTAG_ORIENTATION, c.orientation);
        if (c.extra >= 0) {
            const quint16 extra[] = {quint16(c.extra)};
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
        }
        if (c.photometric == PHOTOMETRIC_PALETTE) {
            std::vector<quint16> r(256), g(256), b(256);
            for (int i = 0; i < 256; ++i) {
                r[size_t(i)] = quint16(i * 257);
                g[size_t(i)] = quint16((255 - i) * 257);
                b[size_t(i)] = quint16((i * 7 % 256) * 257);
            }
            TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
        }
        return writeRows(tif, kHeight, size_t(kWidth) * size_t(c.samples), [&](int y, uchar *row) {
            for (quint32 x = 0; x < kWidth; ++x)
                for (int s = 0; s < c.samples; ++s) {
                    uchar v = sampleAt(x, quint32(y), s);
                    // Associated alpha: colours no larger than their alpha.
                    if (c.extra == EXTRASAMPLE_ASSOCALPHA && s < 3)
                        v = uchar(v * sampleAt(x, quint32(y), 3) / 255);
                    row[x * size_t(c.samples) + size_t(s)] = v;
                }
        });
    });
}

} // namespace

TEST(TiffBands, EveryKindOfLargeStrippedPageReadsAsLibtiffReadsIt)
{
    const BandCase cases[] = {
        {"grey", 1, PHOTOMETRIC_MINISBLACK, -1, ORIENTATION_TOPLEFT},
        {"grey min-is-white", 1, PHOTOMETRIC_MINISWHITE, -1, ORIENTATION_TOPLEFT},
        {"palette", 1, PHOTOMETRIC_PALETTE, -1, ORIENTATION_TOPLEFT},
        {"rgb", 3, PHOTOMETRIC_RGB, -1, ORIENTATION_TOPLEFT},
        {"rgb turned", 3, PHOTOMETRIC_RGB, -1, ORIENTATION_BOTRIGHT},
        {"rgb and alpha", 4, PHOTOMETRIC_RGB, EXTRASAMPLE_UNASSALPHA, ORIENTATION_TOPLEFT},
        {"rgb and premultiplied alpha", 4, PHOTOMETRIC_RGB, EXTRASAMPLE_ASSOCALPHA, ORIENTATION_TOPLEFT},
    };
    for (const BandCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = scratchPath(QStringLiteral("bands.tif"));
        ASSERT_TRUE(writeBandPage(path, c));
        const Result<imaging::DecodedPage> page = imaging::loadPage(path, imaging::LoadRequest{});
        ASSERT_TRUE(page.ok()) << page.error().toStdString();
        const QImage theirs = libtiffRgba(path);
        ASSERT_EQ(page->raster.image.size(), theirs.size());
        // Colours kept apart from their alpha are a level off once premultiplied.
        EXPECT_LE(largestPremultipliedDifference(page->raster.image, theirs), c.extra >= 0 ? 1 : 0);
    }
}

// Data cut off in the last band fails the page as a one-pass read does, naming it.
TEST(TiffBands, DataCutShortInAnyBandFailsThePage)
{
    const QString path = scratchPath(QStringLiteral("cut.tif"));
    ASSERT_TRUE(writeBandPage(path, {"rgb", 3, PHOTOMETRIC_RGB, -1, ORIENTATION_TOPLEFT}));
    // The directory stays whole (libtiff writes it after the data); the last strips' data
    // is overwritten with garbage that LZW cannot decode.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    ASSERT_NE(tif, nullptr);
    const quint32 strips = TIFFNumberOfStrips(tif);
    const quint64 lastStrip = TIFFGetStrileOffset(tif, strips - 2);
    TIFFClose(tif);
    ASSERT_TRUE(file.seek(qint64(lastStrip)));
    file.write(QByteArray(64, char(0xFF)));
    file.close();
    const Result<imaging::DecodedPage> page = imaging::loadPage(path, imaging::LoadRequest{});
    ASSERT_FALSE(page.ok());
    EXPECT_TRUE(page.error().startsWith(QStringLiteral("Page 1 of \"%1\" cannot be read: ").arg(path))) << page.error().toStdString();
}
