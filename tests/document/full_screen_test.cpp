/*
 * Tests View > Full Screen by running the full-screen dialog as a scripted modal: a callback
 * drives it with keys and clicks, and Esc closes it if the callback left it open. The fixture
 * opens fax TIFFs from writeFaxTiff, whose page n carries a mark that faxPageMark reads back as n
 * * 10, so the mark divided by 10 gives the page shown. The main window's page, its marked
 * thumbnail and its view are checked after each close, because the main window takes up the page
 * the full-screen view ended on. Other tests check the zoom limit, the fit into the band below the
 * message line, grey-level reduction, per-page annotation layers, unstored edits, key releases and
 * menu enabling.
 */
#include "common/modVars.h"
#include "platform/Twips.h"
#include "document/frmFullScreen.h"
#include "document/frmImgClnt.h"
#include "platform/annotation/AnnotationControl.h"
#include "platform/view/ImageView.h"
#include "support/MainWindowFixture.h"
#include "support/StripProbe.h"
#include "support/DocumentFixtures.h"
#include "support/ModalDriver.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPaths.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <tiffio.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// A one-page fax whose every other row is black.
void writeHairlineFax(const QString &path, int width, int height)
{
    // An ASSERT in a void helper returns from this function only; the caller goes on and fails
    // when it opens the missing file.
    TIFF *tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    ASSERT_TRUE(tif);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    // With one bit a pixel and MINISWHITE, a set bit is black, so the 0xFF row is the black one.
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // The whole page is written as a single strip.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    // Each row takes (width + 7) / 8 bytes, e.g. 250 bytes for width 2000 and 1 byte for width 1;
    // bits past the width are padding.
    std::vector<unsigned char> black(size_t((width + 7) / 8), 0xFF);
    std::vector<unsigned char> white(black.size(), 0);
    // Odd rows are black and even rows white: rows 1, 3, 5 and so on are the hairlines.
    for (int y = 0; y < height; ++y)
        TIFFWriteScanline(tif, y % 2 ? black.data() : white.data(), uint32_t(y), 0);
    TIFFClose(tif);
}

// The message line for a document of more than one page; a one-page document leaves out the
// 'Arrows' part (see the one-page test).
const QString kMultiPageMessage = QStringLiteral("'L' to Limit zoom to 100%;  'Arrows' to navigate;  ESC to exit");

class FullScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = shownMainWindow();
    }

    // The file name holds the page count and size, so each distinct layout gets its own file and
    // the same arguments write the same file again.
    void openFax(int pages, int width = 200, int height = 260)
    {
        const QString path = scratchPath(QStringLiteral("fax_%1_%2x%3.tif").arg(pages).arg(width).arg(height));
        writeFaxTiff(path, pages, width, height);
        window->fnOpenImgFile(path);
        ASSERT_EQ(window->pageCount(), pages);
    }

    // Runs View > Full Screen; drive acts on the shown window, which is closed with Esc when
    // drive leaves it open.
    void runFullScreen(const std::function<void(frmFullScreen &)> &drive)
    {
        // The handler captures drive by reference, so it must run before this function returns;
        // the check that a dialog was shown confirms it ran during trigger().
        script.onModal([&](QDialog *d) {
            auto *fs = qobject_cast<frmFullScreen *>(d);
            EXPECT_TRUE(fs);
            // Any other dialog is rejected without being driven.
            if (!fs)
                return int(QDialog::Rejected);
            // Showing it and processing events lays the view out, so drive sees real sizes and its
            // keys reach a visible window.
            fs->show();
            QApplication::processEvents();
            drive(*fs);
            // A drive that closed the window (by a click or by Esc) already ended the modal; its
            // result is passed on as it stands.
            if (!fs->isVisible())
                return fs->result();
            return driveModal(fs, [fs] { QTest::keyClick(fs, Qt::Key_Escape); });
        });
        window->menuItem(QStringLiteral("mnuViewFullScreen"))->trigger();
        ASSERT_FALSE(script.shown().empty());
        // The record of a shown dialog holds its class name.
        EXPECT_EQ(script.shown().back().text, "frmFullScreen");
    }

    // The page number marked on the page the full-screen view shows (1-based).
    static int shownPage(frmFullScreen &fs) { return faxPageMark(fs.ixFS()->CopyImageHandle().image) / 10; }

    // Counts only the current layer of the full-screen annotation control, which holds the shown
    // page's layer.
    static int shownAnnotations(frmFullScreen &fs)
    {
        return fs.nxFS()->AnnotationCount(fs.nxFS()->CurrentLayer());
    }

    // Draws one rectangle annotation on the main view with the mouse.
    void drawRectangleOnMainView()
    {
        // The press, two moves and the release draw a rectangle from (20, 30) to (80, 90) in view
        // pixels; a press and release alone would not be a drag.
        window->tbrMode_ButtonClick(QStringLiteral("selarrow"));
        window->nxMain()->setCurrentTool(AnnoToolRectangle);
        ImageView *view = window->ixMain();
        QTest::mousePress(view, Qt::LeftButton, {}, QPoint(20, 30));
        QTest::mouseMove(view, QPoint(50, 60));
        QTest::mouseMove(view, QPoint(80, 90));
        QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(80, 90));
        ASSERT_EQ(window->nxMain()->AnnotationCount(window->nxMain()->CurrentLayer()), 1);
    }

    // expectMainWindowOnPage needs this count to be exactly 1: one page is marked in the strip,
    // not the old page as well as the new one.
    int markedThumbnails() const
    {
        int count = 0;
        for (int i = 0; i < window->pageCount(); ++i)
            count += window->isPageMarked(i);
        return count;
    }

    // index is 0-based: index 1 expects page mark 20.
    void expectMainWindowOnPage(int index)
    {
        EXPECT_EQ(modVars.CurPage, index);
        EXPECT_TRUE(window->isPageMarked(index));
        EXPECT_EQ(markedThumbnails(), 1);
        EXPECT_EQ(faxPageMark(window->ixMain()->CopyImageHandle().image), (index + 1) * 10);
    }

    ScriptedDialogs script;
    std::unique_ptr<frmImgClnt> window;
};

