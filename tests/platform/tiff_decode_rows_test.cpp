// A TIFF page is decoded straight into the image's rows: a strip at a time where the rows
// are laid out as stored, through one reused buffer where they must be converted, and row
// by row where a strip is too large to hold twice. Every kind of page, at widths that fill
// a row exactly or leave padding, in strips of one row, of a few and of the whole page,
// reads as libtiff's own RGBA reader reads it. A long document's pages are read looking at
// the file once each.
#include "platform/codec/ImageCodec.h"
#include "platform/TiffFixtures.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace fixtures;

namespace {

struct RowCase {
    const char *name;
    int bitsPerSample;
    int samples;
    int photometric;
    int extra;   // EXTRASAMPLE_* for a fourth sample, or -1
};

uchar sampleAt(quint32 x, quint32 y, int channel)
{
    return uchar((x * (3 + channel) + y * (5 + 2 * channel) + (x * y) / 7) & 0xFF);
}

// One stored row of the case: samples of bitsPerSample packed from the high bit.
void makeRow(const RowCase &c, quint32 width, quint32 y, uchar *row)
{
    quint64 bit = 0;
    for (quint32 x = 0; x < width; ++x) {
        for (int s = 0; s < c.samples; ++s) {
            uchar v = sampleAt(x, y, s);
            if (c.extra == EXTRASAMPLE_ASSOCALPHA && s < 3)
                v = uchar(v * sampleAt(x, y, 3) / 255);
            const uint value = uint(v) >> (8 - c.bitsPerSample);
            for (int b = c.bitsPerSample - 1; b >= 0; --b, ++bit) {
                if (value & (1u << b))
                    row[bit / 8] |= uchar(0x80 >> (bit % 8));
            }
        }
    }
}

bool writePage(const QString &path, const RowCase &c, quint32 width, quint32 height, int compression,
               quint32 rowsPerStrip)
{
    return writeWithLibtiff(path, 1, [&](TIFF *tif, int) {
        baseTags(tif, width, height, c.bitsPerSample, c.samples, c.photometric, compression, rowsPerStrip);
        if (c.extra >= 0) {
            const quint16 extra[] = {quint16(c.extra)};
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
        }
        if (c.photometric == PHOTOMETRIC_PALETTE) {
            QList<QRgb> table;
            for (int i = 0; i < (1 << c.bitsPerSample); ++i)
                table.append(qRgb(i * 37 % 256, 255 - i * 11 % 256, i * 73 % 256));
            setColourMap(tif, table, c.bitsPerSample);
        }
        const size_t rowBytes = (size_t(width) * size_t(c.bitsPerSample * c.samples) + 7) / 8;
        return writeRows(tif, height, rowBytes, [&](int y, uchar *row) { makeRow(c, width, quint32(y), row); });
    });
}

const RowCase kCases[] = {
    {"fax min-is-white", 1, 1, PHOTOMETRIC_MINISWHITE, -1},
    {"fax min-is-black", 1, 1, PHOTOMETRIC_MINISBLACK, -1},
    {"palette of 16", 4, 1, PHOTOMETRIC_PALETTE, -1},
    {"grey", 8, 1, PHOTOMETRIC_MINISBLACK, -1},
    {"grey min-is-white", 8, 1, PHOTOMETRIC_MINISWHITE, -1},
    {"palette of 256", 8, 1, PHOTOMETRIC_PALETTE, -1},
    {"rgb", 8, 3, PHOTOMETRIC_RGB, -1},
    {"rgb and alpha", 8, 4, PHOTOMETRIC_RGB, EXTRASAMPLE_UNASSALPHA},
    {"rgb and premultiplied alpha", 8, 4, PHOTOMETRIC_RGB, EXTRASAMPLE_ASSOCALPHA},
};

void expectReadAsLibtiffReadsIt(const QString &path, int tolerance)
{
    const Result<imaging::DecodedPage> page = imaging::loadPage(path, imaging::LoadRequest{});
    ASSERT_TRUE(page.ok()) << page.error().toStdString();
    const QImage theirs = libtiffRgba(path);
    ASSERT_EQ(page->raster.image.size(), theirs.size());
    EXPECT_LE(largestPremultipliedDifference(page->raster.image, theirs), tolerance);
}

} // namespace

