#include "collections/AlbumFile.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

inline void PrintTo(const QString &s, std::ostream *os) { *os << s.toStdString(); }
inline void PrintTo(const AlbumRecord &r, std::ostream *os) { *os << "{" << r.path.toStdString() << " | " << r.page.toStdString() << " | " << r.remarks.toStdString() << "}"; }

namespace {

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    writeBytes(path, "x");
}

struct RoundTrip {
    AlbumRecord written;
    QByteArray line;
    AlbumRecord readBack;
};

} // namespace

TEST(AlbumFile, RecordsRoundTripThroughTheExactBytes)
{
    const std::vector<RoundTrip> cases = {
        {{"c:\\a b\\x.tif", "3", "ONE, TWO"}, "C:\\A B\\X.TIF, 3, ONE, TWO\r\n", {"C:\\A B\\X.TIF", "3", "ONE, TWO"}},
        {{"d:\\y.bmp", "1", ""}, "D:\\Y.BMP, 1, \r\n", {"D:\\Y.BMP", "1", ""}},
        {{"/home/ana/pics/a.jpg", "2", "beach, 1998, sunset"}, "/HOME/ANA/PICS/A.JPG, 2, beach, 1998, sunset\r\n",
         {"/HOME/ANA/PICS/A.JPG", "2", "BEACH, 1998, SUNSET"}},
        {{"/data/Äpfel/straße/über.png", "1", "grüße, ça va"},
         QString("/DATA/ÄPFEL/STRASSE/ÜBER.PNG, 1, grüße, ça va\r\n").toUtf8(),
         {"/DATA/ÄPFEL/STRASSE/ÜBER.PNG", "1", QString("GRÜSSE, ÇA VA")}},
        {{"  /t/日本.tif ", " 4 ", "  remark  "}, QString("/T/日本.TIF, 4, remark\r\n").toUtf8(), {"/T/日本.TIF", "4", "REMARK"}},
    };
    std::vector<AlbumRecord> records;
    QByteArray expected;
    std::vector<AlbumRecord> expectedBack;
    for (const RoundTrip &c : cases) {
        EXPECT_EQ(AlbumFile::encode({c.written}), c.line) << c.written.path.toStdString();
        records.push_back(c.written);
        expected += c.line;
        expectedBack.push_back(c.readBack);
    }
    const QString path = scratchPath("round.dvl");
    ASSERT_TRUE(AlbumFile::write(path, records).ok());
    EXPECT_EQ(readBytes(path), expected);
    const Result<std::vector<AlbumRecord>> back = AlbumFile::read(path);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, expectedBack);
}