// Target is the widget that receives the keys, the dialog or its view; Close is how the window is
// closed after the keys.
enum class Target { Window, View };
enum class Close { Escape, ClickOnView, ClickOnWindow };

// startIndex is 0-based, as CurPage is, while pageAfterEachKey is 1-based, as the page marks are.
struct PagingCase {
    const char *name;
    int startIndex;
    std::vector<Qt::Key> keys;
    std::vector<int> pageAfterEachKey;   // 1-based page shown after each key
    Target target;
    Close close;
};

} // namespace

TEST_F(FullScreenTest, PagesStopAtBothEndsAndTheMainWindowShowsTheLastPage)
{
    // In "every previous key", starting at index 2 gives pages 2, 1, 1: Left on page 1 stays
    // there. In "back and forth", starting at index 1, Left gives 1, then keypad Enter 2, then
    // Right 3.
    const std::vector<PagingCase> cases = {
        {"right to the end and no further", 0, {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right}, {2, 3, 3},
         Target::Window, Close::Escape},
        {"every next key", 0, {Qt::Key_PageDown, Qt::Key_Down, Qt::Key_Return}, {2, 3, 3}, Target::View,
         Close::Escape},
        {"every previous key, from the last page", 2, {Qt::Key_PageUp, Qt::Key_Up, Qt::Key_Left}, {2, 1, 1},
         Target::Window, Close::ClickOnView},
        {"back and forth", 1, {Qt::Key_Left, Qt::Key_Enter, Qt::Key_Right}, {1, 2, 3}, Target::View,
         Close::ClickOnWindow},
        {"keys without a meaning", 1, {Qt::Key_A, Qt::Key_Home, Qt::Key_Space}, {2, 2, 2}, Target::Window,
         Close::Escape},
    };
    // All cases share one three-page document; each starts by clicking its start thumbnail.
    openFax(3);
    for (const PagingCase &c : cases) {
        SCOPED_TRACE(c.name);
        window->ixTmb_Click(c.startIndex);
        int lastPage = 0;
        runFullScreen([&](frmFullScreen &fs) {
            EXPECT_EQ(fs.FsPageCount(), 3);
            EXPECT_EQ(fs.FsCurPage(), c.startIndex) << "starts on the main window's page";
            EXPECT_EQ(shownPage(fs), c.startIndex + 1);
            EXPECT_TRUE(fs.ixFS()->isVisible());
            QWidget *target = c.target == Target::View ? static_cast<QWidget *>(fs.ixFS()) : &fs;
            for (size_t k = 0; k < c.keys.size(); ++k) {
                // Key_Enter is the keypad key, so it needs KeypadModifier to differ from Return.
                const Qt::KeyboardModifiers mods = c.keys[k] == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
                QTest::keyClick(target, c.keys[k], mods);
                EXPECT_TRUE(fs.isVisible()) << "key " << k;
                EXPECT_EQ(shownPage(fs), c.pageAfterEachKey[k]) << "key " << k;
                EXPECT_EQ(fs.FsCurPage(), c.pageAfterEachKey[k] - 1) << "key " << k;
                // CurPage keeps the start index all the time the window is open; the main window
                // changes page only on the close.
                EXPECT_EQ(modVars.CurPage, c.startIndex) << "the main window waits for the close";
            }
            lastPage = shownPage(fs);
            // A right click on the view and a left click near the dialog's bottom-left corner, off
            // the view, both close it when the button is released.
            if (c.close == Close::ClickOnView)
                QTest::mouseClick(fs.ixFS(), Qt::RightButton, {}, QPoint(5, 5));
            else if (c.close == Close::ClickOnWindow)
                QTest::mouseClick(&fs, Qt::LeftButton, {}, QPoint(2, fs.height() - 2));
            if (c.close != Close::Escape) {
                EXPECT_FALSE(fs.isVisible()) << "a released button closes the window";
            }
        });
        // lastPage is 1-based, so the main window must be on index lastPage - 1, e.g. index 0
        // after "every previous key".
        expectMainWindowOnPage(lastPage - 1);
    }
}

