// Edit shortcuts act by the same rule as their menu items at the moment they are pressed, a
// floating paste is merged into its own page before anything changes the page, and no
// selection outline outlives the tool that made it.
#include "common/modVars.h"
#include "document/ThumbnailStrip.h"
#include "document/frmImgClnt.h"
#include "document/model/Document.h"
#include "platform/annotation/AnnotationControl.h"
#include "platform/codec/ImageCodec.h"
#include "platform/view/ImageView.h"
#include "support/DocumentFixtures.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPaths.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A colour TIFF of white pages, page n marked as writeFaxTiff marks it (see faxPageMark).
void writeColourTiff(const QString &path, int pages)
{
    for (int page = 1; page <= pages; ++page) {
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(Qt::white);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < page * 10; ++x)
                image.setPixel(x, y, qRgb(0, 0, 0));
        imaging::SaveOptions options;
        options.fileType = 4;
        options.append = true;
        options.tiffCompression = 7;
        ASSERT_TRUE(imaging::savePage(path, rasterFromImage(image), options).ok());
    }
}

class EditShortcutsAndPaste : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetSharedState();
        QGuiApplication::clipboard()->clear();
        window = std::make_unique<frmImgClnt>();
        window->resize(1000, 760);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        path = folder.filePath("three.tif");
        writeColourTiff(path, 3);
        window->fnOpenImgFile(path);
        view = window->ixMain();
        view->resize(400, 300);
    }

    void TearDown() override { QGuiApplication::clipboard()->clear(); }

    // A drag with the rectangle tool from a to b (view pixels).
    void select(QPoint a, QPoint b)
    {
        window->tbrMode_ButtonClick("selrect");
        QTest::mousePress(view, Qt::LeftButton, {}, a);
        QTest::mouseMove(view, (a + b) / 2);
        QTest::mouseMove(view, b);
        QTest::mouseRelease(view, Qt::LeftButton, {}, b);
    }

    // A key pressed on the page as the user presses it: shortcuts included.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        view->setFocus();
        QTest::keyClick(view, key, modifiers);
    }

    static QImage clipboardImage()
    {
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        return data && data->hasImage() ? qvariant_cast<QImage>(data->imageData()) : QImage();
    }

    // A red picture of w x h on the clipboard.
    static void copyRed(int w, int h)
    {
        QImage red(w, h, QImage::Format_RGB32);
        red.fill(Qt::red);
        QGuiApplication::clipboard()->setImage(red);
    }

    static int redPixels(const QImage &image)
    {
        int red = 0;
        const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < rgb.height(); ++y)
            for (int x = 0; x < rgb.width(); ++x)
                red += rgb.pixel(x, y) == qRgb(255, 0, 0);
        return red;
    }

    QTemporaryDir folder{scratchPath("edit-XXXXXX")};
    ScriptedDialogs script;
    std::unique_ptr<frmImgClnt> window;
    ImageView *view = nullptr;
    QString path;
};

} // namespace

TEST_F(EditShortcutsAndPaste, CopyByItsShortcutWorksAsSoonAsThereIsASelection)
{
    window->mnuEdit_Click();   // the Edit menu was opened while nothing was selected
    ASSERT_FALSE(window->menuItem("mnuEditCopy")->isEnabled());
    select({10, 10}, {50, 40});
    ASSERT_GT(view->SelectionWidth(), 0);

    press(Qt::Key_C);

    EXPECT_EQ(clipboardImage().size(), QSize(40, 30)) << "the selection was copied";
    EXPECT_EQ(view->SelectionWidth(), 0) << "and the selection cleared, as Copy does";
    EXPECT_FALSE(modVars.ImageModified);
}

