/*
 * Tests the album file format, the resolver that finds stored album paths on disk, and the album
 * list model. A record is written as one UTF-8 line "PATH, PAGE, REMARKS" ending in CRLF, with the
 * fields trimmed and the path upper-cased. Reading splits lines at CR, LF or CRLF and decodes each
 * line on its own, taking Windows-1252 where a line is not UTF-8; the remarks come back
 * upper-cased. The resolver matches an upper-cased path against real folder listings, one
 * component at a time, and counts only regular files that can be opened. The model sorts paths by
 * Qt's case-insensitive text order.
 */
#include "collections/AlbumFile.h"
#include "collections/AlbumListModel.h"
#include "support/ChildProcess.h"
#include "support/FileSizeLimit.h"
#include "support/NamedPipe.h"
#include "support/PeakMemory.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <numeric>
#include <thread>

#include <unistd.h>

// Lets gtest print QStrings and records as readable text in failure messages instead of raw bytes.
inline void PrintTo(const QString &s, std::ostream *os) { *os << s.toStdString(); }
inline void PrintTo(const AlbumRecord &r, std::ostream *os) { *os << "{" << r.path.toStdString() << " | " << r.page.toStdString() << " | " << r.remarks.toStdString() << "}"; }

namespace {

// Captured during static initialisation, so it names the thread that started the tests; the sort
// test compares the worker's id against it.
const std::thread::id mainThread = std::this_thread::get_id();

// A file that cannot be opened reads as this marker rather than as empty bytes, so it can never
// equal an expected empty album.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// ASSERT_TRUE in a void helper returns from the helper only; the calling test goes on and fails
// later on the file's contents.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Creates any missing parent folders first, so one call builds a whole tree of one-byte files.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    writeBytes(path, "x");
}

// Builds packed AlbumRecords from plain records, the form that AlbumFile::write, encode and the
// model take.
AlbumRecords packed(const std::vector<AlbumRecord> &records)
{
    return AlbumRecords(records.begin(), records.end());
}

// Turns packed records back into comparable AlbumRecords, so whole albums can be checked with
// EXPECT_EQ.
std::vector<AlbumRecord> unpacked(const AlbumRecords &records)
{
    std::vector<AlbumRecord> out;
    for (const PackedRecord &record : records)
        out.push_back(record.unpacked());
    return out;
}

// Holds a record as it is given, the exact bytes that encode must produce for it, and the record
// that reading those bytes must yield.
struct RoundTrip {
    AlbumRecord written;
    QByteArray line;
    AlbumRecord readBack;
};

} // namespace

TEST(AlbumFile, RecordsRoundTripThroughTheExactBytes)
{
    // On write the fields are trimmed and the path is upper-cased, while the remarks keep their
    // case; on read the remarks are upper-cased as well. The upper-casing follows Qt's full
    // mapping, so "straße" becomes "STRASSE" and "  /t/日本.tif " is written as "/T/日本.TIF".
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
    // Each case is encoded on its own first; the file written from all the records must then equal
    // the lines joined in order.
    for (const RoundTrip &c : cases) {
        EXPECT_EQ(AlbumFile::encode(packed({c.written})), c.line) << c.written.path.toStdString();
        records.push_back(c.written);
        expected += c.line;
        expectedBack.push_back(c.readBack);
    }
    const QString path = scratchPath("round.dvl");
    ASSERT_TRUE(AlbumFile::write(path, packed(records)).ok());
    EXPECT_EQ(readBytes(path), expected);
    const Result<AlbumRecords> back = AlbumFile::read(path);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(unpacked(*back), expectedBack);
}

