// Annotations go with their page: a turn, a mirror, a crop or a resize moves them where the
// part of the page they lie on went, and Undo brings both back together.
#include "document/frmImgClnt.h"
#include "platform/annotation/AnnotationControl.h"
#include "platform/annotation/AnnotationFormat.h"
#include "platform/view/ImageView.h"
#include "support/MainWindowFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPaths.h"

#include <QPainter>
#include <QtMath>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using annotation::Annotation;
using annotation::Kind;

namespace {

// The box the issue names: a remark over a black mark at (220,20) to (380,90) of a
// 400 x 300 page.
const QRect kMark(220, 20, 160, 70);

// Returns the bounding box of every pixel darker than 128 in grey. For the black mark it gives
// (220,20) with size 160 x 70. A page with no dark pixel leaves right at -1 and gives an empty
// rectangle.
QRectF inkBox(const QImage &page)
{
    const QImage grey = page.convertToFormat(QImage::Format_Grayscale8);
    int left = grey.width(), top = grey.height(), right = -1, bottom = -1;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x) {
            if (line[x] < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // Width and height add 1 because left and right are both inclusive pixel indices.
    return right < 0 ? QRectF() : QRectF(left, top, right - left + 1, bottom - top + 1);
}

class AnnotationsFollowPage : public ::testing::Test {
protected:
    // Saves the page as a PNG in the scratch folder and opens it in a fresh main window. The page
    // must open as exactly one page.
    void openPage(const QImage &page)
    {
        const QString path = scratchPath(QStringLiteral("page.png"));
        ASSERT_TRUE(page.save(path, "PNG"));
        window = shownMainWindow();
        window->fnOpenImgFile(path);
        ASSERT_EQ(window->pageCount(), 1);
    }

    void openMarkedPage()
    {
        QImage page(400, 300, QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter(&page).fillRect(kMark, Qt::black);
        openPage(page);
    }

    // The annotations are encoded as a layer, loaded, and made the active layer, so the commands
    // act on them.
    void annotate(const QList<Annotation> &items)
    {
        AnnotationControl *control = window->nxMain();
        const Result<qint32> layer = control->LoadLayerFromVariant(annotation::encodeLayer(items));
        ASSERT_TRUE(layer.ok());
        control->ActivateLayer(*layer);
    }

    // Reads the current layer back through its encoded form. If decoding fails, the list is empty
    // and the callers' size checks fail.
    QList<Annotation> shownAnnotations() const
    {
        QByteArray data;
        window->nxMain()->SaveLayerToVariant(data, window->nxMain()->CurrentLayer(), 0);
        const Result<QList<Annotation>> items = annotation::decodeLayer(data);
        return items ? *items : QList<Annotation>();
    }

    QImage shownPage() const { return window->ixMain()->CopyImageHandle().image; }

    ScriptedDialogs script;
    std::unique_ptr<frmImgClnt> window;
};

// Kinds that carry text get "Paid" at 12 points; the resize test expects that size to halve to 6.
Annotation remark(Kind kind, const QRectF &box)
{
    Annotation a;
    a.kind = kind;
    a.rect = box;
    if (annotation::hasText(kind)) {
        a.text = QStringLiteral("Paid");
        a.font.setPointSizeF(12);
    }
    return a;
}

struct GeometryChange {
    const char *name;
    std::function<void(frmImgClnt &)> apply;
    double tolerance;   // pixels; a resize smooths the mark's edges
};

// gtest prints a parameter by its name through this overload.
void PrintTo(const GeometryChange &change, std::ostream *out)
{
    *out << change.name;
}

class EveryGeometryChange : public AnnotationsFollowPage, public ::testing::WithParamInterface<GeometryChange> {};

} // namespace

// Whatever the change, the annotation covers the mark it was drawn over, as the picture
// moved it; Undo puts the page and the annotation back where they were.
TEST_P(EveryGeometryChange, AnnotationStaysOverTheInkItMarksAndUndoPutsBothBack)
{
    openMarkedPage();
    annotate({remark(Kind::Rectangle, kMark)});

    // The change is applied through the window, just as its menu command or view call would be.
    GetParam().apply(*window);
    const QImage changed = shownPage();
    // A failed change leaves a null image, and the view's last error is printed.
    ASSERT_NE(changed.size(), QSize()) << "the change failed: " << window->ixMain()->LastError().toStdString();
    const QRectF ink = inkBox(changed);
    const QList<Annotation> moved = shownAnnotations();
    ASSERT_EQ(moved.size(), 1);
    const QRectF box = moved.first().rect;
    const double tolerance = GetParam().tolerance;
    EXPECT_NEAR(box.left(), ink.left(), tolerance);
    EXPECT_NEAR(box.top(), ink.top(), tolerance);
    EXPECT_NEAR(box.right(), ink.right(), tolerance);
    EXPECT_NEAR(box.bottom(), ink.bottom(), tolerance);
    // The moved annotation must lie wholly on the changed page.
    EXPECT_TRUE(QRectF(changed.rect()).contains(box)) << "the annotation hangs off the page";

    // One Undo must restore both the page size and the annotation's exact box.
    window->mnuEditUndo_Click();
    EXPECT_EQ(shownPage().size(), QSize(400, 300));
    const QList<Annotation> back = shownAnnotations();
    ASSERT_EQ(back.size(), 1);
    EXPECT_NEAR(back.first().rect.left(), kMark.left(), 1e-9);
    EXPECT_NEAR(back.first().rect.top(), kMark.top(), 1e-9);
    EXPECT_NEAR(back.first().rect.width(), kMark.width(), 1e-9);
    EXPECT_NEAR(back.first().rect.height(), kMark.height(), 1e-9);
}

// Each test is named after its change. Crop(200, 2, 200, 150) keeps x 200 to 399 and y 2 to 151,
// which still holds the whole mark. Resize(201, 151) is close to half size and rounds the mark's
// edges, hence its tolerance of 1.
INSTANTIATE_TEST_SUITE_P(
    TurnsMirrorsCropsAndResizes, EveryGeometryChange,
    ::testing::Values(
        GeometryChange{"RotateRight", [](frmImgClnt &w) { w.mnuToolsRight_Click(); }, 0},
        GeometryChange{"RotateLeft", [](frmImgClnt &w) { w.mnuToolsLeft_Click(); }, 0},
        GeometryChange{"Flip", [](frmImgClnt &w) { w.mnuToolsFlip_Click(); }, 0},
        GeometryChange{"Mirror", [](frmImgClnt &w) { w.mnuToolsMirror_Click(); }, 0},
        GeometryChange{"CropHoldingIt", [](frmImgClnt &w) { w.ixMain()->Crop(200, 2, 200, 150); }, 0},
        GeometryChange{"Resize", [](frmImgClnt &w) { w.ixMain()->Resize(201, 151); }, 1},
        GeometryChange{"AutoCrop", [](frmImgClnt &w) { w.ixMain()->AutoCrop(0.1, 10, 10); }, 0},
        GeometryChange{"CropBorder", [](frmImgClnt &w) { w.ixMain()->CropBorder(0.9, 3); }, 0}),
    [](const ::testing::TestParamInfo<GeometryChange> &info) { return std::string(info.param.name); });

// A page straightened by Deskew turns its annotations with it: a line drawn along a
// slanting rule of the page lies along the same rule, now level.
TEST_F(AnnotationsFollowPage, DeskewLevelsALineDrawnAlongASlantingRule)
{
    QImage page(800, 600, QImage::Format_RGB32);
    page.fill(Qt::white);
    // tan(3°) is about 0.0524, so across 600 pixels each rule rises by about 31 pixels.
    const double slope = std::tan(qDegreesToRadians(3.0));
    {
        QPainter painter(&page);
        painter.setRenderHint(QPainter::Antialiasing, false);
        // Twelve 5-pixel rules, 30 apart from y = 100, are drawn without antialiasing so their
        // pixels stay pure black.
        for (int row = 0; row < 12; ++row) {
            const double y = 100 + row * 30;
            painter.setPen(QPen(Qt::black, 5));
            painter.drawLine(QPointF(100, y), QPointF(700, y - 600 * slope));
        }
    }
    openPage(page);
    Annotation line;
    line.kind = Kind::Line;
    // The line lies along the rule at row 5, since 100 + 5 × 30 = 250.
    line.points = {QPointF(100, 250), QPointF(700, 250 - 600 * slope)};
    annotate({line});

    window->mnuToolsDeskew_Click();
    const QList<Annotation> moved = shownAnnotations();
    ASSERT_EQ(moved.size(), 1);
    ASSERT_EQ(moved.first().points.size(), 2);
    const QPointF from = moved.first().points.at(0), to = moved.first().points.at(1);
    // After Deskew, the two ends must be within 2 pixels of the same height.
    EXPECT_LT(std::abs(from.y() - to.y()), 2.0) << "the line did not turn with the page";
    const QImage straight = shownPage().convertToFormat(QImage::Format_Grayscale8);
    // The points at 10%, 50% and 90% along the moved line must fall on ink in the straightened
    // page.
    for (double t : {0.1, 0.5, 0.9}) {
        const QPointF on = from + (to - from) * t;
        EXPECT_LT(straight.pixelColor(int(on.x()), int(on.y())).value(), 128)
            << "no ink under the line at " << on.x() << "," << on.y();
    }

    window->mnuEditUndo_Click();
    const QList<Annotation> back = shownAnnotations();
    ASSERT_EQ(back.size(), 1);
    EXPECT_NEAR(back.first().points.at(0).x(), 100, 1e-6);
    EXPECT_NEAR(back.first().points.at(0).y(), 250, 1e-6);
}

// Text turns with its page, and its letters follow a resize; a turn and its undo leave
// the text as it was.
TEST_F(AnnotationsFollowPage, TextTurnsAndScalesWithThePage)
{
    openMarkedPage();
    annotate({remark(Kind::Stamp, kMark)});

    window->mnuToolsRight_Click();
    // Rotate Right gives 2700 and a Flip then gives 900; the two undos, run in reverse order,
    // return it to 0.
    EXPECT_EQ(shownAnnotations().first().attributes.textOrientation, 2700) << "a quarter turn clockwise";
    window->mnuToolsFlip_Click();
    EXPECT_EQ(shownAnnotations().first().attributes.textOrientation, 900);
    window->mnuEditUndo_Click();
    window->mnuEditUndo_Click();
    EXPECT_EQ(shownAnnotations().first().attributes.textOrientation, 0);

    // Halving the 400 x 300 page halves the 12-point font to 6.
    window->ixMain()->Resize(200, 150);
    EXPECT_NEAR(shownAnnotations().first().font.pointSizeF(), 6, 1e-9);
    window->mnuEditUndo_Click();
    EXPECT_NEAR(shownAnnotations().first().font.pointSizeF(), 12, 1e-9);
}

// The turned annotation is what the saved file keeps: Rotate Right, save as TIFF, open again.
TEST_F(AnnotationsFollowPage, TurnedPageIsSavedWithItsAnnotationTurned)
{
    QImage page(400, 300, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter(&page).fillRect(kMark, Qt::black);
    const QString path = scratchPath(QStringLiteral("page.tif"));
    // The page is saved as a one-bit TIFF, so Save writes the same kind of file back.
    ASSERT_TRUE(page.convertToFormat(QImage::Format_Mono).save(path, "TIFF"));
    window = shownMainWindow();
    window->fnOpenImgFile(path);
    annotate({remark(Kind::Rectangle, kMark)});

    window->mnuToolsRight_Click();
    window->mnuFileSave_Click();
    window->fnCloseFile(true);
    window->fnOpenImgFile(path);
    const QList<Annotation> saved = shownAnnotations();
    ASSERT_EQ(saved.size(), 1);
    // Rotate Right turns the 400 x 300 page into 300 x 400. The mark's new left is 300 - (20 + 70)
    // = 210 and its new top is 220, with the size swapped to 70 x 160.
    EXPECT_EQ(saved.first().rect, QRectF(210, 220, 70, 160));
    EXPECT_EQ(inkBox(shownPage()), QRectF(210, 220, 70, 160));
}
