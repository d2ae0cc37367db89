// A refused file is named and what is wrong with it said in the program's words: never a
// library's own text ("Unable to read image data.", "Unknown error"), never a doubled stop,
// and a damaged file is called damaged, not a file of no known format.

#include "platform/codec/ImageCodec.h"
#include "platform/codec/MagickImages.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace imaging;

namespace {

// What a library says that tells the user nothing of the file.
bool holdsALibrarysWords(const QString &message)
{
    return message.contains(QLatin1String("Unable to read image data")) || message.contains(QLatin1String("Unknown error"))
        || message.contains(QLatin1String(".."));
}

QString cutShortIcon()
{
    QFile icon(testDataPath(QStringLiteral("ico_classic_header.ico")));
    const QString path = scratchPath(QStringLiteral("cut.ico"));
    QFile cut(path);
    if (!icon.open(QIODevice::ReadOnly) || !cut.open(QIODevice::WriteOnly) || cut.write(icon.read(30)) != 30)
        return {};
    return path;
}

} // namespace

TEST(RefusalTexts, ADamagedFileIsCalledDamaged)
{
    const QStringList damaged{testDataPath(QStringLiteral("ico_reserved_set_picture_zeroed.ico")), cutShortIcon(),
                              testDataPath(QStringLiteral("jpeg_start_marker_damaged.jpg")),
                              testDataPath(QStringLiteral("tiff_float_predictor_3_data_damaged.tif"))};
    for (const QString &path : damaged) {
        SCOPED_TRACE(path.toStdString());
        ASSERT_FALSE(path.isEmpty());
        const Result<DecodedPage> page = loadPage(path, LoadRequest{});
        ASSERT_FALSE(page.ok());
        EXPECT_TRUE(page.error().contains(QStringLiteral("\"%1\"").arg(path))) << page.error().toStdString();
        EXPECT_TRUE(page.error().contains(QLatin1String("damaged"))) << page.error().toStdString();
        EXPECT_FALSE(holdsALibrarysWords(page.error())) << page.error().toStdString();
    }
}

// A JPEG whose first marker is damaged is still a JPEG: libjpeg reads past the damage, and
// the picture opens with the note that the file is damaged.
TEST(RefusalTexts, AJpegWithADamagedFirstMarkerOpensWithTheDamageNote)
{
    const QString path = testDataPath(QStringLiteral("jpeg_first_marker_damaged.jpg"));
    EXPECT_EQ(detectFileType(path), 8);
    const Result<DecodedPage> page = loadPage(path, LoadRequest{});
    ASSERT_TRUE(page.ok()) << page.error().toStdString();
    EXPECT_EQ(page->raster.image.size(), QSize(32, 16));
    EXPECT_TRUE(page->damage.contains(QLatin1String("is damaged"))) << page->damage.toStdString();
}

// No fixture of the suite, whole or hostile, is refused in a library's own words.
TEST(RefusalTexts, NoFixtureIsRefusedInALibrarysWords)
{
    const QStringList files = QDir(testDataPath()).entryList(QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString &name : files) {
        if (name.endsWith(QLatin1String(".py")) || name.endsWith(QLatin1String(".sh")))
            continue;
        const Result<DecodedPage> page = loadPage(testDataPath(name), LoadRequest{});
        if (!page.ok()) {
            EXPECT_FALSE(holdsALibrarysWords(page.error())) << page.error().toStdString();
        }
    }
}

// A valid file of a kind no reader of the program decodes is called what it is, never
// damaged.
TEST(RefusalTexts, AValidFileOfAKindNotReadIsCalledUnsupported)
{
    const std::pair<const char *, const char *> cases[] = {
        {"jpeg_lossless_sof3.jpg", "a lossless JPEG"},
        {"jpeg_12bit_sof1.jpg", "a JPEG of 12 bits a sample"},
        {"bmp_2bit.bmp", "a BMP of 2 bits a pixel"},
        {"bmp_os2_rle24.bmp", "an OS/2 BMP of 24-bit run-length data"},
    };
    for (const auto &[name, kind] : cases) {
        SCOPED_TRACE(name);
        const QString path = testDataPath(QString::fromLatin1(name));
        const Result<DecodedPage> page = loadPage(path, LoadRequest{});
        ASSERT_FALSE(page.ok());
        EXPECT_EQ(page.error(), QStringLiteral("The file \"%1\" is %2, which Image Sorvane does not support.")
                                    .arg(path, QString::fromLatin1(kind)));
    }
}

