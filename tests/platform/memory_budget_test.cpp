#include "platform/annotation/AnnotationFormat.h"
#include "platform/codec/ImageCodec.h"
#include "platform/codec/MemoryBudget.h"
#include "support/PeakMemory.h"
#include "support/TestPaths.h"

#include <QElapsedTimer>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <thread>

#include <jpeglib.h>

using namespace imaging;

namespace {

const QString kOverBudget = QStringLiteral("of memory to open, more than the limit of 1600 MB.");

} // namespace

// Each file is a few bytes that once made a decoder take gigabytes; now each is refused
// with a message naming it, before the memory is taken.
TEST(MemoryBudget, BombsAreRefusedBeforeTheirMemoryIsTaken)
{
    struct Case {
        const char *file;
        QString pageMessage;        // loading the page
        QString thumbnailMessage;   // loading it as a thumbnail
    };
    const QString pngTooLong = QStringLiteral("is damaged: its tEXt chunk declares 1700000000 bytes, more than the file holds.");
    const QString pngInflates = QStringLiteral("is damaged: its zTXt chunk inflates to more than 8 MB.");
    const QString pdfTooLarge = QStringLiteral("is too large to show (3000000 x 3000000 points).");
    const QString pdfObjectNumber = QStringLiteral("is damaged: it numbers an object 30000058, more objects than the file can hold.");
    const Case cases[] = {
        {"gif_screen_64048x3434_beyond_budget.gif", QStringLiteral("needs 3357 MB ") + kOverBudget,
         QStringLiteral("needs 3357 MB ") + kOverBudget},
        {"png_text_chunk_declares_1_7_gb.png", pngTooLong, pngTooLong},
        {"png_ztxt_inflates_to_9_mb.png", pngInflates, pngInflates},
        // Every coefficient of a progressive frame is kept, even when decoding at an eighth
        // (2500 x 2500 pixels, before they are fitted to the thumbnail).
        {"jpeg_progressive_declares_20000x20000.jpg", QStringLiteral("needs 3815 MB ") + kOverBudget,
         QStringLiteral("needs 2313 MB ") + kOverBudget},
        // Subsampled, its coefficients fit the budget beside a thumbnail, but not its data.
        // Found by the fuzzer: the frame header came after a stuffed zero (0xff 0x00) among
        // stray bytes, which libjpeg passes over and the size check once took for a segment.
        {"jpeg_progressive_frame_behind_stuffed_zero.jpg", QStringLiteral("needs 3815 MB ") + kOverBudget,
         QStringLiteral("needs 2313 MB ") + kOverBudget},
        {"jpeg_progressive_subsampled_declares_20000x20000.jpg", QStringLiteral("needs 2671 MB ") + kOverBudget,
         QStringLiteral("is damaged: it holds too little data for its 20000 x 20000 pixels.")},
        {"pdf_mediabox_3000000_points.pdf", pdfTooLarge, pdfTooLarge},
        {"pdf_object_numbered_30000058.pdf", pdfObjectNumber, pdfObjectNumber},
    };
    const PeakMemory memory;
    QElapsedTimer clock;
    clock.start();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = testDataPath(QString::fromLatin1(c.file));
        const Result<DecodedPage> page = loadPage(path, {});
        ASSERT_FALSE(page.ok());
        EXPECT_TRUE(page.error().contains(QStringLiteral("\"%1\"").arg(path))) << page.error().toStdString();
        EXPECT_TRUE(page.error().endsWith(c.pageMessage)) << page.error().toStdString();
        LoadRequest thumbnail;
        thumbnail.reduceTo = QSize(96, 96);
        const Result<DecodedPage> reduced = loadPage(path, thumbnail);
        ASSERT_FALSE(reduced.ok());
        EXPECT_TRUE(reduced.error().endsWith(c.thumbnailMessage)) << reduced.error().toStdString();
        EXPECT_EQ(budget::held(), 0);
    }
    // The page facts of the files whose headers alone broke the readers.
    for (const char *file : {"png_text_chunk_declares_1_7_gb.png", "pdf_mediabox_3000000_points.pdf"}) {
        SCOPED_TRACE(file);
        EXPECT_FALSE(fileInfo(testDataPath(QString::fromLatin1(file)), 1).ok());
    }
    for (const char *file : {"png_text_chunk_declares_1_7_gb.png", "pdf_object_numbered_30000058.pdf"}) {
        SCOPED_TRACE(file);
        EXPECT_FALSE(pageCount(testDataPath(QString::fromLatin1(file))).ok());
    }
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_LT(memory.grownMb(), 400);
}

TEST(MemoryBudget, AWellFormedPageOf20000x20000WithinTheCapsOpens)
{
    // A bitonal fax page, Group 4 compressed, as large as a scanned drawing gets.
    QImage drawing(20000, 20000, QImage::Format_Mono);
    ASSERT_FALSE(drawing.isNull());
    drawing.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    drawing.fill(0);
    for (int y = 19990; y < 20000; ++y)
        std::fill_n(drawing.scanLine(y) + 2490, 10, uchar(0xff));
    Raster raster;
    raster.image = drawing;
    raster.bitsPerPixel = 1;
    SaveOptions options;
    options.fileType = 4;
    options.tiffCompression = 3;
    const QString path = scratchPath(QStringLiteral("drawing.tif"));
    ASSERT_TRUE(savePage(path, raster, options).ok());
    drawing = QImage();
    raster.image = QImage();

    const Result<DecodedPage> page = loadPage(path, {});
    ASSERT_TRUE(page.ok()) << page.error().toStdString();
    EXPECT_EQ(page->raster.image.size(), QSize(20000, 20000));
    EXPECT_EQ(qGray(page->raster.image.pixel(19925, 19995)), 0);
    LoadRequest thumbnail;
    thumbnail.reduceTo = QSize(200, 200);
    const Result<DecodedPage> reduced = loadPage(path, thumbnail);
    ASSERT_TRUE(reduced.ok()) << reduced.error().toStdString();
    EXPECT_EQ(reduced->fullSize, QSize(20000, 20000));
    EXPECT_EQ(budget::held(), 0);
}