TEST_F(FullScreenTest, AOnePageDocumentNamesNoArrowsAndLimitsSmallPagesTo100Percent)
{
    openFax(1, 200, 260);
    runFullScreen([&](frmFullScreen &fs) {
        EXPECT_EQ(fs.lblMsg()->text(), "'L' to Limit zoom to 100%;  ESC to exit");
        EXPECT_FALSE(fs.LimitZoom());
        // A 200 x 260 page is smaller than the screen, so the fit enlarges it.
        EXPECT_GT(fs.ixFS()->ZoomFactor(), 1.0) << "a small page is fitted to the screen";

        QTest::keyClick(&fs, Qt::Key_L);
        EXPECT_TRUE(fs.LimitZoom());
        EXPECT_EQ(fs.lblMsg()->text(), "'M' to Maximize zoom;  ESC to exit");
        EXPECT_DOUBLE_EQ(fs.ixFS()->ZoomFactor(), 1.0);
        // At zoom 1.0 the view is exactly the image's 200 x 260 pixels.
        EXPECT_EQ(fs.ixFS()->size(), QSize(200, 260)) << "one screen pixel per image pixel";

        QTest::keyClick(&fs, Qt::Key_Right);
        QTest::keyClick(&fs, Qt::Key_Left);
        EXPECT_EQ(fs.FsCurPage(), 0) << "arrows do nothing on one page";

        // Shift+M is sent to the view, not the dialog, and still lifts the limit.
        QTest::keyClick(fs.ixFS(), Qt::Key_M, Qt::ShiftModifier);
        EXPECT_FALSE(fs.LimitZoom()) << "Shift makes no difference";
        EXPECT_EQ(fs.lblMsg()->text(), "'L' to Limit zoom to 100%;  ESC to exit");
        EXPECT_GT(fs.ixFS()->ZoomFactor(), 1.0);
    });
    EXPECT_EQ(modVars.CurPage, 0);
    EXPECT_FALSE(modVars.ImageModified);
    EXPECT_FALSE(modVars.PageModified);
}

