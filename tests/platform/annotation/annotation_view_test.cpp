// The annotation control together with imaging views: drawing with the mouse on a view,
// and layers travelling with the pages of a TIFF file through the views.
#include "platform/codec/ImageCodec.h"
#include "platform/view/ImageView.h"
#include "platform/annotation/AnnotationSamples.h"
#include "platform/annotation/OverlayDriver.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

using namespace annotation;

namespace {

// Builds a blank page of w by h pixels at a resolution of 200: bits 1 gives a mono image whose
// colour table puts white at index 0, so fill(0) whitens it, and any other value gives an RGB32
// image filled white. bitsPerPixel is set to bits as passed.
Raster whitePage(int w, int h, int bits)
{
    QImage image;
    if (bits == 1) {
        image = QImage(w, h, QImage::Format_Mono);
        image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        image.fill(0);
    } else {
        image = QImage(w, h, QImage::Format_RGB32);
        image.fill(Qt::white);
    }
    Raster r;
    r.image = image;
    r.bitsPerPixel = bits;
    r.resolutionUnit = 2;
    r.resolutionX = r.resolutionY = 200;
    return r;
}

// The main window's arrangement: a main view, a hidden staging view and page thumbnails.
struct Window {
    QWidget window;
    ImageView *main = nullptr;
    ImageView *temp = nullptr;
    QList<ImageView *> thumbs;
    // Declared after window, so window is already built when it becomes the control's parent.
    // Members are destroyed in reverse order, so the control goes before the window deletes its
    // child views.
    AnnotationControl control{&window};

    // Each view gets an object name, and the tests pass those same strings to setClientControlName
    // to point the control at a view. Thumbnail i is named ixTmb(i) and has index i. The window
    // grows 100 pixels per thumbnail, so three pages give 400 by 600.
    explicit Window(int pages = 0)
    {
        auto *layout = new QVBoxLayout(&window);
        main = new ImageView(&window);
        main->setObjectName(QStringLiteral("ixMain"));
        temp = new ImageView(&window);
        temp->setObjectName(QStringLiteral("ixTemp"));
        layout->addWidget(main);
        layout->addWidget(temp);
        for (int i = 0; i < pages; ++i) {
            auto *t = new ImageView(&window);
            t->setObjectName(QStringLiteral("ixTmb(%1)").arg(i));
            t->setIndex(i);
            layout->addWidget(t);
            thumbs.append(t);
        }
        window.resize(400, 300 + 100 * pages);
    }
};

// Builds an opaque box filled with fill. The burn-in test below shows the byte order: 0x000080
// comes out as qRgb(128, 0, 0).
Annotation boxAt(Kind kind, const QRectF &r, quint32 fill)
{
    Annotation a;
    a.kind = kind;
    a.rect = r;
    a.attributes.fillColor = fill;
    a.attributes.backStyle = AnnoBackOpaque;
    return a;
}

} // namespace

