// TIFF files written by libtiff directly, in layouts our own writer never makes: each must
// load with the right pixels, depth and file-type code.

#include "platform/codec/ImageCodec.h"
#include "platform/TiffFixtures.h"

#include <gtest/gtest.h>

using namespace fixtures;

namespace {

// Pairs a libtiff writer with what loading must report. Each field is checked against the loaded
// page, and the expected image's size is checked as well.
struct ForeignCase {
    const char *name;
    int fileType;
    int bitsPerPixel;
    QImage::Format format;          // Format_Invalid: any
    int tolerance;                  // largest channel difference allowed
    QImage expected;                // the page as it should look, upright
    // Called once with the open TIFF for the page; returns false as soon as a libtiff write fails,
    // which fails the writeWithLibtiff assertion.
    std::function<bool(TIFF *)> write;
};

size_t monoRowBytes(int width)
{
    // Rounds up to whole bytes: 45 pixels take (45 + 7) / 8 = 6 bytes.
    return size_t((width + 7) / 8);
}

// Packs a visual 1-bit image into stored bits; set bits mean black unless minIsBlack.
void monoRow(const QImage &image, int y, uchar *out, bool oneIsBlack)
{
    for (int x = 0; x < image.width(); ++x) {
        // A pixel counts as black when its grey is below 128, and its bit is set when that matches
        // oneIsBlack, so one image packs inverted for the two photometrics. Bits are only ever
        // ORed in, so the row must start zeroed; x = 9 sets 0x40 in byte 1.
        const bool black = qGray(image.pixel(x, y)) < 128;
        if (black == oneIsBlack)
            out[x >> 3] |= uchar(0x80u >> (x & 7));
    }
}

// Returns a writer for a 1-bit page in strips of 8 rows. The fill order is always set, and Group 3
// options only under Group 3 compression.
std::function<bool(TIFF *)> monoWriter(const QImage &image, int compression, int photometric,
                                        quint32 group3Options = 0, int fillOrder = FILLORDER_MSB2LSB)
{
    // Captures by value, so the writer keeps its own copy of the image and parameters after
    // foreignCases returns it inside a vector.
    return [=](TIFF *tif) {
        baseTags(tif, quint32(image.width()), quint32(image.height()), 1, 1, photometric, compression, 8);
        TIFFSetField(tif, TIFFTAG_FILLORDER, fillOrder);
        if (compression == COMPRESSION_CCITTFAX3)
            TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, group3Options);
        return writeRows(tif, quint32(image.height()), monoRowBytes(image.width()), [&](int y, uchar *row) {
            // Min-is-white passes oneIsBlack = true, because in that photometric a set bit is a
            // black pixel.
            monoRow(image, y, row, photometric == PHOTOMETRIC_MINISWHITE);
        });
    };
}

// Interleaved 8-bit RGB, or RGBA when alpha is set, in strips of 5 rows; a predictor of 0 leaves
// the tag unset.
std::function<bool(TIFF *)> rgbWriter(const QImage &image, int compression, int predictor = 0, bool alpha = false)
{
    return [=](TIFF *tif) {
        const int samples = alpha ? 4 : 3;
        baseTags(tif, quint32(image.width()), quint32(image.height()), 8, samples, PHOTOMETRIC_RGB, compression, 5);
        if (predictor)
            TIFFSetField(tif, TIFFTAG_PREDICTOR, predictor);
        if (alpha) {
            // Unassociated alpha means the colour samples are stored unmultiplied, as written from
            // qRed/qGreen/qBlue next to qAlpha below.
            const quint16 extra[] = {EXTRASAMPLE_UNASSALPHA};
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
        }
        // A row holds width × samples bytes: 21 RGBA pixels make 84.
        return writeRows(tif, quint32(image.height()), size_t(image.width() * samples), [&](int y, uchar *row) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                uchar *px = row + x * samples;
                px[0] = uchar(qRed(p));
                px[1] = uchar(qGreen(p));
                px[2] = uchar(qBlue(p));
                if (alpha)
                    px[3] = uchar(qAlpha(p));
            }
        });
    };
}

