/*
 * Tests of the full-screen slide show. SetUp resets the shared modVars settings, writes three
 * blank TIFF pages 100, 110 and 120 pixels wide (the second with a rectangle annotation), passes
 * them to setSlides and selects manual mode. Each test then changes modVars and calls start(),
 * which builds and shows a new frmSlideShow. Keys go straight to Form_KeyUp and timer ticks to
 * tmrInt_Timer, so stepping is checked without waiting; one test lets the real timer run. Other
 * tests cover pausing, per-picture annotation layers, unreadable pictures, shows with nothing to
 * show, closing, and the screen-fit arithmetic.
 */
#include "collections/frmSlideShow.h"
#include "common/modVars.h"
#include "platform/KeyCodes.h"
#include "platform/annotation/Annotation.h"
#include "platform/annotation/AnnotationControl.h"
#include "platform/annotation/AnnotationFormat.h"
#include "platform/codec/ImageCodec.h"
#include "platform/view/ImageView.h"
#include "platform/view/ScreenFit.h"
#include "support/DocumentFixtures.h"
#include "support/ScriptedDialogs.h"
#include "support/SlideValues.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace keycodes;

namespace {

// Three pictures of different widths, so the one shown can be told apart, the second with
// an annotation stored in its file.
class SlideShow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings in modVars are shared between tests, so they are reset before this fixture sets
        // its own.
        resetSharedState();
        for (int i = 0; i < 3; ++i) {
            const QString path = scratchPath(QStringLiteral("slide%1.tif").arg(i));
            Raster page;
            // Widths of 100, 110 and 120 let shownWidth tell which file is on screen.
            page.image = QImage(100 + 10 * i, 80, QImage::Format_RGB32);
            page.image.fill(Qt::white);
            page.bitsPerPixel = 24;
            QByteArray block;
            if (i == 1) {
                annotation::Annotation box;
                box.kind = annotation::Kind::Rectangle;
                box.rect = QRectF(5, 5, 20, 10);
                // Only the second file gets an annotation block; the other two are saved with an
                // empty one.
                block = annotation::encodeLayer({box});
            }
            imaging::SaveOptions options;
            options.fileType = 4;
            ASSERT_TRUE(imaging::savePage(path, page, options, block).ok());
            files << path;
        }
        setSlides(files);
        modVars.SlideMode = "MANUAL";
    }

    // Replaces any earlier window, so a test can change modVars and call start again to begin a
    // fresh show with those settings. Pending events are run before any check.
    void start()
    {
        show = std::make_unique<frmSlideShow>();
        show->resize(800, 600);
        show->show();
        QApplication::processEvents();
    }

    // Returns -1 when nothing is loaded (FileType 0), so a blank screen is never mistaken for a
    // picture width.
    int shownWidth() const { return show->ixSS()->FileType() ? show->ixSS()->ImageWidth() : -1; }

    // Sends a key code straight to the form's key-up handler, with no real key event involved.
    void key(int code) { show->Form_KeyUp(code); }

    QStringList files;
    std::unique_ptr<frmSlideShow> show;
};

} // namespace

// Trace from slide 0 (width 100): Prior at the first does nothing. Right then Return reach slide 2
// (width 120). Down at the end stays there. Left goes back to slide 1 (width 110).
TEST_F(SlideShow, ManualKeysStopAtTheEndsUnlessTheShowLoops)
{
    start();
    EXPECT_EQ(show->lblInfo()->text(), "'ESC' to exit");
    EXPECT_EQ(shownWidth(), 100);
    key(VkPrior);
    EXPECT_EQ(show->CurSlide(), 0) << "no loop: nothing before the first";
    key(VkRight);
    key(VkReturn);
    EXPECT_EQ(shownWidth(), 120);
    key(VkDown);
    EXPECT_EQ(show->CurSlide(), 2) << "no loop: nothing after the last";
    key(VkLeft);
    EXPECT_EQ(shownWidth(), 110);
    key('P');
    key(VkSpace);
    EXPECT_EQ(show->CurSlide(), 1) << "other keys do nothing";

    // A fresh show is started with SlideLoop on, so both ends now wrap.
    modVars.SlideLoop = true;
    start();
    key(VkUp);
    EXPECT_EQ(show->CurSlide(), 2) << "loop: the first goes back to the last";
    key(VkNext);
    EXPECT_EQ(show->CurSlide(), 0);
    EXPECT_FALSE(show->tmrInt()->isActive()) << "a manual show never runs its timer";
}

