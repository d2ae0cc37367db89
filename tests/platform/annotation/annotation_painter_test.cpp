/*
 * Draws annotations into plain RGB32 images, either with paintAnnotation or through an
 * AnnotationControl's paintOverlay, and then checks chosen pixels or counts the pixels that pass a
 * colour test. Colours are written as 0xBBGGRR values, so 0xFF0000 comes out blue and 0x0000FF
 * red. The cases cover back and hatch fills, pen width, style and fill modes, text justification
 * and turning, colour-keyed pictures, button bevels, selection handles, and shapes still being
 * dragged through OverlayDriver. They also cover hitTest against each shape's outline. The last
 * test measures how far glyph ink leans, to check that italic is still drawn when no installed
 * face has one.
 */
#include "platform/annotation/AnnotationPainter.h"
#include "platform/annotation/OverlayDriver.h"
#include "support/OnlyTheseFonts.h"

#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <limits>

using namespace annotation;

namespace {

QImage canvas(QColor background, int w = 200, int h = 120)
{
    // RGB32 has no alpha channel, so blends and inversions read back as plain opaque colours.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(background);
    return image;
}

// Each annotation is drawn in list order with kScreenPixelsPerPoint, under one uniform zoom, so
// later items cover earlier ones.
QImage render(const QList<Annotation> &items, QColor background = Qt::white, double zoom = 1)
{
    QImage out = canvas(background);
    QPainter painter(&out);
    painter.setTransform(QTransform::fromScale(zoom, zoom));
    for (const Annotation &a : items)
        paintAnnotation(painter, a, kScreenPixelsPerPoint);
    return out;
}

Annotation box(Kind kind, const QRectF &r)
{
    Annotation a;
    a.kind = kind;
    a.rect = r;
    // Pen width 0 draws no outline, so fill tests read only the inside of the box.
    a.attributes.penWidth = 0;
    return a;
}

// Both ends of the area are included: QRect::right and QRect::bottom are left plus width minus 1
// and top plus height minus 1, so QRect(10, 10, 80, 80) tests 6400 pixels.
int countPixels(const QImage &image, const QRect &area, const std::function<bool(QRgb)> &test)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += test(image.pixel(x, y)) ? 1 : 0;
    return n;
}

} // namespace

TEST(AnnotationPainter, BackStylesFillOpaqueTranslucentOrNothing)
{
    struct Case {
        qint32 backStyle;
        QRgb expected;
    };
    // These are the expected colours at the box centre over white. Translucent blue blends red and
    // green about halfway, to roughly 127, and leaves blue at 255.
    const std::vector<Case> cases = {
        {AnnoBackOpaque, qRgb(0, 0, 255)},
        {AnnoBackTransparent, qRgb(255, 255, 255)},
        {AnnoBackTranslucent, qRgb(127, 127, 255)},
        {0, qRgb(127, 127, 255)},   // read as translucent, as the menus show it
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.backStyle);
        Annotation a = box(Kind::Rectangle, {20, 20, 60, 40});
        a.attributes.fillColor = 0xFF0000;   // blue
        a.attributes.backStyle = c.backStyle;
        const QRgb got = render({a}).pixel(50, 40);
        // The tolerance of 2 allows for rounding in the blend.
        EXPECT_NEAR(qRed(got), qRed(c.expected), 2);
        EXPECT_NEAR(qGreen(got), qGreen(c.expected), 2);
        EXPECT_NEAR(qBlue(got), qBlue(c.expected), 2);
    }
}