// 8-bit grey in strips of 4 rows. For min-is-white each value is stored as 255 minus the grey, so
// a reader that honours the photometric gets the original back.
std::function<bool(TIFF *)> greyWriter(const QImage &image, int compression, int predictor = 0, bool minIsWhite = false)
{
    return [=](TIFF *tif) {
        baseTags(tif, quint32(image.width()), quint32(image.height()), 8, 1,
                 minIsWhite ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK, compression, 4);
        if (predictor)
            TIFFSetField(tif, TIFFTAG_PREDICTOR, predictor);
        return writeRows(tif, quint32(image.height()), size_t(image.width()), [&](int y, uchar *row) {
            for (int x = 0; x < image.width(); ++x)
                row[x] = uchar(minIsWhite ? 255 - qGray(image.pixel(x, y)) : qGray(image.pixel(x, y)));
        });
    };
}

// Colour and alpha both change with position; alpha is (11x + 5y) mod 256, e.g. 16 at (1,1), so
// there are many distinct alpha levels to compare.
QImage argbPattern(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba(x * 8, y * 9, 200, (x * 11 + y * 5) % 256));
    return image;
}

QImage grey16Expected(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Scales the 16-bit value written below to 8 bits by truncation: at (1,1), 2100 × 255
            // / 65535 = 8. Tolerance 1 allows a reader that rounds instead.
            const int v = ((x * 2000 + y * 100) & 0xFFFF) * 255 / 65535;
            image.setPixel(x, y, qRgb(v, v, v));
        }
    return image;
}

