/*
 * Drives PageAssembler the way a scan loop does. Each test builds SANE_Parameters with frame() and
 * passes addFrame those parameters with the raw bytes a backend would send. It then checks
 * complete() and the Raster that page(x resolution, y resolution) returns, for format, bit depth,
 * pixels and resolution. Frames that cannot be decoded must come back as device errors carrying a
 * SANE status, and they leave the page incomplete. The ScanGeometry tests check the free helpers
 * that convert inches to device units, snap values to what a device offers, and tell feeder
 * sources from flatbeds.
 */
#include "platform/scan/PageAssembler.h"
#include "platform/scan/ScanSettings.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <cstring>

using scan::PageAssembler;

namespace {

SANE_Parameters frame(SANE_Frame format, int depth, int pixels, int bytesPerLine, int lines, bool last = true)
{
    // Value-initialised, so every field not set below is zero and the frames differ only in the
    // arguments given.
    SANE_Parameters p{};
    p.format = format;
    p.depth = depth;
    p.pixels_per_line = pixels;
    p.bytes_per_line = bytesPerLine;
    p.lines = lines;
    // Defaults to the last frame, so a single-pass frame completes the page at once; the
    // three-pass test passes false for all but its final band.
    p.last_frame = last ? SANE_TRUE : SANE_FALSE;
    return p;
}

// A frame whose format is an integer outside SANE_Frame, as a faulty backend may report:
// stored as the integer it is, since making it a SANE_Frame first would be undefined.
SANE_Parameters frameOfRawFormat(int rawFormat, int depth, int pixels, int bytesPerLine, int lines)
{
    SANE_Parameters p = frame(SANE_FRAME_GRAY, depth, pixels, bytesPerLine, lines);
    // The memcpy below fills format exactly only when the int and the field have the same size,
    // and the build fails otherwise.
    static_assert(sizeof rawFormat == sizeof p.format);
    std::memcpy(&p.format, &rawFormat, sizeof rawFormat);
    return p;
}

// Each value becomes one byte, so 0xee and 0x80 are appended as those byte values.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// Two bytes per value, so words16({0x12ff, 0xff00}) is four bytes, matching the bytes_per_line of
// the 16-bit grey case.
QByteArray words16(std::initializer_list<quint16> values)
{
    QByteArray out;
    for (quint16 v : values)
        out.append(reinterpret_cast<const char *>(&v), sizeof v);   // machine byte order, as SANE sends
    return out;
}

// qRgb gives an opaque ARGB value, so these compare equal to what QImage::pixel returns for black
// and white pixels.
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kWhite = qRgb(255, 255, 255);

} // namespace

TEST(ScanFrames, LineArtStaysOneBitWithASetBitBlack)
{
    // 10 pixels in 2 bytes, plus a padding byte per line; the unused bits are set.
    PageAssembler page;
    ASSERT_FALSE(page.addFrame(frame(SANE_FRAME_GRAY, 1, 10, 3, 2), bytes({0x80, 0x7f, 0xee, 0x00, 0x40, 0xee})).isError());
    ASSERT_TRUE(page.complete());
    // The two arguments are the horizontal and vertical resolutions, checked separately below.
    const Raster r = page.page(200, 100);
    ASSERT_EQ(r.image.format(), QImage::Format_Mono);
    EXPECT_EQ(r.bitsPerPixel, 1);
    EXPECT_EQ(r.width(), 10);
    EXPECT_EQ(r.height(), 2);
    EXPECT_EQ(r.image.pixel(0, 0), kBlack);
    EXPECT_EQ(r.image.pixel(1, 0), kWhite);
    EXPECT_EQ(r.image.pixel(9, 0), kBlack);
    EXPECT_EQ(r.image.pixel(8, 0), kWhite);
    EXPECT_EQ(r.image.pixel(9, 1), kBlack);
    // 0x7f keeps only its top two bits, for pixels 8 and 9, which gives 0x40.
    EXPECT_EQ(r.image.constScanLine(0)[1], 0x40) << "bits past the last pixel are cleared";
    EXPECT_EQ(r.resolutionUnit, 2);
    EXPECT_EQ(r.resolutionX, 200);
    EXPECT_EQ(r.resolutionY, 100);
    // 200 dpi divided by 0.0254 metres per inch gives about 7874 dots per metre on the QImage.
    EXPECT_EQ(r.image.dotsPerMeterX(), qRound(200 / 0.0254));
}