// A TIFF page whose colours libtiff cannot convert is refused in the program's words, which
// name the kind of colours, never in libtiff's ("Sorry, can not handle image").
TEST(RefusalTexts, ATiffPageInColoursNotReadIsRefusedInTheProgramsWords)
{
    const QString path = testDataPath(QStringLiteral("tiff_icclab_not_read.tif"));
    const Result<DecodedPage> page = loadPage(path, LoadRequest{});
    ASSERT_FALSE(page.ok());
    EXPECT_EQ(page.error(), QStringLiteral("Page 1 of \"%1\" cannot be read: its colours (ICC L*a*b*, 3 samples of 8 bits a "
                                           "pixel) are stored in a way Image Sorvane does not read.")
                                .arg(path));
}

// Every fixture the program refuses names the file it refuses, whatever the reason: a
// size beyond what it opens, a picture of no pixels, a GIF of no picture, a damaged header.
TEST(RefusalTexts, EveryRefusalNamesTheFile)
{
    QStringList files;
    for (const QString &name : QDir(testDataPath()).entryList(QDir::Files)) {
        if (!name.endsWith(QLatin1String(".py")) && !name.endsWith(QLatin1String(".sh")))
            files << testDataPath(name);
    }
    // A GIF screen of 185 x 0 pixels.
    const QString noPixels = scratchPath(QStringLiteral("no-pixels.gif"));
    QFile gif(noPixels);
    const QByteArray bytes = QByteArrayLiteral("GIF89a\xb9\x00\x00\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff\x3b");
    ASSERT_TRUE(gif.open(QIODevice::WriteOnly) && gif.write(bytes) == bytes.size());
    gif.close();
    files << noPixels;
    int refused = 0;
    for (const QString &path : files) {
        const Result<int> pages = pageCount(path);
        const Result<FileInfo> info = fileInfo(path, 1);
        const Result<DecodedPage> page = loadPage(path, LoadRequest{});
        for (const Status &s : {pages.status(), info.status(), page.status()}) {
            if (!s.ok()) {
                ++refused;
                EXPECT_TRUE(s.error().contains(QStringLiteral("\"%1\"").arg(path))) << s.error().toStdString();
            }
        }
    }
    EXPECT_GT(refused, 20);
    const Result<DecodedPage> page = loadPage(noPixels, LoadRequest{});
    ASSERT_FALSE(page.ok());
    EXPECT_EQ(page.error(), QStringLiteral("The image \"%1\" has no pixels (185 x 0).").arg(noPixels));
}

// A file that only begins as an icon does (a TGA that is no TGA the program reads either)
// is not called an icon: it is in no format the program reads.
TEST(RefusalTexts, AFileThatOnlyStartsLikeAnIconIsNotCalledOne)
{
    const QString path = testDataPath(QStringLiteral("tga_first_bytes_like_an_icon.tga"));
    EXPECT_EQ(detectFileType(path), 0);
    const Result<DecodedPage> page = loadPage(path, LoadRequest{});
    ASSERT_FALSE(page.ok());
    EXPECT_EQ(page.error(), QStringLiteral("The file \"%1\" is not in an image format Image Sorvane can read.").arg(path));
    // A real icon cut short is still an icon, and damaged.
    EXPECT_EQ(detectFileType(cutShortIcon()), 20);
}

// Pages are opened up to 65,535 pixels a side; a JPEG holds at most 65,500, and a wider
// page saved as one is refused in the program's words, not libjpeg's.
TEST(RefusalTexts, APageWiderThanAJpegHoldsIsRefusedInTheProgramsWords)
{
    const Result<DecodedPage> page = loadPage(testDataPath(QStringLiteral("gif_65535x1.gif")), LoadRequest{});
    ASSERT_TRUE(page.ok()) << page.error().toStdString();
    SaveOptions jpeg;
    jpeg.fileType = 8;
    const QString path = scratchPath(QStringLiteral("wide.jpg"));
    const Status saved = savePage(path, page->raster, jpeg);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), QStringLiteral("Cannot write the JPEG file: JPEG holds at most 65500 pixels a side, and the page is 65535 x 1."));
    EXPECT_FALSE(QFile::exists(path));
}

