// A refused file is named and what is wrong with it said in the program's words: never a
// library's own text ("Unable to read image data.", "Unknown error"), never a doubled stop,
// and a damaged file is called damaged, not a file of no known format.

#include "platform/codec/ImageCodec.h"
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