TEST(ScanFrames, GreyAndColourDepths)
{
    struct Case {
        const char *name;
        SANE_Parameters params;
        QByteArray data;
        QImage::Format format;
        int bitsPerPixel;
        QList<QRgb> firstLine;
    };
    // In 16-bit grey, 0x12ff keeps 0x12 and 0xff00 keeps 0xff (white). In 16-bit colour, 0xff00,
    // 0x8000 and 0x00ff become 255, 128 and 0. In the 1-bit colour byte 0b10101'000, pixel 0 takes
    // bits 1 0 1 (magenta), pixel 1 takes 0 1 0 (green), and the last two bits are unused. The
    // padding byte 9 in the 8-bit grey case is not a pixel.
    const Case cases[] = {
        {"8-bit grey with padding", frame(SANE_FRAME_GRAY, 8, 3, 4, 1), bytes({0, 128, 255, 9}), QImage::Format_Grayscale8, 8,
         {kBlack, qRgb(128, 128, 128), kWhite}},
        {"16-bit grey keeps the high byte", frame(SANE_FRAME_GRAY, 16, 2, 4, 1), words16({0x12ff, 0xff00}), QImage::Format_Grayscale8, 8,
         {qRgb(0x12, 0x12, 0x12), kWhite}},
        {"8-bit colour", frame(SANE_FRAME_RGB, 8, 2, 6, 1), bytes({255, 0, 0, 1, 2, 3}), QImage::Format_RGB32, 24,
         {qRgb(255, 0, 0), qRgb(1, 2, 3)}},
        {"16-bit colour", frame(SANE_FRAME_RGB, 16, 1, 6, 1), words16({0xff00, 0x8000, 0x00ff}), QImage::Format_RGB32, 24,
         {qRgb(255, 128, 0)}},
        // Three bits a pixel, packed: red and blue, then green.
        {"1-bit colour", frame(SANE_FRAME_RGB, 1, 2, 1, 1), bytes({0b10101'000}), QImage::Format_RGB32, 24,
         {qRgb(255, 0, 255), qRgb(0, 255, 0)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh assembler for each case, so no frame from an earlier case becomes part of the
        // page.
        PageAssembler page;
        ASSERT_FALSE(page.addFrame(c.params, c.data).isError());
        const Raster r = page.page(300, 300);
        EXPECT_EQ(r.image.format(), c.format);
        EXPECT_EQ(r.bitsPerPixel, c.bitsPerPixel);
        ASSERT_EQ(r.width(), c.firstLine.size());
        for (int x = 0; x < r.width(); ++x)
            EXPECT_EQ(r.image.pixel(x, 0), c.firstLine[x]) << "pixel " << x;
    }
}

TEST(ScanFrames, UnknownLineCountTakesTheWholeLinesRead)
{
    PageAssembler page;
    // Two and a half lines of 4 bytes: the half line is dropped.
    ASSERT_FALSE(page.addFrame(frame(SANE_FRAME_GRAY, 8, 4, 4, -1), QByteArray(10, char(7))).isError());
    EXPECT_EQ(page.page(100, 100).height(), 2);

    // A frame that says more lines than came is as tall as what came.
    PageAssembler shortFrame;
    // Five lines are declared but 12 bytes at 4 per line arrive, so the page is 3 lines tall.
    ASSERT_FALSE(shortFrame.addFrame(frame(SANE_FRAME_GRAY, 8, 4, 4, 5), QByteArray(12, char(7))).isError());
    EXPECT_EQ(shortFrame.page(100, 100).height(), 3);
}

TEST(ScanFrames, ThreePassBandsInAnyOrderMakeOnePage)
{
    PageAssembler page;
    // Each band's format names its channel, so bands arriving blue, red, green still land in their
    // own channels; only the green band is marked last.
    ASSERT_FALSE(page.addFrame(frame(SANE_FRAME_BLUE, 8, 2, 2, 1, false), bytes({30, 60})).isError());
    ASSERT_FALSE(page.addFrame(frame(SANE_FRAME_RED, 8, 2, 2, 1, false), bytes({10, 40})).isError());
    EXPECT_FALSE(page.complete());
    // Before the last frame arrives, page() gives a null Raster rather than a partial image.
    EXPECT_TRUE(page.page(100, 100).isNull());
    ASSERT_FALSE(page.addFrame(frame(SANE_FRAME_GREEN, 8, 2, 2, 1), bytes({20, 50})).isError());
    ASSERT_TRUE(page.complete());
    const Raster r = page.page(100, 100);
    EXPECT_EQ(r.image.format(), QImage::Format_RGB32);
    EXPECT_EQ(r.bitsPerPixel, 24);
    // Pixel 0 takes 10 from the red band, 20 from green and 30 from blue.
    EXPECT_EQ(r.image.pixel(0, 0), qRgb(10, 20, 30));
    EXPECT_EQ(r.image.pixel(1, 0), qRgb(40, 50, 60));
}

TEST(ScanFrames, FramesThatCannotBeDecodedAreDeviceErrors)
{
    struct Case {
        const char *name;
        SANE_Parameters params;
        QByteArray data;
        int errorCode;
    };
    // INVAL covers parameters that cannot be decoded: 4-bit samples, 6 bytes per line where 4 RGB
    // pixels at 8 bits need 12, zero pixels, and formats on either side of SANE_Frame. IO_ERROR
    // covers 3 bytes of data, too short for one 4-byte line of a frame of unknown length.
    const Case cases[] = {
        {"4 bits per sample", frame(SANE_FRAME_GRAY, 4, 4, 2, 1), QByteArray(2, 0), SANE_STATUS_INVAL},
        {"lines shorter than their pixels", frame(SANE_FRAME_RGB, 8, 4, 6, 1), QByteArray(6, 0), SANE_STATUS_INVAL},
        {"no pixels", frame(SANE_FRAME_GRAY, 8, 0, 4, 1), QByteArray(4, 0), SANE_STATUS_INVAL},
        {"no whole line", frame(SANE_FRAME_GRAY, 8, 4, 4, -1), QByteArray(3, 0), SANE_STATUS_IO_ERROR},
        {"negative frame format", frameOfRawFormat(-1, 8, 4, 4, 1), QByteArray(4, 0), SANE_STATUS_INVAL},
        {"unknown frame format", frameOfRawFormat(11, 8, 4, 4, 1), QByteArray(4, 0), SANE_STATUS_INVAL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PageAssembler page;
        const ScanError e = page.addFrame(c.params, c.data);
        EXPECT_EQ(e.number, ScanError::kDeviceError);
        EXPECT_EQ(e.errorCode, c.errorCode);
        // A refused frame leaves the assembler without a page.
        EXPECT_FALSE(page.complete());
    }
}

TEST(ScanGeometry, InchesToDeviceUnitsAndBack)
{
    struct Case {
        SANE_Unit unit;
        double dpi;
        double inches;
        double deviceValue;
    };
    // Millimetres ignore the resolution: 8.5 × 25.4 = 215.9. Pixels and SANE_UNIT_NONE scale by
    // dpi: 8.5 × 300 = 2550, 0.5 × 75 = 37.5, and 2 × 200 = 400.
    const Case cases[] = {
        {SANE_UNIT_MM, 0, 1, 25.4},
        {SANE_UNIT_MM, 300, 8.5, 215.9},
        {SANE_UNIT_PIXEL, 300, 8.5, 2550},
        {SANE_UNIT_PIXEL, 75, 0.5, 37.5},
        {SANE_UNIT_NONE, 200, 2, 400},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "unit " << c.unit << " at " << c.dpi << " dpi");
        EXPECT_NEAR(scan::fromInches(c.inches, c.unit, c.dpi), c.deviceValue, 1e-9);
        EXPECT_NEAR(scan::toInches(c.deviceValue, c.unit, c.dpi), c.inches, 1e-9);
    }
    EXPECT_EQ(scan::toInches(100, SANE_UNIT_PIXEL, 0), 0) << "pixels without a resolution";
}

TEST(ScanGeometry, ValuesAreFittedToWhatTheDeviceAllows)
{
    // fitToList takes the nearest listed value: 290 is 10 from 300 but 140 from 150. The value 10
    // lies below the list and gets its lowest entry, 75.
    EXPECT_EQ(scan::fitToList(290, {75, 150, 300, 600}), 300);
    EXPECT_EQ(scan::fitToList(10, {75, 150}), 75);
    EXPECT_EQ(scan::fitToRange(0.0007, 1, 1200, 1), 1) << "below the range";
    EXPECT_EQ(scan::fitToRange(2000, 1, 1200, 1), 1200);
    // With a step, the value lands on the minimum plus a whole number of steps. For example, 12.7
    // from 0 in steps of 1 gives 13, and 99 from 50 in steps of 25 gives 100, the nearer of 75 and
    // 100. Values outside the range end at the nearer bound.
    EXPECT_EQ(scan::fitToRange(12.7, 0, 200, 1), 13);
    EXPECT_EQ(scan::fitToRange(12.7, 0, 200, 0), 12.7) << "no step";
    EXPECT_EQ(scan::fitToRange(99, 50, 100, 25), 100);
}

TEST(ScanGeometry, FeederSources)
{
    // The feeder names include some with the word ADF and some without it; an empty source name
    // counts as not a feeder.
    for (const char *feeder : {"Automatic Document Feeder", "ADF", "ADF Duplex", "ADF Front", "Document Feeder"})
        EXPECT_TRUE(scan::isFeederSource(feeder)) << feeder;
    for (const char *flatbed : {"Flatbed", "Normal", "Transparency Adapter", ""})
        EXPECT_FALSE(scan::isFeederSource(flatbed)) << flatbed;
}