// A small image whose every pixel differs, for checking that orientation turns the page.
QImage numbered(int width, int height)
{
    // Each pixel is 40y + 10x + 5, so a 3×2 image holds 5, 15, 25 over 45, 55, 65. Every value
    // differs, so any wrong turn or mirror changes the comparison.
    QImage image(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.scanLine(y)[x] = uchar(40 * y + 10 * x + 5);
    return image;
}

std::vector<ForeignCase> foreignCases()
{
    // The mono, rgb and grey images are each shared by several cases, so different codings of the
    // same picture are checked against one expectation.
    std::vector<ForeignCase> cases;
    const QImage mono = monoPattern(45, 27);
    cases.push_back({"uncompressed 1-bit min-is-black", 4, 1, QImage::Format_Mono, 0, mono,
                     monoWriter(mono, COMPRESSION_NONE, PHOTOMETRIC_MINISBLACK)});
    cases.push_back({"CCITT RLE", 13, 1, QImage::Format_Mono, 0, mono,
                     monoWriter(mono, COMPRESSION_CCITTRLE, PHOTOMETRIC_MINISWHITE)});
    // Group 3 with options 0 and LSB-first fill: the reader must reverse the bit order of each
    // byte before decoding.
    cases.push_back({"CCITT G3 1D, LSB-first fill order", 14, 1, QImage::Format_Mono, 0, mono,
                     monoWriter(mono, COMPRESSION_CCITTFAX3, PHOTOMETRIC_MINISWHITE, 0, FILLORDER_LSB2MSB)});
    cases.push_back({"CCITT G3 2D", 26, 1, QImage::Format_Mono, 0, mono,
                     monoWriter(mono, COMPRESSION_CCITTFAX3, PHOTOMETRIC_MINISWHITE, GROUP3OPT_2DENCODING)});
    cases.push_back({"CCITT G4", 15, 1, QImage::Format_Mono, 0, mono,
                     monoWriter(mono, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE)});
    cases.push_back({"PackBits 1-bit", 17, 1, QImage::Format_Mono, 0, mono,
                     monoWriter(mono, COMPRESSION_PACKBITS, PHOTOMETRIC_MINISWHITE)});

    const QImage rgb = rgbGradient(45, 29);
    // A horizontal predictor stores differences between neighbouring samples; the reader must undo
    // it for the exact match that tolerance 0 demands.
    cases.push_back({"LZW RGB with predictor", 16, 24, QImage::Format_RGB32, 0, rgb,
                     rgbWriter(rgb, COMPRESSION_LZW, PREDICTOR_HORIZONTAL)});
    cases.push_back({"Adobe Deflate RGB", 19, 24, QImage::Format_RGB32, 0, rgb, rgbWriter(rgb, COMPRESSION_ADOBE_DEFLATE)});
    const QImage grey = grey8Gradient(33, 19);
    // Uses the older Deflate compression tag rather than the Adobe one, yet expects the same type
    // code, 19, as the Adobe Deflate case.
    cases.push_back({"old-style Deflate grey with predictor", 19, 8, QImage::Format_Grayscale8, 0, grey,
                     greyWriter(grey, COMPRESSION_DEFLATE, PREDICTOR_HORIZONTAL)});
    cases.push_back({"8-bit min-is-white grey", 4, 8, QImage::Format_Grayscale8, 0, grey,
                     greyWriter(grey, COMPRESSION_NONE, 0, true)});

    const QImage photo = rgbGradient(64, 48);
    // JPEG loses detail, so up to 12 per channel is allowed. With JPEGCOLORMODE_RGB libtiff
    // accepts RGB rows and converts them to YCbCr itself, so plain RGB rows are written.
    cases.push_back({"JPEG YCbCr", 18, 24, QImage::Format_RGB32, 12, photo, [photo](TIFF *tif) {
                         baseTags(tif, 64, 48, 8, 3, PHOTOMETRIC_YCBCR, COMPRESSION_JPEG, 16);
                         TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 95);
                         TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
                         return writeRows(tif, 48, 64 * 3, [&](int y, uchar *row) {
                             for (int x = 0; x < 64; ++x) {
                                 const QRgb p = photo.pixel(x, y);
                                 row[3 * x] = uchar(qRed(p));
                                 row[3 * x + 1] = uchar(qGreen(p));
                                 row[3 * x + 2] = uchar(qBlue(p));
                             }
                         });
                     }});

    const QImage tiled = rgbGradient(50, 40);
    // 16×16 tiles over 50×40 take 4 tile columns (0, 16, 32, 48) and 3 tile rows (0, 16, 32). Edge
    // tiles extend past the image, and the fill before each tile leaves that part zero.
    cases.push_back({"tiled RGB", 4, 24, QImage::Format_RGB32, 0, tiled, [tiled](TIFF *tif) {
                         TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 50);
                         TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 40);
                         TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
                         TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
                         TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
                         TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
                         TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
                         TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
                         std::vector<uchar> tile(16 * 16 * 3);
                         for (int ty = 0; ty < 40; ty += 16)
                             for (int tx = 0; tx < 50; tx += 16) {
                                 std::fill(tile.begin(), tile.end(), uchar(0));
                                 for (int y = ty; y < std::min(40, ty + 16); ++y)
                                     for (int x = tx; x < std::min(50, tx + 16); ++x) {
                                         const QRgb p = tiled.pixel(x, y);
                                         // Offset inside the tile: pixel (20,17) in the tile at
                                         // (16,16) starts at ((1 × 16) + 4) × 3 = 60.
                                         uchar *px = &tile[size_t(((y - ty) * 16 + (x - tx)) * 3)];
                                         px[0] = uchar(qRed(p));
                                         px[1] = uchar(qGreen(p));
                                         px[2] = uchar(qBlue(p));
                                     }
                                 if (TIFFWriteTile(tif, tile.data(), quint32(tx), quint32(ty), 0, 0) < 0)
                                     return false;
                             }
                         return true;
                     }});

    const QImage planar = rgbGradient(31, 17);
    // Each of the three samples is written as its own 17-row plane, with the sample index as the
    // last TIFFWriteScanline argument. The format is left open (Format_Invalid), so only depth,
    // size and pixels are checked.
    cases.push_back({"planar-separate RGB", 4, 24, QImage::Format_Invalid, 0, planar, [planar](TIFF *tif) {
                         baseTags(tif, 31, 17, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, 17);
                         TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE);
                         std::vector<uchar> row(31);
                         for (quint16 s = 0; s < 3; ++s)
                             for (int y = 0; y < 17; ++y) {
                                 for (int x = 0; x < 31; ++x) {
                                     const QRgb p = planar.pixel(x, y);
                                     row[size_t(x)] = uchar(s == 0 ? qRed(p) : s == 1 ? qGreen(p) : qBlue(p));
                                 }
                                 if (TIFFWriteScanline(tif, row.data(), quint32(y), s) < 0)
                                     return false;
                             }
                         return true;
                     }});

    // 16-bit grey is expected back as 24-bit RGB32, compared with grey16Expected within 1 per
    // channel.
    cases.push_back({"16-bit grey", 4, 24, QImage::Format_RGB32, 1, grey16Expected(30, 20), [](TIFF *tif) {
                         baseTags(tif, 30, 20, 16, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 20);
                         std::vector<quint16> row(30);
                         for (int y = 0; y < 20; ++y) {
                             for (int x = 0; x < 30; ++x)
                                 row[size_t(x)] = quint16((x * 2000 + y * 100) & 0xFFFF);
                             if (TIFFWriteScanline(tif, row.data(), quint32(y), 0) < 0)
                                 return false;
                         }
                         return true;
                     }});

    // 2-bit palette, 13 wide: four pixels a byte, rows not whole bytes.
    QImage twoBit(13, 7, QImage::Format_Indexed8);
    // Four colours fill a 2-bit palette, one per index.
    twoBit.setColorTable({qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(250, 250, 0)});
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x)
            twoBit.scanLine(y)[x] = uchar((x + y) % 4);
    cases.push_back({"2-bit palette", 4, 4, QImage::Format_Indexed8, 0, twoBit, [twoBit](TIFF *tif) {
                         baseTags(tif, 13, 7, 2, 1, PHOTOMETRIC_PALETTE, COMPRESSION_NONE, 7);
                         quint16 r[4], g[4], b[4];
                         for (int i = 0; i < 4; ++i) {
                             // Colour map entries are 16-bit, so each 8-bit component is
                             // multiplied by 257, mapping 255 to 65535 and 0 to 0.
                             r[i] = quint16(qRed(twoBit.color(i)) * 257);
                             g[i] = quint16(qGreen(twoBit.color(i)) * 257);
                             b[i] = quint16(qBlue(twoBit.color(i)) * 257);
                         }
                         TIFFSetField(tif, TIFFTAG_COLORMAP, r, g, b);
                         // 13 two-bit pixels need 26 bits, so 4 bytes. Pixel x goes to byte x >> 2
                         // at shift 6 − 2(x & 3); x = 5 lands in byte 1 at shift 4.
                         return writeRows(tif, 7, 4, [&](int y, uchar *row) {
                             for (int x = 0; x < 13; ++x)
                                 row[x >> 2] |= uchar(twoBit.scanLine(y)[x] << (6 - 2 * (x & 3)));
                         });
                     }});

    // 4-bit grey, min-is-white: 16 levels, 0 is white.
    QImage fourBit(11, 5, QImage::Format_RGB32);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 11; ++x) {
            // A stored value v shows as 255 − 17v, so 0 is white and 15 is black (255 − 255 = 0).
            const int level = 255 - ((x + 3 * y) % 16) * 17;
            fourBit.setPixel(x, y, qRgb(level, level, level));
        }
    cases.push_back({"4-bit min-is-white grey, LZW", 16, 4, QImage::Format_Indexed8, 0, fourBit, [](TIFF *tif) {
                         baseTags(tif, 11, 5, 4, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_LZW, 5);
                         // 11 four-bit pixels need 6 bytes; even x takes the high nibble and odd x
                         // the low one.
                         return writeRows(tif, 5, 6, [&](int y, uchar *row) {
                             for (int x = 0; x < 11; ++x)
                                 row[x >> 1] |= uchar(((x + 3 * y) % 16) << ((x & 1) ? 0 : 4));
                         });
                     }});

    const QImage alpha = argbPattern(21, 13);
    cases.push_back({"RGBA, unassociated alpha", 4, 32, QImage::Format_ARGB32, 0, alpha,
                     rgbWriter(alpha, COMPRESSION_NONE, 0, true)});

    // Four pixels: no ink, full cyan, full magenta, full black. The expected colours are white,
    // (0,255,255), (255,0,255) and black, within 1 per channel.
    cases.push_back({"CMYK", 19, 24, QImage::Format_RGB32, 1, [] {
                         QImage expected(4, 1, QImage::Format_RGB32);
                         expected.setPixel(0, 0, qRgb(255, 255, 255));
                         expected.setPixel(1, 0, qRgb(0, 255, 255));
                         expected.setPixel(2, 0, qRgb(255, 0, 255));
                         expected.setPixel(3, 0, qRgb(0, 0, 0));
                         return expected;
                     }(),
                     [](TIFF *tif) {
                         baseTags(tif, 4, 1, 8, 4, PHOTOMETRIC_SEPARATED, COMPRESSION_ADOBE_DEFLATE, 1);
                         TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK);
                         // The samples run C, M, Y, K for each pixel in turn.
                         uchar row[16] = {0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255};
                         return TIFFWriteScanline(tif, row, 0, 0) >= 0;
                     }});

    // Orientation: stored rows turned upright. 6 = rotate clockwise, 3 = half turn,
    // 5 = transpose (on 1 bit, to check that the turn keeps the depth).
    const QImage stored = numbered(3, 2);
    cases.push_back({"orientation 6 (right-top)", 4, 8, QImage::Format_Grayscale8, 0,
                     stored.transformed(QTransform().rotate(90)), [stored](TIFF *tif) {
                         TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_RIGHTTOP);
                         return greyWriter(stored, COMPRESSION_NONE)(tif);
                     }});
    // Mirroring both ways is a half turn. The expected depth of 1 and Mono format show the turn
    // does not widen the page.
    cases.push_back({"orientation 3 (bottom-right), 1-bit", 4, 1, QImage::Format_Mono, 0, mono.mirrored(true, true),
                     [mono](TIFF *tif) {
                         TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_BOTRIGHT);
                         return monoWriter(mono, COMPRESSION_NONE, PHOTOMETRIC_MINISWHITE)(tif);
                     }});
    cases.push_back({"orientation 5 (left-top), 1-bit", 15, 1, QImage::Format_Mono, 0,
                     mono.transformed(QTransform().rotate(90)).mirrored(true, false), [mono](TIFF *tif) {
                         TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_LEFTTOP);
                         return monoWriter(mono, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE)(tif);
                     }});
    // Orientation 8 on a tiled RGB page is expected as the stored grey picture turned a quarter
    // anticlockwise and read back as RGB32.
    cases.push_back({"orientation 8 (left-bottom), tiled through the RGBA reader", 4, 24, QImage::Format_RGB32, 0,
                     numbered(3, 2).convertToFormat(QImage::Format_RGB32).transformed(QTransform().rotate(-90)),
                     [stored](TIFF *tif) {
                         TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 3);
                         TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2);
                         TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
                         TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
                         TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
                         TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
                         TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_LEFTBOT);
                         TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
                         TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
                         std::vector<uchar> tile(16 * 16 * 3, 0);
                         for (int y = 0; y < 2; ++y)
                             for (int x = 0; x < 3; ++x)
                                 std::fill_n(&tile[size_t((y * 16 + x) * 3)], 3, stored.constScanLine(y)[x]);
                         // The single 16×16 tile covers the whole 3×2 page.
                         return TIFFWriteTile(tif, tile.data(), 0, 0, 0, 0) >= 0;
                     }});
    return cases;
}

} // namespace