// Ticks are called by hand. From slide 0, two ticks reach slide 2, and a third leaves it there and
// stops the timer. In a looping show, the third tick wraps to slide 0.
TEST_F(SlideShow, AutomaticShowStopsOnTheLastPictureOrLoops)
{
    modVars.SlideMode = "AUTO";
    modVars.SlideInterval = 2000;
    start();
    EXPECT_EQ(show->lblInfo()->text(), "'P' to pause; 'ESC' to exit");
    EXPECT_TRUE(show->tmrInt()->isActive());
    EXPECT_EQ(show->tmrInt()->interval(), 2000);
    key(VkRight);
    EXPECT_EQ(show->CurSlide(), 0) << "arrow keys do nothing in an automatic show";
    show->tmrInt_Timer();
    show->tmrInt_Timer();
    EXPECT_EQ(shownWidth(), 120);
    show->tmrInt_Timer();
    EXPECT_EQ(show->CurSlide(), 2) << "the last picture stays";
    EXPECT_FALSE(show->tmrInt()->isActive());
    EXPECT_TRUE(show->isVisible()) << "the window stays open";
    EXPECT_EQ(show->lblInfo()->text(), "'P' to pause; 'ESC' to exit");

    modVars.SlideLoop = true;
    start();
    for (int tick = 0; tick < 3; ++tick)
        show->tmrInt_Timer();
    EXPECT_EQ(show->CurSlide(), 0) << "1, 2, 3, 1";
}

TEST_F(SlideShow, TheTimerMovesOnByItself)
{
    modVars.SlideMode = "AUTO";
    modVars.SlideInterval = 30;
    start();
    // With a 30 ms interval, the real timer reaches the last slide well within the 2 s wait.
    QTRY_COMPARE_WITH_TIMEOUT(show->CurSlide(), 2, 2000);
}

TEST_F(SlideShow, PauseAndContinue)
{
    modVars.SlideMode = "AUTO";
    modVars.SlideInterval = 1000;
    start();
    // C before any pause is ignored. P stops the timer and C restarts it, and each changes the
    // hint text.
    key('C');
    EXPECT_EQ(show->lblInfo()->text(), "'P' to pause; 'ESC' to exit") << "C only continues a paused show";
    key('P');
    EXPECT_FALSE(show->tmrInt()->isActive());
    EXPECT_EQ(show->lblInfo()->text(), "'C' to continue; 'ESC' to exit");
    key('C');
    EXPECT_TRUE(show->tmrInt()->isActive());
    EXPECT_EQ(show->lblInfo()->text(), "'P' to pause; 'ESC' to exit");
}

TEST_F(SlideShow, EachPictureShowsItsOwnAnnotationsAndPage)
{
    start();
    // Slide 0 has no annotations, so the layer is 0. Slide 1 loads its single rectangle into a new
    // layer, and slide 2 drops that layer again.
    EXPECT_EQ(show->nxSS()->CurrentLayer(), 0);
    key(VkRight);
    ASSERT_NE(show->nxSS()->CurrentLayer(), 0);
    EXPECT_EQ(show->nxSS()->AnnotationCount(show->nxSS()->CurrentLayer()), 1);
    key(VkRight);
    EXPECT_EQ(show->nxSS()->CurrentLayer(), 0) << "the previous picture's layer is gone";

    const QString fax = scratchPath("fax.tif");
    writeFaxTiff(fax, 3);
    // The second list gives a page for each slide. Here it is page 2 of the fax, whose mark is 20.
    setSlides({fax}, {2});
    start();
    EXPECT_EQ(faxPageMark(show->ixSS()->CopyImageHandle().image), 20) << "page 2 of the file";
}

TEST_F(SlideShow, APictureThatCannotBeReadLeavesTheScreenBlackAndTheShowGoesOn)
{
    // The middle file is replaced by a missing path. The view is hidden and the path label shows
    // an error for it, then the next picture shows normally. Paths appear upper-cased.
    files[1] = scratchPath("missing.tif");
    setSlides(files);
    modVars.SlideShowPath = true;
    start();
    EXPECT_TRUE(show->lblPath()->isVisible());
    EXPECT_EQ(show->lblPath()->text(), files[0].toUpper());
    key(VkRight);
    EXPECT_FALSE(show->ixSS()->isVisible());
    EXPECT_EQ(show->lblPath()->text(), "Error encountered for file " + files[1].toUpper());
    key(VkRight);
    EXPECT_TRUE(show->ixSS()->isVisible());
    EXPECT_EQ(show->CurSlide(), 2);

    modVars.SlideShowPath = false;
    start();
    EXPECT_FALSE(show->lblPath()->isVisible());
}

