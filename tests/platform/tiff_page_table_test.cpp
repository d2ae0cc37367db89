// Long TIFF documents: page k is reached by where it starts, pages are appended without
// following the file's chain again, every page's annotation block is found on the way, and
// what is known of a file is dropped when it changes.
#include "TiffFixtures.h"
#include "platform/codec/ImageCodec.h"
#include "platform/codec/TiffHandle.h"
#include "support/TestPaths.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

using namespace fixtures;

namespace {

// Page kinds that differ in depth, size and coding, so a page served from the wrong
// place shows.
bool writeMixedPage(TIFF *tif, int page)
{
    const quint32 width = quint32(40 + page * 3), height = quint32(30 + page * 2);
    switch (page % 3) {
    case 0:
        baseTags(tif, width, height, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4);
        return writeRows(tif, height, (width + 7) / 8, [&](int y, uchar *row) {
            for (quint32 x = 0; x < width; ++x)
                if (blackAt(int(x) + page, y))
                    row[x / 8] |= uchar(0x80 >> (x % 8));
        });
    case 1:
        baseTags(tif, width, height, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, 7);
        return writeRows(tif, height, width, [&](int y, uchar *row) {
            for (quint32 x = 0; x < width; ++x)
                row[x] = uchar(x * 5 + quint32(y) * 3 + quint32(page) * 11);
        });
    default:
        baseTags(tif, width, height, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE, 5);
        return writeRows(tif, height, width * 3, [&](int y, uchar *row) {
            for (quint32 x = 0; x < width; ++x) {
                row[x * 3] = uchar(x * 7 + quint32(page));
                row[x * 3 + 1] = uchar(y * 5);
                row[x * 3 + 2] = uchar((x + quint32(y)) * 3);
            }
        });
    }
}

bool writeMixed(const QString &path, int pages, const char *mode)
{
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), mode);
    if (!tif)
        return false;
    bool ok = true;
    for (int page = 0; page < pages && ok; ++page)
        ok = writeMixedPage(tif, page) && TIFFWriteDirectory(tif);
    TIFFClose(tif);
    return ok;
}