// An icon whose last picture is cut off by the end of the file opens with the pictures that
// can be read, and with the note that the file is damaged; a whole icon has no note.
TEST(RefusalTexts, ACutIconOpensWithTheDamageNote)
{
    const QString path = testDataPath(QStringLiteral("ico_three_pictures_cut_short.ico"));
    const Result<int> pages = pageCount(path);
    ASSERT_TRUE(pages.ok()) << pages.error().toStdString();
    EXPECT_EQ(*pages, 2);
    const Result<DecodedPage> page = loadPage(path, LoadRequest{});
    ASSERT_TRUE(page.ok()) << page.error().toStdString();
    EXPECT_EQ(page->damage, QStringLiteral("The ICO file \"%1\" is damaged: it is cut short, and 1 of its 3 pictures cannot be read.").arg(path));
    const Result<DecodedPage> whole = loadPage(testDataPath(QStringLiteral("ico_classic_header.ico")), LoadRequest{});
    ASSERT_TRUE(whole.ok());
    EXPECT_TRUE(whole->damage.isEmpty()) << whole->damage.toStdString();
}

// A TGA cut short is damaged or truncated, whichever decoder reads its kind of pixels: a
// 16-bit grey one (the program's own) and a 24-bit one (ImageMagick's) alike.
TEST(RefusalTexts, ACutTgaIsCalledDamagedOrTruncated)
{
    QFile colour(testDataPath(QStringLiteral("tga_origin_bottom_left.tga")));
    ASSERT_TRUE(colour.open(QIODevice::ReadOnly));
    const QString cutColour = scratchPath(QStringLiteral("cut.tga"));
    QFile cut(cutColour);
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    const QByteArray bytes = colour.readAll();
    ASSERT_EQ(cut.write(bytes.left(bytes.size() - 5)), bytes.size() - 5);
    cut.close();
    for (const QString &path : {testDataPath(QStringLiteral("tga_grey_alpha_16bit_cut_short.tga")), cutColour}) {
        SCOPED_TRACE(path.toStdString());
        const Result<DecodedPage> page = loadPage(path, LoadRequest{});
        ASSERT_FALSE(page.ok());
        EXPECT_EQ(page.error(), QStringLiteral("Cannot read the TGA file \"%1\": the file is damaged or truncated.").arg(path));
        EXPECT_EQ(fileInfo(path, 1).error(), page.error());
    }
}

// A TGA wider than ImageMagick reads is refused for its size whether its data is whole or
// cut short.
TEST(RefusalTexts, ATgaBeyondTheLimitIsRefusedForItsSizeEvenWhenCutShort)
{
    const QSize size(20000, 2);
    if (formats::magick::fitsPageLimit(size))
        GTEST_SKIP() << "ImageMagick's policy lets it read 20000 x 2 pixels";
    const QString path = testDataPath(QStringLiteral("tga_20000x2_cut_short.tga"));
    const Result<DecodedPage> page = loadPage(path, LoadRequest{});
    ASSERT_FALSE(page.ok());
    EXPECT_EQ(page.error(), QStringLiteral("Cannot read the TGA file \"%1\": Image Sorvane reads this format only for %2")
                                .arg(path, formats::magick::pageLimitText(size)));
}

// A BMP is refused with the size it declares, however large.
TEST(RefusalTexts, ABmpIsRefusedWithTheSizeItDeclares)
{
    const QString path = testDataPath(QStringLiteral("bmp_declares_2147483647x-2147483647.bmp"));
    const Result<DecodedPage> page = loadPage(path, LoadRequest{});
    ASSERT_FALSE(page.ok());
    EXPECT_TRUE(page.error().endsWith(QLatin1String("this page is 2147483647 x 2147483647 pixels."))) << page.error().toStdString();
    EXPECT_EQ(fileInfo(path, 1).error(), page.error());
}

// A TIFF page whose directory libtiff cannot read is refused in the program's words, the
// file named once: never libtiff's text, which names the file again.
TEST(RefusalTexts, ATiffPageOfADamagedDirectoryIsRefusedInTheProgramsWords)
{
    const QString path = testDataPath(QStringLiteral("tiff_page_3_directory_damaged.tif"));
    ASSERT_TRUE(loadPage(path, LoadRequest{2, {}}).ok());
    const Result<DecodedPage> page = loadPage(path, LoadRequest{3, {}});
    ASSERT_FALSE(page.ok());
    EXPECT_EQ(page.error(), QStringLiteral("Page 3 of \"%1\" cannot be read: its directory is damaged.").arg(path));
    EXPECT_EQ(fileInfo(path, 3).error(), page.error());
}
