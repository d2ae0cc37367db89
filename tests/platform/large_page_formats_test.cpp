// Pages beyond the pixels a side that the system's ImageMagick policy allows (drawings
// scanned at 400 dpi and more), and pages too large for the room it may take: every save
// type and every reader that goes through ImageMagick either handles such a page another way
// or refuses it in the program's own words, naming the limit and the page's size (PCX and
// DCX pages, which the program decodes itself, open). Nothing
// aborts, no message carries the library's text, and a refused save leaves the old file.
#include "platform/codec/DcxContainer.h"
#include "platform/codec/GifPalette.h"
#include "platform/codec/ImageCodec.h"
#include "platform/codec/MagickImages.h"
#include "platform/SampleImages.h"
#include "support/TestPaths.h"

#include <Magick++.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>

using namespace imaging;

namespace {

QSize limit()
{
    return formats::magick::pageLimit();
}

// The policy of Debian's ImageMagick sets 16,000 pixels a side; without one there is no
// limit to go beyond at a size a test can afford.
bool limitIsTestable()
{
    return limit().width() <= 20000 && limit().height() <= 20000;
}

// Text that only ImageMagick writes: its source files, functions and name.
bool saysLibraryText(const QString &message)
{
    return message.contains(QLatin1String("@ error/")) || message.contains(QLatin1String("@ warning/"))
           || message.contains(QLatin1String("cache.c")) || message.contains(QLatin1String(".c/"))
           || message.contains(QLatin1String("Magick"));
}

QString sizeText(const QSize &size)
{
    return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
}

// A refusal in the program's words that names the limit and the page's size.
void expectRefusalNamingTheLimit(const QString &message, const QSize &page)
{
    EXPECT_FALSE(saysLibraryText(message)) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("at most ") + sizeText(limit()) + QStringLiteral(" pixels")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("this page is ") + sizeText(page) + QStringLiteral(" pixels")))
        << message.toStdString();
}

// Pages just beyond the limit, cheap to hold.

// 64 pixels wide, one row taller than the limit: white, black bars, a mark at the bottom.
QImage tallFax()
{
    QImage page(64, limit().height() + 1, QImage::Format_Mono);
    page.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    page.fill(0);
    QPainter painter(&page);
    for (int y = 7; y < page.height(); y += 333)
        painter.fillRect(QRect(3, y, 50, 3), Qt::color1);
    painter.fillRect(QRect(40, page.height() - 9, 20, 9), Qt::color1);
    return page;
}

// One column wider than the limit, 12 rows: a gradient of far more than 256 colours.
QImage wideColour()
{
    QImage page(limit().width() + 1, 12, QImage::Format_RGB32);
    for (int y = 0; y < page.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(page.scanLine(y));
        for (int x = 0; x < page.width(); ++x)
            line[x] = qRgb(x * 255 / page.width(), y * 20, 255 - (x / 7) % 256);
    }
    return page;
}

// One column wider than the limit, 12 rows, 12 palette colours.
QImage widePalette()
{
    QImage page(limit().width() + 1, 12, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int i = 0; i < 12; ++i)
        table.append(qRgb(i * 20, 250 - i * 20, (i * 90) % 256));
    page.setColorTable(table);
    for (int y = 0; y < page.height(); ++y) {
        uchar *line = page.scanLine(y);
        for (int x = 0; x < page.width(); ++x)
            line[x] = uchar((x / 50 + y) % 12);
    }
    return page;
}

// One column wider than the limit, 12 rows of a grey ramp.
QImage wideGrey()
{
    QImage page(limit().width() + 1, 12, QImage::Format_Grayscale8);
    for (int y = 0; y < page.height(); ++y) {
        uchar *line = page.scanLine(y);
        for (int x = 0; x < page.width(); ++x)
            line[x] = uchar((x + y * 10) % 256);
    }
    return page;
}

using samples::saveAs;

void ascii(SaveOptions &o)
{
    o.ppmFormat = o.pgmFormat = o.pbmFormat = 1;
}

enum class Outcome { Same, Near, Refused };

