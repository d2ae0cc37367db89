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
#include <QLabel>

#include <gtest/gtest.h>

#include <memory>

namespace {

QString label(QDialog *d, const char *name)
{
    return d->findChild<QLabel *>(QString::fromLatin1(name))->text();
}

} // namespace

TEST(ImagePropertiesDialog, DescribesThePageOfTheFileOnDisk)
{
    const QString path = scratchPath("three.tif");
    writeFaxTiff(path, 3, 2550, 3300);
    frmImgProp d(PropertiesSubject{path, 15, 2, {}});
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
    frmImgProp d(PropertiesSubject{path, 15, 7, {}});
    EXPECT_EQ(label(&d, "lblImgWidth"), "200 pixels");
    EXPECT_EQ(label(&d, "lblNumPages"), "2");
}

TEST(ImagePropertiesDialog, UnitTexts)
{
    EXPECT_EQ(frmImgProp::resolutionUnitText(0), "No absolute unit");
    EXPECT_EQ(frmImgProp::resolutionUnitText(1), "None");
    EXPECT_EQ(frmImgProp::resolutionUnitText(2), "Inches");
    EXPECT_EQ(frmImgProp::resolutionUnitText(3), "Centimeters");
    EXPECT_EQ(frmImgProp::resolutionUnitText(4), "");
}

TEST(ImagePropertiesDialog, ANewImageIsUntitled)
{
    resetSharedState();
    ScriptedDialogs script;
    frmImgClnt window;
    window.show();
    ASSERT_TRUE(window.fnNewImgFile(640, 480, 24, 0xFFFFFF));
    QStringList shown;
    script.onModal([&](QDialog *d) {
        for (const char *name : {"lblFileName", "lblFileFormat", "lblFileSize", "lblNumPages", "lblImgWidth",
                                 "lblImgHeight", "lblBPP"})
            shown << label(d, name);
        return int(QDialog::Accepted);
    });
    window.mnuFileProperties_Click();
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
    EXPECT_EQ(bytes.mid(6, 5), QByteArray("JFIF\0", 5));
    bytes[13] = 0;                                       // units: none, aspect ratio only
    bytes[14] = 0; bytes[15] = 1; bytes[16] = 0; bytes[17] = 1;   // 1 x 1
    file.seek(0);
    file.write(bytes);
    return path;
}

} // namespace

TEST(ImagePropertiesDialog, AJpegWithoutADensityUnitSaysItsResolutionIsNotGiven)
{
    const QString path = jpegWithoutADensityUnit();
    frmImgProp d(PropertiesSubject{path, 8, 0, {}});
    EXPECT_EQ(label(&d, "lblResUnit"), "None");
    EXPECT_EQ(label(&d, "lblXRes"), "Not given");
    EXPECT_EQ(label(&d, "lblYRes"), "Not given");
}

TEST(ImagePropertiesDialog, AResolutionInInchesIsShown)
{
    const QString path = scratchPath("fax.tif");
    writeFaxTiff(path, 1);
    frmImgProp d(PropertiesSubject{path, 15, 0, {}});
    EXPECT_EQ(label(&d, "lblResUnit"), "Inches");
    EXPECT_EQ(label(&d, "lblXRes"), "200");
    EXPECT_EQ(label(&d, "lblYRes"), "200");
}
