#include "common/modVars.h"
#include "document/frmImgClnt.h"
#include "platform/annotation/AnnotationControl.h"
#include "platform/view/ImageView.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPaths.h"

#include <QAction>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

class MouseTools : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetSharedState();
        window = std::make_unique<frmImgClnt>();
        window->resize(1000, 760);
        window->show();
        QApplication::processEvents();
        QImage page(800, 600, QImage::Format_RGB32);
        page.fill(Qt::white);
        const QString path = scratchPath("page.png");
        page.save(path);
        window->fnOpenImgFile(path);
        view = window->ixMain();
        view->resize(400, 300);
    }

    ScriptedDialogs script;
    std::unique_ptr<frmImgClnt> window;
    ImageView *view = nullptr;
};

} // namespace

TEST_F(MouseTools, RectangleModeTurnsADragIntoARegion)
{
    window->tbrMode_ButtonClick("selrect");
    EXPECT_EQ(view->MousePointer(), 2);
    EXPECT_EQ(window->nxMain()->CurrentTool(), AnnoToolNone);
    view->ZoomToFactor(2.0);
    view->setScrollOffsetX(100);
    view->setScrollOffsetY(40);
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(20, 10));
    QTest::mouseMove(view, QPoint(60, 50));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(60, 50));
    EXPECT_TRUE(view->RegionActive());
    const QPolygon region = view->region();
    ASSERT_EQ(region.size(), 4);
    const int l = view->SelectionLeft(), t = view->SelectionTop();
    EXPECT_EQ(l, 60);
    EXPECT_EQ(t, 25);
    EXPECT_EQ(region[2], QPoint(l + view->SelectionWidth(), t + view->SelectionHeight())) << "far corner L + W";

    // A click without moving makes no region.
    window->fnClearSelection();
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_FALSE(view->RegionActive());
}

TEST_F(MouseTools, HandModePansPixelForPixel)
{
    ASSERT_TRUE(window->toolButton("selhand")->isChecked());
    EXPECT_EQ(view->MousePointer(), 99);
    view->setScrollOffsetX(100);
    view->setScrollOffsetY(100);
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(200, 150));
    QTest::mouseMove(view, QPoint(170, 130));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(170, 130));
    EXPECT_EQ(view->ScrollOffsetX(), 130);
    EXPECT_EQ(view->ScrollOffsetY(), 120);
}

TEST_F(MouseTools, MagnifierFollowsThePressAndClosesOnRelease)
{
    window->tbrMode_ButtonClick("selmagnify");
    EXPECT_EQ(view->MousePointer(), 30);
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(100, 100));
    QWidget *magnifier = window->findChild<QWidget *>("frmMagWindow");
    ASSERT_TRUE(magnifier);
    EXPECT_TRUE(magnifier->isVisible());
    auto *edtMag = magnifier->findChild<ImageView *>("edtMag");
    ASSERT_TRUE(edtMag);
    EXPECT_DOUBLE_EQ(edtMag->ZoomFactor(), view->ZoomFactor() * 5);
    const QPoint before = magnifier->pos();
    QTest::mouseMove(view, QPoint(150, 120));
    EXPECT_EQ(magnifier->pos() - before, QPoint(50, 20)) << "the window follows the pointer";
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(150, 120));
    EXPECT_FALSE(magnifier->isVisible());
}

TEST_F(MouseTools, ModeButtonsAreOneGroup)
{
    window->tbrMode_ButtonClick("selarrow");
    EXPECT_EQ(window->nxMain()->CurrentTool(), AnnoToolPointer);
    EXPECT_EQ(view->MousePointer(), 1);
    window->tbrMode_ButtonClick("selrect");
    int pressed = 0;
    for (const char *key : {"selarrow", "selhand", "selrect", "selmagnify"})
        pressed += window->toolButton(key)->isChecked();
    EXPECT_EQ(pressed, 1);
    // Showing another page keeps the tool the mode gives.
    window->fnRefreshMainDisplay(1);
    EXPECT_EQ(window->nxMain()->CurrentTool(), AnnoToolNone);
}