TEST(TiffForeignFiles, LoadWithTheirPixelsDepthAndType)
{
    // Every case reuses one path: it writes a one-page file, then checks the detected type, loads
    // page one with a default request and compares against the case.
    for (const ForeignCase &c : foreignCases()) {
        SCOPED_TRACE(c.name);
        const QString path = scratchPath(QStringLiteral("foreign.tif"));
        ASSERT_TRUE(writeWithLibtiff(path, 1, [&](TIFF *tif, int) { return c.write(tif); }));
        EXPECT_EQ(imaging::detectFileType(path), c.fileType);
        imaging::LoadRequest request;
        const Result<imaging::DecodedPage> page = imaging::loadPage(path, request);
        ASSERT_TRUE(page.ok()) << page.error().toStdString();
        EXPECT_EQ(page->fileType, c.fileType);
        EXPECT_EQ(page->raster.bitsPerPixel, c.bitsPerPixel);
        if (c.format != QImage::Format_Invalid) {
            EXPECT_EQ(page->raster.image.format(), c.format);
        }
        // For turned pages both the full size and the image size must be the upright size.
        EXPECT_EQ(page->fullSize, c.expected.size());
        ASSERT_EQ(page->raster.image.size(), c.expected.size());
        EXPECT_LE(maxChannelDifference(page->raster.image, c.expected), c.tolerance);
        // In the alpha case alpha is also compared exactly, pixel by pixel, beyond the channel
        // tolerance.
        if (c.format == QImage::Format_ARGB32) {
            for (int y = 0; y < c.expected.height(); ++y)
                for (int x = 0; x < c.expected.width(); ++x)
                    ASSERT_EQ(qAlpha(page->raster.image.pixel(x, y)), qAlpha(c.expected.pixel(x, y)));
        }

        // fileInfo for page one must agree with the load on the upright size and the type code.
        const Result<imaging::FileInfo> info = imaging::fileInfo(path, 1);
        ASSERT_TRUE(info.ok()) << info.error().toStdString();
        EXPECT_EQ(QSize(info->width, info->height), c.expected.size());
        EXPECT_EQ(info->fileType, c.fileType);
    }
}