TEST_F(EditShortcutsAndPaste, AStaleCutShortcutWithNothingSelectedDoesNothing)
{
    select({10, 10}, {50, 40});
    window->mnuEdit_Click();   // Cut was enabled while there was a selection
    ASSERT_TRUE(window->menuItem("mnuEditCut")->isEnabled());
    window->fnClearSelection();

    press(Qt::Key_X);

    EXPECT_TRUE(clipboardImage().isNull()) << "nothing was cut";
    EXPECT_FALSE(modVars.ImageModified);
    EXPECT_FALSE(modVars.PageModified);
}

TEST_F(EditShortcutsAndPaste, UndoAndSelectAllShortcutsFollowTheirMenus)
{
    window->mnuEdit_Click();
    window->mnuAnn_Click();
    ASSERT_FALSE(window->menuItem("mnuEditUndo")->isEnabled());
    ASSERT_FALSE(window->menuItem("mnuAnnSelectAll")->isEnabled());

    // An edit that can be undone, then Ctrl+Z.
    window->mnuToolsFlip_Click();
    ASSERT_EQ(faxPageMark(view->CopyImageHandle().image), 0);
    press(Qt::Key_Z);
    EXPECT_EQ(faxPageMark(view->CopyImageHandle().image), 10) << "undone";

    // An annotation, then Ctrl+A selects it.
    window->tbrMode_ButtonClick("selarrow");
    window->nxMain()->setCurrentTool(AnnoToolRectangle);
    QTest::mousePress(view, Qt::LeftButton, {}, {20, 20});
    QTest::mouseMove(view, {40, 35});
    QTest::mouseMove(view, {60, 50});
    QTest::mouseRelease(view, Qt::LeftButton, {}, {60, 50});
    window->nxMain()->setCurrentTool(AnnoToolPointer);
    window->nxMain()->SelectAllInLayer(window->nxMain()->CurrentLayer(), false);
    ASSERT_FALSE(window->nxMain()->AnnotationsSelected());
    press(Qt::Key_A);
    EXPECT_TRUE(window->nxMain()->AnnotationsSelected());
}

TEST_F(EditShortcutsAndPaste, NoEditShortcutActsWithoutADocument)
{
    ASSERT_TRUE(window->fnCloseFile(true));
    copyRed(10, 10);
    press(Qt::Key_V);
    EXPECT_FALSE(window->PastePending());
    EXPECT_FALSE(view->hasImage());
}

TEST_F(EditShortcutsAndPaste, APasteGoesIntoItsPageWhenAnotherThumbnailIsClicked)
{
    window->thumbnailStrip()->setFocus();   // the page view does not have the keyboard focus
    copyRed(20, 10);
    window->mnuEditPaste_Click();
    ASSERT_TRUE(window->PastePending());
    ASSERT_FALSE(view->hasFocus());

    window->ixTmb_Click(2);

    EXPECT_FALSE(window->PastePending());
    EXPECT_EQ(redPixels(window->document().pageImage(0)->image), 200) << "merged into page 1";
    EXPECT_EQ(redPixels(view->CopyImageHandle().image), 0) << "page 3 is shown without it";
    EXPECT_TRUE(modVars.ImageModified);

    // What the strip itself sends on a click goes the same road.
    copyRed(20, 10);
    window->mnuEditPaste_Click();
    ASSERT_TRUE(window->PastePending());
    emit window->thumbnailStrip()->Click(1);
    EXPECT_FALSE(window->PastePending());
    EXPECT_EQ(redPixels(window->document().pageImage(2)->image), 200) << "merged into page 3";
}

