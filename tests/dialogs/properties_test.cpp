/*
 * Tests the image properties dialog by building frmImgProp over files written on disk and reading
 * back the texts of its named labels. Fixture helpers write each file: fax TIFFs, a JPEG with
 * edited density bytes, a TIFF saved with a centimetre resolution, and 16-bit PNG and Netpbm
 * files. One case opens the dialog from a new, unsaved window through ScriptedDialogs. The
 * bits-per-pixel case compares the dialog with what ImageMagick's identify reports for the same
 * file, so that tool must be runnable.
 */
#include "common/modVars.h"
#include "dialogs/frmImgProp.h"
#include "document/frmImgClnt.h"
#include "platform/codec/ImageCodec.h"
#include "platform/view/ImageView.h"
#include "support/DocumentFixtures.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Finds the dialog's QLabel by its object name and returns its text; the label must exist, as the
// result of findChild is used without a check.
QString label(QDialog *d, const char *name)
{
    return d->findChild<QLabel *>(QString::fromLatin1(name))->text();
}

} // namespace

TEST(ImagePropertiesDialog, DescribesThePageOfTheFileOnDisk)
{
    const QString path = scratchPath("three.tif");
    writeFaxTiff(path, 3, 2550, 3300);
    // Asks for page index 2 of a three-page file, which is inside the file, so the sizes shown are
    // those written for every page.
    frmImgProp d(PropertiesSubject{path, 15, 2, {}, {}});
    // The title is compared exactly, leading spaces included.
    EXPECT_EQ(d.windowTitle(), "   Properties");
    EXPECT_EQ(label(&d, "lblFileName"), path);
    EXPECT_EQ(label(&d, "lblFileFormat"), "TIF - CCITT Group 4 Fax");
    EXPECT_EQ(label(&d, "lblFileSize"), QString::number(QFileInfo(path).size()) + " bytes");
    EXPECT_EQ(label(&d, "lblNumPages"), "3");
    EXPECT_EQ(label(&d, "lblImgWidth"), "2550 pixels");
    EXPECT_EQ(label(&d, "lblImgHeight"), "3300 pixels");
    EXPECT_EQ(label(&d, "lblBPP"), "1");
}

TEST(ImagePropertiesDialog, APageIndexBeyondTheFileIsKeptToItsLastPage)
{
    const QString path = scratchPath("two.tif");
    writeFaxTiff(path, 2);
    // Page index 7 of a two-page file is clamped to the last page instead of failing; 200 pixels
    // is the width writeFaxTiff gives when no size is passed.
    frmImgProp d(PropertiesSubject{path, 15, 7, {}, {}});
    EXPECT_EQ(label(&d, "lblImgWidth"), "200 pixels");
    EXPECT_EQ(label(&d, "lblNumPages"), "2");
}

TEST(ImagePropertiesDialog, UnitTexts)
{
    // Codes 0 to 3 each have a text, and a code past them, such as 4, gives an empty string rather
    // than an error.
    EXPECT_EQ(frmImgProp::resolutionUnitText(0), "No absolute unit");
    EXPECT_EQ(frmImgProp::resolutionUnitText(1), "None");
    EXPECT_EQ(frmImgProp::resolutionUnitText(2), "Inches");
    EXPECT_EQ(frmImgProp::resolutionUnitText(3), "Centimeters");
    EXPECT_EQ(frmImgProp::resolutionUnitText(4), "");
}

TEST(ImagePropertiesDialog, ANewImageIsUntitled)
{
    // Clears the state shared between windows so that an earlier test's images do not change what
    // the new window shows.
    resetSharedState();
    ScriptedDialogs script;
    frmImgClnt window;
    window.show();
    ASSERT_TRUE(window.fnNewImgFile(640, 480, 24, 0xFFFFFF));
    QStringList shown;
    // The dialog is modal, so its labels can only be read inside this callback while it is shown;
    // returning Accepted closes it and lets the click return.
    script.onModal([&](QDialog *d) {
        for (const char *name : {"lblFileName", "lblFileFormat", "lblFileSize", "lblNumPages", "lblImgWidth",
                                 "lblImgHeight", "lblBPP"})
            shown << label(d, name);
        return int(QDialog::Accepted);
    });
    window.mnuFileProperties_Click();
    // An image that was never saved has no name, format or size on disk, so those labels fall back
    // to placeholder texts, while the sizes and depth come from the new raster.
    EXPECT_EQ(shown, QStringList({"Untitled", "Unknown Format", "Unknown", "1", "640 pixels", "480 pixels", "24"}));
}

namespace {

// A JFIF file whose density fields give an aspect ratio only (unit 0, 1 x 1), as many
// cameras and editors write it.
QString jpegWithoutADensityUnit()
{
    const QString path = scratchPath("aspect_only.jpg");
    writeJpeg(path, 40, 30);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // Makes sure the JFIF header sits at the offsets the edits below assume before any byte is
    // overwritten.
    EXPECT_EQ(bytes.mid(6, 5), QByteArray("JFIF\0", 5));
    bytes[13] = 0;                                       // units: none, aspect ratio only
    bytes[14] = 0; bytes[15] = 1; bytes[16] = 0; bytes[17] = 1;   // 1 x 1
    // The edited bytes replace the same number of bytes, so writing over the file from the start
    // leaves its length unchanged.
    file.seek(0);
    file.write(bytes);
    return path;
}

} // namespace