TEST(TiffForeignFiles, LaterPagesOfALibtiffFileLoadOnTheirOwn)
{
    const QString path = scratchPath(QStringLiteral("foreign-multi.tif"));
    const QImage mono = monoPattern(40, 30);
    const QImage rgb = rgbGradient(20, 10);
    // The callback's page index counts from zero: index 1 writes the RGB page that loadPage reads
    // as page 2, and the other two pages are Group 4 mono.
    ASSERT_TRUE(writeWithLibtiff(path, 3, [&](TIFF *tif, int page) {
        if (page == 1)
            return rgbWriter(rgb, COMPRESSION_LZW, PREDICTOR_HORIZONTAL)(tif);
        return monoWriter(mono, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE)(tif);
    }));
    EXPECT_EQ(imaging::detectFileType(path), 15);
    const Result<int> pages = imaging::pageCount(path);
    ASSERT_TRUE(pages.ok());
    EXPECT_EQ(*pages, 3);
    imaging::LoadRequest second;
    second.page = 2;
    const Result<imaging::DecodedPage> page = imaging::loadPage(path, second);
    ASSERT_TRUE(page.ok()) << page.error().toStdString();
    EXPECT_EQ(page->raster.bitsPerPixel, 24);
    EXPECT_EQ(maxChannelDifference(page->raster.image, rgb), 0);
    EXPECT_EQ(page->fileType, 15);   // the file's type, from its first page
    const Result<imaging::FileInfo> info = imaging::fileInfo(path, 2);
    ASSERT_TRUE(info.ok());
    EXPECT_EQ(info->bitsPerPixel, 24);
    // fileInfo reports each page's own depth: 24 for page two and 1 for page three.
    const Result<imaging::FileInfo> third = imaging::fileInfo(path, 3);
    ASSERT_TRUE(third.ok());
    EXPECT_EQ(third->bitsPerPixel, 1);
}