TEST(MemoryBudget, DecodesShareOneBudgetAndWaitForEachOther)
{
    budget::Share first;
    ASSERT_TRUE(first.take(QStringLiteral("first.tif"), budget::kBytes * 3 / 4).ok());
    EXPECT_EQ(budget::held(), budget::kBytes * 3 / 4);

    std::atomic<bool> taken = false;
    std::thread second([&] {
        budget::Share share;
        EXPECT_TRUE(share.take(QStringLiteral("second.tif"), budget::kBytes / 2).ok());
        taken = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(taken) << "the second decode waits while the first holds most of the budget";
    first.release();
    second.join();
    EXPECT_TRUE(taken);
    EXPECT_EQ(budget::held(), 0);

    budget::Share tooMuch;
    const Status refused = tooMuch.take(QStringLiteral("/docs/huge.tif"), budget::kBytes + 1);
    EXPECT_EQ(refused.error(), QStringLiteral("The file \"/docs/huge.tif\" needs 1601 MB ") + kOverBudget);
    EXPECT_EQ(budget::held(), 0);
}

// Decodes of thumbnails run together only while they fit a small part of the budget: a
// page of thumbnails of large pages decodes them one at a time, small ones side by side,
// and a decode of a whole page never waits for them.
TEST(MemoryBudget, RenditionsRunTogetherOnlyWithinTheirOwnPart)
{
    imaging::LoadRequest thumbnail;
    thumbnail.reduceTo = QSize(200, 200);
    const qint64 large = budget::kRenditionBytes * 3 / 4;
    budget::Share first;
    ASSERT_TRUE(first.take(QStringLiteral("first.dcx"), large, thumbnail).ok());

    budget::Share small;
    EXPECT_TRUE(small.take(QStringLiteral("small.jpg"), budget::kRenditionBytes / 8, thumbnail).ok())
        << "a small one runs beside it";
    small.release();
    budget::Share page;
    EXPECT_TRUE(page.take(QStringLiteral("page.tif"), large).ok()) << "a whole page does not wait";
    page.release();

    std::atomic<bool> taken = false;
    std::thread second([&] {
        budget::Share share;
        EXPECT_TRUE(share.take(QStringLiteral("second.dcx"), large, thumbnail).ok());
        taken = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(taken) << "a second large one waits for the first";
    first.release();
    second.join();
    EXPECT_TRUE(taken);

    budget::Share alone;
    EXPECT_TRUE(alone.take(QStringLiteral("huge.dcx"), budget::kRenditionBytes * 4, thumbnail).ok())
        << "one larger than the part runs alone";
    alone.release();
    EXPECT_EQ(budget::held(), 0);
}

// Every libjpeg decoder the process makes, Qt's among them, carries the budget as its own
// limit, so a progressive file's coefficient buffers cannot grow past it inside libjpeg.
TEST(MemoryBudget, LibjpegDecodersCarryTheBudgetAsTheirLimit)
{
    imaging::initialise();
    jpeg_decompress_struct decoder{};
    jpeg_error_mgr errors{};
    decoder.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&decoder);
    EXPECT_EQ(decoder.mem->max_memory_to_use, imaging::budget::kBytes / 1000 * 1000);
    jpeg_destroy_decompress(&decoder);
}

TEST(MemoryBudget, AnImageAnnotationsPictureIsCheckedBeforeItIsRead)
{
    // A layer of one image annotation whose PNG declares a 1.7 GB text chunk.
    QFile bomb(testDataPath(QStringLiteral("png_text_chunk_declares_1_7_gb.png")));
    ASSERT_TRUE(bomb.open(QIODevice::ReadOnly));
    const QByteArray png = bomb.readAll();
    annotation::Annotation image;
    image.kind = annotation::Kind::Image;
    image.rect = QRectF(0, 0, 10, 10);
    image.picture = QImage(2, 2, QImage::Format_RGB32);
    image.picture.fill(Qt::red);
    QByteArray block = annotation::encodeLayer({image});
    ASSERT_TRUE(annotation::decodeLayer(block).ok());
    // The picture is the record's last field: its length, then its bytes.
    const int pictureAt = int(block.lastIndexOf("\x89PNG"));
    ASSERT_GT(pictureAt, 4);
    const quint32 oldLength = qFromLittleEndian<quint32>(block.constData() + pictureAt - 4);
    const int recordLengthAt = 4 + 2 + 2 + 4 + 1;
    const quint32 oldRecord = qFromLittleEndian<quint32>(block.constData() + recordLengthAt);
    block.truncate(pictureAt - 4);
    const auto appendU32 = [&](quint32 v) { char b[4]; qToLittleEndian(v, b); block.append(b, 4); };
    appendU32(quint32(png.size()));
    block.append(png);
    qToLittleEndian(quint32(oldRecord - oldLength + png.size()), block.data() + recordLengthAt);

    const PeakMemory memory;
    QElapsedTimer clock;
    clock.start();
    const Result<QList<annotation::Annotation>> layer = annotation::decodeLayer(block);
    ASSERT_FALSE(layer.ok());
    EXPECT_TRUE(layer.error().contains(QStringLiteral("its tEXt chunk declares 1700000000 bytes"))) << layer.error().toStdString();
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_LT(memory.grownMb(), 400);
}
