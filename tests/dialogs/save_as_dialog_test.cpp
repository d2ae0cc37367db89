/*
 * Tests the Save As dialog (frmImgSvSettings), both on its own and driven from the main window
 * (frmImgClnt), including its extension rule, format list, per-format option defaults and notes,
 * path checks, and the warnings shown before a lossy, one-page or unwritable format is used.
 * Window tests script every modal step through ScriptedDialogs: message answers and typed text are
 * queued with answerMessage or answerText, and onModal sets the callback that fills the dialog.
 * All of this must be set up before the menu handler that opens the dialog is called. After a
 * save, the tests check the shared modVars state and inspect the file written, either by reloading
 * it through imaging::loadPage, by reading its first bytes, or by running the external tiffinfo
 * and identify tools.
 */
#include "common/modVars.h"
#include "dialogs/BitonalWarning.h"
#include "dialogs/frmImgSvSettings.h"
#include "document/frmImgClnt.h"
#include "platform/codec/ImageCodec.h"
#include "platform/view/ImageView.h"
#include "support/DocumentDialogDrivers.h"
#include "support/DocumentFixtures.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QScreen>

#include <gtest/gtest.h>

#include <memory>

using dialogs::Answer;

namespace {

// Finds the tool on PATH and returns its standard output followed by its standard error, so a line
// printed on either stream can be searched. When the tool is not installed the result is empty,
// and the callers' contains() checks then fail instead of crashing.
QString runTool(const QString &tool, const QStringList &arguments)
{
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        return {};
    QProcess run;
    run.start(program, arguments);
    // Waits at most 20000 ms; if the tool runs longer, only what it has printed so far is
    // returned.
    run.waitForFinished(20000);
    return QString::fromLocal8Bit(run.readAllStandardOutput() + run.readAllStandardError());
}

// Picks the entry whose text matches item exactly, since findText matches exact and case-sensitive
// by default.
void choose(QComboBox *list, const QString &item)
{
    const int index = list->findText(item);
    // A failed ASSERT in a void helper returns only from this helper, not from the test, so the
    // test goes on with the old selection.
    ASSERT_GE(index, 0) << item.toStdString();
    list->setCurrentIndex(index);
}

// The main window with a new colour image, saved through File, Save As.
class SaveAsDialogTest : public ::testing::Test {
protected:
    // Every window test starts here, so the shared state that earlier tests changed is reset
    // before the window is built over it.
    void SetUp() override
    {
        resetSharedState();
        window = std::make_unique<frmImgClnt>();
        window->show();
        // Lets the show take effect before a test drives the menus.
        QApplication::processEvents();
    }

    // The new page is 64 by 48 at 24 bits per pixel, which the CCITT warning text later quotes.
    void newColourImage() { ASSERT_TRUE(window->fnNewImgFile(64, 48, 24, 0xCC6633)); }

    // Declared before window, so it is destroyed after the window and stays alive for anything the
    // window does while closing.
    ScriptedDialogs script;
    std::unique_ptr<frmImgClnt> window;
};

} // namespace

// From the cases, the rule is that the format's extension is appended unless the typed name
// already ends in it, ignoring case. Another format's extension, or ".tiff" for code 4, still gets
// ".tif" added. A dot in the folder name does not count as an extension, a trailing slash on the
// folder gives no double slash, and leading blanks in the name are kept.
TEST(SaveAsExtensionRule, AddsTheFormatsExtensionUnlessTheNameEndsInIt)
{
    struct Case {
        const char *folder;
        const char *typed;
        int code;
        const char *path;
    };
    // Each case is folder, typed name and format code, then the expected path; for example "a.jpg"
    // with code 4 gives "a.jpg.tif", because only the TIFF extension counts for that code.
    const Case cases[] = {
        {"/tmp/x", "a.jpg", 4, "/tmp/x/a.jpg.tif"},
        {"/tmp/x", "A.TIF", 4, "/tmp/x/A.TIF"},
        {"/tmp/x", "a", 10, "/tmp/x/a.png"},
        {"/tmp/x", "a.tiff", 4, "/tmp/x/a.tiff.tif"},
        {"/tmp/my.pics", "scan", 4, "/tmp/my.pics/scan.tif"},
        {"/", "root", 8, "/root.jpg"},
        {"/tmp/x/", "photo.Jpg", 8, "/tmp/x/photo.Jpg"},
        {"/tmp/x", "  lead", 5, "/tmp/x/  lead.bmp"},
        {"/tmp/x", "page.pbm", 23, "/tmp/x/page.pbm"},
        {"/tmp/x", "many.dcx", 24, "/tmp/x/many.dcx"},
    };
    for (const Case &c : cases) {
        // The streamed folder and name identify which case failed.
        EXPECT_EQ(frmImgSvSettings::fnApplyExtensionRule(c.folder, c.typed, c.code), QString::fromLatin1(c.path))
            << c.folder << " + " << c.typed;
    }
}

// With several pages, the DCX entry is inserted at index 11, which moves EPIC down and raises the
// count from 14 to 15.
TEST(SaveAsFormatList, OffersDcxOnlyForSeveralPages)
{
    frmImgSvSettings one(SaveAsDocument{1, QDir::tempPath()});
    EXPECT_EQ(one.cmbFormat->count(), 14);
    EXPECT_EQ(one.cmbFormat->itemText(11), "25 EPIC - Enhanced PIC");
    frmImgSvSettings three(SaveAsDocument{3, QDir::tempPath()});
    EXPECT_EQ(three.cmbFormat->count(), 15);
    EXPECT_EQ(three.cmbFormat->itemText(11), "24 DCX - Zsoft Multiple Page");
    // No format is chosen when the dialog opens, so both Save and Options stay disabled until one
    // is picked.
    EXPECT_EQ(three.cmbFormat->currentIndex(), -1);
    EXPECT_FALSE(three.cmdSave->isEnabled());
    EXPECT_FALSE(three.cmdOptions->isEnabled());
}

