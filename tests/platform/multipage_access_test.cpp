// Pages of DCX and PDF documents are reached in any order, and a document rewritten in
// place is read afresh.
#include "platform/codec/ImageCodec.h"
#include "support/TestPaths.h"

#include <QPainter>
#include <QPdfWriter>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Pages whose sizes tell them apart: page i is 200 + 50 * i points wide.
bool writePdf(const QString &path, int pages)
{
    // A resolution of 72 makes one painter unit one point, and zero margins let the page size be
    // the whole painted page.
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF());
    writer.setPageSize(QPageSize(QSizeF(250, 300), QPageSize::Point));
    QPainter painter(&writer);
    // The painter is inactive when the writer could not open the file, so nothing is written.
    if (!painter.isActive())
        return false;
    for (int i = 1; i <= pages; ++i) {
        if (i > 1) {
            // The size set before newPage applies to the page it starts; page 1 keeps the
            // 250-point size the rule gives (200 + 50 * 1), and page 3, for example, is 350 x 300.
            writer.setPageSize(QPageSize(QSizeF(200 + 50 * i, 300), QPageSize::Point));
            writer.newPage();
        }
        painter.fillRect(QRect(10, 10, 20 * i, 20), Qt::black);
    }
    return painter.end();
}

// Sets both the access and the modification time, so a rewrite within the same second still shows
// a different modification time.
void setModified(const QString &path, time_t seconds)
{
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

} // namespace

TEST(MultiPageAccess, PdfPagesInAnyOrderAndAfterARewrite)
{
    const QString path = scratchPath("pages.pdf");
    ASSERT_TRUE(writePdf(path, 4));
    setModified(path, 1000000000);
    ASSERT_EQ(*imaging::pageCount(path), 4);
    // Gives width over height, or 0 when the facts cannot be read; page 3 should give 350 / 300,
    // about 1.17.
    const auto widthOf = [&](int page) {
        const Result<imaging::FileInfo> info = imaging::fileInfo(path, page);
        return info ? double(info->width) / info->height : 0.0;
    };
    // Goes backwards and returns to page 4, so no page depends on the one read before it.
    for (int page : {4, 1, 3, 2, 4})
        EXPECT_NEAR(widthOf(page), (200.0 + 50 * page) / 300.0, 0.02) << page;
    const Result<imaging::DecodedPage> thumb = imaging::loadPage(path, {3, QSize(60, 60)});
    ASSERT_TRUE(thumb.ok()) << thumb.error().toStdString();
    EXPECT_LE(thumb->raster.image.width(), 60);
    // Pages count from 1, so page 5 of four fails.
    EXPECT_FALSE(imaging::loadPage(path, {5, {}}).ok());

    // Rewritten in place (the same file) with two pages.
    const QString other = scratchPath("other.pdf");
    ASSERT_TRUE(writePdf(other, 2));
    // Truncating and writing keeps the same file in place instead of replacing it.
    QFile source(other), target(path);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly) && target.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_GT(target.write(source.readAll()), 0);
    target.close();
    setModified(path, 1000000100);
    EXPECT_EQ(*imaging::pageCount(path), 2);
    EXPECT_FALSE(imaging::loadPage(path, {3, {}}).ok());
    // Page 2 of the new document is 200 + 50 * 2 = 300 points wide, so the ratio is 1.
    EXPECT_NEAR(widthOf(2), 300.0 / 300.0, 0.02);
}

TEST(MultiPageAccess, DcxPagesInAnyOrder)
{
    const QString path = scratchPath("pages.dcx");
    imaging::SaveOptions options;
    options.fileType = 24;
    // With append set, each save adds one page to the file.
    options.append = true;
    for (int i = 1; i <= 6; ++i) {
        Raster page;
        page.image = QImage(30 + i * 7, 20 + i, QImage::Format_RGB32);
        page.image.fill(qRgb(i * 40, 255 - i * 30, 100));
        page.bitsPerPixel = 24;
        ASSERT_TRUE(imaging::savePage(path, page, options).ok()) << i;
    }
    ASSERT_EQ(*imaging::pageCount(path), 6);
    // Sizes (37 x 21 up to 72 x 26) and colours differ per page, so a wrong page fails.
    for (int i : {6, 2, 5, 1, 4, 3, 6}) {
        const Result<imaging::DecodedPage> page = imaging::loadPage(path, {i, {}});
        ASSERT_TRUE(page.ok()) << i;
        EXPECT_EQ(page->raster.image.size(), QSize(30 + i * 7, 20 + i)) << i;
        EXPECT_EQ(page->raster.image.pixel(3, 3), qRgb(i * 40, 255 - i * 30, 100)) << i;
    }
}