TEST(ImagePropertiesDialog, AResolutionWithoutAUnitShowsItsValues)
{
    const QString path = jpegWithoutADensityUnit();
    frmImgProp d(PropertiesSubject{path, 8, 0, {}, {}});
    // The file's density unit 0 is shown as "None", the text of the dialog's code 1, and the raw 1
    // x 1 values are still shown.
    EXPECT_EQ(label(&d, "lblResUnit"), "None");
    EXPECT_EQ(label(&d, "lblXRes"), "1");
    EXPECT_EQ(label(&d, "lblYRes"), "1");
}

TEST(ImagePropertiesDialog, AResolutionInInchesIsShown)
{
    const QString path = scratchPath("fax.tif");
    writeFaxTiff(path, 1);
    frmImgProp d(PropertiesSubject{path, 15, 0, {}, {}});
    EXPECT_EQ(label(&d, "lblResUnit"), "Inches");
    EXPECT_EQ(label(&d, "lblXRes"), "200");
    EXPECT_EQ(label(&d, "lblYRes"), "200");
}

TEST(ImagePropertiesDialog, AResolutionIsShownInItsShortestForm)
{
    QImage page(16, 8, QImage::Format_RGB32);
    page.fill(Qt::white);
    Raster raster = rasterFromImage(page);
    raster.resolutionUnit = 3;
    // The values are not whole numbers, to check that the labels drop trailing zeros instead of
    // printing a fixed number of decimals.
    raster.resolutionX = 118.11;
    raster.resolutionY = 72.5;
    imaging::SaveOptions options;
    options.fileType = 4;
    const QString path = scratchPath("centimetres.tif");
    ASSERT_TRUE(imaging::savePage(path, raster, options).ok());
    frmImgProp d(PropertiesSubject{path, 4, 0, {}, {}});
    EXPECT_EQ(label(&d, "lblResUnit"), "Centimeters");
    // 118.11 must read "118.11" and 72.5 must read "72.5", neither padded nor rounded.
    EXPECT_EQ(label(&d, "lblXRes").toStdString(), "118.11");
    EXPECT_EQ(label(&d, "lblYRes").toStdString(), "72.5");
}

namespace {

// A Netpbm file of 16-bit samples (maximum value 65535), written as the format says.
QString sixteenBitNetpbm(const char *magic, int samplesPerPixel)
{
    // Three samples give a .ppm name, one gives .pgm, so the RGB and grey files never overwrite
    // each other.
    const QString path = scratchPath(QStringLiteral("deep.%1").arg(samplesPerPixel == 3 ? "ppm" : "pgm"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(magic) + "\n4 3\n65535\n");
    // A maximum value above 255 makes each sample two bytes; 4 x 3 pixels x 3 samples x 2 bytes is
    // 72 bytes for P6, and 24 bytes for P5.
    file.write(QByteArray(4 * 3 * samplesPerPixel * 2, char(0x80)));
    return path;
}

} // namespace

TEST(ImagePropertiesDialog, BitsPerPixelAreThoseTheFileHolds)
{
    QImage rgb16(4, 3, QImage::Format_RGBX64);
    rgb16.fill(Qt::red);
    const QString rgbPng = scratchPath("deep_rgb.png");
    ASSERT_TRUE(rgb16.save(rgbPng));
    QImage grey16(4, 3, QImage::Format_Grayscale16);
    grey16.fill(Qt::gray);
    const QString greyPng = scratchPath("deep_grey.png");
    ASSERT_TRUE(grey16.save(greyPng));
    struct Case {
        QString path;
        int fileType;
        const char *bits;
    };
    // A null bits field means only the comparison with identify applies, as for the stored sample
    // file whose exact depth the table does not fix.
    const Case cases[] = {
        {rgbPng, 10, "48"},
        {greyPng, 10, "16"},
        {testDataPath("png_16bit.png"), 10, nullptr},
        {sixteenBitNetpbm("P6", 3), 21, "48"},
        {sixteenBitNetpbm("P5", 1), 22, "16"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // What ImageMagick reads from the file: its depth per sample and its channels.
        QProcess identify;
        identify.start(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%z %[channels]"), c.path});
        identify.waitForFinished(20000);
        const QString facts = QString::fromLocal8Bit(identify.readAllStandardOutput()).trimmed();
        const int depth = facts.section(QLatin1Char(' '), 0, 0).toInt();
        const QString channels = facts.section(QLatin1Char(' '), 1);
        // The sample depth is multiplied by the channel count; "srgba" is tested before "srgb" and
        // "graya" before the grey default because each longer name starts with the shorter one.
        // For example, depth 16 with srgb gives 48.
        const int perPixel = depth * (channels.startsWith(QLatin1String("srgba")) ? 4 : channels.startsWith(QLatin1String("srgb")) ? 3
                                          : channels.startsWith(QLatin1String("graya")) ? 2 : 1);
        frmImgProp d(PropertiesSubject{c.path, c.fileType, 0, {}, {}});
        // The identify output is printed on failure, so a wrong count shows what the file held.
        EXPECT_EQ(label(&d, "lblBPP").toInt(), perPixel) << facts.toStdString();
        if (c.bits) {
            EXPECT_EQ(label(&d, "lblBPP").toStdString(), c.bits);
        }
    }
}