struct SaveCase {
    const char *name;
    QImage (*page)();
    SaveOptions options;
    Outcome outcome;
    int bitsPerPixel;   // read back (Same and Near)
};

void PrintTo(const SaveCase &c, std::ostream *os)
{
    *os << c.name;
}

const SaveCase kSaveCases[] = {
    {"fax_tga", tallFax, saveAs(1), Outcome::Refused, 0},
    {"fax_pcx", tallFax, saveAs(2), Outcome::Refused, 0},
    {"fax_dcx", tallFax, saveAs(24), Outcome::Refused, 0},
    {"fax_gif", tallFax, saveAs(3), Outcome::Same, 1},
    {"fax_gif87a_not_interlaced", tallFax, saveAs(3, [](SaveOptions &o) { o.gifType = 1; o.gifInterlaced = false; }), Outcome::Same, 1},
    {"fax_bmp", tallFax, saveAs(5), Outcome::Same, 1},
    {"fax_png", tallFax, saveAs(10), Outcome::Same, 1},
    {"fax_ppm", tallFax, saveAs(21), Outcome::Same, 24},
    {"fax_ppm_ascii", tallFax, saveAs(21, ascii), Outcome::Same, 24},
    {"fax_pgm", tallFax, saveAs(22), Outcome::Same, 8},
    {"fax_pgm_ascii", tallFax, saveAs(22, ascii), Outcome::Same, 8},
    {"fax_pbm", tallFax, saveAs(23), Outcome::Same, 1},
    {"fax_pbm_ascii", tallFax, saveAs(23, ascii), Outcome::Same, 1},
    {"fax_cals", tallFax, saveAs(33), Outcome::Same, 1},
    {"colour_tga", wideColour, saveAs(1), Outcome::Refused, 0},
    {"colour_pcx", wideColour, saveAs(2), Outcome::Refused, 0},
    {"colour_gif_quantised", wideColour, saveAs(3), Outcome::Near, 8},
    {"colour_bmp", wideColour, saveAs(5), Outcome::Same, 24},
    {"colour_png", wideColour, saveAs(10), Outcome::Same, 24},
    {"colour_ppm", wideColour, saveAs(21), Outcome::Same, 24},
    {"colour_ppm_ascii", wideColour, saveAs(21, ascii), Outcome::Same, 24},
    {"palette_tga", widePalette, saveAs(1), Outcome::Refused, 0},
    {"palette_pcx", widePalette, saveAs(2), Outcome::Refused, 0},
    {"palette_gif", widePalette, saveAs(3), Outcome::Same, 4},
    {"palette_bmp", widePalette, saveAs(5), Outcome::Same, 4},
    {"palette_png", widePalette, saveAs(10), Outcome::Same, 4},
    {"grey_tga", wideGrey, saveAs(1), Outcome::Refused, 0},
    {"grey_gif", wideGrey, saveAs(3), Outcome::Same, 8},
    {"grey_bmp", wideGrey, saveAs(5), Outcome::Same, 8},
    {"grey_png", wideGrey, saveAs(10), Outcome::Same, 8},
    {"grey_pgm", wideGrey, saveAs(22), Outcome::Same, 8},
    {"grey_pgm_ascii", wideGrey, saveAs(22, ascii), Outcome::Same, 8},
};

class LargePageSave : public ::testing::TestWithParam<SaveCase> {};

} // namespace