// Every page as libtiff's generic reader sees it, in one pass down the chain.
QList<QImage> sequentialPages(const QString &path)
{
    QList<QImage> pages;
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return pages;
    do {
        quint32 width = 0, height = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
        std::vector<quint32> raster(size_t(width) * height);
        QImage image(int(width), int(height), QImage::Format_RGB32);
        if (TIFFReadRGBAImageOriented(tif, width, height, raster.data(), ORIENTATION_TOPLEFT, 0)) {
            for (quint32 y = 0; y < height; ++y)
                for (quint32 x = 0; x < width; ++x) {
                    const quint32 p = raster[size_t(y) * width + x];
                    image.setPixel(int(x), int(y), qRgb(int(TIFFGetR(p)), int(TIFFGetG(p)), int(TIFFGetB(p))));
                }
        }
        pages.append(image);
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return pages;
}

QImage pageOf(const QString &path, int page)
{
    const Result<imaging::DecodedPage> decoded = imaging::loadPage(path, {page, {}});
    return decoded ? decoded->raster.image.convertToFormat(QImage::Format_RGB32) : QImage();
}

// Sets the file's modification time, so a rewrite is seen as one even on a coarse clock.
void setModified(const QString &path, time_t seconds)
{
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

imaging::SaveOptions tiffAppend(int compression)
{
    imaging::SaveOptions options;
    options.fileType = 4;
    options.tiffCompression = compression;
    options.append = true;
    return options;
}

} // namespace

TEST(TiffPageTable, EveryPageInAnyOrderEqualsASequentialRead)
{
    struct Case {
        const char *what;
        const char *mode;
    };
    for (const Case &c : {Case {"little-endian", "wl"}, Case {"big-endian", "wb"}, Case {"BigTIFF", "w8"}}) {
        const QString path = scratchPath(QStringLiteral("mixed-%1.tif").arg(QLatin1String(c.mode)));
        ASSERT_TRUE(writeMixed(path, 9, c.mode)) << c.what;
        const QList<QImage> expected = sequentialPages(path);
        ASSERT_EQ(expected.size(), 9) << c.what;
        ASSERT_EQ(*imaging::pageCount(path), 9) << c.what;
        for (int page : {9, 1, 5, 2, 8, 8, 3, 7, 4, 6, 1, 9})
            EXPECT_EQ(pageOf(path, page), expected[page - 1]) << c.what << " page " << page;
        const Result<imaging::DecodedPage> beyond = imaging::loadPage(path, {10, {}});
        ASSERT_FALSE(beyond.ok()) << c.what;
        EXPECT_EQ(beyond.error(), QStringLiteral("Page 10 does not exist in \"%1\".").arg(path));
    }
}

TEST(TiffPageTable, AFileRewrittenInPlaceIsReadAfresh)
{
    const QString path = scratchPath("rewritten.tif");
    ASSERT_TRUE(writeMixed(path, 3, "w"));
    setModified(path, 1000000000);
    ASSERT_EQ(*imaging::pageCount(path), 3);
    EXPECT_EQ(imaging::detectFileType(path), 15);   // G4 first page
    EXPECT_FALSE(pageOf(path, 3).isNull());

    // The same file (same inode) rewritten with other pages: one more, LZW first.
    const QString other = scratchPath("other.tif");
    TIFF *tif = TIFFOpen(QFile::encodeName(other).constData(), "w");
    ASSERT_NE(tif, nullptr);
    for (int page = 1; page <= 4; ++page)
        ASSERT_TRUE(writeMixedPage(tif, page) && TIFFWriteDirectory(tif));
    TIFFClose(tif);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_GT(file.write(readBytes(other)), 0);
    file.close();
    setModified(path, 1000000100);

    const QList<QImage> expected = sequentialPages(path);
    ASSERT_EQ(*imaging::pageCount(path), 4);
    EXPECT_EQ(imaging::detectFileType(path), 16);   // LZW first page
    for (int page = 4; page >= 1; --page)
        EXPECT_EQ(pageOf(path, page), expected[page - 1]) << page;
}

TEST(TiffPageTable, PagesAppendAfterTheTrueLastPageEvenWhenAnotherWriterAddedOne)
{
    for (const char *mode : {"wb", "w8"}) {
        const QString path = scratchPath(QStringLiteral("append-%1.tif").arg(QLatin1String(mode)));
        ASSERT_TRUE(writeMixed(path, 2, mode));
        const Raster page = rasterOf(monoPattern(61, 43), 1, 2, 200, 200);
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(imaging::savePage(path, page, tiffAppend(3)).ok()) << mode << " " << i;
        // Another writer adds a page behind our back; ours then goes after it.
        TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "a");
        ASSERT_NE(tif, nullptr);
        ASSERT_TRUE(writeMixedPage(tif, 2) && TIFFWriteDirectory(tif));
        TIFFClose(tif);
        setModified(path, 1000000200);
        ASSERT_TRUE(imaging::savePage(path, page, tiffAppend(3)).ok()) << mode;

        const QList<QImage> pages = sequentialPages(path);
        ASSERT_EQ(pages.size(), 24) << mode;
        ASSERT_EQ(*imaging::pageCount(path), 24) << mode;
        const QImage written = page.image.convertToFormat(QImage::Format_RGB32);
        for (int i = 3; i <= 22; ++i)
            EXPECT_EQ(pages[i - 1], written) << mode << " page " << i;
        EXPECT_EQ(pages[22].size(), QSize(46, 34)) << mode;   // the other writer's page
        EXPECT_EQ(pages[23], written) << mode;
        for (int i : {24, 23, 1, 2})
            EXPECT_EQ(pageOf(path, i), pages[i - 1]) << mode << " page " << i;
    }
}