TEST(AnnotationPainter, HatchDrawsItsColourInLines)
{
    Annotation a = box(Kind::Rectangle, {0, 0, 100, 100});
    a.attributes.backStyle = AnnoBackTransparent;
    a.attributes.hatchColor = 0x00FF00;   // green
    a.attributes.hatchStyle = 0;           // horizontal
    const QImage out = render({a});
    const auto green = [](QRgb p) { return p == qRgb(0, 255, 0); };
    // Some green, but less than half of the 80 by 80 inner area, shows the hatch colour comes in
    // lines rather than as a solid fill.
    const int hatched = countPixels(out, QRect(10, 10, 80, 80), green);
    EXPECT_GT(hatched, 0);
    EXPECT_LT(hatched, 80 * 80 / 2);
    // Horizontal: a hatched row is green all along.
    int fullRows = 0;
    for (int y = 10; y < 90; ++y)
        fullRows += countPixels(out, QRect(10, y, 80, 1), green) == 80 ? 1 : 0;
    EXPECT_GT(fullRows, 0);

    a.attributes.hatchStyle = AnnoHatchNone;
    EXPECT_EQ(countPixels(render({a}), QRect(10, 10, 80, 80), green), 0);
}

TEST(AnnotationPainter, PenFillStylesOpaqueTranslucentAndInvert)
{
    Annotation line;
    line.kind = Kind::Line;
    line.points = {{10, 50}, {190, 50}};
    line.attributes.penColor = 0x0000FF;
    line.attributes.penWidth = 6;

    // Each style value is judged only by its effect on the middle pixel of the line: the full pen
    // colour, a half blend with what lies beneath, or an inversion of it.
    line.attributes.penFillStyle = 13;
    EXPECT_EQ(render({line}).pixel(100, 50), qRgb(255, 0, 0));
    line.attributes.penFillStyle = 9;
    const QRgb half = render({line}).pixel(100, 50);
    // A red pen over white leaves the red channel at 255, so the green channel shows how much was
    // blended.
    EXPECT_NEAR(qGreen(half), 127, 2);
    line.attributes.penFillStyle = 7;   // invert: black under it turns white, pen colour unused
    EXPECT_EQ(render({line}, Qt::black).pixel(100, 50), qRgb(255, 255, 255));
    EXPECT_EQ(render({line}, Qt::white).pixel(100, 50), qRgb(0, 0, 0));
}

TEST(AnnotationPainter, PenWidthAndStyle)
{
    Annotation rect = box(Kind::Rectangle, {20, 20, 100, 60});
    rect.attributes.backStyle = AnnoBackTransparent;
    rect.attributes.penColor = 0x000000;
    // x 20 is the box's left edge, where an outline would fall.
    EXPECT_EQ(render({rect}).pixel(20, 50), qRgb(255, 255, 255));   // width 0: no outline
    rect.attributes.penWidth = 4;
    EXPECT_EQ(render({rect}).pixel(20, 50), qRgb(0, 0, 0));

    Annotation line;
    line.kind = Kind::Line;
    line.points = {{0, 50}, {200, 50}};
    line.attributes.penColor = 0x000000;
    line.attributes.penWidth = 2;
    const auto dark = [](QRgb p) { return qGray(p) < 128; };
    line.attributes.penStyle = 0;
    // Rows 49 and 50 hold the 2-pixel line centred on y 50, so a solid line nearly fills their 400
    // pixels.
    const int solid = countPixels(render({line}), QRect(0, 49, 200, 2), dark);
    line.attributes.penStyle = 1;
    const int dashed = countPixels(render({line}), QRect(0, 49, 200, 2), dark);
    EXPECT_GT(solid, 380);
    // Gaps must remove at least 15 percent of the solid line's ink.
    EXPECT_LT(dashed, solid * 0.85);
    EXPECT_GT(dashed, 0);
}

