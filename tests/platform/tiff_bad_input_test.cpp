// Damaged and hostile TIFF files: every public function ends quickly with a message (or,
// where only a later page is damaged, with the good pages), never a crash, a hang, a
// huge allocation or a word on stderr.

#include "platform/codec/ImageCodec.h"
#include "platform/TiffFixtures.h"

#include <QElapsedTimer>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace fixtures;

namespace {

// TIFF tag codes for the entries that the patches below rewrite in the first or second directory.
constexpr quint16 kWidth = 256, kLength = 257, kBitsPerSample = 258, kStripOffsets = 273,
                  kSamplesPerPixel = 277, kStripByteCounts = 279, kTileWidth = 322, kTileLength = 323;

// Two pages of 64 x 32, 1 bit, uncompressed, one strip each, written by libtiff.
QByteArray twoPageFile()
{
    const QString path = scratchPath(QStringLiteral("base.tif"));
    const QImage mono = monoPattern(64, 32);
    writeWithLibtiff(path, 2, [&](TIFF *tif, int) {
        baseTags(tif, 64, 32, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_NONE, 32);
        return writeRows(tif, 32, 8, [&](int y, uchar *row) {
            // Rows are packed with the most significant bit first, and under MINISWHITE a set bit
            // is black; x = 10 sets byte 1 with mask 0x20.
            for (int x = 0; x < 64; ++x)
                if (blackAt(x, y))
                    row[x >> 3] |= uchar(0x80u >> (x & 7));
        });
    });
    return readBytes(path);
}

QByteArray g4Page()
{
    const QString path = scratchPath(QStringLiteral("base-g4.tif"));
    const QImage mono = monoPattern(200, 150);
    // The base for the G4 case, whose strip byte count is cut down to 40.
    writeWithLibtiff(path, 1, [&](TIFF *tif, int) {
        baseTags(tif, 200, 150, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, 150);
        return writeRows(tif, 150, 25, [&](int y, uchar *row) {
            for (int x = 0; x < 200; ++x)
                if (blackAt(x, y))
                    row[x >> 3] |= uchar(0x80u >> (x & 7));
        });
    });
    return readBytes(path);
}

// One RGB page of 40 x 40 in tiles of 16 x 16, written by libtiff.
QByteArray tiledPage()
{
    const QString path = scratchPath(QStringLiteral("base-tiled.tif"));
    writeWithLibtiff(path, 1, [](TIFF *tif, int) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 40);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 40);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
        // Every tile is filled with 90. Because 40 is not a multiple of 16, both loops run at 0,
        // 16 and 32, and the last row and column of tiles reach past the page.
        std::vector<uchar> tile(16 * 16 * 3, 90);
        for (quint32 y = 0; y < 40; y += 16)
            for (quint32 x = 0; x < 40; x += 16)
                if (TIFFWriteTile(tif, tile.data(), x, y, 0, 0) < 0)
                    return false;
        return true;
    });
    return readBytes(path);
}

// make builds the file anew on each call, so a patch never sees another case's bytes.
struct BadCase {
    const char *name;
    std::function<QByteArray()> make;
    bool firstPageLoads;   // the damage lies beyond page 1
};