TEST_F(EditShortcutsAndPaste, APressOnTheCoolBarOrADisabledButtonMergesAPaste)
{
    QAction *previous = window->toolButton("previous");
    ASSERT_FALSE(previous->isEnabled()) << "page 1 has no previous page";
    QWidget *disabledButton = nullptr;
    for (QToolBar *bar : window->findChildren<QToolBar *>()) {
        if (QWidget *w = bar->widgetForAction(previous))
            disabledButton = w;
    }
    ASSERT_TRUE(disabledButton);
    QToolBar *fileBar = window->findChild<QToolBar *>("tbrFile");
    ASSERT_TRUE(fileBar);

    const struct {
        const char *what;
        QWidget *widget;
        QPoint at;
    } presses[] = {
        {"a disabled button", disabledButton, disabledButton->rect().center()},
        {"a toolbar's own area", fileBar, QPoint(fileBar->width() - 2, fileBar->height() - 2)},
        {"the window beside the toolbars", window.get(), QPoint(window->width() - 3, fileBar->geometry().center().y())},
    };
    for (const auto &p : presses) {
        copyRed(10, 10);
        window->mnuEditPaste_Click();
        ASSERT_TRUE(window->PastePending()) << p.what;
        QTest::mouseClick(p.widget, Qt::LeftButton, {}, p.at);
        EXPECT_FALSE(window->PastePending()) << p.what;
    }
    EXPECT_EQ(redPixels(view->CopyImageHandle().image), 100) << "each paste went into the page, at the same place";
}

// A paste floats on the page: when the page scrolls under it before it is merged, it moves
// with the page, the pointer finds it where it is drawn, and it is merged there (it was
// merged at the view's corner instead, where the user never saw it).
TEST_F(EditShortcutsAndPaste, AScrolledPasteIsMergedWhereItIsDrawn)
{
    view->ZoomToFactor(2.0);   // 800 x 600 shown in 400 x 300: the page scrolls
    view->setScrollOffsetX(40);
    view->setScrollOffsetY(200);
    copyRed(20, 10);
    window->mnuEditPaste_Click();
    ASSERT_TRUE(window->PastePending());
    ASSERT_EQ(view->floatImagePosition(), QPointF(20, 100)) << "it floats at the visible top-left";

    // One notch of the wheel, up: the page and the paste on it move down.
    QWheelEvent wheel(QPointF(200, 150), view->mapToGlobal(QPointF(200, 150)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
    ASSERT_LT(view->ScrollOffsetY(), 190) << "the wheel scrolled the page";
    const QRect drawn = view->floatImageRect();
    ASSERT_GT(drawn.top(), 10);

    QTest::mouseMove(view, drawn.center());
    EXPECT_EQ(view->MousePointer(), 43) << "the pointer is over the paste as drawn";
    QTest::mouseMove(view, QPoint(drawn.center().x(), 5));
    EXPECT_EQ(view->MousePointer(), 2) << "and not over the place it was first shown";

    QToolBar *fileBar = window->findChild<QToolBar *>("tbrFile");
    ASSERT_TRUE(fileBar);
    QTest::mouseClick(fileBar, Qt::LeftButton, {}, QPoint(fileBar->width() - 2, fileBar->height() - 2));
    ASSERT_FALSE(window->PastePending());
    const QImage page = view->CopyImageHandle().image;
    EXPECT_EQ(redPixels(page), 200);
    EXPECT_EQ(page.pixel(20, 100), qRgb(255, 0, 0)) << "merged at its top-left as drawn";
    EXPECT_EQ(page.pixel(39, 109), qRgb(255, 0, 0)) << "and its bottom-right";
}

TEST_F(EditShortcutsAndPaste, NoSelectionOutlineOutlivesTheSelectionTool)
{
    for (const char *mode : {"selhand", "selarrow"}) {
        select({10, 10}, {50, 40});
        ASSERT_TRUE(view->RegionActive());
        window->tbrMode_ButtonClick(mode);
        EXPECT_FALSE(view->RegionActive()) << mode;
        EXPECT_TRUE(view->region().isEmpty()) << mode;
        EXPECT_EQ(view->SelectionWidth(), 0) << mode;
    }
    // The magnifier keeps the selection, and Copy acts on it there.
    select({10, 10}, {50, 40});
    window->tbrMode_ButtonClick("selmagnify");
    EXPECT_TRUE(view->RegionActive());
    window->mnuEdit_Click();
    EXPECT_TRUE(window->menuItem("mnuEditCopy")->isEnabled());
}