TEST(TiffDecodeRows, EveryKindOfPageAtEveryRowPaddingAndStripHeightReadsAsLibtiffReadsIt)
{
    // 1728 and 64 fill whole 32-bit rows at every depth; the others leave padding.
    const quint32 widths[] = {1, 33, 64, 1728, 2001};
    const quint32 stripHeights[] = {1, 5, 0};   // 0: the whole page in one strip
    constexpr quint32 kHeight = 23;
    for (const RowCase &c : kCases) {
        const int compressions[] = {COMPRESSION_NONE, c.bitsPerSample == 1 ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW};
        for (const quint32 width : widths) {
            for (const quint32 rows : stripHeights) {
                for (const int compression : compressions) {
                    SCOPED_TRACE(testing::Message() << c.name << ", " << width << " wide, strips of " << rows
                                                    << " rows, compression " << compression);
                    const QString path = scratchPath(QStringLiteral("rows.tif"));
                    ASSERT_TRUE(writePage(path, c, width, kHeight, compression, rows));
                    expectReadAsLibtiffReadsIt(path, c.extra >= 0 ? 1 : 0);
                }
            }
        }
    }
}

// A page stored in one strip too large to hold beside the page is read a row at a time.
TEST(TiffDecodeRows, APageInOneHugeStripReadsAsLibtiffReadsIt)
{
    for (const RowCase &c : {kCases[3], kCases[6]}) {
        SCOPED_TRACE(c.name);
        const QString path = scratchPath(QStringLiteral("one strip.tif"));
        ASSERT_TRUE(writePage(path, c, 2001, 2100, COMPRESSION_NONE, 0));
        expectReadAsLibtiffReadsIt(path, 0);
    }
}

// Reading every page of a document one after another (as the benchmark does, then again
// as thumbnails) looks the file up by its name once per page read, not once for its type,
// again to reach the page and again for its size.
TEST(TiffDecodeRows, EachPageReadLooksAtTheFileOnce)
{
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        GTEST_SKIP() << "strace is not installed";
    constexpr int kPages = 30;
    const QString path = scratchPath(QStringLiteral("pages.tif"));
    ASSERT_TRUE(writeWithLibtiff(path, kPages, [](TIFF *tif, int page) {
        baseTags(tif, 200, 40, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4);
        return writeRows(tif, 40, 25, [page](int y, uchar *row) { row[(y + page) % 25] = 0xF0; });
    }));
    const QString trace = scratchPath(QStringLiteral("calls.txt"));
    QProcess run;
    run.start(strace, {QStringLiteral("-f"), QStringLiteral("-e"), QStringLiteral("trace=stat,lstat,newfstatat,statx"), QStringLiteral("-o"),
                       trace, QStringLiteral(SORVANE_BUILD_DIR "/sorvane_bench"), path});
    ASSERT_TRUE(run.waitForFinished(60000));
    QFile calls(trace);
    if (run.exitCode() != 0 || !calls.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "strace cannot trace here";
    const QByteArray named = '"' + QFile::encodeName(path) + '"';
    int looks = 0;
    for (const QByteArray &line : calls.readAll().split('\n'))
        looks += line.contains(named) ? 1 : 0;
    // The first page, the last, every page whole and every page as a thumbnail, and a few
    // looks at the file before its pages are read (its type, its page count, its notes).
    const int pageReads = 2 + 2 * kPages;
    EXPECT_GE(looks, pageReads) << "each read looks whether the file changed";
    EXPECT_LE(looks, pageReads * 3 / 2);
}