TEST(AnnotationOnView, EachToolDrawsThroughTheViewsMouse)
{
    Window w;
    w.main->setImageHandle(whitePage(300, 200, 24));
    // At zoom 2, widget and image coordinates differ. at() maps image points through
    // imageToWidget, so the mouse lands where each case's bounds, in image pixels, expect it.
    w.main->ZoomToFactor(2);
    w.control.setClientControlName(QStringLiteral("ixMain"));
    w.control.CreateLayer();
    QSignalSpy changes(&w.control, &AnnotationControl::AnnotationChanged);
    const auto at = [&](double x, double y) { return w.main->imageToWidget().map(QPointF(x, y)).toPoint(); };

    struct Case {
        qint32 tool;
        std::function<void()> draw;
        Kind kind;
        QRectF bounds;
    };
    // The release point fixes the far corner, and the move in between does not. The rectangle
    // pressed at (10,10) and released at (60,40) spans 50 by 30. The line from (5,100) to
    // (105,150) spans 100 by 50. The polygon's three clicks end in a double-click on its last
    // point, giving 100..150 by 10..60.
    const std::vector<Case> cases = {
        {AnnoToolRectangle,
         [&] {
             QTest::mousePress(w.main, Qt::LeftButton, {}, at(10, 10));
             QTest::mouseMove(w.main, at(40, 30));
             QTest::mouseRelease(w.main, Qt::LeftButton, {}, at(60, 40));
         },
         Kind::Rectangle, {10, 10, 50, 30}},
        {AnnoToolLine,
         [&] {
             QTest::mousePress(w.main, Qt::LeftButton, {}, at(5, 100));
             QTest::mouseMove(w.main, at(100, 100));
             QTest::mouseRelease(w.main, Qt::LeftButton, {}, at(105, 150));
         },
         Kind::Line, {5, 100, 100, 50}},
        {AnnoToolPolygon,
         [&] {
             QTest::mouseClick(w.main, Qt::LeftButton, {}, at(100, 10));
             QTest::mouseClick(w.main, Qt::LeftButton, {}, at(150, 10));
             QTest::mouseClick(w.main, Qt::LeftButton, {}, at(150, 60));
             QTest::mouseDClick(w.main, Qt::LeftButton, {}, at(150, 60));
         },
         Kind::Polygon, {100, 10, 50, 50}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tool);
        changes.clear();
        w.control.setCurrentTool(c.tool);
        c.draw();
        const QList<Annotation> items = currentItems(w.control);
        ASSERT_FALSE(items.isEmpty());
        EXPECT_EQ(items.last().kind, c.kind);
        const QRectF b = items.last().bounds();
        // toPoint rounds each widget point, which is at most half an image pixel at zoom 2. Each
        // edge may therefore be off by about 0.5, and a width or height, which is the difference
        // of two edges, by about 1.
        EXPECT_NEAR(b.left(), c.bounds.left(), 0.6);
        EXPECT_NEAR(b.top(), c.bounds.top(), 0.6);
        EXPECT_NEAR(b.width(), c.bounds.width(), 1.1);
        EXPECT_NEAR(b.height(), c.bounds.height(), 1.1);
        // A draw may raise several changes, but the last must report the annotation as added.
        ASSERT_GE(changes.size(), 1);
        EXPECT_EQ(changes.last().at(0).toInt(), AnnoChangeAdded);
    }

    // The pointer drags the rectangle on the view.
    changes.clear();
    // The press at (20,20) lies inside the first rectangle (10..60, 10..40). Releasing at (40,30)
    // moves it by (20,10), from (10,10) to (30,20). The move in between must not add a second
    // change signal.
    w.control.setCurrentTool(AnnoToolPointer);
    QTest::mousePress(w.main, Qt::LeftButton, {}, at(20, 20));
    QTest::mouseMove(w.main, at(30, 25));
    QTest::mouseRelease(w.main, Qt::LeftButton, {}, at(40, 30));
    EXPECT_EQ(currentItems(w.control)[0].rect.topLeft(), QPointF(30, 20));
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].at(0).toInt(), AnnoChangeModified);
}

// The same box is burnt into a 1-bit and a 24-bit page. The page keeps its depth. Inside the box,
// the dark red fill becomes black on the 1-bit page and qRgb(128,0,0) on the 24-bit one, while the
// corner outside stays white.
TEST(AnnotationOnView, BurnInKeepsEachPagesDepth)
{
    for (int bits : {1, 24}) {
        SCOPED_TRACE(bits);
        Window w;
        w.main->setImageHandle(whitePage(100, 60, bits));
        w.control.setClientControlName(QStringLiteral("ixMain"));
        showLayer(w.control, {boxAt(Kind::Rectangle, {10, 10, 30, 20}, 0x000080)});   // dark red
        ASSERT_TRUE(w.control.BurnIn(w.main->BitsPerPixel()).ok());
        const Raster page = w.main->CopyImageHandle();
        EXPECT_EQ(w.main->BitsPerPixel(), bits);
        EXPECT_EQ(page.image.depth() == 1, bits == 1);
        const QRgb inside = page.image.pixel(20, 20);
        const QRgb outside = page.image.pixel(80, 50);
        EXPECT_EQ(outside, qRgb(255, 255, 255));
        EXPECT_EQ(inside, bits == 1 ? qRgb(0, 0, 0) : qRgb(128, 0, 0));
        // The burnt layer is then emptied by its owner, as a save does.
        w.control.SelectAllInLayer(w.control.CurrentLayer(), true);
        w.control.DeleteSelectedInLayer(w.control.CurrentLayer());
        EXPECT_EQ(w.control.AnnotationCount(w.control.CurrentLayer()), 0);
    }
}