TEST(SaveAsOptions, EachFormatStartsFromItsDefaults)
{
    frmImgSvSettings d(SaveAsDocument{1, QDir::tempPath()});
    // A name made only of blanks must not enable Save, even once a format is chosen.
    d.txtFileName->setText(QStringLiteral("   "));
    // Format 3 is GIF, as the GIF defaults and the enabled GIF frame checked below show.
    d.selectFormat(3);
    EXPECT_FALSE(d.cmdSave->isEnabled()) << "a name of blanks only";
    d.txtFileName->setText(QStringLiteral("x"));
    EXPECT_TRUE(d.cmdSave->isEnabled());
    EXPECT_EQ(d.cmbGIFType->currentText(), "0 GIF89a");
    EXPECT_EQ(d.cmbGIFInterlace->currentText(), "TRUE");
    EXPECT_EQ(d.cmbTransparent->currentText(), "FALSE");
    EXPECT_TRUE(d.fraGIF->isEnabled());
    EXPECT_FALSE(d.fraJPG->isEnabled());

    // Switching to JPEG gives its defaults of 11 for chrominance and 8 for luminance, and clears
    // the GIF combos to no selection.
    d.selectFormat(8);
    EXPECT_EQ(d.sldChrom->value(), 11);
    EXPECT_EQ(d.sldLuminance->value(), 8);
    EXPECT_EQ(d.cmbSubSampling->currentText(), "2 Both");
    EXPECT_EQ(d.cmbGIFType->currentIndex(), -1) << "the GIF frame is neutral again";

    // Opening the options panel changes the button text to "<<"; choosing another format closes
    // the panel and sets the text back to ">>".
    d.cmdOptions_Click();
    EXPECT_TRUE(d.optionsShown());
    EXPECT_EQ(d.cmdOptions->text(), "&Options <<");
    d.selectFormat(10);
    EXPECT_FALSE(d.optionsShown()) << "a new format closes the panel";
    EXPECT_EQ(d.cmdOptions->text(), "&Options >>");
    // Under PNG the JPEG slider is back at 0 and the JPEG grey-scale combo has no selection.
    EXPECT_EQ(d.sldChrom->value(), 0);
    EXPECT_EQ(d.cmbGrayScale->currentIndex(), -1);
    EXPECT_EQ(d.cmbPNGInterlace->currentText(), "FALSE");

    // TIFF starts with Group 4 compression, and its JPEG frame stays disabled until JPEG
    // compression is chosen. The luminance slider then shows the JPEG default of 8.
    d.selectFormat(4);
    EXPECT_EQ(d.cmbCompression->currentText(), "3 CCITT Group 4 Fax (2D)");
    EXPECT_FALSE(d.fraJPG->isEnabled());
    choose(d.cmbCompression, QStringLiteral("6 JPEG"));
    EXPECT_TRUE(d.fraJPG->isEnabled()) << "JPEG compression takes the JPEG options";
    EXPECT_EQ(d.sldLuminance->value(), 8);

    // BMP has no options, so Options is disabled, while Save stays enabled because the name "x" is
    // still typed.
    d.selectFormat(5);
    EXPECT_FALSE(d.cmdOptions->isEnabled());
    EXPECT_TRUE(d.cmdSave->isEnabled());
}

// Clicking a file puts its base name in the name box. If its extension belongs to a listed format,
// that format is selected along with its defaults, such as JPEG sub-sampling.
TEST(SaveAsOptions, ClickingAFileTakesItsNameAndFormat)
{
    frmImgSvSettings d(SaveAsDocument{1, QDir::tempPath()});
    d.fleSave_Click(QStringLiteral("photo.JPEG"));
    EXPECT_EQ(d.txtFileName->text(), "photo");
    EXPECT_EQ(d.cmbFormat->currentText(), "8  JPG, JIF Compliant JPEG");
    EXPECT_EQ(d.cmbSubSampling->currentText(), "2 Both");
    // A name with no extension leaves the current format alone.
    d.fleSave_Click(QStringLiteral("readme"));
    EXPECT_EQ(d.txtFileName->text(), "readme");
    EXPECT_EQ(d.cmbFormat->currentText(), "8  JPG, JIF Compliant JPEG") << "no extension keeps the format";
    // The extension is still stripped from the name, but ".tiff" matches no entry, so JPEG stays
    // selected.
    d.fleSave_Click(QStringLiteral("old.tiff"));
    EXPECT_EQ(d.txtFileName->text(), "old");
    EXPECT_EQ(d.cmbFormat->currentText(), "8  JPG, JIF Compliant JPEG") << "TIFF is no extension of the list";
}

// Each TIFF compression maps to its own CurFileType code, and tiffinfo must report the matching
// scheme and photometric line. The four CCITT cases turn the 24-bit page into black and white, so
// they warn first and are answered OK.
TEST_F(SaveAsDialogTest, TiffCompressionsAreWrittenAsChosen)
{
    struct Case {
        const char *compression;
        int fileType;
        bool warned;
        const char *scheme;
        const char *photometric;
    };
    const Case cases[] = {
        {"0 Uncompressed", 4, false, "Compression Scheme: None", "Photometric Interpretation: RGB"},
        {"5 Pack Bits", 17, false, "Compression Scheme: PackBits", "Photometric Interpretation: RGB"},
        {"7 Deflate", 19, false, "Deflate", "Photometric Interpretation: RGB"},
        {"6 JPEG", 18, false, "Compression Scheme: JPEG", "YCbCr"},
        {"1 CCITT RLE", 13, true, "Compression Scheme: CCITT RLE", "min-is-white"},
        {"2 CCITT Group 3 Fax (1D)", 14, true, "Compression Scheme: CCITT Group 3", "min-is-white"},
        {"3 CCITT Group 4 Fax (2D)", 15, true, "Compression Scheme: CCITT Group 4", "min-is-white"},
        {"8 CCITT Group 3 Fax (2D)", 26, true, "Compression Scheme: CCITT Group 3", "min-is-white"},
    };
    // The counter gives each case its own file name, so no overwrite question is ever asked.
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.compression);
        // Each case starts with a fresh colour page, because the previous document is closed at
        // the end of the loop.
        newColourImage();
        const QString path = scratchPath(QStringLiteral("page%1.tif").arg(++n));
        // An answer is queued only where a warning is expected; the count check below proves that
        // no other case asks anything.
        if (c.warned)
            script.answerMessage(Answer::OK);
        // The driver fills the dialog with the path and TIFF format 4, and the callback picks this
        // case's compression.
        script.onModal(saveAsWith(path, 4, [&](frmImgSvSettings &d) { choose(d.cmbCompression, QString::fromLatin1(c.compression)); }));
        window->mnuFileSaveAs_Click();
        EXPECT_EQ(script.shownMessages().size(), c.warned ? 1u : 0u);
        // Clears both the shown messages and any unused answer, so the next case's count starts
        // from zero.
        script.clear();
        EXPECT_EQ(modVars.CurFileType, c.fileType);
        EXPECT_EQ(modVars.CurFileName, path);
        const QString info = runTool(QStringLiteral("tiffinfo"), {path});
        EXPECT_TRUE(info.contains(QString::fromLatin1(c.scheme))) << info.toStdString();
        // JPEG compression is expected to write YCbCr, and every CCITT scheme min-is-white.
        EXPECT_TRUE(info.contains(QString::fromLatin1(c.photometric))) << info.toStdString();
        // Closes the document before the next case opens a new one.
        window->fnCloseFile(true);
    }
}

