// Every image writer either replaces its file whole or leaves the old one as it was, and a
// failure says why in the system's words, naming the file once.
#include "platform/codec/ImageCodec.h"
#include "support/FileSizeLimit.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

struct SaveType {
    const char *name;
    int fileType;
    int tiffCompression;
    const char *extension;
};

const SaveType kSaveTypes[] = {
    {"TGA", 1, 0, "tga"},
    {"PCX", 2, 0, "pcx"},
    {"GIF", 3, 0, "gif"},
    {"TIFF uncompressed", 4, 0, "tif"},
    {"TIFF CCITT RLE", 4, 1, "tif"},
    {"TIFF Group 3", 4, 2, "tif"},
    {"TIFF Group 4", 4, 3, "tif"},
    {"TIFF PackBits", 4, 5, "tif"},
    {"TIFF JPEG", 4, 6, "tif"},
    {"TIFF Deflate", 4, 7, "tif"},
    {"TIFF Group 3 2D", 4, 8, "tif"},
    {"BMP", 5, 0, "bmp"},
    {"JPEG", 8, 0, "jpg"},
    {"PNG", 10, 0, "png"},
    {"PPM", 21, 0, "ppm"},
    {"PGM", 22, 0, "pgm"},
    {"PBM", 23, 0, "pbm"},
    {"DCX", 24, 0, "dcx"},
    {"CALS", 33, 0, "cal"},
};

imaging::SaveOptions optionsFor(const SaveType &type)
{
    imaging::SaveOptions options;
    options.fileType = type.fileType;
    options.tiffCompression = type.tiffCompression;
    return options;
}

// A colour page of noise: no format codes it into a few hundred bytes.
Raster noisePage()
{
    QImage page(64, 48, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            page.setPixel(x, y, random.generate() | 0xFF000000u);
    Raster raster;
    raster.image = page;
    raster.bitsPerPixel = 24;
    return raster;
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot);
}

QString reasonFor(int errnum)
{
    return QString::fromLocal8Bit(std::strerror(errnum));
}

// ImageMagick's width and height of the file, "" when it cannot read it.
QString identifiedSize(const QString &path)
{
    QProcess run;
    run.start(QStandardPaths::findExecutable(QStringLiteral("identify")),
              {QStringLiteral("-format"), QStringLiteral("%wx%h "), path});
    run.waitForFinished(30000);
    return QString::fromLocal8Bit(run.readAllStandardOutput()).trimmed().section(QLatin1Char(' '), 0, 0);
}

} // namespace

TEST(ImageWrites, EveryWriterOnAFullDiskKeepsTheOldFileAndSaysWhy)
{
    const Raster page = noisePage();
    for (const SaveType &type : kSaveTypes) {
        SCOPED_TRACE(type.name);
        const QString folder = scratchPath(QString::fromLatin1(type.name));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/page.") + QLatin1String(type.extension);
        const QByteArray old("the old file, which must stay as it is");
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(old), old.size());
        }
        Status saved;
        {
            FileSizeLimit full;
            saved = imaging::savePage(path, page, optionsFor(type));
        }
        ASSERT_FALSE(saved.ok());
        // The system's reason, and the file named once at most (a page coded through a
        // scratch file fails before its file is written).
        EXPECT_TRUE(saved.error().contains(reasonFor(EFBIG))) << saved.error().toStdString();
        EXPECT_LE(saved.error().count(path), 1) << saved.error().toStdString();
        EXPECT_EQ(fileBytes(path), old);
        EXPECT_EQ(entriesOf(folder), QStringList{QFileInfo(path).fileName()}) << "no temporary file is left";

        // With room again the same page saves, and another program reads it.
        ASSERT_TRUE(imaging::savePage(path, page, optionsFor(type)).ok());
        if (type.fileType != 33 && type.fileType != 24) {   // ImageMagick reads neither CALS nor DCX
            EXPECT_EQ(identifiedSize(path).toStdString(), "64x48");
        }
        EXPECT_TRUE(imaging::loadPage(path, {1, {}}).ok());
    }
}

TEST(ImageWrites, ANameAsLongAsTheSystemAllowsSavesInEveryFormat)
{
    const Raster page = noisePage();
    // 255 bytes, the longest name a Linux file system takes: in Latin letters, and in CJK
    // characters (three bytes each in UTF-8) filled up with Latin ones.
    for (const SaveType &type : kSaveTypes) {
        SCOPED_TRACE(type.name);
        const QString extension = QLatin1Char('.') + QString::fromLatin1(type.extension);
        for (const QString &start : {QString(), QString(83, QChar(0x6587))}) {
            const int filler = 255 - int(QFile::encodeName(start).size()) - int(extension.size());
            const QString name = start + QString(filler, QLatin1Char('n')) + extension;
            ASSERT_EQ(QFile::encodeName(name).size(), 255);
            SCOPED_TRACE(name.toStdString());
            const QString folder = scratchPath(QStringLiteral("long"));
            ASSERT_TRUE(QDir().mkpath(folder));
            const QString path = folder + QLatin1Char('/') + name;
            const Status saved = imaging::savePage(path, page, optionsFor(type));
            ASSERT_TRUE(saved.ok()) << saved.error().toStdString();
            EXPECT_EQ(entriesOf(folder), QStringList{name}) << "no temporary file is left";
            EXPECT_TRUE(imaging::loadPage(path, {1, {}}).ok());
            // Saved again over itself, as File, Save does.
            EXPECT_TRUE(imaging::savePage(path, page, optionsFor(type)).ok());
            EXPECT_EQ(entriesOf(folder), QStringList{name});
            QDir(folder).removeRecursively();
        }
    }
}

TEST(ImageWrites, AFolderThatTakesNoNewFilesSaysSo)
{
    imaging::SaveOptions options;
    options.fileType = 10;
    const Status saved = imaging::savePage(QStringLiteral("/proc/x.png"), noisePage(), options);
    ASSERT_FALSE(saved.ok());
    // The folder is there: its file system makes no files in it.
    EXPECT_FALSE(saved.error().contains(reasonFor(ENOENT))) << saved.error().toStdString();
    EXPECT_EQ(saved.error().toStdString(), "Cannot write in the folder /proc: its file system takes no new files.");
}
