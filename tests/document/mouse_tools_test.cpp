/*
 * Drives the main window's mouse modes on its image view with QTest events: rectangle selection,
 * hand panning, the magnifier, and the mode buttons acting as one group. Before each test the
 * fixture opens a white 800×600 page in a shown window and shrinks the view to 400×300, so the
 * page is larger than the view and can scroll. A test picks a mode through tbrMode_ButtonClick,
 * which also sets the view's pointer code and the annotation tool. It then reads the outcome from
 * the view's selection, scroll and zoom accessors.
 */
#include "common/modVars.h"
#include "document/frmImgClnt.h"
#include "platform/annotation/AnnotationControl.h"
#include "platform/view/ImageView.h"
#include "support/MainWindowFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPaths.h"

#include <QAction>
#include <QApplication>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Members are destroyed in reverse order, so `window` goes before `script`.
class MouseTools : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = shownMainWindow();
        QImage page(800, 600, QImage::Format_RGB32);
        page.fill(Qt::white);
        const QString path = scratchPath("page.png");
        page.save(path);
        window->fnOpenImgFile(path);
        view = window->ixMain();
        // At zoom 1 the view shows half the page each way, which leaves room to scroll.
        view->resize(400, 300);
    }

    ScriptedDialogs script;
    std::unique_ptr<frmImgClnt> window;
    ImageView *view = nullptr;
};

} // namespace

TEST_F(MouseTools, RectangleModeTurnsADragIntoARegion)
{
    // Rectangle mode gives pointer code 2 and leaves no annotation tool active.
    window->tbrMode_ButtonClick("selrect");
    EXPECT_EQ(view->MousePointer(), 2);
    EXPECT_EQ(window->nxMain()->CurrentTool(), AnnoToolNone);
    view->ZoomToFactor(2.0);
    view->setScrollOffsetX(100);
    view->setScrollOffsetY(40);
    // The scroll offsets count zoomed pixels: at zoom 2 with offsets (100, 40), the view point
    // (20, 10) is the image point ((20 + 100) / 2, (10 + 40) / 2) = (60, 25).
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(20, 10));
    QTest::mouseMove(view, QPoint(60, 50));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(60, 50));
    EXPECT_TRUE(view->RegionActive());
    const QPolygon region = view->region();
    // The region holds four corners, and index 2 is the one opposite the top-left.
    ASSERT_EQ(region.size(), 4);
    const int l = view->SelectionLeft(), t = view->SelectionTop();
    EXPECT_EQ(l, 60);
    EXPECT_EQ(t, 25);
    EXPECT_EQ(region[2], QPoint(l + view->SelectionWidth(), t + view->SelectionHeight())) << "far corner L + W";

    // A click without moving makes no region.
    window->fnClearSelection();
    // A press and release at the same point, with no move between them.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_FALSE(view->RegionActive());
}

TEST_F(MouseTools, HandModePansPixelForPixel)
{
    // Hand mode is the mode the window opens in.
    ASSERT_TRUE(window->toolButton("selhand")->isChecked());
    EXPECT_EQ(view->MousePointer(), 99);
    view->setScrollOffsetX(100);
    view->setScrollOffsetY(100);
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(200, 150));
    QTest::mouseMove(view, QPoint(170, 130));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(170, 130));
    // Dragging from (200, 150) to (170, 130) moves the pointer by (-30, -20), and the offsets grow
    // from 100 by 30 and 20: the page follows the pointer one pixel for one.
    EXPECT_EQ(view->ScrollOffsetX(), 130);
    EXPECT_EQ(view->ScrollOffsetY(), 120);
}

TEST_F(MouseTools, MagnifierFollowsThePressAndClosesOnRelease)
{
    // A white page with one red mark, centred on the image point (150, 120).
    QImage page(800, 600, QImage::Format_RGB32);
    page.fill(Qt::white);
    // A 13×13 square covering x and y from 144 to 156 and from 114 to 126.
    QPainter(&page).fillRect(QRect(144, 114, 13, 13), Qt::red);
    const QString path = scratchPath("marked.png");
    ASSERT_TRUE(page.save(path));
    ASSERT_TRUE(window->fnCloseFile(true));
    window->fnOpenImgFile(path);
    view->resize(400, 300);
    // At zoom 1 with no scroll, view points are image points, so the pointer at (150, 120) sits on
    // the mark.
    ASSERT_DOUBLE_EQ(view->ZoomFactor(), 1.0);
    ASSERT_EQ(view->ScrollOffsetX(), 0);

    window->tbrMode_ButtonClick("selmagnify");
    EXPECT_EQ(view->MousePointer(), 30);
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(100, 100));
    QWidget *magnifier = window->findChild<QWidget *>("frmMagWindow");
    ASSERT_TRUE(magnifier);
    EXPECT_TRUE(magnifier->isVisible());
    auto *edtMag = magnifier->findChild<ImageView *>("edtMag");
    ASSERT_TRUE(edtMag);
    // The magnifier zooms 5 times the main view's zoom.
    EXPECT_DOUBLE_EQ(edtMag->ZoomFactor(), view->ZoomFactor() * 5);
    // What the magnifier shows at its centre, and around it within the mark's 5x size.
    auto shownAtCentre = [&](QPoint offset = {}) {
        const QImage shown = edtMag->grab().toImage();
        return shown.pixelColor(shown.rect().center() + offset);
    };

    const QPoint before = magnifier->pos();
    // From the press at (100, 100) to (150, 120) the pointer moves by (50, 20), and the window
    // must move by the same amount.
    QTest::mouseMove(view, QPoint(150, 120));
    EXPECT_EQ(magnifier->pos() - before, QPoint(50, 20)) << "the window follows the pointer";
    // At 5× the mark is 65 pixels across, about 32 each side of the centre, so ±25 stays inside it
    // and +40 is past it.
    for (const QPoint offset : {QPoint(0, 0), QPoint(-25, -25), QPoint(25, 25)})
        EXPECT_EQ(shownAtCentre(offset), QColor(Qt::red)) << "the point under the pointer, 5 times as big";
    EXPECT_EQ(shownAtCentre(QPoint(40, 0)), QColor(Qt::white)) << "and no more of the mark than 5 times its size";

    // At zoom 1, view x 250 is image x 250, well right of the mark.
    QTest::mouseMove(view, QPoint(250, 120));
    EXPECT_EQ(shownAtCentre(), QColor(Qt::white)) << "the mark is left behind";

    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(250, 120));
    EXPECT_FALSE(magnifier->isVisible());
}

TEST_F(MouseTools, ModeButtonsAreOneGroup)
{
    // Arrow mode selects the annotation pointer tool and pointer code 1.
    window->tbrMode_ButtonClick("selarrow");
    EXPECT_EQ(window->nxMain()->CurrentTool(), AnnoToolPointer);
    EXPECT_EQ(view->MousePointer(), 1);
    window->tbrMode_ButtonClick("selrect");
    int pressed = 0;
    // Each checked button adds 1 through the bool-to-int conversion, so exactly one of the four
    // may be checked.
    for (const char *key : {"selarrow", "selhand", "selrect", "selmagnify"})
        pressed += window->toolButton(key)->isChecked();
    EXPECT_EQ(pressed, 1);
    // Showing another page keeps the tool the mode gives.
    window->fnRefreshMainDisplay(1);
    EXPECT_EQ(window->nxMain()->CurrentTool(), AnnoToolNone);
}
