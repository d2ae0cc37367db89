/*
 * Feeds crafted, truncated, empty, missing and out-of-range files to each codec entry point.
 * expectRefused calls detectFileType, pageCount and fileInfo, then loadPage twice, once whole and
 * once reduced to 64 by 64. Both loads must fail with a message. pageCount and fileInfo may
 * succeed, but need a message when they fail. All six calls together must finish within kFastMs.
 * The truncation cases first save a sample in each format, then cut it, and the message must also
 * name the cut file.
 */
#include "platform/codec/ImageCodec.h"
#include "platform/SampleImages.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace imaging;

// Every bad file fails with a message, quickly, whichever entry point meets it first.
namespace {

// The limit covers the six calls on one file together, not each call.
constexpr qint64 kFastMs = 3000;

void expectRefused(const QString &path)
{
    QElapsedTimer clock;
    clock.start();
    // The result is unused; the call only puts detection under the clock.
    detectFileType(path);
    const Result<int> pages = pageCount(path);
    const Result<FileInfo> info = fileInfo(path, 1);
    const Result<DecodedPage> page = loadPage(path, {});
    LoadRequest thumb;
    thumb.reduceTo = QSize(64, 64);
    const Result<DecodedPage> reduced = loadPage(path, thumb);
    EXPECT_FALSE(page.ok());
    EXPECT_FALSE(page.error().isEmpty());
    EXPECT_FALSE(reduced.ok());
    EXPECT_FALSE(reduced.error().isEmpty());
    // Page count and file information may come from a header that is still whole, so success is
    // allowed here.
    if (!pages.ok()) {
        EXPECT_FALSE(pages.error().isEmpty());
    }
    if (!info.ok()) {
        EXPECT_FALSE(info.error().isEmpty());
    }
    EXPECT_LT(clock.elapsed(), kFastMs);
}

TEST(BadInput, CraftedFilesAreRefused)
{
    const char *files[] = {
        "pcx_width_exceeds_bytes_per_line.pcx", "pcx_huge_dimensions.pcx", "pcx_truncated_data.pcx",
        "dcx_offset_beyond_eof.dcx",            "dcx_offsets_out_of_order.dcx", "dcx_no_pages.dcx",
        "dcx_offset_inside_table.dcx",          "png_huge_dimensions.png",  "gif_huge_dimensions.gif",
        "bmp_huge_dimensions.bmp",              "jpeg_huge_dimensions.jpg", "cals_huge_dimensions.cal",
        "rle_huge_dimensions.rle",              "tga_huge_dimensions.tga",  "eps_preview_beyond_eof.eps",
        // Found by the fuzzer: the row size times the height overflowed in the truncation test.
        "bmp_size_product_overflows.bmp",
        // Found by the fuzzer: an icon directory naming 57009 entries in a 24-byte file was
        // tried entry by entry, seconds of work.
        "ico_count_57009_in_24_bytes.ico",
    };
    for (const char *name : files) {
        SCOPED_TRACE(name);
        const QString path = testDataPath(QString::fromLatin1(name));
        ASSERT_TRUE(QFileInfo::exists(path));
        expectRefused(path);
    }
}

TEST(BadInput, DcxDamageIsNamedInTheMessage)
{
    struct Case {
        const char *file;
        const char *words;
    };
    // Each DCX fault must be named in words in the pageCount message, not just reported as a
    // failure.
    for (const Case &c : {Case{"dcx_offset_beyond_eof.dcx", "outside the file"},
                          Case{"dcx_offsets_out_of_order.dcx", "out of order"}, Case{"dcx_no_pages.dcx", "no pages"}}) {
        SCOPED_TRACE(c.file);
        const Result<int> pages = pageCount(testDataPath(QString::fromLatin1(c.file)));
        ASSERT_FALSE(pages.ok());
        EXPECT_TRUE(pages.error().contains(QLatin1String(c.words))) << pages.error().toStdString();
    }
}

// type is the file type number given to SaveOptions, and source builds the image to save.
struct Truncation {
    const char *name;
    int type;
    QImage (*source)();
};

QImage bigColour() { return samples::colour().scaled(200, 150); }
QImage bigMono() { return samples::mono().scaled(200, 150); }

TEST(BadInput, TruncatedFilesAreRefusedByName)
{
    const std::vector<Truncation> cases = {
        // A JPEG cut short is shown as far as it decodes, with a note (foreign_files_test).
        {"pcx", 2, bigColour}, {"gif", 3, bigColour}, {"bmp", 5, bigColour},
        {"png", 10, bigColour}, {"tga", 1, bigColour}, {"dcx", 24, bigMono}, {"ppm", 21, bigColour},
        {"pgm", 22, bigColour}, {"cals", 33, bigMono},
    };
    for (const Truncation &c : cases) {
        for (const double keep : {0.5, 0.9}) {
            SCOPED_TRACE(std::string(c.name) + " cut to " + std::to_string(keep));
            // The same scratch names are reused for each format and cut, so each save overwrites
            // the one before.
            const QString whole = scratchPath(QStringLiteral("whole.%1").arg(QLatin1String(c.name)));
            SaveOptions options;
            options.fileType = c.type;
            ASSERT_TRUE(savePage(whole, samples::raster(c.source()), options).ok());
            const QByteArray bytes = samples::readAll(whole);
            const QString cut = scratchPath(QStringLiteral("cut.%1").arg(QLatin1String(c.name)));
            // keep is the fraction of bytes left. A 10,000-byte file cut at 0.9 keeps its first
            // 9,000 bytes.
            ASSERT_TRUE(samples::writeAll(cut, bytes.left(qsizetype(bytes.size() * keep))));
            expectRefused(cut);
            const Result<DecodedPage> page = loadPage(cut, {});
            ASSERT_FALSE(page.ok());
            // The failing load's message must contain the cut file's path.
            EXPECT_TRUE(page.error().contains(cut)) << "the message names the file: " << page.error().toStdString();
        }
    }
}

TEST(BadInput, NothingToReadIsRefused)
{
    const QString empty = scratchPath(QStringLiteral("empty.png"));
    samples::writeAll(empty, QByteArray());
    const QString folder = scratchPath(QStringLiteral("a_folder.png"));
    QDir().mkpath(folder);
    // Covers an empty file, a folder, a path that does not exist and an empty string. Each must
    // also detect as file type 0.
    for (const QString &path : {empty, folder, scratchPath(QStringLiteral("missing.png")), QString()}) {
        SCOPED_TRACE(path.toStdString());
        expectRefused(path);
        EXPECT_EQ(detectFileType(path), 0);
    }
}

TEST(BadInput, PagesBeyondTheLastAreRefused)
{
    const QString path = scratchPath(QStringLiteral("one.png"));
    SaveOptions options;
    options.fileType = 10;
    ASSERT_TRUE(savePage(path, samples::raster(samples::colour()), options).ok());
    // Pages count from 1 and the PNG holds one, so 0, 2 and -1 all fall outside it.
    for (const int page : {0, 2, -1}) {
        SCOPED_TRACE(page);
        LoadRequest request;
        request.page = page;
        const Result<DecodedPage> loaded = loadPage(path, request);
        EXPECT_FALSE(loaded.ok());
        EXPECT_FALSE(loaded.error().isEmpty());
        EXPECT_FALSE(fileInfo(path, page).ok());
    }
}

} // namespace