TEST_P(LargePageSave, RoundTripsOrIsRefusedBeforeAnythingIsWritten)
{
    if (!limitIsTestable())
        GTEST_SKIP() << "ImageMagick's policy sets no pixel limit a test can go beyond";
    const SaveCase &c = GetParam();
    const Raster source = samples::raster(c.page(), 400);
    const QString path = scratchPath(QStringLiteral("%1.out").arg(QLatin1String(c.name)));
    const QByteArray old("the file that was here before");
    ASSERT_TRUE(samples::writeAll(path, old));

    const Status saved = savePage(path, source, c.options);

    if (c.outcome == Outcome::Refused) {
        ASSERT_FALSE(saved.ok());
        expectRefusalNamingTheLimit(saved.error(), source.image.size());
        EXPECT_EQ(samples::readAll(path), old) << "the old file is left as it was";
        EXPECT_EQ(QDir(scratchPath()).entryList({QStringLiteral("%1*").arg(QLatin1String(c.name))}, QDir::Files | QDir::Hidden),
                  QStringList{QFileInfo(path).fileName()})
            << "no temporary file is left behind";
        return;
    }
    ASSERT_TRUE(saved.ok()) << saved.error().toStdString();
    const Result<DecodedPage> page = loadPage(path, LoadRequest{});
    ASSERT_TRUE(page.ok()) << page.error().toStdString();
    EXPECT_EQ(page->raster.image.size(), source.image.size());
    EXPECT_EQ(page->raster.bitsPerPixel, c.bitsPerPixel);
    if (c.outcome == Outcome::Same) {
        EXPECT_EQ(samples::maxDifference(page->raster.image, source.image), 0);
    } else {
        // As close to the page as ImageMagick's own palette for the part of it within the limit.
        Raster within = source;
        within.image = source.image.copy(QRect(QPoint(0, 0), source.image.size().boundedTo(limit())));
        const QString reference = scratchPath(QStringLiteral("%1.within").arg(QLatin1String(c.name)));
        ASSERT_TRUE(savePage(reference, within, c.options).ok());
        const Result<DecodedPage> referencePage = loadPage(reference, LoadRequest{});
        ASSERT_TRUE(referencePage.ok()) << referencePage.error().toStdString();
        EXPECT_LE(samples::meanDifference(page->raster.image, source.image),
                  1.1 * samples::meanDifference(referencePage->raster.image, within.image));
    }

    // A thumbnail of the file, as the page strip and the album previews ask for it.
    LoadRequest thumbnail;
    thumbnail.reduceTo = QSize(80, 80);
    const Result<DecodedPage> small = loadPage(path, thumbnail);
    ASSERT_TRUE(small.ok()) << small.error().toStdString();
    EXPECT_LE(small->raster.image.width(), source.image.width());
}