TEST(AlbumFile, LinesAreSplitAtTheFirstTwoCommasOnly)
{
    struct Case {
        const char *line;
        AlbumRecord record;
    };
    const Case cases[] = {
        {"c:\\pics\\a.bmp,2,beach", {"C:\\PICS\\A.BMP", "2", "BEACH"}},
        {"C:\\X.BMP", {"C:\\X.BMP", "1", ""}},
        {"C:\\X.BMP, 7", {"C:\\X.BMP", "7", ""}},
        {"C:\\X.BMP, two, note", {"C:\\X.BMP", "1", "NOTE"}},
        {"C:\\X.BMP, , note", {"C:\\X.BMP", "1", "NOTE"}},
        {"C:\\A,B\\X.BMP, 1, ", {"C:\\A", "1", "1,"}},
        {"/x.tif, -2.5e1, n", {"/X.TIF", "-2.5E1", "N"}},
        {"", {"", "1", ""}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AlbumFile::parseLine(QString::fromUtf8(c.line)), c.record) << c.line;
}

TEST(AlbumFile, EmptyBlankAndSingleByteFiles)
{
    EXPECT_TRUE(AlbumFile::decode("").empty());
    const auto blank = AlbumFile::decode("A\r\n\r\nB\n");
    ASSERT_EQ(blank.size(), 3u) << "a blank line is a record with an empty path";
    EXPECT_EQ(blank[1].path, "");
    // An album written in Windows-1252 (0xC4 'Ä', 0x80 '€') is not UTF-8.
    const auto legacy = AlbumFile::decode("C:\\\xC4PFEL.BMP, 1, 5\x80\r\n");
    ASSERT_EQ(legacy.size(), 1u);
    EXPECT_EQ(legacy[0].path, QString("C:\\ÄPFEL.BMP"));
    EXPECT_EQ(legacy[0].remarks, QString("5€"));
}

TEST(AlbumFile, AMissingAlbumIsCreatedEmptyAndAnUnreadableOneFails)
{
    const QString path = scratchPath("new.dvl");
    const auto opened = AlbumFile::read(path);
    ASSERT_TRUE(opened.ok());
    EXPECT_TRUE(opened->empty());
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_FALSE(AlbumFile::read(scratchPath("no/such/folder/a.dvl")).ok());
    EXPECT_FALSE(AlbumFile::read(scratchPath()).ok()) << "a folder is no album";
}

TEST(AlbumFile, SavingAnEmptyAlbumLeavesAnEmptyFileAndNoTraceOfOldLines)
{
    const QString path = scratchPath("short.dvl");
    writeBytes(path, "OLD, 1, LINE\r\nOLD2, 1, \r\n");
    ASSERT_TRUE(AlbumFile::write(path, {{"/n.tif", "1", ""}}).ok());
    EXPECT_EQ(readBytes(path), "/N.TIF, 1, \r\n");
    ASSERT_TRUE(AlbumFile::write(path, {}).ok());
    EXPECT_EQ(readBytes(path), "");
}

TEST(AlbumFile, AFailedSaveLeavesTheOldAlbumWhole)
{
    // The temporary file beside a name of 250 characters would be longer than a file name
    // may be, so the save fails before the album is touched.
    const QString path = scratchPath(QString(246, QLatin1Char('a')) + ".dvl");
    writeBytes(path, "OLD, 1, KEEP\r\n");
    const Status saved = AlbumFile::write(path, {{"/new.tif", "1", ""}});
    EXPECT_FALSE(saved.ok());
    EXPECT_FALSE(saved.error().isEmpty());
    EXPECT_EQ(readBytes(path), "OLD, 1, KEEP\r\n");
    EXPECT_EQ(QDir(scratchPath()).entryList(QDir::Files).size(), 1) << "no temporary file is left";
}

TEST(AlbumPathResolver, FindsTheRealFileOneComponentAtATime)
{
    const QString root = scratchPath("Tree");
    touch(root + "/Holiday 2004/Beach/Sun.JPG");
    touch(root + "/Holiday 2004/Beach/sun.jpg");
    touch(root + "/Holiday 2004/beach.tif/x.tif");
    touch(root + "/Mixed/ÜberGröße.png");
    AlbumPathResolver paths;
    const QString upperRoot = root.toUpper();
    EXPECT_EQ(paths.resolve(upperRoot + "/HOLIDAY 2004/BEACH/SUN.JPG"), root + "/Holiday 2004/Beach/Sun.JPG")
        << "the first of names differing only in case";
    EXPECT_EQ(paths.resolve(root + "/Holiday 2004/Beach/sun.jpg"), root + "/Holiday 2004/Beach/sun.jpg") << "an exact name wins";
    EXPECT_EQ(paths.resolve(QString(root + "/Mixed/ÜberGröße.png").toUpper()), root + "/Mixed/ÜberGröße.png");
    EXPECT_EQ(paths.resolve(upperRoot + "/HOLIDAY 2004/BEACH.TIF/X.TIF"), root + "/Holiday 2004/beach.tif/x.tif");
    EXPECT_EQ(paths.resolve(upperRoot + "/HOLIDAY 2004/BEACH"), "") << "a folder is not a file";
    EXPECT_EQ(paths.resolve(upperRoot + "/HOLIDAY 2004/BEACH/MOON.JPG"), "");
    EXPECT_EQ(paths.resolve(upperRoot + "/NOWHERE/SUN.JPG"), "");
    EXPECT_EQ(paths.resolve(""), "");
    EXPECT_TRUE(paths.exists(upperRoot + "/HOLIDAY 2004/BEACH/SUN.JPG"));
}