// Cancel on the bitonal warning must leave the dialog open, write no file, and keep the page's
// colours.
TEST_F(SaveAsDialogTest, ColourToCcittWarnsAndCancelWritesNothing)
{
    newColourImage();
    const QString path = scratchPath(QStringLiteral("colour_to_fax.tif"));
    script.answerMessage(Answer::Cancel);
    // The dialog is driven by hand here so the test can watch what cmdSave_Click does after the
    // warning is cancelled.
    script.onModal([&](QDialog *dialog) {
        auto *d = qobject_cast<frmImgSvSettings *>(dialog);
        d->setFolder(scratchPath());
        d->txtFileName->setText(QStringLiteral("colour_to_fax"));
        d->selectFormat(4);
        d->cmdSave_Click();
        EXPECT_FALSE(d->isHidden() && d->result() == QDialog::Accepted) << "the dialog stays for another choice";
        // The callback's return value stands for the dialog's exec result, so Rejected makes the
        // window save nothing.
        return int(QDialog::Rejected);
    });
    window->mnuFileSaveAs_Click();
    const auto messages = script.shownMessages();
    ASSERT_EQ(messages.size(), 1u);
    // Lines in message texts are separated by "\r"; this message names both the compression and
    // the page's depth.
    EXPECT_EQ(messages[0].text, "TIFF with CCITT Group 4 Fax (2D) compression stores black and white only.\r"
                                "The image has 24 bits per pixel: its colours and shades of grey will be lost, "
                                "every pixel becomes black or white.\rDo you want to continue?");
    EXPECT_EQ(messages[0].title, "Warning");
    EXPECT_EQ(messages[0].buttons, dialogs::Buttons::OKCancel);
    EXPECT_FALSE(QFile::exists(path));
    // The new image was never saved, so no current file name is set.
    EXPECT_TRUE(modVars.CurFileName.isEmpty());
    EXPECT_EQ(window->ixMain()->BitsPerPixel(), 24) << "the open page keeps its colours";
}

// A plain Save of a fax TIFF, with no dialog, must warn about an appended colour page and write
// nothing when cancelled.
TEST_F(SaveAsDialogTest, ColourPageInAFaxTiffWarnsOnPlainSave)
{
    const QString path = scratchPath(QStringLiteral("fax.tif"));
    // A two-page fax TIFF; with the appended JPEG page the document has three pages.
    writeFaxTiff(path, 2);
    window->fnOpenImgFile(path);
    const QString jpeg = scratchPath(QStringLiteral("colour.jpg"));
    writeJpeg(jpeg, 64, 48);
    // The queued text answers the append prompt with the JPEG's path, and importPages picks its
    // page index 0.
    script.answerText(jpeg);
    script.onModal(importPages({0}, false));
    window->mnuEditAppend_Click();
    ASSERT_EQ(window->pageCount(), 3);
    // Takes a snapshot of the file's bytes, so the test can show that Cancel leaves it unchanged.
    const QByteArray before = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    script.answerMessage(Answer::Cancel);
    window->mnuFileSave_Click();
    ASSERT_EQ(script.shownMessages().size(), 1u);
    EXPECT_TRUE(script.shownMessages()[0].text.startsWith("TIF - CCITT Group 4 Fax stores black and white only."));
    EXPECT_TRUE(script.shownMessages()[0].text.contains("\rpage 3 (24 bits per pixel)\r"))
        << script.shownMessages()[0].text.toStdString();
    // The document is still marked modified after the cancelled save.
    EXPECT_TRUE(modVars.ImageModified);
    QFile after(path);
    after.open(QIODevice::ReadOnly);
    EXPECT_EQ(after.readAll(), before) << "Cancel writes nothing";
}

// A TIFF whose page 1 is Group 4 is saved in place as Group 4, every page of it: the
// warning names each page that loses its colours, not only the shown page's depth.
TEST_F(SaveAsDialogTest, SavingAMixedFaxTiffInPlaceNamesEveryPageThatLosesColours)
{
    // Builds a five-page TIFF: a one-page fax, followed by pages of 8, 24, 4 and 8 bits per pixel,
    // appended with non-CCITT compression.
    const QString path = scratchPath(QStringLiteral("mixed.tif"));
    writeFaxTiff(path, 1);
    QImage grey(120, 80, QImage::Format_Grayscale8);
    grey.fill(128);
    QImage colour(120, 80, QImage::Format_RGB32);
    colour.fill(qRgb(200, 30, 30));
    QImage palette(120, 80, QImage::Format_Indexed8);   // three colours: written in 4 bits
    palette.setColorTable({qRgb(255, 255, 255), qRgb(0, 128, 0), qRgb(0, 0, 255)});
    // Every pixel takes palette entry 1, so the page stays a three-colour palette image.
    palette.fill(1);
    for (const QImage &page : {grey, colour, palette, grey}) {
        imaging::SaveOptions options;
        options.fileType = 4;
        options.append = true;
        options.tiffCompression = 7;
        ASSERT_TRUE(imaging::savePage(path, rasterFromImage(page), options).ok());
    }
    window->fnOpenImgFile(path);
    ASSERT_EQ(window->pageCount(), 5);
    // The file type is taken from page 1 alone, so a save in place re-encodes all five pages as
    // Group 4.
    ASSERT_EQ(modVars.CurFileType, 15) << "the file counts as Group 4, by its first page";
    const QByteArray before = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    // Only a document that differs from its file is written; the shown fax page stays 1-bit.
    window->mnuToolsFlip_Click();

    script.answerMessage(Answer::Cancel);
    // Pages of the same depth share one line, and the lines run in order of their first page:
    // pages 2 and 5, then 3, then 4. The 1-bit page 1 is not listed.
    window->mnuFileSave_Click();
    ASSERT_EQ(script.shownMessages().size(), 1u);
    EXPECT_EQ(script.shownMessages()[0].text.toStdString(),
              "TIF - CCITT Group 4 Fax stores black and white only.\r"
              "Colours and shades of grey will be lost, every pixel becoming black or white, on:\r"
              "pages 2 and 5 (8 bits per pixel)\r"
              "page 3 (24 bits per pixel)\r"
              "page 4 (4 bits per pixel)\r"
              "Do you want to continue?");
    QFile after(path);
    after.open(QIODevice::ReadOnly);
    EXPECT_EQ(after.readAll(), before) << "Cancel writes nothing";
}