TEST(AnnotationPainter, TextHonoursColourOrientationAndJustification)
{
    Annotation text = box(Kind::Text, {10, 10, 180, 100});
    text.text = QStringLiteral("WWWW");
    text.font = QFont(QStringLiteral("DejaVu Sans"));
    text.font.setPointSizeF(14);
    text.attributes.textColor = 0x0000FF;
    text.attributes.backStyle = AnnoBackTransparent;
    // textColor 0x0000FF draws red. Pale antialiased edges fall below the thresholds and are not
    // counted.
    const auto red = [](QRgb p) { return qRed(p) > 150 && qGreen(p) < 100; };

    const QImage left = render({text});
    // Left-justified ink must lie wholly in the left 90 pixels of the 180-pixel box; right
    // justification must move all of it into the other half.
    const int leftHalf = countPixels(left, QRect(10, 10, 90, 100), red);
    EXPECT_GT(leftHalf, 20);
    EXPECT_EQ(countPixels(left, QRect(100, 10, 90, 100), red), 0);

    text.attributes.textJustification = 1;   // right
    const QImage right = render({text});
    EXPECT_EQ(countPixels(right, QRect(10, 10, 90, 100), red), 0);
    EXPECT_GT(countPixels(right, QRect(100, 10, 90, 100), red), 20);

    // A quarter turn: the text runs up a tall narrow box.
    Annotation turned = text;
    turned.rect = QRectF(80, 5, 40, 110);
    turned.attributes.textOrientation = 900;
    turned.attributes.textJustification = 0;
    const QImage up = render({turned});
    // Uniting one-pixel rects gives the bounding box of all red ink.
    QRect inked;
    for (int y = 0; y < up.height(); ++y)
        for (int x = 0; x < up.width(); ++x)
            if (red(up.pixel(x, y)))
                inked |= QRect(x, y, 1, 1);
    ASSERT_FALSE(inked.isEmpty());
    EXPECT_GT(inked.height(), inked.width());
    EXPECT_GT(inked.bottom(), 100);   // left-justified text starts at the bottom when turned 90
    EXPECT_GT(inked.top(), 20);
}

TEST(AnnotationPainter, TextTurnedByTheSmallestStoredOrientationStillDraws)
{
    // A block from a file may hold any 32-bit orientation; INT_MIN has no integer negation.
    Annotation text = box(Kind::Text, {10, 10, 180, 100});
    text.text = QStringLiteral("WWWW");
    text.font = QFont(QStringLiteral("DejaVu Sans"));
    text.font.setPointSizeF(14);
    text.attributes.textColor = 0x0000FF;
    text.attributes.backStyle = AnnoBackTransparent;
    text.attributes.textOrientation = std::numeric_limits<qint32>::min();
    const QImage out = render({text});
    EXPECT_GT(countPixels(out, out.rect(), [](QRgb p) { return qRed(p) > 150 && qGreen(p) < 100; }), 20);
    // textBoxSize takes the same extreme orientation and must still give a positive width.
    EXPECT_GT(textBoxSize(text.text, text.font, 1, kScreenPixelsPerPoint, text.attributes.textOrientation).width(), 0);
}

