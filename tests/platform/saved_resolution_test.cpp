// A saved file states the resolution its page has: none when the page came without one
// (no made-up figure), the page's own rounded to what the format stores, and in a TIFF the
// unit only together with both figures.
#include "TiffFixtures.h"
#include "platform/codec/ImageCodec.h"
#include "support/TestPaths.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace fixtures;

namespace {

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStandardPaths::findExecutable(program), arguments);
    process.waitForFinished(30000);
    return QString::fromLocal8Bit(process.readAll());
}

// A file of ImageMagick's making, from its own drawing and options.
QString magickFile(const QString &name, const QStringList &options)
{
    const QString path = scratchPath(name);
    run(QStringLiteral("convert"), QStringList{QStringLiteral("-size"), QStringLiteral("30x20"),
                                               QStringLiteral("gradient:orange-navy")}
                                       + options + QStringList{path});
    return path;
}

struct Written {
    const char *name;
    int fileType;
    const char *extension;
};

const Written kWithResolution[] = {
    {"PNG", 10, "png"}, {"JPEG", 8, "jpg"}, {"BMP", 5, "bmp"}, {"TIFF", 4, "tif"}, {"PCX", 2, "pcx"}, {"DCX", 24, "dcx"},
};

// The resolution the file states, read by another program where one tells it (pngcheck,
// djpeg, tiffdump) and from the header where the format keeps two plain numbers (BMP in
// pixels per metre, PCX and DCX pages in dots per inch). "" when the file states none.
QString statedResolution(const QString &path, int fileType)
{
    const QByteArray bytes = readBytes(path);
    switch (fileType) {
    case 10: {
        const QString report = run(QStringLiteral("pngcheck"), {QStringLiteral("-v"), path});
        const int at = report.indexOf(QStringLiteral("chunk pHYs"));
        return at < 0 ? QString() : report.mid(at).section(QLatin1Char('\n'), 0, 0).section(QStringLiteral(": "), 1);
    }
    case 8: {
        const QString report = run(QStringLiteral("djpeg"), {QStringLiteral("-verbose"), QStringLiteral("-outfile"),
                                                             QStringLiteral("/dev/null"), path});
        const QString density = report.section(QStringLiteral("density "), 1).section(QLatin1Char('\n'), 0, 0).simplified();
        return density == QLatin1String("1x1 0") ? QString() : density;   // unit 0, aspect 1:1: not given
    }
    case 5: {
        const quint32 x = qFromLittleEndian<quint32>(bytes.constData() + 38), y = qFromLittleEndian<quint32>(bytes.constData() + 42);
        return x == 0 && y == 0 ? QString() : QStringLiteral("%1x%2 per metre").arg(x).arg(y);
    }
    case 2:
    case 24: {
        const qint64 page = fileType == 24 ? qFromLittleEndian<quint32>(bytes.constData() + 4) : 0;
        const quint16 x = qFromLittleEndian<quint16>(bytes.constData() + page + 12);
        const quint16 y = qFromLittleEndian<quint16>(bytes.constData() + page + 14);
        return x == 0 && y == 0 ? QString() : QStringLiteral("%1x%2 dpi").arg(x).arg(y);
    }
    default: {
        // tiffdump lists every tag as stored: "XResolution (282) RATIONAL (5) 1<200>".
        QStringList tags;
        for (const QString &line : run(QStringLiteral("tiffdump"), {path}).split(QLatin1Char('\n')))
            if (line.contains(QStringLiteral("Resolution")))
                tags << line.section(QLatin1Char(' '), 0, 0) + QLatin1Char('=') + line.section(QLatin1Char('<'), 1).chopped(1);
        return tags.join(QLatin1Char(' '));
    }
    }
}

// What a file of target's type states when page is saved in it.
QString statedOnceSaved(const Raster &page, const Written &target)
{
    static int saves = 0;
    const QString saved = scratchPath(QStringLiteral("saved%1.%2").arg(++saves).arg(QLatin1String(target.extension)));
    imaging::SaveOptions options;
    options.fileType = target.fileType;
    const Status written = imaging::savePage(saved, page, options);
    return written.ok() ? statedResolution(saved, target.fileType) : QStringLiteral("not saved: ") + written.error();
}

} // namespace

TEST(SavedResolution, APageWithoutAResolutionIsSavedWithoutOne)
{
    struct Source {
        const char *name;
        QStringList options;
    };
    const Source sources[] = {
        {"png", {QStringLiteral("-strip")}},   // no pHYs chunk
        {"gif", {}},
        {"tga", {}},
        {"bmp", {QStringLiteral("-strip")}},   // 0 pixels per metre
        {"pcx", {}},                            // 0 dpi
        {"ppm", {}},
    };
    for (const Source &source : sources) {
        SCOPED_TRACE(source.name);
        const QString path = magickFile(QStringLiteral("plain.%1").arg(QLatin1String(source.name)), source.options);
        const Result<imaging::DecodedPage> page = imaging::loadPage(path, {});
        ASSERT_TRUE(page.ok()) << page.error().toStdString();
        for (const Written &target : kWithResolution)
            EXPECT_EQ(statedOnceSaved(page->raster, target).toStdString(), "") << target.name;
    }
}