namespace {

// A 1-bit PNG (Qt's writer) of the two colours: zero on the left half, one on the right.
QString writeTwoColourPng(const QString &name, QRgb zero, QRgb one)
{
    // A 60-by-40 image, so columns 0 to 29 hold index 0 and columns 30 to 59 hold index 1.
    QImage page(60, 40, QImage::Format_Mono);
    page.setColorTable({zero, one});
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            page.setPixel(x, y, x < page.width() / 2 ? 0 : 1);
    const QString path = scratchPath(name);
    // EXPECT is used rather than ASSERT, because gtest's ASSERT can only be used in a function
    // returning void.
    EXPECT_TRUE(page.save(path, "PNG"));
    return path;
}

// The exact warning text for a 1-bit page whose two colours are not black and white, shared by the
// cases that warn.
constexpr const char *kTwoColourLoss = "TIFF with CCITT Group 4 Fax (2D) compression stores black and white only.\r"
                                       "The image has 1 bit per pixel in two colours that are not black and white: "
                                       "its colours will be lost, every pixel becomes black or white.\r"
                                       "Do you want to continue?";

} // namespace

// Black and white either way round is what a fax format stores; two other colours are lost
// there, and the user is asked first.
TEST_F(SaveAsDialogTest, OneBitPageOfTwoColoursWarnsBeforeAFaxFormat)
{
    // A 1-bit page warns before a Group 4 TIFF only when its two colours are not black and white;
    // either order of black and white passes without a question.
    struct Case {
        const char *name;
        QRgb zero;
        QRgb one;
        bool warns;
    };
    const Case cases[] = {
        {"green-red", qRgb(0, 128, 0), qRgb(255, 0, 0), true},
        {"light-dark-grey", qRgb(200, 200, 200), qRgb(60, 60, 60), true},
        {"white-black", qRgb(255, 255, 255), qRgb(0, 0, 0), false},
        {"black-white", qRgb(0, 0, 0), qRgb(255, 255, 255), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The script is reused across cases, so each case clears what the previous one showed.
        script.clear();
        window->fnOpenImgFile(writeTwoColourPng(QStringLiteral("%1.png").arg(QLatin1String(c.name)), c.zero, c.one));
        ASSERT_EQ(window->ixMain()->BitsPerPixel(), 1);
        const QString path = scratchPath(QStringLiteral("%1.tif").arg(QLatin1String(c.name)));
        // Removes a file left by an earlier run, so no overwrite question joins the message count.
        QFile::remove(path);
        if (c.warns)
            script.answerMessage(Answer::OK);
        // Format 4 with the dialog's default compression, which is CCITT Group 4.
        script.onModal(saveAsWith(path, 4));
        window->mnuFileSaveAs_Click();
        const auto messages = script.shownMessages();
        ASSERT_EQ(messages.size(), c.warns ? 1u : 0u);
        if (c.warns) {
            EXPECT_EQ(messages[0].text.toStdString(), kTwoColourLoss);
            EXPECT_EQ(messages[0].buttons, dialogs::Buttons::OKCancel);
        }
        // Written as asked: black and white, with the darker colour as ink.
        const Result<imaging::DecodedPage> written = imaging::loadPage(path, {});
        ASSERT_TRUE(written.ok()) << written.error().toStdString();
        const QImage page = written->raster.image;
        // The darker colour becomes black. Green (0,128,0) has qGray 64 and red has 87, so the
        // left half is ink; for 200 grey against 60 grey, the right half is ink.
        const bool zeroIsInk = qGray(c.zero) < qGray(c.one);
        // (5,5) lies in the left half, written from colour zero, and (55,5) in the right half,
        // from colour one.
        EXPECT_EQ(page.pixel(5, 5), zeroIsInk ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        EXPECT_EQ(page.pixel(55, 5), zeroIsInk ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        window->fnCloseFile(true);
    }
}

// Like the JPEG case above, but the appended page is 1-bit green and red, so only the two-colour
// wording can name it.
TEST_F(SaveAsDialogTest, OneBitPageOfTwoColoursInAFaxTiffWarnsOnPlainSave)
{
    const QString path = scratchPath(QStringLiteral("fax.tif"));
    writeFaxTiff(path, 2);
    window->fnOpenImgFile(path);
    script.answerText(writeTwoColourPng(QStringLiteral("green-red.png"), qRgb(0, 128, 0), qRgb(255, 0, 0)));
    script.onModal(importPages({0}, false));
    window->mnuEditAppend_Click();
    ASSERT_EQ(window->pageCount(), 3);
    // Page 1 shown: the appended page is known from its file alone.
    window->ixTmb_Click(0);
    const QByteArray before = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    script.answerMessage(Answer::Cancel);
    window->mnuFileSave_Click();
    ASSERT_EQ(script.shownMessages().size(), 1u);
    EXPECT_EQ(script.shownMessages()[0].text,
              "TIF - CCITT Group 4 Fax stores black and white only.\r"
              "Colours and shades of grey will be lost, every pixel becoming black or white, on:\r"
              "page 3 (1 bit per pixel in two colours that are not black and white)\r"
              "Do you want to continue?");
    // Cancel leaves the document modified and its file unchanged.
    EXPECT_TRUE(modVars.ImageModified);
    QFile after(path);
    after.open(QIODevice::ReadOnly);
    EXPECT_EQ(after.readAll(), before) << "Cancel writes nothing";
}

// Each slider value, grey-scale, progressive and sub-sampling choice must show up in identify's
// verbose report of the written JPEG.
TEST_F(SaveAsDialogTest, JpegOptionsReachTheFile)
{
    struct Case {
        int luminance;
        const char *grey;
        const char *progressive;
        const char *subsampling;
        const char *quality;
        const char *interlace;
        const char *sampling;
        const char *colourspace;
    };
    // A factor of 8 on both sliders is expected to read as quality 90, and 40 as quality 50. With
    // grey-scale, there is one sampled channel.
    const Case cases[] = {
        {8, "FALSE", "FALSE", "2 Both", "Quality: 90", "Interlace: None", "sampling-factor: 2x2,1x1,1x1", "Colorspace: sRGB"},
        {40, "FALSE", "TRUE", "0 None", "Quality: 50", "Interlace: JPEG", "sampling-factor: 1x1,1x1,1x1", "Colorspace: sRGB"},
        {8, "TRUE", "FALSE", "2 Both", "Quality: 90", "Interlace: None", "sampling-factor: 1x1", "Colorspace: Gray"},
    };
    int n = 0;
    for (const Case &c : cases) {
        newColourImage();
        const QString path = scratchPath(QStringLiteral("photo%1.jpg").arg(++n));
        script.onModal(saveAsWith(path, 8, [&](frmImgSvSettings &d) {
            // Both tables alike, so identify's estimate is the quality the factor stands for.
            d.sldLuminance->setValue(c.luminance);
            d.sldChrom->setValue(c.luminance);
            // Grey-scale is expected to give a Gray colour space with a single 1x1 sampling
            // factor, whatever the sub-sampling choice.
            choose(d.cmbGrayScale, QString::fromLatin1(c.grey));
            choose(d.cmbProgressive, QString::fromLatin1(c.progressive));
            choose(d.cmbSubSampling, QString::fromLatin1(c.subsampling));
        }));
        window->mnuFileSaveAs_Click();
        const QString info = runTool(QStringLiteral("identify"), {QStringLiteral("-verbose"), path});
        // Each expected line is checked separately, so a failure names the line that was missing.
        for (const char *expected : {c.quality, c.interlace, c.sampling, c.colourspace})
            EXPECT_TRUE(info.contains(QString::fromLatin1(expected))) << "case " << n << ": " << expected;
        window->fnCloseFile(true);
    }
}

TEST_F(SaveAsDialogTest, GifPngAndPortableMapOptionsReachTheFile)
{
    struct Case {
        int code;
        const char *name;
        // A pointer to a member lets one table pick a different combo box of the dialog for each
        // format.
        QComboBox *frmImgSvSettings::*list;
        const char *item;
        const char *identifyLine;   // empty: check the file's magic instead
        const char *magic;
    };
    const Case cases[] = {
        {10, "plain.png", &frmImgSvSettings::cmbPNGInterlace, "FALSE", "Interlace: None", ""},
        {10, "laced.png", &frmImgSvSettings::cmbPNGInterlace, "TRUE", "Interlace: PNG", ""},
        {3, "laced.gif", &frmImgSvSettings::cmbGIFInterlace, "TRUE", "Interlace: GIF", ""},
        {3, "plain.gif", &frmImgSvSettings::cmbGIFInterlace, "FALSE", "Interlace: None", ""},
        {21, "binary.ppm", &frmImgSvSettings::cmbPPMType, "0 Binary", "", "P6"},
        {21, "ascii.ppm", &frmImgSvSettings::cmbPPMType, "1 ASCII", "", "P3"},
        {22, "binary.pgm", &frmImgSvSettings::cmbPGMType, "0 Binary", "", "P5"},
        {22, "ascii.pgm", &frmImgSvSettings::cmbPGMType, "1 ASCII", "", "P2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        newColourImage();
        const QString path = scratchPath(QString::fromLatin1(c.name));
        // The callback picks this case's item in the combo the table names.
        script.onModal(saveAsWith(path, c.code, [&](frmImgSvSettings &d) { choose(d.*c.list, QString::fromLatin1(c.item)); }));
        window->mnuFileSaveAs_Click();
        // A non-empty identify line picks the identify check; otherwise the case falls through to
        // the file's magic bytes.
        if (*c.identifyLine) {
            const QString info = runTool(QStringLiteral("identify"), {QStringLiteral("-verbose"), path});
            EXPECT_TRUE(info.contains(QString::fromLatin1(c.identifyLine))) << info.left(2000).toStdString();
        } else {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            // The first two bytes of a Netpbm file are its magic: P6 and P3 for binary and ASCII
            // PPM, P5 and P2 for PGM.
            EXPECT_EQ(f.read(2), QByteArray(c.magic));
        }
        window->fnCloseFile(true);
    }
}

// A colour page saved as ASCII PBM warns that only black and white is kept, then, once answered
// OK, writes a file starting with "P1".
TEST_F(SaveAsDialogTest, AsciiPbmOfAColourPageWarnsThenWritesP1)
{
    newColourImage();
    const QString path = scratchPath(QStringLiteral("ascii.pbm"));
    script.answerMessage(Answer::OK);
    script.onModal(saveAsWith(path, 23, [](frmImgSvSettings &d) { choose(d.cmbPBMType, QStringLiteral("1 ASCII")); }));
    window->mnuFileSaveAs_Click();
    ASSERT_EQ(script.shownMessages().size(), 1u);
    EXPECT_TRUE(script.shownMessages()[0].text.startsWith("PBM - Portable Bitmap stores black and white only."));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.read(2), QByteArray("P1"));
}

TEST_F(SaveAsDialogTest, OnePageFormatShowsPageOneThenDropsTheOthers)
{
    const QString path = scratchPath(QStringLiteral("three.tif"));
    writeFaxTiff(path, 3);
    window->fnOpenImgFile(path);
    // Shows page 3, so the test can prove that page 1, not the shown page, is the one kept.
    window->ixTmb_Click(2);
    const QString png = scratchPath(QStringLiteral("first.png"));

    // No keeps the document and the dialog.
    script.answerMessage(Answer::No);
    script.onModal([&](QDialog *dialog) {
        auto *d = qobject_cast<frmImgSvSettings *>(dialog);
        d->setFolder(scratchPath());
        d->txtFileName->setText(QStringLiteral("first"));
        d->selectFormat(10);
        // The one-page question comes from the Save click; answering No keeps the dialog
        // unaccepted.
        d->cmdSave_Click();
        EXPECT_NE(d->result(), int(QDialog::Accepted));
        return int(QDialog::Rejected);
    });
    window->mnuFileSaveAs_Click();
    // The document keeps all three pages and its TIFF name.
    EXPECT_EQ(window->pageCount(), 3);
    EXPECT_EQ(modVars.CurFileName, path);
    ASSERT_EQ(script.shownMessages().size(), 1u);
    EXPECT_EQ(script.shownMessages()[0].text, "The format you have chosen does not support multi-page images.\r"
                                              "All pages other than the first page will be discarded!\r"
                                              "Do you want to continue?");
    // Clears the first attempt's messages before the second.
    script.clear();

    script.answerMessage(Answer::Yes);
    script.onModal(saveAsWith(png, 10));
    window->mnuFileSaveAs_Click();
    // After Yes, the other pages are dropped, the current page is 0, and the current file becomes
    // the PNG.
    EXPECT_EQ(window->pageCount(), 1);
    EXPECT_EQ(modVars.CurPage, 0);
    EXPECT_EQ(modVars.CurFileName, png);
    // The shown page carries the mark the fixture gave page 1, and the PNG reloaded below carries
    // the same mark.
    EXPECT_EQ(faxPageMark(window->ixMain()->CopyImageHandle().image), 10) << "page 1 is what remains";
    const Result<imaging::DecodedPage> written = imaging::loadPage(png, {1, {}});
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(faxPageMark(written->raster.image), 10);
}

// No to the overwrite question keeps the old file's bytes. Enter pressed afterwards in the Save In
// box must not save a second time or ask again.
TEST_F(SaveAsDialogTest, OverwriteNoKeepsTheOldPathAndEnterInTheSaveInBoxThenSavesNothing)
{
    newColourImage();
    const QString existing = scratchPath(QStringLiteral("taken.bmp"));
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Content unlike any image, so any overwrite would be seen.
    f.write("keep");
    f.close();
    script.answerMessage(Answer::No);
    script.onModal([&](QDialog *dialog) {
        auto *d = qobject_cast<frmImgSvSettings *>(dialog);
        d->setFolder(scratchPath());
        d->txtFileName->setText(QStringLiteral("taken"));
        d->selectFormat(5);
        // The file exists, so this click asks the overwrite question, which the queued No answers.
        d->cmdSave_Click();
        // The user, still in the dialog, presses Enter in the folder box: no second save.
        return driveModal(d, [d] {
            d->show();
            QApplication::processEvents();
            d->txtFolder->setFocus();
            QTest::keyClick(d->txtFolder, Qt::Key_Return);
            // Rejects after 200 ms, which ends the modal loop so the test cannot hang.
            QTimer::singleShot(200, d, &QDialog::reject);
        });
    });
    window->mnuFileSaveAs_Click();
    // Exactly one message proves that Enter in the folder box started no second save.
    ASSERT_EQ(script.shownMessages().size(), 1u) << "only the overwrite question";
    EXPECT_EQ(script.shownMessages()[0].text, "File already exist! Overwrite?");
    EXPECT_EQ(script.shownMessages()[0].title, "Confirmation");
    // The new image was never saved, so it still has no file name.
    EXPECT_TRUE(modVars.CurFileName.isEmpty());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("keep"));
}

// A format that can be chosen but not written is refused with a message, before the one-page
// question and before any page is dropped.
TEST_F(SaveAsDialogTest, FormatsThatCannotBeWrittenAreRefusedBeforeAnythingChanges)
{
    const QString path = scratchPath(QStringLiteral("two.tif"));
    writeFaxTiff(path, 2);
    window->fnOpenImgFile(path);
    // OK dismisses the refusal.
    script.answerMessage(Answer::OK);
    script.onModal([&](QDialog *dialog) {
        auto *d = qobject_cast<frmImgSvSettings *>(dialog);
        d->setFolder(scratchPath());
        d->txtFileName->setText(QStringLiteral("drawing"));
        d->selectFormat(6);
        d->cmdSave_Click();
        // Reports whatever the dialog decided; the checks below expect it not to have accepted.
        return int(d->result() == QDialog::Accepted ? QDialog::Accepted : QDialog::Rejected);
    });
    window->mnuFileSaveAs_Click();
    ASSERT_EQ(script.shownMessages().size(), 1u);
    EXPECT_EQ(script.shownMessages()[0].text, "Image Sorvane cannot write WPG - WordPerfect Bitmap files.\r"
                                              "Please choose another format.");
    // Like the refusal of a format read but never written: no title of its own, no icon.
    EXPECT_EQ(script.shownMessages()[0].title, "");
    EXPECT_EQ(script.shownMessages()[0].icon, dialogs::Icon::None);
    // Both pages remain, so the refusal came before the one-page handling.
    EXPECT_EQ(window->pageCount(), 2) << "no page was dropped";
}

namespace {

// The dialog shown on its own, as a user sees it, over a scratch folder.
struct ShownSaveAsDialog {
    // A one-page document over the scratch folder, shown so that visibility and window geometry
    // are real.
    ShownSaveAsDialog()
        : dialog(SaveAsDocument{1, scratchPath()})
    {
        dialog.show();
        QApplication::processEvents();
    }
    // Closes the dialog when the test ends, including after a failed ASSERT.
    ~ShownSaveAsDialog() { dialog.close(); }
    frmImgSvSettings dialog;
};

// mkpath also creates missing parent folders and succeeds if the folder already exists; the path
// is returned for the caller.
QString madeFolder(const QString &name)
{
    QDir().mkpath(scratchPath(name));
    return scratchPath(name);
}

} // namespace

// The dialog grows when the options panel opens and shrinks back to the same height when it
// closes, with its frame kept inside the screen's available area.
TEST(SaveAsDialogHeight, FollowsThePanelAndStaysOnTheScreen)
{
    ShownSaveAsDialog shown;
    frmImgSvSettings &d = shown.dialog;
    // GIF has options, so the Options button works.
    d.selectFormat(3);
    const int closed = d.height();
    const QRect screen = d.screen()->availableGeometry();
    std::vector<int> heights;
    // Four toggles: open, close, open, close.
    for (int toggle = 0; toggle < 4; ++toggle) {
        d.cmdOptions_Click();
        QApplication::processEvents();
        heights.push_back(d.height());
        EXPECT_TRUE(screen.contains(d.frameGeometry())) << "toggle " << toggle;
    }
    EXPECT_GT(heights[0], closed) << "the panel needs room";
    EXPECT_EQ(heights, std::vector<int>({heights[0], closed, heights[0], closed}));

    // A fifth toggle leaves the panel open, so the format change below must be what closes it.
    d.cmdOptions_Click();
    QApplication::processEvents();
    d.selectFormat(8);
    QApplication::processEvents();
    EXPECT_FALSE(d.optionsShown());
    EXPECT_EQ(d.height(), closed) << "a new format closes the panel and the window with it";
}

// A path typed as the file name replaces the Save In folder; only the extension is added, and no
// message is shown.
TEST(SaveAsDialogPath, ATypedAbsolutePathStandsAlone)
{
    ScriptedDialogs script;
    ShownSaveAsDialog shown;
    frmImgSvSettings &d = shown.dialog;
    d.setFolder(madeFolder(QStringLiteral("documents")));
    const QString elsewhere = madeFolder(QStringLiteral("data"));
    d.txtFileName->setText(elsewhere + QStringLiteral("/new"));
    d.selectFormat(5);
    d.cmdSave_Click();
    EXPECT_EQ(d.result(), int(QDialog::Accepted));
    EXPECT_EQ(d.choice().path.toStdString(), (elsewhere + QStringLiteral("/new.bmp")).toStdString());
    EXPECT_TRUE(script.shownMessages().empty());
}

// Each way of naming a folder that does not exist must show one Error message naming that folder,
// and keep the dialog open with no choice made.
TEST(SaveAsDialogPath, AFolderThatDoesNotExistIsRefusedAndTheDialogStays)
{
    struct Case {
        const char *folder;   // Save In
        const char *typed;    // File Name
    };
    // This folder is never created.
    const QString missing = scratchPath(QStringLiteral("no/such/folder"));
    const QString there = madeFolder(QStringLiteral("there"));
    const Case cases[] = {
        {"there", "no/such/folder/page"},   // relative, through a missing sub-folder
        {"there", "ABSOLUTE"},              // absolute into a missing folder
        {"missing", "page"},                // Save In typed but never gone to
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        ScriptedDialogs script;
        script.answerMessage(Answer::OK);
        ShownSaveAsDialog shown;
        frmImgSvSettings &d = shown.dialog;
        d.setFolder(there);
        // Puts the missing folder in the Save In text without navigating there.
        if (QLatin1String(c.folder) == QLatin1String("missing"))
            d.txtFolder->setText(missing);
        // The placeholder stands for an absolute path into the missing folder, which can only be
        // built at run time from the scratch folder.
        d.txtFileName->setText(QLatin1String(c.typed) == QLatin1String("ABSOLUTE") ? missing + QStringLiteral("/page")
                                                                                   : QString::fromLatin1(c.typed));
        d.selectFormat(5);
        d.cmdSave_Click();
        EXPECT_NE(d.result(), int(QDialog::Accepted));
        EXPECT_TRUE(d.isVisible()) << "the dialog stays open for another choice";
        EXPECT_TRUE(d.choice().path.isEmpty());
        ASSERT_EQ(script.shownMessages().size(), 1u);
        // For the relative name, the missing folder is the sub-path joined to "there"; in the
        // other cases it is the missing folder itself.
        const QString named = QLatin1String(c.typed).startsWith(QLatin1String("no/")) ? there + QStringLiteral("/no/such/folder") : missing;
        EXPECT_EQ(script.shownMessages()[0].text.toStdString(),
                  QStringLiteral("The folder \"%1\" does not exist.\rPlease choose another folder.").arg(named).toStdString());
        EXPECT_EQ(script.shownMessages()[0].title.toStdString(), "Error");
    }
}

// Enter in the Save In box navigates to the typed folder and never saves, even while Save is
// enabled. A missing folder is refused there, with its text selected.
TEST(SaveAsDialogPath, EnterInTheSaveInBoxGoesToTheFolderAndNeverSaves)
{
    ScriptedDialogs script;
    ShownSaveAsDialog shown;
    frmImgSvSettings &d = shown.dialog;
    d.txtFileName->setText(QStringLiteral("page"));
    d.selectFormat(5);
    ASSERT_TRUE(d.cmdSave->isEnabled());
    const QString target = madeFolder(QStringLiteral("target"));
    d.txtFolder->setFocus();
    d.txtFolder->setText(target);
    // Return navigates; Enter, from the keypad, is tested below with a folder that does not exist.
    QTest::keyClick(d.txtFolder, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_NE(d.result(), int(QDialog::Accepted)) << "Enter in the folder box saves nothing";
    EXPECT_TRUE(d.isVisible());
    // The dialog's folder is now the typed target, and no file was written there.
    EXPECT_EQ(d.folder(), target);
    EXPECT_FALSE(QFile::exists(target + QStringLiteral("/page.bmp")));

    // A folder that does not exist is refused where it was typed.
    script.answerMessage(Answer::OK);
    const QString missing = scratchPath(QStringLiteral("nowhere"));
    d.txtFolder->setText(missing);
    QTest::keyClick(d.txtFolder, Qt::Key_Enter);
    QApplication::processEvents();
    EXPECT_NE(d.result(), int(QDialog::Accepted));
    ASSERT_EQ(script.shownMessages().size(), 1u);
    EXPECT_EQ(script.shownMessages()[0].text.toStdString(),
              QStringLiteral("The folder \"%1\" does not exist.\rPlease choose another folder.").arg(missing).toStdString());
    // The typed text is selected, so the user can type over it at once.
    EXPECT_EQ(d.txtFolder->selectedText(), missing) << "the typed folder is selected for correction";
}

// Each slider's label shows its current value, starting from the format's defaults.
TEST(SaveAsOptions, SlidersShowTheirNumbers)
{
    frmImgSvSettings d(SaveAsDocument{1, QDir::tempPath()});
    d.selectFormat(8);
    EXPECT_EQ(d.lblChromValue->text(), "11");
    EXPECT_EQ(d.lblLuminanceValue->text(), "8");
    d.sldChrom->setValue(37);
    d.sldLuminance->setValue(200);
    EXPECT_EQ(d.lblChromValue->text(), "37");
    EXPECT_EQ(d.lblLuminanceValue->text(), "200");
    d.selectFormat(3);
    d.sldRed->setValue(255);
    d.sldGreen->setValue(12);
    d.sldBlue->setValue(3);
    // The three labels joined read "255", "12" and "3".
    EXPECT_EQ(d.lblRedValue->text() + d.lblGreenValue->text() + d.lblBlueValue->text(), "255123");
    // Leaving JPEG resets the chrominance slider, and its label follows.
    EXPECT_EQ(d.lblChromValue->text(), "0") << "the JPEG frame is neutral again";
}

// A note appears only when the chosen variant cannot hold a chosen option, and it disappears once
// that option or variant changes.
TEST(SaveAsOptions, WhatTheChosenVariantCannotHoldIsSaid)
{
    frmImgSvSettings d(SaveAsDocument{1, QDir::tempPath()});
    d.selectFormat(3);
    choose(d.cmbTransparent, QStringLiteral("TRUE"));
    // GIF89a, the default variant, holds transparency, so there is no note.
    EXPECT_TRUE(d.lblGifNote->isHidden());
    choose(d.cmbGIFType, QStringLiteral("1 GIF87a"));
    EXPECT_FALSE(d.lblGifNote->isHidden());
    EXPECT_EQ(d.lblGifNote->text(), "GIF87a has no transparency: every colour is saved as it is.");
    choose(d.cmbTransparent, QStringLiteral("FALSE"));
    EXPECT_TRUE(d.lblGifNote->isHidden());

    d.selectFormat(4);
    choose(d.cmbCompression, QStringLiteral("6 JPEG"));
    // TIFF with JPEG compression forces progressive to FALSE, disables the combo, and explains
    // why.
    EXPECT_FALSE(d.cmbProgressive->isEnabled());
    EXPECT_EQ(d.cmbProgressive->currentText(), "FALSE");
    EXPECT_FALSE(d.lblJpegNote->isHidden());
    EXPECT_EQ(d.lblJpegNote->text(), "TIFF allows no progressive JPEG: the page is written baseline.");
    // Vertical sub-sampling alone adds a second sentence to the note; horizontal does not.
    choose(d.cmbSubSampling, QStringLiteral("3 Vertical"));
    EXPECT_EQ(d.lblJpegNote->text(), "TIFF allows no progressive JPEG: the page is written baseline. "
                                     "Nor does it allow vertical sub-sampling alone: the colours are written "
                                     "without sub-sampling.");
    choose(d.cmbSubSampling, QStringLiteral("1 Horizontal"));
    EXPECT_EQ(d.lblJpegNote->text(), "TIFF allows no progressive JPEG: the page is written baseline.");
    d.selectFormat(8);
    // A JPEG file allows progressive again and needs no note.
    EXPECT_TRUE(d.cmbProgressive->isEnabled());
    EXPECT_TRUE(d.lblJpegNote->isHidden());
    choose(d.cmbSubSampling, QStringLiteral("3 Vertical"));
    EXPECT_TRUE(d.lblJpegNote->isHidden()) << "a JPEG file holds vertical sub-sampling";
}

// Saving as GIF with a transparent colour must make that colour transparent in the file only, and
// leave the open document's pixels unchanged.
TEST_F(SaveAsDialogTest, ATransparentGifColourLeavesTheOpenDocumentItsColours)
{
    QImage page(40, 30, QImage::Format_RGB32);
    page.fill(qRgb(255, 255, 255));
    // The red block covers columns 5 to 19 and rows 5 to 14, so (10,10) is red and (2,2) is white.
    for (int y = 5; y < 15; ++y)
        for (int x = 5; x < 20; ++x)
            page.setPixel(x, y, qRgb(255, 0, 0));
    const QString png = scratchPath(QStringLiteral("blocks.png"));
    ASSERT_TRUE(page.save(png));
    window->fnOpenImgFile(png);
    const QString gif = scratchPath(QStringLiteral("blocks.gif"));
    script.onModal(saveAsWith(gif, 3, [](frmImgSvSettings &d) {
        choose(d.cmbTransparent, QStringLiteral("TRUE"));
        // Sets the transparent colour; the checks below expect the block's red to become
        // transparent in the file.
        d.sldRed->setValue(255);
    }));
    window->mnuFileSaveAs_Click();
    ASSERT_EQ(modVars.CurFileName, gif);
    // Converted to ARGB32 so pixel() returns full ARGB values to compare with qRgb, which carries
    // alpha 255.
    const QImage shown = window->ixMain()->CopyImageHandle().image.convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(shown.pixel(10, 10), qRgb(255, 0, 0)) << "the open document keeps its red";
    EXPECT_EQ(shown.pixel(2, 2), qRgb(255, 255, 255));
    const Result<imaging::DecodedPage> written = imaging::loadPage(gif, {1, {}});
    ASSERT_TRUE(written.ok());
    const QImage file = written->raster.image.convertToFormat(QImage::Format_ARGB32);
    // In the file, only the red pixel has alpha 0; the white background stays opaque.
    EXPECT_EQ(qAlpha(file.pixel(10, 10)), 0) << "the file marks the red transparent";
    EXPECT_EQ(file.pixel(2, 2), qRgb(255, 255, 255));
}
