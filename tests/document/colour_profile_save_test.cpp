/*
 * Checks that saving a multi-page colour TIFF after an edit to its first page rewrites only that
 * page's strips, copies the other pages' coded bytes unchanged, and keeps the embedded ICC profile
 * on every page. Two helpers read the result by separate routes: rawStrips joins each directory's
 * raw strip bytes through libtiff, and pagesAsTiffinfoSees splits tiffinfo's text report by
 * directory. The test writes the fixture with libtiff and snapshots its strips. It then flips and
 * saves through the main window and closes the file before comparing.
 */
#include "document/frmImgClnt.h"
#include "platform/TiffFixtures.h"
#include "support/IccFixtures.h"
#include "support/MainWindowFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPaths.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace fixtures;

namespace {

// What tiffinfo says of each page, a text per page.
QStringList pagesAsTiffinfoSees(const QString &path)
{
    QProcess run;
    run.start(QStandardPaths::findExecutable(QStringLiteral("tiffinfo")), {path});
    run.waitForFinished(30000);
    // Splitting on the directory header leaves the text before the first header as element 0, and
    // removeFirst drops it, so element i describes page i+1. With no output the split gives one
    // empty element, the list ends up empty, and the size check fails.
    QStringList pages = QString::fromLocal8Bit(run.readAllStandardOutput()).split(QStringLiteral("TIFF Directory"));
    pages.removeFirst();
    return pages;
}

// The coded data of each page's strips, as stored.
QList<QByteArray> rawStrips(const QString &path)
{
    QList<QByteArray> pages;
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return pages;
    do {
        QByteArray page;
        for (tstrip_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
            // TIFFRawStripSize gives the stored byte count of strip s, so each buffer takes
            // exactly the coded bytes, undecoded, and a re-encoded page shows up as different
            // bytes.
            QByteArray strip(qsizetype(TIFFRawStripSize(tif, s)), '\0');
            TIFFReadRawStrip(tif, s, strip.data(), strip.size());
            page += strip;
        }
        pages << page;
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return pages;
}

} // namespace

// A colour document with a profile on every page, its first page edited and saved in place:
// every page keeps the profile, and the pages copied as they were coded keep their
// description too (none kept either).
TEST(ColourProfileSave, EveryPageOfAnEditedTiffKeepsItsProfile)
{
    const QByteArray profile = iccfixture::profile(iccfixture::Kind::Rgb, "Sorvane document RGB");
    const QString path = scratchPath("three.tif");
    ASSERT_TRUE(writeWithLibtiff(path, 3, [&](TIFF *tif, int page) {
        baseTags(tif, 64, 48, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE, 16);
        TIFFSetField(tif, TIFFTAG_ICCPROFILE, quint32(profile.size()), profile.constData());
        TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, QByteArray("page " + QByteArray::number(page + 1)).constData());
        return writeRows(tif, 48, 64 * 3, [page](int y, uchar *row) {
            for (int x = 0; x < 64; ++x) {
                // Red rises with x (0 to 252), green with y (0 to 235), and blue is 0, 80 and 160
                // on pages 1 to 3, so no two pages code to the same strips.
                row[3 * x] = uchar(x * 4);
                row[3 * x + 1] = uchar(y * 5);
                row[3 * x + 2] = uchar(80 * page);
            }
        });
    }));
    const QList<QByteArray> before = rawStrips(path);

    ScriptedDialogs script;
    const auto window = shownMainWindow();
    window->fnOpenImgFile(path);
    window->mnuToolsFlip_Click();
    window->mnuFileSave_Click();
    EXPECT_TRUE(script.shownMessages().empty());
    window->fnCloseFile(true);

    const QList<QByteArray> after = rawStrips(path);
    ASSERT_EQ(after.size(), 3);
    EXPECT_NE(after[0], before[0]) << "page 1 was written anew";
    EXPECT_EQ(after[1], before[1]) << "page 2 was copied as coded";
    EXPECT_EQ(after[2], before[2]) << "page 3 was copied as coded";
    for (int page = 0; page < 3; ++page)
        EXPECT_EQ(iccfixture::profileReadByImageMagick(path + QStringLiteral("[%1]").arg(page)), profile) << "page " << page + 1;
    const QStringList pages = pagesAsTiffinfoSees(path);
    ASSERT_EQ(pages.size(), 3);
    // Only pages 2 and 3, the ones copied as coded, are required to keep their ImageDescription.
    for (int page : {1, 2}) {
        EXPECT_TRUE(pages[page].contains(QStringLiteral("ImageDescription: page %1\n").arg(page + 1))) << pages[page].toStdString();
        EXPECT_TRUE(pages[page].contains(QStringLiteral("ICC Profile: <present>, %1 bytes").arg(profile.size())));
    }
}
