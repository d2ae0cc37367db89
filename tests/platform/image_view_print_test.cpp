/*
 * Checks that ImageView::PrintToDC draws its picture into the print rectangle, scaled to the
 * resolution the painter's device reports, that a page reaches a PDF printer as a page holding an
 * image, and that a view with no picture leaves the sheet untouched. The print position and size
 * are given in twips, 1440 per inch. The fax test also runs the poppler tool pdfimages to see how
 * the picture was stored in the PDF.
 */
#include "platform/view/ImageView.h"
#include "support/TestPaths.h"
#include "support/ViewFixtures.h"

#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QPrinter>

#include <gtest/gtest.h>

#include <cmath>

using namespace viewfixtures;

TEST(ImageViewPrint, DrawsIntoTheTwipsRectangleAtTheDeviceResolution)
{
    ImageView view;
    view.CreateBlankImage(100, 50, 24, 0x000000);   // black page
    // One inch in from the left, half an inch down, two inches by one inch.
    view.setPrintLeft(1440);
    view.setPrintTop(720);
    view.setPrintWidth(2880);
    view.setPrintHeight(1440);
    EXPECT_EQ(view.PrintLeft(), 1440);
    EXPECT_EQ(view.PrintHeight(), 1440);

    // The same twips rectangle must land on the same inches at both resolutions; at 96 dpi it
    // covers pixels 96 to 287 across and 48 to 143 down, and at 300 dpi 300 to 899 and 150 to 449.
    for (const int dpi : {96, 300}) {
        SCOPED_TRACE(dpi);
        QImage sheet(int(4 * dpi), int(3 * dpi), QImage::Format_RGB32);
        sheet.fill(Qt::white);
        // 96 / 0.0254 rounds to 3780 dots per metre, which Qt turns back into a logical DPI of 96;
        // 300 gives 11811 and back 300, as the assert below confirms.
        const int dotsPerMetre = int(std::lround(dpi / 0.0254));
        sheet.setDotsPerMeterX(dotsPerMetre);
        sheet.setDotsPerMeterY(dotsPerMetre);
        ASSERT_EQ(sheet.logicalDpiX(), dpi);
        {
            QPainter painter(&sheet);
            view.PrintToDC(painter);
        }
        // Inside: x from 1 to 3 inches, y from 0.5 to 1.5 inches.
        EXPECT_EQ(sheet.pixel(dpi + 2, dpi / 2 + 2), qRgb(0, 0, 0));
        // Each probe sits two or three pixels inside or outside an edge, so rounding the rectangle
        // by a pixel does not fail the test.
        EXPECT_EQ(sheet.pixel(3 * dpi - 3, 3 * dpi / 2 - 3), qRgb(0, 0, 0));
        EXPECT_EQ(sheet.pixel(dpi - 2, dpi), qRgb(255, 255, 255));
        EXPECT_EQ(sheet.pixel(3 * dpi + 2, dpi), qRgb(255, 255, 255));
        EXPECT_EQ(sheet.pixel(2 * dpi, dpi / 2 - 2), qRgb(255, 255, 255));
        EXPECT_EQ(sheet.pixel(2 * dpi, 3 * dpi / 2 + 2), qRgb(255, 255, 255));
    }
}

TEST(ImageViewPrint, PrintsAPageIntoAPdf)
{
    ImageView view;
    view.setPicture(monoPage(200, 100, {{0, 0}, {1, 1}}));
    view.setPrintLeft(720);
    view.setPrintTop(720);
    view.setPrintWidth(3000);
    view.setPrintHeight(1500);

    const QString path = scratchPath(QStringLiteral("printed.pdf"));
    // HighResolution makes the printer report its full resolution, so the twips rectangle is
    // scaled to that resolution rather than to the screen's.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    {
        QPainter painter(&printer);
        ASSERT_TRUE(painter.isActive());
        view.PrintToDC(painter);
    }
    QFile pdf(path);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    EXPECT_TRUE(bytes.contains("/Type /Page") || bytes.contains("/Type/Page"));
    EXPECT_TRUE(bytes.contains("/Subtype /Image") || bytes.contains("/Subtype/Image"));
}

// A printer is fed through Qt's PDF engine (CUPS takes a PDF too). A fax page, whose colour
// 0 is white, reaches it as a 1-bit picture with black as colour 0, which the engine keeps
// 1 bit and lossless instead of turning it into an 8-bit colour JPEG with grey fringes.
TEST(ImageViewPrint, ABlackAndWhitePageReachesThePrinterAsOneBit)
{
    QImage fax = monoPage(240, 120);
    for (int x = 10; x < 60; ++x)
        fax.setPixel(x, 20, 1);
    // The conversion keeps every pixel's colour, compared as RGB32 below, while colour 0 becomes
    // black, so the bits of the fax page come out inverted.
    const QImage printable = printableForPrinter(fax);
    EXPECT_EQ(printable.format(), QImage::Format_Mono);
    EXPECT_EQ(printable.color(0) | 0xFF000000u, qRgb(0, 0, 0));
    EXPECT_EQ(printable.convertToFormat(QImage::Format_RGB32), fax.convertToFormat(QImage::Format_RGB32))
        << "the same picture";

    const QString path = scratchPath(QStringLiteral("fax.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    {
        QPainter painter(&printer);
        ASSERT_TRUE(painter.isActive());
        printImage(painter, fax, QRect(720, 720, 3600, 1800));
    }
    QProcess lister;
    lister.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path});
    ASSERT_TRUE(lister.waitForFinished(30000));
    const QStringList lines = QString::fromLocal8Bit(lister.readAllStandardOutput()).split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 3);
    const QStringList fields = lines[2].simplified().split(QLatin1Char(' '));
    ASSERT_GT(fields.size(), 8);
    EXPECT_EQ(fields[5], "gray");
    EXPECT_EQ(fields[7], "1") << "bits per component";
    EXPECT_NE(fields[8], "jpeg");
}

TEST(ImageViewPrint, NothingToPrintDrawsNothing)
{
    ImageView view;
    view.setPrintWidth(1440);
    view.setPrintHeight(1440);
    QImage sheet(200, 200, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    // The view has a print size but no picture, so PrintToDC must leave every pixel as it was.
    view.PrintToDC(painter);
    painter.end();
    EXPECT_EQ(sheet.pixel(50, 50), qRgb(255, 255, 255));
}
