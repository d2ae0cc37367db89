// Unchanged TIFF pages are copied as coded instead of being decoded and coded again.
#include "platform/codec/ImageCodec.h"
#include "support/DocumentFixtures.h"
#include "support/TestPaths.h"

#include <QFile>

#include <tiffio.h>

#include <gtest/gtest.h>

namespace {

// Builds options that append each saved page to the target rather than replace it, with the
// caller's compression code; the first test depends on appending to grow a three-page target.
imaging::SaveOptions tiffAppend(int compression)
{
    imaging::SaveOptions options;
    options.fileType = 4;
    options.tiffCompression = compression;
    options.append = true;
    return options;
}

// Converts the decoded page to 8-bit grey so that pages from two files compare with QImage
// equality whatever format the decoder returns; a failed load gives a null image.
QImage pageImage(const QString &path, int page)
{
    const Result<imaging::DecodedPage> decoded = imaging::loadPage(path, {page, {}});
    return decoded ? decoded->raster.image.convertToFormat(QImage::Format_Grayscale8) : QImage();
}

} // namespace

TEST(TiffPageCopy, SameCompressionCopiesPixelsAndTakesTheLayer)
{
    const QString source = scratchPath("source.tif");
    writeFaxTiff(source, 3, 123, 77);
    const QString target = scratchPath("target.tif");
    for (int page = 1; page <= 3; ++page) {
        // Only page two carries a layer, so the final checks can show that a layer stays with its
        // own page and that an empty layer reads back empty.
        const QByteArray layer = page == 2 ? QByteArray("layer of page two") : QByteArray();
        // ok() reports that no error happened; the bool inside says whether the stored page data
        // was copied as is (true) or nothing was written so the caller must recode (false).
        const Result<bool> copied = imaging::savePageCopy(source, page, target, tiffAppend(3), layer);
        ASSERT_TRUE(copied.ok()) << copied.error().toStdString();
        EXPECT_TRUE(*copied) << page;
    }
    ASSERT_EQ(*imaging::pageCount(target), 3);
    // The detected type code differs from the fileType in the save options, so it comes from the
    // copied pages' own coding.
    EXPECT_EQ(imaging::detectFileType(target), 15);
    for (int page = 1; page <= 3; ++page) {
        // Each copied page must decode to the source's pixels and keep 1 bit per pixel at a
        // horizontal resolution of 200.
        EXPECT_EQ(pageImage(target, page), pageImage(source, page)) << page;
        const Result<imaging::FileInfo> info = imaging::fileInfo(target, page);
        EXPECT_EQ(info->bitsPerPixel, 1);
        EXPECT_DOUBLE_EQ(info->resolutionX, 200.0);
    }
    // The layer passed with page two is read back from page two, while page one, saved with an
    // empty QByteArray, has an empty block.
    EXPECT_EQ(*imaging::readAnnotationBlock(target, 2), "layer of page two");
    EXPECT_TRUE(imaging::readAnnotationBlock(target, 1)->isEmpty());
}

// Each case is one reason to refuse the copy: the call must not fail, must return false, and must
// leave the target uncreated so the caller can recode into a fresh file.
TEST(TiffPageCopy, OtherwiseNothingIsWrittenAndTheCallerRecodes)
{
    const QString source = scratchPath("source.tif");
    writeFaxTiff(source, 1);
    const QString target = scratchPath("target.tif");
    struct Case {
        const char *what;
        QString source;
        imaging::SaveOptions options;
    };
    const QString png = scratchPath("page.png");
    QImage(20, 10, QImage::Format_RGB32).save(png);
    imaging::SaveOptions asPng;
    asPng.fileType = 10;
    asPng.append = true;
    // One compression code differs from the source's, one source page is a PNG, and one target is
    // a PNG.
    const Case cases[] = {
        {"another compression", source, tiffAppend(5)},
        {"a page that is not TIFF", png, tiffAppend(3)},
        {"a target that is not TIFF", source, asPng},
    };
    for (const Case &c : cases) {
        const Result<bool> copied = imaging::savePageCopy(c.source, 1, target, c.options);
        ASSERT_TRUE(copied.ok()) << c.what;
        EXPECT_FALSE(*copied) << c.what;
        // No case creates the target, so all three can share one path with no cleanup between
        // them.
        EXPECT_FALSE(QFile::exists(target)) << c.what;
    }
}

// A Group 4 page whose bits are stored least significant first must be refused for copying, so
// savePageCopy returns false and leaves recoding to the caller.
TEST(TiffPageCopy, ReversedBitOrderIsRecodedNotCopied)
{
    const QString source = scratchPath("lsb.tif");
    TIFF *tif = TIFFOpen(source.toLocal8Bit().constData(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 16);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 4);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 4);
    // A 16-pixel row takes two bytes, and the same row is written for all 4 rows, which fill the
    // single 4-row strip.
    unsigned char row[2] = {0xF0, 0x0F};
    for (uint32_t y = 0; y < 4; ++y)
        TIFFWriteScanline(tif, row, y, 0);
    TIFFClose(tif);

    const QString target = scratchPath("target.tif");
    const Result<bool> copied = imaging::savePageCopy(source, 1, target, tiffAppend(3));
    ASSERT_TRUE(copied.ok());
    EXPECT_FALSE(*copied);
}
