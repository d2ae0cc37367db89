#include "TiffFixtures.h"
#include "platform/codec/ImageCodec.h"
#include "support/IccFixtures.h"
#include "support/TestPaths.h"

#include <QFile>

#include <gtest/gtest.h>

#include <zlib.h>

using namespace fixtures;
using iccfixture::Kind;

namespace {

QString saved(const QByteArray &profile, const QString &name)
{
    const QString path = scratchPath(name);
    writeBytes(path, profile);
    return path;
}

imaging::SaveOptions optionsFor(int fileType, int tiffCompression = 0)
{
    imaging::SaveOptions options;
    options.fileType = fileType;
    options.tiffCompression = tiffCompression;
    return options;
}

// The page of path as the program reads it for an edit and a save.
Raster pageOf(const QString &path)
{
    imaging::LoadRequest request;
    const Result<imaging::DecodedPage> page = imaging::loadPage(path, request);
    EXPECT_TRUE(page.ok()) << page.error().toStdString();
    return page ? page->raster : Raster();
}

struct Target {
    const char *name;
    int fileType;
    int tiffCompression;
};
const Target kTargets[] = {{"out.png", 10, 0}, {"out.tif", 4, 7}, {"out.jpg", 8, 0}};

} // namespace

// A photo's colours mean what its profile says: a PNG or JPEG made by another program with
// a profile, saved as PNG, TIFF or JPEG, keeps that very profile (0 of the 6 did).
TEST(ColourProfiles, APhotosProfileGoesIntoEveryFormatThatHoldsOne)
{
    const QByteArray profile = iccfixture::profile(Kind::Rgb, "Sorvane test RGB");
    const QString profileFile = saved(profile, "rgb.icc");
    for (const char *source : {"photo.png", "photo.jpg"}) {
        const QString path = scratchPath(QString::fromLatin1(source));
        ASSERT_TRUE(iccfixture::madeByImageMagick(path, {"-size", "64x48", "gradient:orange-navy", "-depth", "8"}, profileFile));
        ASSERT_EQ(iccfixture::profileReadByImageMagick(path), profile) << "the fixture holds it";
        const Raster page = pageOf(path);
        EXPECT_EQ(page.iccProfile, profile) << source;
        for (const Target &target : kTargets) {
            SCOPED_TRACE(std::string(source) + " saved as " + target.name);
            const QString out = scratchPath(QString::fromLatin1(target.name));
            QFile::remove(out);
            ASSERT_TRUE(imaging::savePage(out, page, optionsFor(target.fileType, target.tiffCompression)).ok());
            EXPECT_EQ(iccfixture::profileReadByImageMagick(out), profile);
            EXPECT_EQ(pageOf(out).iccProfile, profile) << "and read back";
        }
    }
}

// A JPEG segment holds at most 65,519 bytes of a profile: a longer one is split over as many
// segments as it needs, and joined again when read.
TEST(ColourProfiles, AProfileLongerThanAJpegSegmentIsSplitAndJoinedAgain)
{
    const QByteArray profile = iccfixture::profile(Kind::Rgb, "Sorvane long RGB", 150000);
    ASSERT_GT(profile.size(), 2 * 65519);
    const QString source = scratchPath("long.png");
    ASSERT_TRUE(iccfixture::madeByImageMagick(source, {"-size", "40x30", "gradient:red-blue", "-depth", "8"},
                                              saved(profile, "long.icc")));
    const QString jpeg = scratchPath("long.jpg");
    ASSERT_TRUE(imaging::savePage(jpeg, pageOf(source), optionsFor(8)).ok());
    EXPECT_EQ(iccfixture::iccSegmentsOf(readBytes(jpeg)), 3);
    EXPECT_EQ(iccfixture::profileReadByImageMagick(jpeg), profile);

    const Raster again = pageOf(jpeg);
    EXPECT_EQ(again.iccProfile, profile);
    const QString tiff = scratchPath("long.tif");
    ASSERT_TRUE(imaging::savePage(tiff, again, optionsFor(4, 4)).ok());
    EXPECT_EQ(iccfixture::profileReadByImageMagick(tiff), profile);
}