TEST_F(FullScreenTest, PagesAreFittedIntoTheBandBelowTheMessageLine)
{
    // The window is made 800 x 600 pixels, 12000 x 9000 twips at 15 twips a pixel: the page
    // band below the message line is 11900 x 8550 twips from (50, 400).
    struct FitCase {
        const char *name;
        int width, height;   // image pixels
        bool limitZoom;
        QRect expected;      // twips
        bool actualSize;
    };
    // Worked for the band of 11900 x 8550 twips at (50, 400): a 1600 x 800 page fits the width,
    // 11900 x 5950, and is centred, top 400 + (8550 - 5950) / 2 = 1700. A 1000 x 2000 page fits
    // the height, width 4275, left 50 + (11900 - 4275) / 2 = 3862.5, rounded to 3863. At 100 %,
    // 700 x 580 pixels are 10500 x 8700 twips, taller than the band, so the top is 400 - 75 = 325.
    const std::vector<FitCase> cases = {
        {"wide page fills the width", 1600, 800, false, {50, 1700, 11900, 5950}, false},
        {"tall page fills the height", 1000, 2000, false, {3863, 400, 4275, 8550}, false},
        {"square page shrinks to the band's height", 1000, 1000, false, {1725, 400, 8550, 8550}, false},
        {"small page at 100 %", 200, 100, true, {4500, 3925, 3000, 1500}, true},
        {"small page fitted", 200, 100, false, {50, 1700, 11900, 5950}, false},
        {"100 % reaching into the message line", 700, 580, true, {750, 325, 10500, 8700}, true},
        {"too large for 100 %: fitted", 1000, 2000, true, {3863, 400, 4275, 8550}, false},
        {"a 3 x 3 picture fills the band's height", 3, 3, false, {1725, 400, 8550, 8550}, false},
    };
    for (const FitCase &c : cases) {
        SCOPED_TRACE(c.name);
        openFax(1, c.width, c.height);
        runFullScreen([&](frmFullScreen &fs) {
            // Every expected rectangle is in twips at 15 a pixel, so any other screen would change
            // them all.
            ASSERT_DOUBLE_EQ(twips::fromPixelsX(1), 15.0);
            // The dialog is resized only after it is shown and then re-laid out, so the fit is
            // made for 800 x 600.
            fs.resize(800, 600);
            QApplication::processEvents();
            if (c.limitZoom)
                QTest::keyClick(&fs, Qt::Key_L);
            ImageView *view = fs.ixFS();
            EXPECT_EQ(QRect(twips::Left(view), twips::Top(view), twips::Width(view), twips::Height(view)), c.expected);
            if (c.actualSize) {
                EXPECT_DOUBLE_EQ(view->ZoomFactor(), 1.0);
            } else {
                // A fitted page fills its view: zoom times image width lies within one pixel of
                // the view width.
                EXPECT_NEAR(view->ZoomFactor() * c.width, view->width(), 1.0) << "the page fills its view";
            }
            // 150 twips at 15 a pixel are 10 pixels each side: 800 - 20 = 780 wide.
            EXPECT_EQ(fs.lblMsg()->geometry(), QRect(10, 4, 780, 16)) << "150 twips free at each side";
        });
    }
}

TEST_F(FullScreenTest, AHairThinPictureIsShownAtLeastOnePixelWideAndHigh)
{
    // Fitted into an 800 x 600 window, a 1 x 2000 picture is 0.28 pixels wide and a
    // 2000 x 1 one 0.4 pixels high: rounded down, neither would show at all.
    const QSize pictures[] = {{1, 2000}, {2000, 1}};
    for (const QSize picture : pictures) {
        SCOPED_TRACE(picture.width());
        const QString path = scratchPath(QStringLiteral("thin%1.tif").arg(picture.width()));
        writeHairlineFax(path, picture.width(), picture.height());
        window->fnOpenImgFile(path);
        runFullScreen([&](frmFullScreen &fs) {
            fs.resize(800, 600);
            QApplication::processEvents();
            ImageView *view = fs.ixFS();
            ASSERT_TRUE(view->isVisible());
            EXPECT_GE(view->width(), 1);
            EXPECT_GE(view->height(), 1);
            // Fitted to the band's 570-pixel height, the long side stays above 500 pixels while
            // the short one is held at 1.
            EXPECT_GT(std::max(view->width(), view->height()), 500) << "it still fills the band's long side";
            // The grab is taken from the dialog over the view's area; pixels above grey 60 are
            // picture, not the black screen.
            const QImage shown = fs.grab(view->geometry()).toImage().convertToFormat(QImage::Format_Grayscale8);
            int lit = 0;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    lit += qGray(shown.pixel(x, y)) > 60;
            EXPECT_GT(lit, 200) << "the picture is drawn on the black screen";
        });
    }
}