TEST(AnnotationPainter, ImageKeysOutItsTransparentColourAndButtonsHaveBevels)
{
    QImage picture(10, 10, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    for (int y = 0; y < 10; ++y)
        picture.setPixel(5, y, qRgb(0, 0, 255));
    Annotation image = box(Kind::Image, {0, 0, 100, 100});
    image.picture = picture;
    image.attributes.backStyle = AnnoBackTransparent;
    image.attributes.transparentColor = 0xFFFFFF;
    // Where the white picture pixels are keyed out, the green background shows through.
    const QImage keyed = render({image}, Qt::green);
    EXPECT_EQ(keyed.pixel(20, 50), QColor(Qt::green).rgb());
    // Column 5 of the 10-pixel picture stretches over about x 50 to 59 on the 100-pixel box, so x
    // 55 is its middle.
    EXPECT_GT(qBlue(keyed.pixel(55, 50)), 230);   // smooth scaling may blend its edge a little
    EXPECT_LT(qGreen(keyed.pixel(55, 50)), 30);

    Annotation button = box(Kind::Button, {20, 20, 100, 40});
    button.attributes.penWidth = 3;
    button.attributes.backStyle = AnnoBackOpaque;
    button.attributes.backColor = 0xC0C0C0;
    button.attributes.bevelLightColor = 0xFFFFFF;
    button.attributes.bevelShadowColor = 0x808080;
    // A black background makes any gap between the bevels and the face show up.
    const QImage b = render({button}, Qt::black);
    // The box spans y 20 to 60 with a 3-pixel pen, so y 21 falls in the top bevel and y 58 in the
    // bottom one; 0xC0C0C0 reads as grey 192.
    EXPECT_EQ(b.pixel(60, 21), qRgb(255, 255, 255));   // top bevel
    EXPECT_EQ(b.pixel(60, 58), qRgb(128, 128, 128));   // bottom bevel
    EXPECT_EQ(b.pixel(30, 40), qRgb(192, 192, 192));   // face
}

TEST(AnnotationPainter, OverlayScalesWithZoomAndShowsSelectionAndShapeInProgress)
{
    QWidget host;
    AnnotationControl control(&host);
    Annotation a = box(Kind::Rectangle, {10, 10, 20, 10});
    a.attributes.backStyle = AnnoBackOpaque;
    a.attributes.fillColor = 0x000000;
    showLayer(control, {a});

    QImage out = canvas(Qt::white);
    {
        QPainter painter(&out);
        // Scale 3 maps the box, x 10 to 30 and y 10 to 20, onto screen x 30 to 90 and y 30 to 60.
        control.paintOverlay(painter, QTransform::fromScale(3, 3));
    }
    EXPECT_EQ(out.pixel(85, 40), qRgb(0, 0, 0));          // (28, 13) in the image
    EXPECT_EQ(out.pixel(95, 40), qRgb(255, 255, 255));    // beyond its right edge at x 90

    // Selected: handles in screen pixels around the zoomed box.
    control.SelectAllInLayer(control.CurrentLayer(), true);
    out = canvas(Qt::white);
    {
        QPainter painter(&out);
        control.paintOverlay(painter, QTransform::fromScale(3, 3));
    }
    // The right-edge handle is centred on x 90 at the box's mid-height, y 45, and keeps a fixed
    // screen size whatever the zoom.
    EXPECT_EQ(out.pixel(92, 45), qRgb(255, 255, 255));    // inside the right-edge handle
    EXPECT_EQ(out.pixel(93, 45), qRgb(0, 0, 0));          // its border, 3 pixels out
    EXPECT_EQ(out.pixel(100, 45), qRgb(255, 255, 255));

    // A rectangle being dragged is drawn before it is finished.
    control.SelectAllInLayer(control.CurrentLayer(), false);
    // Defaults are set before the tool is chosen, so the rectangle being dragged already draws
    // with the opaque red fill.
    control.SetToolDefault(AnnoToolRectangle, AnnoAttrBackStyle, AnnoBackOpaque);
    control.SetToolDefault(AnnoToolRectangle, AnnoAttrFillColor, 0x0000FF);
    control.setCurrentTool(AnnoToolRectangle);
    OverlayDriver mouse(control);
    mouse.press({40, 20});
    mouse.move({60, 35});
    out = canvas(Qt::white);
    {
        QPainter painter(&out);
        control.paintOverlay(painter, QTransform());
    }
    EXPECT_EQ(out.pixel(50, 28), qRgb(255, 0, 0));
    // Only the rectangle from showLayer is counted; the one being dragged is not added until
    // release.
    EXPECT_EQ(control.AnnotationCount(control.CurrentLayer()), 1);

    // A text box being dragged shows its frame although it has no ink yet.
    mouse.release({60, 35});
    control.setCurrentTool(AnnoToolText);
    mouse.press({100, 50});
    mouse.move({150, 90});
    out = canvas(Qt::white);
    {
        QPainter painter(&out);
        control.paintOverlay(painter, QTransform());
    }
    const auto black = [](QRgb p) { return p == qRgb(0, 0, 0); };
    // Rows 49 to 51 over x 100 to 149 hold the frame's top edge, and the inside stays free of
    // black because the text has no ink yet.
    EXPECT_GT(countPixels(out, QRect(100, 49, 50, 3), black), 20);   // the dashed top edge
    EXPECT_EQ(countPixels(out, QRect(105, 55, 40, 30), black), 0);
}

TEST(AnnotationPainter, HitTestFollowsTheShape)
{
    Annotation ellipse = box(Kind::Ellipse, {0, 0, 100, 100});
    // Tolerance 2 decides what counts as a hit. (3, 3) lies inside the bounding box but about 66
    // from the centre (50, 50), beyond the circle of radius 50.
    EXPECT_TRUE(hitTest(ellipse, {50, 50}, 2));
    EXPECT_FALSE(hitTest(ellipse, {3, 3}, 2));   // inside the box, outside the ellipse

    Annotation stroke;
    stroke.kind = Kind::Polyline;
    stroke.attributes.penWidth = 4;
    stroke.points = {{0, 0}, {100, 0}, {100, 100}};
    // (50, 3) is 3 from the first segment. (50, 50) lies inside the bend but 50 from both
    // segments.
    EXPECT_TRUE(hitTest(stroke, {50, 3}, 2));
    EXPECT_FALSE(hitTest(stroke, {50, 50}, 2));

    Annotation dot;
    dot.kind = Kind::Freehand;
    dot.points = {{10, 10}};
    // A single point is hit within the tolerance: (11, 11) is about 1.4 away from it, and (20, 20)
    // about 14.
    EXPECT_TRUE(hitTest(dot, {11, 11}, 2));
    EXPECT_FALSE(hitTest(dot, {20, 20}, 2));
}

namespace {

// How far right the ink of the top third of the picture lies from that of the bottom third
// (pixels): near 0 for upright strokes, clearly more for slanted ones.
double slantOfInk(const QImage &image)
{
    // top and bottom start outside the image, so the first dark pixel sets both of them.
    int top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    const auto meanX = [&](int from, int to) {
        double sum = 0;
        int n = 0;
        for (int y = from; y <= to; ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128) {
                    sum += x;
                    ++n;
                }
        // A band with no dark pixels counts as mean x 0.
        return n ? sum / n : 0.0;
    };
    // Compares the first and last third of the ink's height. Ink leaning right puts the top band
    // further right, which makes the result positive.
    const int third = (bottom - top) / 3;
    return meanX(top, top + third) - meanX(bottom - third, bottom);
}

} // namespace

// A stamp asked for in italic is drawn slanted where no installed face has an italic (a fresh
// Debian has DejaVu in Book and Bold only), and in bold as asked.
TEST(AnnotationPainter, AStampKeepsItsItalicWhereNoInstalledFaceHasOne)
{
    // The slant checks below run only when this call returns false.
    if (ranWithOnlyTheseFonts({dejaVuFont("DejaVuSans.ttf"), dejaVuFont("DejaVuSans-Bold.ttf")}))
        return;
    const auto stamp = [](bool italic) {
        Annotation a = box(Kind::Stamp, QRectF(0, 0, 200, 120));
        a.attributes.textColor = 0;
        a.attributes.backStyle = AnnoBackTransparent;
        // The strokes of "lll" are vertical, so upright ink shows almost no slant and any lean
        // comes from the italic.
        a.text = QStringLiteral("lll");
        a.font = QFont(QStringLiteral("Arial"));
        a.font.setPointSizeF(48);
        a.font.setBold(true);
        a.font.setItalic(italic);
        return render({a});
    };
    const double upright = slantOfInk(stamp(false));
    const double italic = slantOfInk(stamp(true));
    // Upright ink must lean less than 1.5 pixels either way; italic ink must lean more than 3
    // pixels to the right.
    EXPECT_LT(std::abs(upright), 1.5);
    EXPECT_GT(italic, 3.0) << "upright " << upright;
}