INSTANTIATE_TEST_SUITE_P(EveryWritableType, LargePageSave, ::testing::ValuesIn(kSaveCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(LargePageSaveExtras, AGifWithATransparentColourKeepsItBeyondTheLimit)
{
    if (!limitIsTestable())
        GTEST_SKIP() << "ImageMagick's policy sets no pixel limit a test can go beyond";
    const QImage fax = tallFax();
    const QString path = scratchPath(QStringLiteral("transparent.gif"));
    const Status saved = savePage(path, rasterFromImage(fax), saveAs(3, [](SaveOptions &o) {
                                      o.gifTransparent = true;
                                      o.gifTransparentColor = 0xFFFFFF;   // the paper
                                  }));
    ASSERT_TRUE(saved.ok()) << saved.error().toStdString();
    const Result<DecodedPage> page = loadPage(path, LoadRequest{});
    ASSERT_TRUE(page.ok()) << page.error().toStdString();
    const QImage read = page->raster.image.convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(read.pixel(0, 0)), 0) << "the paper is transparent";
    EXPECT_EQ(read.pixel(10, 7), qRgb(0, 0, 0)) << "the ink is not";
    EXPECT_EQ(samples::maxDifference(formats::gif::withTransparentShownAs(page->raster.image, qRgb(255, 255, 255)), fax), 0);
}

namespace {

// Files other programs write beyond the limit, made here byte by byte (each a few KB).

// A 1-bit PCX of width x height, all white, run-length coded.
QByteArray pcxFile(int width, int height)
{
    QByteArray pcx(128, '\0');
    const int bytesPerLine = ((width + 15) / 16) * 2;
    pcx[0] = 0x0A;   // manufacturer
    pcx[1] = 5;      // version
    pcx[2] = 1;      // run-length coded
    pcx[3] = 1;      // bits per pixel
    qToLittleEndian<quint16>(quint16(width - 1), pcx.data() + 8);
    qToLittleEndian<quint16>(quint16(height - 1), pcx.data() + 10);
    qToLittleEndian<quint16>(200, pcx.data() + 12);
    qToLittleEndian<quint16>(200, pcx.data() + 14);
    pcx[16 + 3] = pcx[16 + 4] = pcx[16 + 5] = char(0xFF);   // entry 1 white
    pcx[65] = 1;     // planes
    qToLittleEndian<quint16>(quint16(bytesPerLine), pcx.data() + 66);
    pcx[68] = 1;
    QByteArray row;
    for (int left = bytesPerLine; left > 0; left -= 63)
        row += QByteArray(1, char(0xC0 | std::min(left, 63))) + QByteArray(1, char(0xFF));
    return pcx + row.repeated(height);
}

// An uncompressed 8-bit grey TGA of width x height, stored top row first.
QByteArray tgaFile(int width, int height)
{
    QByteArray tga(18, '\0');
    tga[2] = 3;
    qToLittleEndian<quint16>(quint16(width), tga.data() + 12);
    qToLittleEndian<quint16>(quint16(height), tga.data() + 14);
    tga[16] = 8;
    tga[17] = 0x20;
    return tga + QByteArray(qsizetype(width) * height, char(200));
}

// A Utah RLE header declaring width x height, one channel, and the end of the image.
QByteArray utahRleFile(int width, int height)
{
    QByteArray rle(16, '\0');
    rle[0] = 0x52;
    rle[1] = char(0xCC);
    qToLittleEndian<quint16>(quint16(width), rle.data() + 6);
    qToLittleEndian<quint16>(quint16(height), rle.data() + 8);
    rle[10] = 0x02 | 0x04;   // no background colour
    rle[11] = 1;             // channels
    rle[12] = 8;             // bits per pixel
    return rle + QByteArray("\x07\x00", 2);   // end of image
}

// A 1-bit BMP of width x height whose info header is 52 bytes long, as some writers make
// it: Qt's reader refuses it and ImageMagick's takes it.
QByteArray bmpWithLongInfoHeader(int width, int height)
{
    QImage page(width, height, QImage::Format_Mono);
    page.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    page.fill(1);
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(page.save(&buffer, "BMP"));
    const QByteArray info = bmp.mid(14, 40), rest = bmp.mid(54);
    QByteArray header = info;
    qToLittleEndian<quint32>(52, header.data());
    header += QByteArray(12, '\0');
    QByteArray file("BM", 2);
    file += QByteArray(12, '\0');
    qToLittleEndian<quint32>(quint32(14 + header.size() + rest.size()), file.data() + 2);
    qToLittleEndian<quint32>(quint32(qFromLittleEndian<quint32>(bmp.constData() + 10) + 12), file.data() + 10);
    return file + header + rest;
}

struct OpenCase {
    const char *name;
    QByteArray (*bytes)(QSize);
    QSize (*size)();   // the page's size
};

void PrintTo(const OpenCase &c, std::ostream *os)
{
    *os << c.name;
}

QSize tallSize() { return QSize(64, limit().height() + 1); }
QSize wideSize() { return QSize(limit().width() + 1, 2); }

const OpenCase kOpenCases[] = {
    {"wide_tga", [](QSize s) { return tgaFile(s.width(), s.height()); }, wideSize},
    {"tall_tga", [](QSize s) { return tgaFile(s.width(), s.height()); }, tallSize},
    {"wide_rle", [](QSize s) { return utahRleFile(s.width(), s.height()); }, wideSize},
    {"tall_bmp_refused_by_qt", [](QSize s) { return bmpWithLongInfoHeader(s.width(), s.height()); }, tallSize},
};

class LargePageOpen : public ::testing::TestWithParam<OpenCase> {};

} // namespace

TEST_P(LargePageOpen, IsRefusedWithTheLimitAndThePagesSizeNamed)
{
    if (!limitIsTestable())
        GTEST_SKIP() << "ImageMagick's policy sets no pixel limit a test can go beyond";
    const OpenCase &c = GetParam();
    const QSize size = c.size();
    const QString path = scratchPath(QString::fromLatin1(c.name));
    ASSERT_TRUE(samples::writeAll(path, c.bytes(size)));
    ASSERT_NE(detectFileType(path), 0);

    const Result<DecodedPage> page = loadPage(path, LoadRequest{});
    ASSERT_FALSE(page.ok());
    expectRefusalNamingTheLimit(page.error(), size);
    EXPECT_TRUE(page.error().contains(path)) << "the message names the file: " << page.error().toStdString();

    LoadRequest thumbnail;
    thumbnail.reduceTo = QSize(80, 80);
    const Result<DecodedPage> small = loadPage(path, thumbnail);
    ASSERT_FALSE(small.ok());
    expectRefusalNamingTheLimit(small.error(), size);

    // The page's facts come from its header where the program reads it, or are refused alike.
    const Result<FileInfo> info = fileInfo(path, 1);
    if (info.ok())
        EXPECT_EQ(QSize(info->width, info->height), size);
    else
        expectRefusalNamingTheLimit(info.error(), size);
}

INSTANTIATE_TEST_SUITE_P(FilesOfOtherPrograms, LargePageOpen, ::testing::ValuesIn(kOpenCases),
                         [](const auto &info) { return std::string(info.param.name); });

// PCX and DCX pages are decoded by the program itself: a page beyond ImageMagick's limit
// opens whole, as it opens within it.
TEST(LargePcxPage, OpensBeyondImageMagicksLimit)
{
    if (!limitIsTestable())
        GTEST_SKIP() << "ImageMagick's policy sets no pixel limit a test can go beyond";
    const QSize sizes[] = {tallSize(), wideSize()};
    for (const QSize &size : sizes) {
        for (const bool dcx : {false, true}) {
            SCOPED_TRACE(testing::Message() << sizeText(size).toStdString() << (dcx ? " DCX" : " PCX"));
            const QString path = scratchPath(QStringLiteral("large.%1").arg(dcx ? QStringLiteral("dcx") : QStringLiteral("pcx")));
            const QByteArray pcx = pcxFile(size.width(), size.height());
            ASSERT_TRUE(samples::writeAll(path, dcx ? formats::dcx::build({pcx}) : pcx));
            const Result<DecodedPage> page = loadPage(path, LoadRequest{});
            ASSERT_TRUE(page.ok()) << page.error().toStdString();
            EXPECT_EQ(page->raster.image.size(), size);
            EXPECT_EQ(page->raster.bitsPerPixel, 1);
            EXPECT_EQ(page->raster.image.pixel(size.width() - 1, size.height() - 1), qRgb(255, 255, 255));
        }
    }
}

namespace {

// Lowers the room ImageMagick's pixel cache may take (memory, map and disk) while it
// lives, as a larger page would find it; puts the program's own limits back after.
class LittleMagickRoom {
public:
    explicit LittleMagickRoom(MagickCore::MagickSizeType bytes)
    {
        formats::magick::initialise();
        for (auto type : kTypes) {
            m_old.push_back(MagickCore::GetMagickResourceLimit(type));
            MagickCore::SetMagickResourceLimit(type, bytes);
        }
    }
    ~LittleMagickRoom()
    {
        for (size_t i = 0; i < std::size(kTypes); ++i)
            MagickCore::SetMagickResourceLimit(kTypes[i], m_old[i]);
    }

private:
    static constexpr MagickCore::ResourceType kTypes[] = {MagickCore::MemoryResource, MagickCore::MapResource,
                                                          MagickCore::DiskResource};
    std::vector<MagickCore::MagickSizeType> m_old;
};

} // namespace

TEST(LargePageRoom, APageTooLargeForImageMagicksCacheIsWrittenAnotherWayOrRefusedInOurWords)
{
    const Raster colour = samples::raster(samples::colour().scaled(300, 200), 300);
    const Raster fax = samples::raster(samples::mono().scaled(300, 200), 300);
    const QString tga = scratchPath(QStringLiteral("before.tga"));
    ASSERT_TRUE(savePage(tga, colour, saveAs(1)).ok());
    const QString pcx = scratchPath(QStringLiteral("before.pcx"));
    ASSERT_TRUE(savePage(pcx, fax, saveAs(2)).ok());

    const LittleMagickRoom room(64 * 1024);
    struct Case {
        const char *name;
        const Raster &page;
        SaveOptions options;
        bool written;
    };
    const Case cases[] = {
        {"png", colour, saveAs(10), true},  {"bmp", colour, saveAs(5), true},
        {"ppm", colour, saveAs(21), true},  {"ppm_ascii", colour, saveAs(21, ascii), true},
        {"gif", fax, saveAs(3), true},      {"cals", fax, saveAs(33), true},
        {"pcx", colour, saveAs(2), false},  {"tga", colour, saveAs(1), false},
        {"dcx", fax, saveAs(24), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = scratchPath(QStringLiteral("room.%1").arg(QLatin1String(c.name)));
        const Status saved = savePage(path, c.page, c.options);
        if (!c.written) {
            ASSERT_FALSE(saved.ok());
            EXPECT_FALSE(saysLibraryText(saved.error())) << saved.error().toStdString();
            EXPECT_TRUE(saved.error().contains(QStringLiteral("not enough memory for a page of 300 x 200 pixels")))
                << saved.error().toStdString();
            EXPECT_FALSE(QFileInfo::exists(path));
            continue;
        }
        ASSERT_TRUE(saved.ok()) << saved.error().toStdString();
        const Result<DecodedPage> page = loadPage(path, LoadRequest{});
        ASSERT_TRUE(page.ok()) << page.error().toStdString();
        EXPECT_EQ(samples::maxDifference(page->raster.image, c.page.image), 0);
    }

    // Reading through ImageMagick goes through the same door; a PCX page, which the
    // program decodes itself, does not.
    const Result<DecodedPage> read = loadPage(tga, LoadRequest{});
    ASSERT_FALSE(read.ok());
    EXPECT_FALSE(saysLibraryText(read.error())) << read.error().toStdString();
    EXPECT_TRUE(read.error().contains(tga)) << read.error().toStdString();
    const Result<DecodedPage> pcxRead = loadPage(pcx, LoadRequest{});
    ASSERT_TRUE(pcxRead.ok()) << pcxRead.error().toStdString();
    EXPECT_EQ(samples::maxDifference(pcxRead->raster.image, fax.image), 0);
}

// The one-page formats ImageMagick writes (TGA, PCX, PBM, DCX), a case each: the page is
// large, and one format's save and read back under the sanitizers is time enough for a test.
class LargePageRoomFormats : public ::testing::TestWithParam<int> {};

TEST_P(LargePageRoomFormats, AnA4FaxPageAt400DpiIsWritten)
{
    // 3300 x 4700 pixels: two copies of it in ImageMagick's 16-bit cache pass its memory
    // limit, so its coders must be let onto disk.
    QImage a4(3300, 4700, QImage::Format_Mono);
    a4.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    a4.fill(0);
    QPainter(&a4).fillRect(QRect(300, 400, 2000, 3000), Qt::color1);
    const Raster page = samples::raster(a4, 400);
    const int type = GetParam();
    const QString path = scratchPath(QStringLiteral("a4.%1").arg(type));
    const Status saved = savePage(path, page, saveAs(type));
    ASSERT_TRUE(saved.ok()) << saved.error().toStdString();
    const Result<DecodedPage> read = loadPage(path, LoadRequest{});
    ASSERT_TRUE(read.ok()) << read.error().toStdString();
    EXPECT_EQ(read->raster.bitsPerPixel, type == 1 ? 8 : 1);
    EXPECT_TRUE(read->raster.image.convertToFormat(QImage::Format_RGB32) == a4.convertToFormat(QImage::Format_RGB32));
}

INSTANTIATE_TEST_SUITE_P(OnePageFormats, LargePageRoomFormats, ::testing::Values(1, 2, 23, 24), [](const auto &info) {
    switch (info.param) {
    case 1: return std::string("tga");
    case 2: return std::string("pcx");
    case 23: return std::string("pbm");
    default: return std::string("dcx");
    }
});