// Needs the TIFF codec (annotation blocks stored with pages); enable once it is in the tree.
TEST(AnnotationOnView, FileLoadBringsTheStoredLayerIn)
{
    // Stores one page with the encoded sample layer beside it. The test then checks that loading
    // the page into ixMain brings in a layer whose saved form matches that block byte for byte,
    // without raising AnnotationChanged.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("annotated.tif"));
    const QByteArray block = encodeLayer(sampleAnnotations());
    imaging::SaveOptions options;
    options.fileType = 4;
    ASSERT_TRUE(imaging::savePage(path, whitePage(80, 60, 24), options, block).ok());

    Window w;
    w.control.setClientControlName(QStringLiteral("ixMain"));
    QSignalSpy changes(&w.control, &AnnotationControl::AnnotationChanged);
    w.main->setPageNumber(1);
    w.main->setFileName(path);
    ASSERT_NE(w.main->FileType(), 0) << w.main->LastError().toStdString();
    ASSERT_NE(w.control.CurrentLayer(), 0);
    EXPECT_EQ(w.control.layerForSave(), block);
    EXPECT_TRUE(changes.isEmpty());
}

// The save of a three-page TIFF with annotations on page 2 only, page by page through the
// thumbnails, and the read-back through the staging view, as the main window does them.
// Needs the TIFF codec; enable once it is in the tree.
TEST(AnnotationOnView, ThreePageTiffKeepsTheLayerOnItsPage)
{
    // The three pages differ in width (64, 65, 66), and the first is 1-bit. Only the second page
    // carries a layer, so the read-back can tell whether a layer moved to another page.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("three.tif"));
    Window w(3);
    for (int i = 0; i < 3; ++i)
        w.thumbs[i]->setImageHandle(whitePage(64 + i, 48, i == 0 ? 1 : 24));
    const QByteArray page2 = encodeLayer({boxAt(Kind::Ellipse, {5, 5, 20, 10}, 0x00FFFF)});
    const QList<QByteArray> pageData = {QByteArray(), page2, QByteArray()};

    // For each thumbnail, the control is pointed at it and emptied. A layer is loaded and
    // activated only when that page has data. The page is then appended to the file, so pages 1
    // and 3 are saved with no layer.
    for (int i = 0; i < 3; ++i) {
        w.control.setClientControlName(QStringLiteral("ixTmb(%1)").arg(i));
        w.control.ClearAnnotations();
        if (!pageData[i].isEmpty()) {
            const auto layer = w.control.LoadLayerFromVariant(pageData[i]);
            ASSERT_TRUE(layer.ok());
            w.control.ActivateLayer(*layer);
        }
        ImageView *t = w.thumbs[i];
        t->setSaveAppend(true);
        t->setSaveFileType(4);
        t->setSaveFileName(path);
        ASSERT_TRUE(t->SaveFile().ok()) << t->LastError().toStdString();
    }
    w.control.ClearAnnotations();

    // Pages are read back through the staging view. When a page brings no layer, stored stays an
    // empty QByteArray, which equals the empty entries for pages 1 and 3.
    w.control.setClientControlName(QStringLiteral("ixTemp"));
    ASSERT_EQ(w.temp->PageCount(path), 3);
    for (int p = 1; p <= 3; ++p) {
        SCOPED_TRACE(p);
        w.control.ClearAnnotations();
        w.temp->setPageNumber(p);
        w.temp->setFileName(path);
        ASSERT_NE(w.temp->FileType(), 0) << w.temp->LastError().toStdString();
        QByteArray stored;
        if (w.control.CurrentLayer() != 0)
            w.control.SaveLayerToVariant(stored, w.control.CurrentLayer(), 0);
        EXPECT_EQ(stored, pageData[p - 1]);
    }
    // Pointing the control back at ixMain must detach its overlay from the staging view and attach
    // it to the main view.
    w.control.setClientControlName(QStringLiteral("ixMain"));
    EXPECT_EQ(w.temp->overlay(), nullptr);
    EXPECT_EQ(w.main->overlay(), &w.control);
}