TEST_F(FullScreenTest, AFittedFaxPageIsDrawnInGreyLevels)
{
    // Hairlines one pixel apart, as small print is: dropping pixels while reducing would
    // leave them all black or all white.
    const QString path = scratchPath(QStringLiteral("hairlines.tif"));
    writeHairlineFax(path, 2000, 2600);
    window->fnOpenImgFile(path);
    runFullScreen([&](frmFullScreen &fs) {
        // Below 0.5, at least two source rows fall on each screen row, so a black and a white
        // hairline meet in each.
        ASSERT_LT(fs.ixFS()->ZoomFactor(), 0.5);
        const QImage shown = fs.ixFS()->grab().toImage().convertToFormat(QImage::Format_Grayscale8);
        int greys = 0;
        for (int y = 0; y < shown.height(); ++y) {
            const uchar *line = shown.constScanLine(y);
            for (int x = 0; x < shown.width(); ++x)
                greys += line[x] > 60 && line[x] < 195;
        }
        EXPECT_GT(greys, shown.width() * shown.height() / 2) << "reduced print is drawn in grey levels";
    });
}

TEST_F(FullScreenTest, EachPageShowsItsOwnAnnotationLayer)
{
    openFax(3);
    window->ixTmb_Click(1);
    drawRectangleOnMainView();
    // Leaving page 2 stores its layer, so the document holds page 2's annotation before the
    // full-screen view opens.
    window->ixTmb_Click(0);   // stores page 2's layer
    ASSERT_FALSE(window->document().PageData(1).isEmpty());
    // Cleared so that the final checks show the full-screen view itself sets nothing modified.
    modVars.ImageModified = false;
    QList<QByteArray> storedBefore;
    for (int i = 0; i < window->pageCount(); ++i)
        storedBefore.append(window->document().PageData(i));

    runFullScreen([&](frmFullScreen &fs) {
        EXPECT_EQ(fs.nxFS()->client(), fs.ixFS());
        EXPECT_EQ(fs.nxFS()->CurrentTool(), AnnoToolNone) << "annotations are shown, not edited";
        EXPECT_EQ(shownAnnotations(fs), 0);
        QTest::keyClick(&fs, Qt::Key_Right);
        EXPECT_EQ(shownAnnotations(fs), 1);
        QTest::keyClick(&fs, Qt::Key_Right);
        EXPECT_EQ(shownAnnotations(fs), 0) << "the page before's annotations are gone";
        QTest::keyClick(&fs, Qt::Key_Left);
        EXPECT_EQ(shownAnnotations(fs), 1);
        const QImage withLayer = fs.ixFS()->grab().toImage();
        // Clearing the full-screen layer changes the drawing, yet the stored page data compared
        // below stays the same.
        fs.nxFS()->ClearAnnotations();
        EXPECT_NE(fs.ixFS()->grab().toImage(), withLayer) << "the layer is drawn over the page";
        EXPECT_EQ(window->nxMain()->client(), window->ixMain()) << "the main view keeps its annotation control";
    });
    QList<QByteArray> storedAfter;
    for (int i = 0; i < window->pageCount(); ++i)
        storedAfter.append(window->document().PageData(i));
    EXPECT_EQ(storedAfter, storedBefore) << "the view changes nothing in the document";
    // The last page shown was page 2, so the main window returns to index 1.
    expectMainWindowOnPage(1);
    EXPECT_EQ(window->nxMain()->AnnotationCount(window->nxMain()->CurrentLayer()), 1);
    EXPECT_FALSE(modVars.ImageModified);
    EXPECT_FALSE(modVars.PageModified);
}