TEST(SavedResolution, AnAspectRatioIsKeptOnlyWhereTheFormatHoldsOne)
{
    // A JFIF file without a density states a pixel aspect ratio of 1:1 and no resolution.
    const QString path = magickFile(QStringLiteral("aspect.jpg"), {QStringLiteral("-strip")});
    const Result<imaging::DecodedPage> page = imaging::loadPage(path, {});
    ASSERT_TRUE(page.ok()) << page.error().toStdString();
    const char *stated[] = {"1x1 pixels/unit (1:1)", "", "", "XResolution=1 YResolution=1 ResolutionUnit=1", "", ""};
    int n = 0;
    for (const Written &target : kWithResolution)
        EXPECT_EQ(statedOnceSaved(page->raster, target).toStdString(), stated[n++]) << target.name;
}

TEST(SavedResolution, APageResolutionIsKeptRoundedToWhatTheFormatStores)
{
    // ImageMagick's PNG states 200 and 300 dpi as 7874 and 11811 pixels per metre, which
    // are 199.9996 and 299.9994 dpi.
    struct Case {
        int dpi;
        const char *png;
        const char *jpeg;
        const char *bmp;
        const char *pcx;
    };
    const Case cases[] = {
        {200, "7874x7874 pixels/meter (200 dpi)", "200x200 1", "7874x7874 per metre", "200x200 dpi"},
        {300, "11811x11811 pixels/meter (300 dpi)", "300x300 1", "11811x11811 per metre", "300x300 dpi"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dpi);
        const QString path = magickFile(QStringLiteral("%1.png").arg(c.dpi),
                                        {QStringLiteral("-units"), QStringLiteral("PixelsPerInch"), QStringLiteral("-density"),
                                         QString::number(c.dpi)});
        ASSERT_EQ(statedResolution(path, 10).toStdString(), c.png);
        const Result<imaging::DecodedPage> page = imaging::loadPage(path, {});
        ASSERT_TRUE(page.ok()) << page.error().toStdString();
        for (const Written &target : kWithResolution) {
            SCOPED_TRACE(target.name);
            const std::string stated = statedOnceSaved(page->raster, target).toStdString();
            switch (target.fileType) {
            case 10: EXPECT_EQ(stated, c.png); break;
            case 8: EXPECT_EQ(stated, c.jpeg); break;
            case 5: EXPECT_EQ(stated, c.bmp); break;
            case 4: {
                // A TIFF keeps the fraction the page has.
                const QStringList tags = QString::fromStdString(stated).split(QLatin1Char(' '));
                ASSERT_EQ(tags.size(), 3) << stated;
                EXPECT_NEAR(tags[0].section(QLatin1Char('='), 1).toDouble(), c.dpi, 0.01) << stated;
                EXPECT_NEAR(tags[1].section(QLatin1Char('='), 1).toDouble(), c.dpi, 0.01) << stated;
                EXPECT_EQ(tags[2].toStdString(), "ResolutionUnit=2");
                break;
            }
            default: EXPECT_EQ(stated, c.pcx); break;
            }
        }
    }
}

TEST(SavedResolution, ATiffStatesItsResolutionUnitOnlyWithBothFigures)
{
    struct Case {
        const char *name;
        double x;
        double y;
        const char *stated;
    };
    const Case cases[] = {
        {"none", 0, 0, ""},
        {"across only", 200, 0, ""},
        {"both", 200, 100, "XResolution=200 YResolution=100 ResolutionUnit=2"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = scratchPath(QStringLiteral("unit%1.tif").arg(++n));
        imaging::SaveOptions options;
        options.fileType = 4;
        ASSERT_TRUE(imaging::savePage(path, rasterOf(monoPattern(40, 30), 1, 2, c.x, c.y), options).ok());
        EXPECT_EQ(statedResolution(path, 4).toStdString(), c.stated);
    }

    // A page another program wrote with the unit alone is copied without it.
    const QString unitOnly = scratchPath(QStringLiteral("unit-only.tif"));
    ASSERT_TRUE(writeWithLibtiff(unitOnly, 1, [](TIFF *tif, int) {
        baseTags(tif, 40, 30, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        return writeRows(tif, 30, 5, [](int, uchar *row) { std::memset(row, 0, 5); });
    }));
    ASSERT_FALSE(statedResolution(unitOnly, 4).isEmpty());
    imaging::SaveOptions g4;
    g4.fileType = 4;
    g4.tiffCompression = 3;
    const QString copy = scratchPath(QStringLiteral("copy.tif"));
    const Result<bool> copied = imaging::savePageCopy(unitOnly, 1, copy, g4);
    ASSERT_TRUE(copied.ok() && *copied);
    EXPECT_EQ(statedResolution(copy, 4).toStdString(), "");
}