// A profile describes one kind of colours: a grey page keeps its grey profile, and a page
// written in colours of another kind than its profile's gets none rather than a false one.
TEST(ColourProfiles, AProfileGoesOnlyWithColoursOfItsKind)
{
    const QByteArray grey = iccfixture::profile(Kind::Grey, "Sorvane test grey");
    const QString greyPng = scratchPath("grey.png");
    ASSERT_TRUE(iccfixture::madeByImageMagick(greyPng, {"-size", "64x48", "gradient:white-black", "-type", "Grayscale", "-depth", "8"},
                                              saved(grey, "grey.icc")));
    ASSERT_EQ(iccfixture::profileReadByImageMagick(greyPng), grey);
    const Raster greyPage = pageOf(greyPng);
    for (const Target &target : kTargets) {
        SCOPED_TRACE(std::string("grey page as ") + target.name);
        const QString out = scratchPath(QStringLiteral("grey-") + QString::fromLatin1(target.name));
        ASSERT_TRUE(imaging::savePage(out, greyPage, optionsFor(target.fileType, target.tiffCompression)).ok());
        EXPECT_EQ(iccfixture::profileReadByImageMagick(out), grey);
    }

    const QByteArray rgb = iccfixture::profile(Kind::Rgb, "Sorvane test RGB");
    const QString photo = scratchPath("photo.png");
    ASSERT_TRUE(iccfixture::madeByImageMagick(photo, {"-size", "64x48", "gradient:orange-navy", "-depth", "8"}, saved(rgb, "rgb.icc")));
    struct Case {
        const char *name;
        const char *file;
        QString source;
        QByteArray carried;   // the profile the page carries
        imaging::SaveOptions options;
    };
    imaging::SaveOptions greyJpeg = optionsFor(8);
    greyJpeg.jpegGrayscale = true;
    const Case cases[] = {
        {"a colour page written as a grey JPEG", "grey.jpg", photo, rgb, greyJpeg},
        {"a colour page written as a fax TIFF", "fax.tif", photo, rgb, optionsFor(4, 3)},
        {"a grey page that carries a colour profile", "grey.tif", greyPng, rgb, optionsFor(4, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Raster page = pageOf(c.source);
        page.iccProfile = c.carried;
        const QString out = scratchPath(QStringLiteral("mismatch-") + QString::fromLatin1(c.file));
        ASSERT_TRUE(imaging::savePage(out, page, c.options).ok());
        EXPECT_TRUE(iccfixture::profileReadByImageMagick(out).isEmpty());
        EXPECT_TRUE(pageOf(out).iccProfile.isEmpty());
    }
}

namespace {

quint32 get32BE(const QByteArray &b, qsizetype at)
{
    return quint32(quint8(b[at])) << 24 | quint32(quint8(b[at + 1])) << 16 | quint32(quint8(b[at + 2])) << 8 | quint8(b[at + 3]);
}

// The offset of the first chunk of type in a PNG, -1 when none.
qsizetype pngChunkAt(const QByteArray &png, const QByteArray &type)
{
    for (qsizetype at = 8; at + 12 <= png.size(); at += 12 + qsizetype(get32BE(png, at)))
        if (png.mid(at + 4, 4) == type)
            return at;
    return -1;
}

} // namespace

// A profile that is not whole (a JPEG segment of it missing or given twice, a PNG chunk whose
// compressed data is damaged) is no profile: the page opens without one, and is saved
// without one.
TEST(ColourProfiles, APartOfAProfileIsNoProfile)
{
    const QByteArray profile = iccfixture::profile(Kind::Rgb, "Sorvane long RGB", 150000);
    const QString profileFile = saved(profile, "long.icc");
    const QString whole = scratchPath("whole.jpg");
    ASSERT_TRUE(iccfixture::madeByImageMagick(whole, {"-size", "40x30", "gradient:red-blue", "-depth", "8"}, profileFile));
    const QByteArray jpeg = readBytes(whole);
    ASSERT_EQ(iccfixture::iccSegmentsOf(jpeg), 3);
    // Where the second and third segments start (each "FF E2", its length, "ICC_PROFILE").
    const qsizetype second = jpeg.indexOf(QByteArray("ICC_PROFILE\0\x02", 13)) - 6;
    const qsizetype third = jpeg.indexOf(QByteArray("ICC_PROFILE\0\x03", 13)) - 6;
    ASSERT_GT(second, 0);
    ASSERT_GT(third, second);

    const QString pngPath = scratchPath("whole.png");
    ASSERT_TRUE(iccfixture::madeByImageMagick(pngPath, {"-size", "40x30", "gradient:red-blue", "-depth", "8"}, profileFile));
    const QByteArray png = readBytes(pngPath);
    const qsizetype chunk = pngChunkAt(png, "iCCP");
    ASSERT_GT(chunk, 0);
    QByteArray damagedPng = png;
    const qsizetype stream = damagedPng.indexOf('\0', chunk + 8) + 2;
    for (qsizetype i = stream + 20; i < stream + 60; ++i)
        damagedPng[i] = char(~damagedPng[i]);
    const qsizetype dataLength = qsizetype(get32BE(png, chunk));
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(damagedPng.constData() + chunk + 4), uInt(dataLength + 4)));
    iccfixture::put32(damagedPng, chunk + 8 + dataLength, crc);

    struct Case {
        const char *name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"bad.jpg", jpeg.left(second) + jpeg.mid(third)},   // the second of three is missing
        {"twice.jpg", jpeg.left(third) + jpeg.mid(second, third - second) + jpeg.mid(third)},   // the second comes twice
        {"bad.png", damagedPng},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = scratchPath(QString::fromLatin1(c.name));
        ASSERT_TRUE(writeBytes(path, c.bytes));
        const Raster page = pageOf(path);
        EXPECT_FALSE(page.isNull());
        EXPECT_TRUE(page.iccProfile.isEmpty());
        const QString out = scratchPath(QStringLiteral("from-") + QString::fromLatin1(c.name) + QStringLiteral(".tif"));
        ASSERT_TRUE(imaging::savePage(out, page, optionsFor(4, 7)).ok());
        EXPECT_TRUE(iccfixture::profileReadByImageMagick(out).isEmpty());
    }
}