TEST(TiffPageTable, ASaveCopyingMostPagesIsWholeForTiffinfo)
{
    const QString source = scratchPath("source.tif");
    ASSERT_TRUE(writeWithLibtiff(source, 30, [](TIFF *tif, int page) {
        baseTags(tif, 90, 70, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4);
        return writeRows(tif, 70, 12, [page](int y, uchar *row) {
            for (int x = 0; x < 90; ++x)
                if (blackAt(x + page * 3, y))
                    row[x / 8] |= uchar(0x80 >> (x % 8));
        });
    }));
    const QList<QImage> original = sequentialPages(source);
    const QString target = scratchPath("saved.tif");
    const QImage edited = monoPattern(90, 70).mirrored(true, false);
    for (int page = 1; page <= 30; ++page) {
        if (page == 7) {
            ASSERT_TRUE(imaging::savePage(target, rasterOf(edited, 1, 2, 200, 200), tiffAppend(3)).ok());
            continue;
        }
        const Result<bool> copied = imaging::savePageCopy(source, page, target, tiffAppend(3));
        ASSERT_TRUE(copied.ok()) << copied.error().toStdString();
        ASSERT_TRUE(*copied) << page;
    }

    const QString tiffinfo = QStandardPaths::findExecutable(QStringLiteral("tiffinfo"));
    if (tiffinfo.isEmpty())
        GTEST_SKIP() << "tiffinfo is not installed";
    QProcess run;
    run.start(tiffinfo, {target});
    ASSERT_TRUE(run.waitForFinished(20000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    const QByteArray out = run.readAllStandardOutput();
    EXPECT_EQ(out.count("TIFF Directory at offset"), 30);
    EXPECT_EQ(out.count("Compression Scheme: CCITT Group 4"), 30);

    const QList<QImage> saved = sequentialPages(target);
    ASSERT_EQ(saved.size(), 30);
    for (int page = 1; page <= 30; ++page) {
        const QImage expected = page == 7 ? edited.convertToFormat(QImage::Format_RGB32) : original[page - 1];
        EXPECT_EQ(saved[page - 1], expected) << page;
    }
}

// Opening a document reads every page's annotation block. They are found by the one walk
// that finds where the pages start: libtiff reads none of the pages' directories for them
// (it used to read every one, and to sort its table of tags for each). Blocks of every
// size, held in the tag's entry itself up to 4 bytes (8 in a BigTIFF), in either byte
// order, read as libtiff reads them, and so do the blocks of pages appended later.
TEST(TiffPageTable, EveryPagesAnnotationBlockComesFromTheOneWalk)
{
    imaging::tiff::setUpLibrary();
    const std::pair<const char *, const char *> layouts[] = {
        {"little-endian", "wl"}, {"big-endian", "wb"}, {"BigTIFF little-endian", "wl8"}, {"BigTIFF big-endian", "wb8"}};
    const int sizes[] = {0, 1, 3, 4, 5, 8, 9, 300};
    constexpr int kPages = 40;
    for (const auto &[name, mode] : layouts) {
        SCOPED_TRACE(name);
        const QString path = scratchPath(QStringLiteral("annotated-%1.tif").arg(QLatin1String(mode)));
        QList<QByteArray> expected;
        TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), mode);
        ASSERT_NE(tif, nullptr);
        bool ok = true;
        for (int page = 0; page < kPages && ok; ++page) {
            QByteArray block(sizes[page % 8], Qt::Uninitialized);
            for (qsizetype i = 0; i < block.size(); ++i)
                block[i] = char(page * 7 + i);
            expected.append(block);
            ok = writeMixedPage(tif, page);
            if (!block.isEmpty()) {
                imaging::tiff::knowAnnotationTag(tif);   // as the program's writer makes it known
                TIFFSetField(tif, imaging::tiff::kAnnotationTag, quint32(block.size()), block.constData());
            }
            ok = ok && TIFFWriteDirectory(tif);
        }
        TIFFClose(tif);
        ASSERT_TRUE(ok);
        ASSERT_EQ(*imaging::pageCount(path), kPages);

        const quint64 before = imaging::tiff::directoriesSetUp();
        const Result<QList<QByteArray>> blocks = imaging::readAnnotationBlocks(path);
        EXPECT_EQ(imaging::tiff::directoriesSetUp() - before, 0u) << "libtiff read the pages' directories";
        ASSERT_TRUE(blocks.ok()) << blocks.error().toStdString();
        EXPECT_EQ(*blocks, expected);
        for (const int page : {1, 2, 4, 5, 8, 40}) {
            const Result<QByteArray> libtiffs = imaging::readAnnotationBlock(path, page);
            ASSERT_TRUE(libtiffs.ok());
            EXPECT_EQ(*libtiffs, expected[page - 1]) << "page " << page;
        }

        // A page added later, by the program's own append, brings its block along.
        imaging::SaveOptions options;
        options.fileType = 4;
        options.tiffCompression = 3;
        options.append = true;
        ASSERT_TRUE(imaging::savePage(path, rasterOf(monoPattern(30, 20), 1), options, "added page").ok());
        const Result<QList<QByteArray>> after = imaging::readAnnotationBlocks(path);
        ASSERT_TRUE(after.ok());
        ASSERT_EQ(after->size(), kPages + 1);
        EXPECT_EQ(after->last(), "added page");
    }
}