TEST(AlbumFile, LinesAreSplitAtTheFirstTwoCommasOnly)
{
    struct Case {
        const char *line;
        AlbumRecord record;
    };
    // A line is split at its first two commas only. A missing or non-numeric page becomes "1". A
    // comma inside a path ends the path: "C:\A,B\X.BMP, 1, " gives path "C:\A" and page "B\X.BMP",
    // which is no number and so becomes "1", and the remarks " 1, " are trimmed to "1,".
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
    // Empty bytes give no records. In "A\r\n\r\nB\n" the middle blank line is kept as a record,
    // and the final LF adds none, which gives three.
    EXPECT_TRUE(AlbumFile::decode("").empty());
    const auto blank = AlbumFile::decode("A\r\n\r\nB\n");
    ASSERT_EQ(blank.size(), 3u) << "a blank line is a record with an empty path";
    EXPECT_EQ(blank[1].path, "");
    // An album written in Windows-1252 (0xC4 'Ä', 0x80 '€') is not UTF-8.
    const auto legacy = AlbumFile::decode("C:\\\xC4PFEL.BMP, 1, 5\x80\r\n");
    ASSERT_EQ(legacy.size(), 1u);
    // The path's 0xC4 byte must come out as 'Ä' and the remark's 0x80 as '€'. This shows the whole
    // line was decoded as Windows-1252.
    EXPECT_EQ(legacy[0].path, QString("C:\\ÄPFEL.BMP"));
    EXPECT_EQ(legacy[0].remarks, QString("5€"));
}

TEST(AlbumFile, AMissingAlbumIsCreatedEmptyAndAnUnreadableOneFails)
{
    // Reading an album that does not exist creates an empty file and succeeds. It fails where the
    // folder is missing or the path names a folder.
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
    // The write replaces the whole file: a one-line album over a two-line file leaves no bytes of
    // the old lines, and an empty album leaves a file of zero bytes.
    const QString path = scratchPath("short.dvl");
    writeBytes(path, "OLD, 1, LINE\r\nOLD2, 1, \r\n");
    ASSERT_TRUE(AlbumFile::write(path, packed({{"/n.tif", "1", ""}})).ok());
    EXPECT_EQ(readBytes(path), "/N.TIF, 1, \r\n");
    ASSERT_TRUE(AlbumFile::write(path, {}).ok());
    EXPECT_EQ(readBytes(path), "");
}