TEST_F(FullScreenTest, TheShownPageIncludesEditsNotYetStored)
{
    struct EditCase {
        const char *name;
        std::vector<Qt::Key> keys;
        int returnIndex;
    };
    const std::vector<EditCase> cases = {
        {"closed on the edited page after visiting another", {Qt::Key_Right, Qt::Key_Left}, 1},
        {"closed on another page", {Qt::Key_Right}, 2},
    };
    for (const EditCase &c : cases) {
        SCOPED_TRACE(c.name);
        openFax(3);
        window->ixTmb_Click(1);
        // A mirrored page has its mark on the right, where faxPageMark does not find it, so it
        // reads 0.
        window->mnuToolsMirror_Click();   // the page mark moves to the right-hand side
        drawRectangleOnMainView();
        ASSERT_TRUE(modVars.PageModified);
        ASSERT_TRUE(modVars.ImageModified);
        // The edit and the drawn annotation are still only in the main view, not yet stored in the
        // document.
        ASSERT_TRUE(window->document().PageData(1).isEmpty());

        runFullScreen([&](frmFullScreen &fs) {
            EXPECT_EQ(shownPage(fs), 0) << "the mirrored page, as the main view holds it";
            EXPECT_EQ(shownAnnotations(fs), 1) << "with the annotation drawn on it";
            for (Qt::Key key : c.keys)
                QTest::keyClick(&fs, key);
            EXPECT_EQ(fs.FsCurPage(), c.returnIndex);
            if (c.returnIndex == 1) {
                EXPECT_EQ(shownPage(fs), 0) << "coming back shows the edits again";
                EXPECT_EQ(shownAnnotations(fs), 1);
            }
            EXPECT_TRUE(modVars.PageModified) << "nothing is stored while the window is open";
        });

        EXPECT_EQ(modVars.CurPage, c.returnIndex);
        EXPECT_FALSE(modVars.PageModified) << "the return stores the edited page";
        EXPECT_TRUE(modVars.ImageModified) << "the document still has unsaved changes";
        // Stored on the return: page 2's image in the document now has the mirrored page's mark
        // reading 0.
        EXPECT_EQ(faxPageMark(window->document().pageImage(1)->image), 0) << "the edit reached its thumbnail";
        EXPECT_FALSE(window->document().PageData(1).isEmpty()) << "and its annotations their entry";
        if (c.returnIndex == 2)
            expectMainWindowOnPage(2);
        // Closed with its result checked, so the next case opens the file afresh.
        ASSERT_TRUE(window->fnCloseFile(true));
    }
}

TEST_F(FullScreenTest, AKeyReleasedWithoutItsPressIsIgnored)
{
    // The Enter that chose the menu command is let go over the new window.
    openFax(3);
    runFullScreen([&](frmFullScreen &fs) {
        // A release with no press before it, like the Enter that chose the menu command, changes
        // no page.
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(&fs, &release);
        EXPECT_EQ(fs.FsCurPage(), 0);
        QKeyEvent escapeRelease(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(fs.ixFS(), &escapeRelease);
        EXPECT_TRUE(fs.isVisible());

        // A held key repeats; it steps once, when it is let go.
        QTest::keyPress(&fs, Qt::Key_Right);
        // Repeated events of a held key carry the auto-repeat flag and step nothing.
        QKeyEvent repeatRelease(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(&fs, &repeatRelease);
        QKeyEvent repeatPress(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(&fs, &repeatPress);
        EXPECT_EQ(fs.FsCurPage(), 0);
        // The real release of the held key steps exactly once, from index 0 to 1.
        QTest::keyRelease(&fs, Qt::Key_Right);
        EXPECT_EQ(fs.FsCurPage(), 1);

        // Esc acts on its release, not on its press.
        QTest::keyPress(&fs, Qt::Key_Escape);
        EXPECT_TRUE(fs.isVisible());
    });
    expectMainWindowOnPage(1);
}

TEST_F(FullScreenTest, TheCommandIsOnlyOfferedWithADocument)
{
    // Without a document the whole View menu is disabled, not only its Full Screen item.
    EXPECT_FALSE(window->menuItem(QStringLiteral("mnuView"))->isEnabled());
    openFax(2);
    EXPECT_TRUE(window->menuItem(QStringLiteral("mnuViewFullScreen"))->isEnabled());
    EXPECT_TRUE(window->menuItem(QStringLiteral("mnuView"))->isEnabled());
    runFullScreen([&](frmFullScreen &fs) {
        EXPECT_EQ(fs.lblMsg()->text(), kMultiPageMessage);
        EXPECT_TRUE(fs.windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_TRUE(fs.windowState() & Qt::WindowFullScreen);
        EXPECT_EQ(fs.palette().color(QPalette::Window), QColor(Qt::black));
        EXPECT_EQ(fs.parentWidget(), window.get()) << "owned by the main window";
    });
}
