#include "TiffFixtures.h"
#include "platform/codec/ImageCodec.h"
#include "support/IccFixtures.h"
#include "support/TestPaths.h"

#include <QFile>

#include <gtest/gtest.h>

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