TEST(AlbumFile, ASaveOnAFullDiskFailsWithTheSystemsReasonAndKeepsTheOldAlbum)
{
    // Small albums (the write waits in a buffer until the end) and large ones alike.
    for (const int records : {2, 300}) {
        const QString path = scratchPath(QStringLiteral("full%1.dvl").arg(records));
        const QByteArray old = "/OLD/ONE.TIF, 1, KEEP\r\n/OLD/TWO.TIF, 3, ME\r\n";
        writeBytes(path, old);
        const AlbumRecords changed(size_t(records), AlbumRecord{"/new/picture.tif", "1", "a changed remark"});
        Status saved;
        {
            // The limit is held only for the save, so that reading the old album back and the next
            // round's writeBytes are not bound by it.
            FileSizeLimit full(16);
            saved = AlbumFile::write(path, changed);
        }
        EXPECT_FALSE(saved.ok()) << records;
        // The error must carry the system's text for EFBIG and the album's path, and the old album
        // must still be on disk byte for byte.
        EXPECT_TRUE(saved.error().contains(QString::fromLocal8Bit(strerror(EFBIG)))) << saved.error().toStdString();
        EXPECT_TRUE(saved.error().contains(path)) << saved.error().toStdString();
        EXPECT_EQ(readBytes(path), old) << records;
    }
    // The scratch folder must hold only full2.dvl and full300.dvl, so no temporary file from
    // either failed save remains, hidden or not.
    EXPECT_EQ(QDir(scratchPath()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file is left";
}

TEST(AlbumPathResolver, FindsTheRealFileOneComponentAtATime)
{
    // The tree has two files whose names differ only in case, and a folder named "beach.tif"
    // beside the folder "Beach". This checks that a middle component is matched as a folder and a
    // last one only as a file.
    const QString root = scratchPath("Tree");
    touch(root + "/Holiday 2004/Beach/Sun.JPG");
    touch(root + "/Holiday 2004/Beach/sun.jpg");
    touch(root + "/Holiday 2004/beach.tif/x.tif");
    touch(root + "/Mixed/ÜberGröße.png");
    AlbumPathResolver paths;
    const QString upperRoot = root.toUpper();
    EXPECT_EQ(paths.resolve(upperRoot + "/HOLIDAY 2004/BEACH/SUN.JPG"), root + "/Holiday 2004/Beach/Sun.JPG")
        << "the first of names differing only in case";
    // Where a name matches exactly, it is taken before any name that differs only in case.
    EXPECT_EQ(paths.resolve(root + "/Holiday 2004/Beach/sun.jpg"), root + "/Holiday 2004/Beach/sun.jpg") << "an exact name wins";
    EXPECT_EQ(paths.resolve(QString(root + "/Mixed/ÜberGröße.png").toUpper()), root + "/Mixed/ÜberGröße.png");
    EXPECT_EQ(paths.resolve(upperRoot + "/HOLIDAY 2004/BEACH.TIF/X.TIF"), root + "/Holiday 2004/beach.tif/x.tif");
    // An empty result means "not found": a folder, a missing file, a missing folder and an empty
    // path all resolve to "".
    EXPECT_EQ(paths.resolve(upperRoot + "/HOLIDAY 2004/BEACH"), "") << "a folder is not a file";
    EXPECT_EQ(paths.resolve(upperRoot + "/HOLIDAY 2004/BEACH/MOON.JPG"), "");
    EXPECT_EQ(paths.resolve(upperRoot + "/NOWHERE/SUN.JPG"), "");
    EXPECT_EQ(paths.resolve(""), "");
    EXPECT_TRUE(paths.exists(upperRoot + "/HOLIDAY 2004/BEACH/SUN.JPG"));
}

TEST(AlbumFile, EachLineIsDecodedOnItsOwn)
{
    // One line in Windows-1252 among UTF-8 lines: only that line reads as Windows-1252.
    const QByteArray bytes = QString("/PICS/CAFÉ.JPG, 1, CAFÉ\r\n").toUtf8() + "C:\\\xC4PFEL.BMP, 1, 5\x80\r\n"
                             + QString("/PICS/Ü.PNG, 2, naïve\r\n").toUtf8();
    const std::vector<AlbumRecord> records = AlbumFile::decode(bytes);
    ASSERT_EQ(records.size(), 3u);
    // The second line holds bytes that are not valid UTF-8, so only that line falls back to
    // Windows-1252. The lines before and after it still read as UTF-8.
    EXPECT_EQ(records[0], (AlbumRecord{QString("/PICS/CAFÉ.JPG"), "1", QString("CAFÉ")}));
    EXPECT_EQ(records[1], (AlbumRecord{QString("C:\\ÄPFEL.BMP"), "1", QString("5€")}));
    EXPECT_EQ(records[2], (AlbumRecord{QString("/PICS/Ü.PNG"), "2", QString("NAÏVE")}));
    // Saved again, the valid lines come back byte for byte.
    EXPECT_TRUE(AlbumFile::encode(packed(records)).startsWith(QString("/PICS/CAFÉ.JPG, 1, CAFÉ\r\n").toUtf8()));
    // A UTF-8 byte-order mark at the start of the bytes must be dropped, not kept as the first
    // characters of the path.
    EXPECT_EQ(AlbumFile::decode("\xEF\xBB\xBF/A.JPG, 1, X\r\n")[0].path, "/A.JPG") << "a byte-order mark is no part of the path";
}

TEST(AlbumFile, CarriageReturnsAndLineFeedsEndLinesAloneOrTogether)
{
    struct Case {
        QByteArray bytes;
        QStringList paths;
    };
    // One slash plus 2^20 − 2 bytes, followed by the CR, make exactly 2^20 bytes. The LF of that
    // CRLF therefore starts the next read, and it must still join the CR as a single line end
    // rather than add an empty line.
    const QByteArray longPath = "/" + QByteArray((1 << 20) - 2, 'L');   // ends where the first read ends
    // A lone CR ends a line. "\r\r\n" is a CR followed by a CRLF, which gives one blank line.
    // "\n\r" is two separate line ends, which also gives one blank line between them.
    const Case cases[] = {
        {"/A.JPG, 1, X\r/B.JPG, 2, Y\r", {"/A.JPG", "/B.JPG"}},
        {"/A\r\n/B\r/C\n/D", {"/A", "/B", "/C", "/D"}},
        {"/A\r\r\n/B", {"/A", "", "/B"}},
        {"/A\n\r/B\n", {"/A", "", "/B"}},
        {longPath + "\r\n/B\r\n", {QString::fromLatin1(longPath), "/B"}},
    };
    for (const Case &c : cases) {
        QStringList paths;
        for (const AlbumRecord &r : AlbumFile::decode(c.bytes))
            paths << r.path;
        EXPECT_EQ(paths, c.paths) << c.bytes.left(40).toStdString();
    }
    // Reading from a file checks CR-only line ends too, and checks that the pages and remarks of
    // such lines are split correctly.
    const QString path = scratchPath("cr-only.dvl");
    writeBytes(path, "/A.JPG, 3, ONE\r/B.JPG, 1, TWO\r");
    const auto read = AlbumFile::read(path);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(unpacked(*read), (std::vector<AlbumRecord>{{"/A.JPG", "3", "ONE"}, {"/B.JPG", "1", "TWO"}}));
}

TEST(AlbumFile, PathsAnAlbumCannotReadBackAreRefused)
{
    // A path is refused if reading it back would give a different path. A comma would split it,
    // leading or trailing blanks would be trimmed, a CR or LF would end the line, and an empty
    // path would read as a blank line.
    EXPECT_TRUE(AlbumFile::canHoldPath("/home/ana/Pics/a b.jpg"));
    for (const char *path : {"/pics/a,b.jpg", "/pics,old/a.jpg", "/pics/a.jpg ", " /pics/a.jpg", "/pics/a\nb.jpg",
                             "/pics/a\rb.jpg", ""})
        EXPECT_FALSE(AlbumFile::canHoldPath(QString::fromLatin1(path))) << path;
}

TEST(AlbumListModel, AVeryLongTextIsShownByItsStartAndKeptWhole)
{
    // Laying out a line of megabytes took the list minutes; it shows its start instead.
    AlbumListModel model;
    // Four million characters check that the display and tooltip roles show at most 1001
    // characters: a prefix of the remark plus one final character, which chopped(1) drops before
    // the prefix check. The record itself keeps every character.
    const QString remark(4'000'000, QLatin1Char('R'));
    model.setRecords(packed({{"/A.JPG", "1", remark}}));
    const QString shown = model.data(model.index(0, AlbumListModel::RemarksColumn), Qt::DisplayRole).toString();
    EXPECT_LE(shown.size(), 1001);
    EXPECT_TRUE(remark.startsWith(shown.chopped(1)));
    EXPECT_LE(model.data(model.index(0, AlbumListModel::RemarksColumn), Qt::ToolTipRole).toString().size(), 1001);
    EXPECT_EQ(model.record(0).remarks.size(), remark.size()) << "the record itself keeps its whole remark";
    EXPECT_EQ(model.data(model.index(0, AlbumListModel::PathColumn), Qt::DisplayRole).toString(), "/A.JPG");
}

TEST(AlbumFile, ALongRemarkIsReadWhole)
{
    const QString path = scratchPath("long-remark.dvl");
    // A 3,000,000-byte remark must come back whole, upper-cased, and the line after it must still
    // be read.
    writeBytes(path, "/A.JPG, 1, " + QByteArray(3'000'000, 'r') + "\r\n/B.JPG, 1, short\r\n");
    const auto read = AlbumFile::read(path);
    ASSERT_TRUE(read.ok());
    ASSERT_EQ(read->size(), 2u);
    EXPECT_EQ((*read)[0].remarks(), QString(3'000'000, QLatin1Char('R')));
    EXPECT_EQ((*read)[1].remarks(), "SHORT");
}

TEST(AlbumPathResolver, OnlyFilesThatCanBeOpenedArePresent)
{
    // The links cover a dangling target, a target that is a real file, a link to itself, and a
    // path through to a FIFO. Only the real file and the link to it count as present. Opening a
    // FIFO for reading blocks until a writer comes, so readerWaited checks that the FIFO was never
    // opened.
    const QString root = scratchPath("Present");
    touch(root + "/real.jpg");
    ASSERT_EQ(::symlink("nowhere/gone.jpg", QFile::encodeName(root + "/dangling.jpg").constData()), 0);
    ASSERT_EQ(::symlink("real.jpg", QFile::encodeName(root + "/link.jpg").constData()), 0);
    ASSERT_EQ(::symlink("loop.jpg", QFile::encodeName(root + "/loop.jpg").constData()), 0);
    NamedPipe pipe(root + "/pipe.jpg");
    ASSERT_EQ(::symlink("pipe.jpg", QFile::encodeName(root + "/to-pipe.jpg").constData()), 0);
    AlbumPathResolver paths;
    EXPECT_TRUE(paths.exists(root + "/real.jpg"));
    EXPECT_TRUE(paths.exists((root + "/LINK.JPG").toUpper())) << "a link to a file is that file";
    for (const char *name : {"/dangling.jpg", "/loop.jpg", "/pipe.jpg", "/to-pipe.jpg"}) {
        EXPECT_FALSE(paths.exists(root + name)) << name;
        EXPECT_FALSE(paths.exists((root + name).toUpper())) << name;
    }
    EXPECT_FALSE(pipe.readerWaited());
}

TEST(AlbumPathResolver, FilesThatCannotBeReadAreNotPresent)
{
    // Permissions bind every user but the super-user: the checks run as one without privileges.
    if (ranInChildProcess(Account::Unprivileged))
        return;
    const QString root = scratchPath("Unreadable");
    touch(root + "/real.jpg");
    // A file that cannot be read, and one in a folder that can be listed but not entered.
    touch(root + "/secret.jpg");
    // With only the owner's write right left, the file exists but cannot be read.
    QFile::setPermissions(root + "/secret.jpg", QFileDevice::WriteOwner);
    touch(root + "/closed/inside.jpg");
    // Without the execute right the folder can be listed but not entered, so a file inside it
    // cannot be opened even though its name is known.
    QFile::setPermissions(root + "/closed", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    AlbumPathResolver paths;
    EXPECT_TRUE(paths.exists(root + "/real.jpg"));
    for (const QString &p : {root + "/secret.jpg", (root + "/secret.jpg").toUpper(), root + "/closed/inside.jpg",
                             (root + "/closed/inside.jpg").toUpper()})
        EXPECT_FALSE(paths.exists(p)) << p.toStdString() << " counts as present but cannot be opened";
    // Gives the search right back, so the folder's contents can be reached again after the test.
    QFile::setPermissions(root + "/closed", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(AlbumFile, ANamedPipeIsNoAlbum)
{
    NamedPipe pipe(scratchPath("pipe.dvl"));
    // The result lives in a shared_ptr captured by value. A read still blocked after the time
    // limit therefore writes to live memory, not to this test's frame.
    auto read = std::make_shared<bool>(true);
    ASSERT_TRUE(finishesWithin(std::chrono::seconds(10), [read, path = pipe.path()] { *read = AlbumFile::read(path).ok(); }))
        << "reading waits on the pipe";
    EXPECT_FALSE(*read);
    EXPECT_FALSE(pipe.readerWaited());
}

TEST(AlbumFile, PageNumbersAreSignedDecimalsWithAnExponentAndFitSixteenBits)
{
    // A number is an optional sign, ASCII digits with at most one point, and an optional exponent
    // with digits. Hex, commas, inf, nan, doubled signs and digits of other scripts are refused.
    for (const char *text : {"7", " 7 ", "+7", "-7", "7.", ".5", "7.5", "1e10", "1E+3", "-2.5e-1"})
        EXPECT_TRUE(AlbumFile::isNumber(QString::fromLatin1(text))) << text;
    for (const char *text : {"", " ", ".", "+", "e5", "1e", "1e+", "1.2.3", "0x10", "1,5", "inf", "nan", "7 7", "--7"})
        EXPECT_FALSE(AlbumFile::isNumber(QString::fromLatin1(text))) << text;
    EXPECT_FALSE(AlbumFile::isNumber(QString::fromUtf8("\u0661\u0662"))) << "digits of other scripts are no page";
    // A page is rounded half to even ("2.5" → 2, "3.5" → 4) and clamped to the 16-bit range.
    // "-2.5E1" gives −25, "1e10" and "1e400" give 32767, and "-1e10" gives −32768. Text that is no
    // number, or empty, gives 1.
    const std::pair<const char *, int> pages[] = {{"3", 3}, {"2.5", 2}, {"3.5", 4}, {"-2.5E1", -25}, {"1e10", 32767},
                                                  {"-1e10", -32768}, {"1e400", 32767}, {"two", 1}, {"", 1}};
    for (const auto &[text, page] : pages)
        EXPECT_EQ(AlbumFile::pageNumber(QString::fromLatin1(text)), page) << text;
}

TEST(AlbumListModel, SortingOrdersPathsAsTextIgnoringCase)
{
    // ASCII and not, letters around the underscore, prefixes: the order Qt gives text.
    const QStringList paths = {"/PICS/b.jpg", "/pics/A.JPG", "/PICS/A_X.JPG", "/PICS/ÄPFEL.JPG", "/pics/äpfel.jpg", "/PICS/Z",
                               "/PICS/É.TIF", "/PICS/e.tif", "/PICS", "/PICS/A", "/pics/aa", "/PICS/[1].JPG", "/PICS/日本.TIF"};
    AlbumListModel model;
    AlbumRecords records;
    for (const QString &path : paths)
        records.push_back(AlbumRecord{path, "1", ""});
    model.setRecords(std::move(records));
    model.setSorted(true);
    QStringList expected = paths;
    // The expected order uses the same case-insensitive comparison with a stable sort, so equal
    // paths keep their input order: "/PICS/ÄPFEL.JPG" before "/pics/äpfel.jpg".
    std::stable_sort(expected.begin(), expected.end(), [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QStringList sorted;
    for (int row = 0; row < model.rowCount(); ++row)
        sorted << model.path(row);
    EXPECT_EQ(sorted, expected);
    // find looks up a path ignoring case and returns the first row of all those equal to it.
    EXPECT_EQ(model.find("/pics/ÄPFEL.jpg"), int(expected.indexOf("/PICS/ÄPFEL.JPG"))) << "the first equal to it";
    // A record added while sorted goes to its place, after the paths equal to it.
    EXPECT_EQ(model.append(AlbumRecord{"/PICS/B.JPG", "1", "second"}), int(expected.indexOf("/PICS/b.jpg")) + 1);
    // Many at once the same way.
    model.appendAll({AlbumRecord{"/PICS/C.JPG", "1", ""}, AlbumRecord{"/PICS/0.JPG", "1", ""}, AlbumRecord{"/pics/b.JPG", "1", "third"}});
    QStringList all = expected;
    all << "/PICS/B.JPG" << "/PICS/C.JPG" << "/PICS/0.JPG" << "/pics/b.JPG";
    // Appending the new paths last and sorting stably puts each one after the equal paths already
    // present. "/pics/b.JPG" with remark "third" therefore lands after "/PICS/b.jpg" and
    // "/PICS/B.JPG".
    std::stable_sort(all.begin(), all.end(), [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    sorted.clear();
    for (int row = 0; row < model.rowCount(); ++row)
        sorted << model.path(row);
    EXPECT_EQ(sorted, all);
    EXPECT_EQ(model.record(int(all.indexOf("/pics/b.JPG"))).remarks, "third") << "after the equal paths already there";
}

TEST(AlbumPathResolver, AFoldersListingGoesOnceItsExpectedRecordsAreChecked)
{
    // A million records in ten thousand folders kept every folder's listing to the end of the
    // pass: hundreds of megabytes.
    const QString root = scratchPath("Listed");
    QStringList stored;
    // Twenty picture folders of three files each, stored upper-cased as an album holds them.
    for (int folder = 0; folder < 20; ++folder) {
        for (int file = 0; file < 3; ++file) {
            const QString path = root + QStringLiteral("/Folder_%1/Img_%2.jpg").arg(folder).arg(file);
            touch(path);
            stored << path.toUpper();
        }
    }
    AlbumPathResolver paths;
    // Announcing every path up front tells the resolver how many checks each folder still has to
    // come, so it can let a folder's listing go after that folder's last check.
    for (const QString &path : stored)
        paths.expect(path);
    qsizetype most = 0;
    for (const QString &path : stored) {
        EXPECT_TRUE(paths.exists(path)) << path.toStdString();
        most = std::max(most, paths.listingsHeld());
    }
    // The folders above the pictures' (the scratch folder's own among them) stay; of the
    // twenty folders of pictures, one at a time.
    const qsizetype above = QDir::cleanPath(root).count(QLatin1Char('/')) + 1;
    EXPECT_LE(most, above + 1);
    // Records a pass did not announce keep their folder's listing, as before.
    AlbumPathResolver unannounced;
    for (const QString &path : stored)
        EXPECT_TRUE(unannounced.exists(path));
    // Paths checked without an announcement keep their folder's listing, so after one pass all
    // twenty picture folders are still held.
    EXPECT_GE(unannounced.listingsHeld(), 20);
}

TEST(AlbumFile, LinesAreMadeFromThePackedTextsAsFromTheRecords)
{
    // The save writes the packed UTF-8 itself where the line takes a text unchanged, and
    // otherwise as formatLine makes it: trimmed (Unicode blanks too) and the path upper-cased.
    const QString highLow = QString::fromUtf16(u"\U00010400");   // a letter beyond sixteen bits
    // Each case must encode to formatLine's text in UTF-8 plus CRLF, whether or not the line can
    // reuse the packed bytes. The cases cover lower case, blanks to trim, non-ASCII letters,
    // Unicode blanks, surrogate pairs, lone surrogates, an all-empty record and a remark of 70000
    // characters.
    const std::vector<AlbumRecord> cases = {
        {"/PICS/A.JPG", "1", "REMARK"},
        {"/pics/lower.jpg", "2", "mixed Case remark"},
        {"  /PICS/BLANKS.JPG  ", " 3 ", "  TRIMMED  "},
        {"/PICS/\u00c4PFEL.JPG", "1", "\u00e9T\u00c9"},
        {"/pics/\u00e4pfel.jpg", "1", "\u00a0NO-BREAK BLANKS\u3000"},
        {"/PICS/" + highLow + ".TIF", "1", highLow + " REMARK " + highLow},
        {"/PICS/LONE" + QString(QChar(0xD800)) + ".TIF", "1", QString(QChar(0xDC00)) + "LONE"},
        {"", "", ""},
        {"/X.TIF", "-2.5E1", QString(70000, QLatin1Char('R'))},
    };
    for (const AlbumRecord &record : cases) {
        const QByteArray expected = AlbumFile::formatLine(record).toUtf8() + "\r\n";
        EXPECT_EQ(AlbumFile::encode(packed({record})), expected) << record.path.toStdString();
        const PackedRecord r(record);
        // Each getter must equal a UTF-8 round trip of its field. withPage and withRemarks must
        // replace one field and keep the other two.
        EXPECT_EQ(r.path(), QString::fromUtf8(record.path.toUtf8())) << "packed straight as UTF-8, as toUtf8 writes it";
        EXPECT_EQ(r.page(), QString::fromUtf8(record.page.toUtf8()));
        EXPECT_EQ(r.remarks(), QString::fromUtf8(record.remarks.toUtf8()));
        EXPECT_EQ(r.withPage(u"7").unpacked(), (AlbumRecord{r.path(), "7", r.remarks()}));
        EXPECT_EQ(r.withRemarks(u"NEW").unpacked(), (AlbumRecord{r.path(), r.page(), "NEW"}));
    }
}

TEST(AlbumFile, ALongLineIsReadAndSavedWithinFourTimesItsSize)
{
    // A line of 64 MB took 355 MB to read and 636 MB with its save: the read buffer, the text,
    // a second UTF-8 copy and the packed record were all alive, and the save unpacked it again.
    constexpr qsizetype kLine = 24 * 1024 * 1024;
    const QString path = scratchPath("long-line.dvl");
    writeBytes(path, "/A.JPG, 1, " + QByteArray(kLine, 'R') + "\r\n");
    const QString copy = scratchPath("long-line-copy.dvl");
    const PeakMemory memory;
    {
        const Result<AlbumRecords> read = AlbumFile::read(path);
        ASSERT_TRUE(read.ok());
        ASSERT_TRUE(AlbumFile::write(copy, *read).ok());
    }
    const double grown = memory.grownMb();
    if (grown >= 0) {
        EXPECT_LE(grown, 4.0 * kLine / (1024 * 1024));
    }
    // The line is already upper-case and trimmed, so the saved copy must be exactly as long as the
    // original.
    EXPECT_EQ(QFileInfo(copy).size(), QFileInfo(path).size());
}

TEST(AlbumListModel, PathOrderIsTheOrderOfTextIgnoringCase)
{
    // The keys made once order the paths as Qt compares them ignoring case: letters beyond
    // sixteen bits, lone surrogates, sharp s, the Greek sigmas, dotted and dotless i.
    const QStringList paths = {"/P/b", "/p/A", "/P/\u00df", "/P/SS", "/P/\u03c3", "/P/\u03c2", "/P/\u03a3",
                               "/P/\u0130", "/P/i", "/P/\u0131", "/P/I",
                               "/P/" + QString::fromUtf16(u"\U00010400"), "/P/" + QString::fromUtf16(u"\U00010428"),
                               "/P/" + QString::fromUtf16(u"\U0001F600"), "/P/\uFFFD", "/P/\uE000",
                               "/P/" + QString(QChar(0xD801)), "/P/" + QString(QChar(0xDC28)), "/p/a", "/P", "/P/A_"};
    AlbumRecords records;
    for (const QString &path : paths)
        records.push_back(AlbumRecord{path, "1", ""});
    // As the records hold them (a lone surrogate held as "?").
    QStringList held;
    for (const PackedRecord &record : records)
        held << record.path();
    // The expected result is a permutation of record indexes, sorted stably by the paths as the
    // records hold them. pathOrder must return that same index order.
    QList<int> expected(held.size());
    std::iota(expected.begin(), expected.end(), 0);
    std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) { return held[a].compare(held[b], Qt::CaseInsensitive) < 0; });
    const std::vector<int> order = AlbumListModel::pathOrder(records);
    EXPECT_EQ(QList<int>(order.begin(), order.end()), expected);

    // ASCII paths alone take the short keys; the order is the same.
    AlbumRecords ascii;
    for (const char *path : {"/P/b", "/p/A", "/P/a", "/P/_", "/P/[", "/P/Z", "/P", "/P/A"})
        ascii.push_back(AlbumRecord{QString::fromLatin1(path), "1", ""});
    const std::vector<int> asciiOrder = AlbumListModel::pathOrder(ascii);
    // Index 6 ("/P") sorts first because it is a prefix of the rest. Comparing with case folded to
    // lower puts '[' (0x5B) and '_' (0x5F) before the letters, although in raw ASCII '_' comes
    // after 'Z'. That gives 4, 3, then the three "A"s in input order (1, 2, 7), then "b" (0), then
    // "Z" (5).
    EXPECT_EQ(QList<int>(asciiOrder.begin(), asciiOrder.end()), (QList<int>{6, 4, 3, 1, 2, 7, 0, 5}));
}

TEST(AlbumListModel, TheOrderIsWorkedOutWhereTheWindowSaysWhileTheRowsStayAsTheyWere)
{
    // Sorting a million records froze the window for seconds: the window now has the order
    // worked out off its thread, painting the rows meanwhile.
    constexpr int kRecords = 50000;
    AlbumRecords records;
    for (qint64 i = 0; i < kRecords; ++i)
        records.push_back(AlbumRecord{QStringLiteral("/PICS/IMG_%1.JPG").arg((i * 7919) % kRecords, 6, 10, QLatin1Char('0')), "1", ""});
    AlbumListModel model;
    model.setRecords(AlbumRecords(records));
    const QString firstBefore = model.path(0);
    bool ranElsewhere = false;
    int readsMeanwhile = 0;
    bool rowsKept = true;
    // setSorted hands the sort work to the given runner and returns the order it found. Here the
    // work runs on a worker thread while this thread keeps reading rows, and each read must still
    // see the unsorted rows.
    const std::vector<int> order = model.setSorted(true, [&](const std::function<void()> &work) {
        // The flag is atomic because the worker sets it while this thread polls it. The plain
        // flags the worker writes are read only after join, which orders them.
        std::atomic_bool done{false};
        std::thread worker([&] {
            ranElsewhere = std::this_thread::get_id() != mainThread;
            work();
            done = true;
        });
        // The window paints meanwhile: the rows read as they were until the work is taken.
        while (!done) {
            rowsKept = rowsKept && model.path(0) == firstBefore && model.rowCount() == kRecords;
            ++readsMeanwhile;
        }
        worker.join();
    });
    EXPECT_TRUE(ranElsewhere);
    EXPECT_TRUE(rowsKept);
    EXPECT_GT(readsMeanwhile, 0);
    ASSERT_EQ(int(order.size()), kRecords);
    EXPECT_EQ(model.path(0), "/PICS/IMG_000000.JPG");
    EXPECT_EQ(model.path(kRecords - 1), QStringLiteral("/PICS/IMG_%1.JPG").arg(kRecords - 1, 6, 10, QLatin1Char('0')));
    // After the sort, row r must hold the record at index order[r] of the original list.
    for (int row = 0; row < kRecords; ++row)
        ASSERT_EQ(model.path(row), records[size_t(order[size_t(row)])].path()) << row;
}