// A show whose pictures all fail to load ends and says so: after each has failed in turn,
// or at once, for a long album, when a look through its files finds none the program reads.
// One picture that can be shown, even the last of thousands, keeps the show going.
TEST_F(SlideShow, AShowNoneOfWhosePicturesCanBeShownEndsAndSaysSo)
{
    // A zero-byte .JPG that cannot be read as a picture.
    QFile empty(scratchPath("IMG_0000001.JPG"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    QStringList many;
    // 5000 paths that do not exist.
    for (int i = 0; i < 5000; ++i)
        many << scratchPath(QStringLiteral("missing%1.tif").arg(i));
    struct Case {
        const char *what;
        QStringList slides;
        const char *mode;
        bool ends;
    };
    const Case cases[] = {
        {"three that fail, shown by hand", {empty.fileName(), many[0], many[1]}, "MANUAL", true},
        {"one empty file", {empty.fileName()}, "AUTO", true},
        {"five thousand missing files, a second apart", many, "AUTO", true},
        {"five thousand, the last of them a picture", many.mid(0, 4999) << files[0], "AUTO", false},
    };
    for (const Case &c : cases) {
        ScriptedDialogs script;
        setSlides(c.slides);
        modVars.SlideMode = c.mode;
        modVars.SlideInterval = 1000;
        // An OK answer is given only where the end message is expected.
        if (c.ends)
            script.answerMessage(dialogs::Answer::OK);
        start();
        // A manual show only tries each picture when it is stepped to, so two Right presses visit
        // all three.
        if (std::string(c.mode) == "MANUAL") {
            key(VkRight);
            key(VkRight);
        }
        if (c.ends) {
            // Polls for up to 10 s while events run, long enough for an automatic show to close.
            QTRY_VERIFY_WITH_TIMEOUT(!show->isVisible(), 10000);
            ASSERT_EQ(script.shownMessages().size(), 1u) << c.what;
            EXPECT_EQ(script.shownMessages().front().text,
                      "The slide show has ended: none of the album's files can be shown (each is missing, unreadable, "
                      "or no picture Image Sorvane reads).")
                << c.what;
            EXPECT_FALSE(show->tmrInt()->isActive()) << c.what;
        } else {
            // 1.5 s covers more than one 1 s interval. The show must still be open and must have
            // shown nothing.
            QTest::qWait(1500);
            EXPECT_TRUE(show->isVisible()) << c.what;
            EXPECT_TRUE(script.shownMessages().empty()) << c.what;
        }
    }
}

TEST_F(SlideShow, ClicksOnThePictureOrBackgroundCloseButNotOnTheLabels)
{
    start();
    // A click on the info label leaves the show open; a click on the picture, one on the
    // background, and Escape each close it. Each case starts a new show.
    QTest::mouseClick(show->lblInfo(), Qt::LeftButton);
    EXPECT_TRUE(show->isVisible());
    QTest::mouseClick(show->ixSS(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(show->isVisible());

    start();
    // The lower-left corner of the window, away from the labels and the picture.
    QTest::mouseClick(show.get(), Qt::LeftButton, {}, QPoint(2, show->height() - 2));
    EXPECT_FALSE(show->isVisible());

    start();
    QTest::keyClick(show.get(), Qt::Key_Escape);
    EXPECT_FALSE(show->isVisible());
}

// fitPictureOnScreen scales a picture into the area from (50, 400), 14900 x 10550, keeping its
// shape and centring it. With limit zoom, a picture that fits keeps its natural size. Judging by
// the cases, the natural size is the pixel size times the 15, 15 arguments: 200 x 100 becomes 3000
// x 1500, and 1000 x 100 becomes 15000 x 1500, which is too wide and so is fitted to 14900 x 1490.
TEST(ScreenFit, PicturesFillThePictureAreaKeepingTheirShape)
{
    const QSizeF screen(15000, 11000);   // picture area 14900 x 10550 from (50, 400)
    struct Case {
        QSize image;
        bool limit;
        QRectF expected;
        bool natural;
    };
    const Case cases[] = {
        // Landscape: the width is filled.
        {{2000, 1000}, false, {50, 400 + (10550 - 7450) / 2.0, 14900, 7450}, false},
        // Portrait: the height is filled.
        {{1000, 2000}, false, {50 + (14900 - 5275) / 2.0, 400, 5275, 10550}, false},
        // Landscape but too tall when the width is filled: fitted on the height.
        {{1100, 1000}, false, {50 + (14900 - 11605) / 2.0, 400, 11605, 10550}, false},
        // Limit zoom: smaller than the screen keeps its size, centred.
        {{200, 100}, true, {50 + (14900 - 3000) / 2.0, 400 + (10550 - 1500) / 2.0, 3000, 1500}, true},
        // Limit zoom but as wide as the screen: fitted.
        {{1000, 100}, true, {50, 400 + (10550 - 1490) / 2.0, 14900, 1490}, false},
    };
    for (const Case &c : cases) {
        const ScreenFit fit = fitPictureOnScreen(c.image, screen, c.limit, 15, 15);
        EXPECT_EQ(fit.naturalSize, c.natural) << c.image.width() << "x" << c.image.height();
        EXPECT_NEAR(fit.geometry.left(), c.expected.left(), 0.01);
        EXPECT_NEAR(fit.geometry.top(), c.expected.top(), 0.01);
        EXPECT_NEAR(fit.geometry.width(), c.expected.width(), 0.01);
        EXPECT_NEAR(fit.geometry.height(), c.expected.height(), 0.01);
    }
}