std::vector<BadCase> badCases()
{
    // Wraps a patch in a maker that starts from base (the two-page file unless another is given)
    // and patches a fresh copy.
    auto patched = [](std::function<void(QByteArray &)> patch, std::function<QByteArray()> base = twoPageFile) {
        return [patch, base] {
            QByteArray bytes = base();
            patch(bytes);
            return bytes;
        };
    };
    return {
        {"zero-byte file", [] { return QByteArray(); }, false},
        {"header only", [] { return QByteArray("II*\0\x08\0\0\0", 8); }, false},
        {"signature then garbage", [] { return QByteArray("II*\0", 4) + QByteArray(200, '\xA5'); }, false},
        {"first directory beyond the end", patched([](QByteArray &b) { put32(b, 4, 0x7FFFFFF0); }), false},
        {"BigTIFF header with a wild offset",
         [] { return QByteArray("II+\0\x08\0\0\0\xF0\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 16); }, false},
        {"cut inside the first strip", patched([](QByteArray &b) { b.truncate(100); }), false},
        {"truncated inside the second page", patched([](QByteArray &b) { b.truncate(b.size() - 20); }), true},
        {"directory links back to itself",
         patched([](QByteArray &b) { put32(b, nextLinkAt(b, firstIfd(b)), firstIfd(b)); }), true},
        {"second directory links back to the first", patched([](QByteArray &b) {
             // Points the second directory's next link at the first, so the chain runs first,
             // second, first again. Page 1 itself is intact and loads.
             const quint32 second = nextIfd(b, firstIfd(b));
             put32(b, nextLinkAt(b, second), firstIfd(b));
         }), true},
        {"width 1e9", patched([](QByteArray &b) { setLongEntry(b, firstIfd(b), kWidth, 1000000000u); }), false},
        {"60000 x 60000 pixels", patched([](QByteArray &b) {
             // The same 60000 × 60000 page for which the size-cap test below expects a "too large"
             // message.
             setLongEntry(b, firstIfd(b), kWidth, 60000);
             setLongEntry(b, firstIfd(b), kLength, 60000);
         }), false},
        {"zero width", patched([](QByteArray &b) { setLongEntry(b, firstIfd(b), kWidth, 0); }), false},
        {"zero height", patched([](QByteArray &b) { setLongEntry(b, firstIfd(b), kLength, 0); }), false},
        {"strip offset beyond the end",
         patched([](QByteArray &b) { setLongEntry(b, firstIfd(b), kStripOffsets, 0x7FFFFF00u); }), false},
        {"strip running past the end",
         patched([](QByteArray &b) { setLongEntry(b, firstIfd(b), kStripOffsets, quint32(b.size() - 100)); }), false},
        // Uncompressed data is all there; only the count overstates it, which libtiff forgives.
        {"strip byte count beyond the end",
         patched([](QByteArray &b) { setLongEntry(b, firstIfd(b), kStripByteCounts, 0x00FFFFFFu); }), true},
        {"missing strip offsets",
         patched([](QByteArray &b) { renameEntry(b, firstIfd(b), kStripOffsets, 272); }), false},
        {"7 bits per sample", patched([](QByteArray &b) { setShortEntry(b, firstIfd(b), kBitsPerSample, 7); }), false},
        {"65535 bits per sample",
         patched([](QByteArray &b) { setShortEntry(b, firstIfd(b), kBitsPerSample, 65535); }), false},
        {"zero samples per pixel",
         patched([](QByteArray &b) { setShortEntry(b, firstIfd(b), kSamplesPerPixel, 0); }), false},
        {"second page's strip beyond the end", patched([](QByteArray &b) {
             // Only the second directory is damaged, so page 1 still loads.
             setLongEntry(b, nextIfd(b, firstIfd(b)), kStripOffsets, 0x7FFFFF00u);
         }), true},
        {"tiles of 16384 x 16384 on a 40 x 40 page", patched([](QByteArray &b) {
             // Tiles far larger than the 40 × 40 page they cover, written into the tiled base.
             setLongEntry(b, firstIfd(b), kTileWidth, 16384);
             setLongEntry(b, firstIfd(b), kTileLength, 16384);
         }, tiledPage), false},
        {"G4 strip cut short", patched([](QByteArray &b) {
             // The G4 strip keeps only 40 of its bytes.
             setLongEntry(b, firstIfd(b), kStripByteCounts, 40);
         }, g4Page), false},
    };
}

// Runs work with stderr sent to a file and returns what was written there.
QByteArray stderrOf(const std::function<void()> &work)
{
    // If the capture cannot be opened, the returned text is not empty, so the caller's
    // empty-output check fails.
    QTemporaryFile capture;
    if (!capture.open())
        return "cannot capture stderr";
    // Flushed before the swap so that earlier buffered output goes to the real stderr, not the
    // capture.
    std::fflush(stderr);
    // A duplicate of the real stderr, put back on fd 2 and closed once work has run.
    const int saved = ::dup(2);
    ::dup2(capture.handle(), 2);
    work();
    // Flushed again so that whatever work left buffered lands in the capture before fd 2 is
    // restored.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    // The capture shares its file position with fd 2, which the writes left at the end, so it
    // rewinds before reading.
    capture.seek(0);
    return capture.readAll();
}

} // namespace

TEST(TiffBadInput, FailsCleanlyAndFast)
{
    // Each case writes its bytes to the same scratch path and calls every public reader on it
    // inside the stderr capture. The whole run must end within 3 seconds and print nothing.
    for (const BadCase &c : badCases()) {
        SCOPED_TRACE(c.name);
        const QString path = scratchPath(QStringLiteral("bad.tif"));
        ASSERT_TRUE(writeBytes(path, c.make()));

        QElapsedTimer timer;
        timer.start();
        const QByteArray noise = stderrOf([&] {
            imaging::detectFileType(path);
            const Result<int> pages = imaging::pageCount(path);
            // A page count, when there is one, is 1 or 2, the most the base files hold; a failure
            // must carry a message.
            if (pages.ok()) {
                EXPECT_GE(*pages, 1);
                EXPECT_LE(*pages, 2);
            } else {
                EXPECT_FALSE(pages.error().isEmpty());
            }

            imaging::LoadRequest first;
            const Result<imaging::DecodedPage> page1 = imaging::loadPage(path, first);
            EXPECT_EQ(page1.ok(), c.firstPageLoads) << (page1.ok() ? "" : page1.error().toStdString());
            if (!page1.ok()) {
                EXPECT_FALSE(page1.error().isEmpty());
            }

            // A thumbnail request must succeed or fail exactly as the full page does.
            imaging::LoadRequest thumb;
            thumb.reduceTo = QSize(16, 16);
            EXPECT_EQ(imaging::loadPage(path, thumb).ok(), c.firstPageLoads);

            // Page 2 may load or fail depending on where the damage lies, and page 3 lies beyond
            // every file; either only needs a message when it fails. The results of fileInfo and
            // readAnnotationBlock are not checked: they only have to return without a crash, a
            // hang or output.
            for (int page : {2, 3}) {
                imaging::LoadRequest later;
                later.page = page;
                const Result<imaging::DecodedPage> loaded = imaging::loadPage(path, later);
                if (!loaded.ok()) {
                    EXPECT_FALSE(loaded.error().isEmpty());
                }
                imaging::fileInfo(path, page);
                imaging::readAnnotationBlock(path, page);
            }
            imaging::fileInfo(path, 1);
            imaging::readAnnotationBlock(path, 1);
        });
        EXPECT_LT(timer.elapsed(), 3000);
        EXPECT_TRUE(noise.isEmpty()) << noise.toStdString();
    }
}

// The message must name both the cause and the declared size.
TEST(TiffBadInput, SizeBeyondTheCapsIsNamedInTheMessage)
{
    QByteArray bytes = twoPageFile();
    setLongEntry(bytes, firstIfd(bytes), kWidth, 60000);
    setLongEntry(bytes, firstIfd(bytes), kLength, 60000);
    const QString path = scratchPath(QStringLiteral("huge.tif"));
    ASSERT_TRUE(writeBytes(path, bytes));
    const Result<imaging::DecodedPage> page = imaging::loadPage(path, imaging::LoadRequest {});
    ASSERT_FALSE(page.ok());
    EXPECT_TRUE(page.error().contains(QStringLiteral("too large"))) << page.error().toStdString();
    EXPECT_TRUE(page.error().contains(QStringLiteral("60000 x 60000"))) << page.error().toStdString();
}

TEST(TiffBadInput, AppendingToALoopingFileEndsAndKeepsItReadable)
{
    QByteArray bytes = twoPageFile();
    // The same loop as the "second directory links back to the first" case: the second page's next
    // link points at the first.
    const quint32 second = nextIfd(bytes, firstIfd(bytes));
    put32(bytes, nextLinkAt(bytes, second), firstIfd(bytes));
    const QString path = scratchPath(QStringLiteral("loop.tif"));
    ASSERT_TRUE(writeBytes(path, bytes));

    imaging::SaveOptions options;
    options.fileType = 4;
    options.tiffCompression = 3;
    options.append = true;
    QElapsedTimer timer;
    timer.start();
    // The append must return within 3 seconds, either succeeding or with a message, and page 1
    // must still load afterwards.
    const Status appended = imaging::savePage(path, rasterOf(monoPattern(10, 10), 1), options);
    EXPECT_LT(timer.elapsed(), 3000);
    if (!appended.ok()) {
        EXPECT_FALSE(appended.error().isEmpty());
    }
    imaging::LoadRequest first;
    EXPECT_TRUE(imaging::loadPage(path, first).ok());
}
