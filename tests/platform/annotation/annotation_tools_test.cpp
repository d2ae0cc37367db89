/*
 * Drives an AnnotationControl with OverlayDriver mouse and key events. It checks what each tool
 * adds to the current layer, which attributes it copies from the tool defaults, and which
 * AnnotationChanged codes it emits. The fixture records every AnnotationChanged signal in a
 * QSignalSpy, and changeCodes reduces them to their first arguments, so a test can state the exact
 * sequence of change codes. ScriptedDialogs queues the answers for the text prompts that the Text
 * tool and a pointer double-click open. Other cases check that the pointer tool selects, moves,
 * resizes and deletes, that incomplete or abandoned shapes add nothing, and that some events are
 * left unhandled for the view.
 */
#include "platform/annotation/AnnotationPainter.h"
#include "platform/annotation/OverlayDriver.h"
#include "support/ScriptedDialogs.h"

#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

using namespace annotation;

namespace {

// Attribute codes and how to read each from an annotation.
const std::vector<std::pair<qint32, std::function<qint64(const Attributes &)>>> kAttributeReaders = {
    {AnnoAttrPenColor, [](const Attributes &a) { return qint64(a.penColor); }},
    {AnnoAttrTextColor, [](const Attributes &a) { return qint64(a.textColor); }},
    {AnnoAttrBackColor, [](const Attributes &a) { return qint64(a.backColor); }},
    {AnnoAttrFillColor, [](const Attributes &a) { return qint64(a.fillColor); }},
    {AnnoAttrPenWidth, [](const Attributes &a) { return qint64(a.penWidth); }},
    {AnnoAttrTransparentColor, [](const Attributes &a) { return qint64(a.transparentColor); }},
    {AnnoAttrBackStyle, [](const Attributes &a) { return qint64(a.backStyle); }},
    {AnnoAttrBevelLightColor, [](const Attributes &a) { return qint64(a.bevelLightColor); }},
    {AnnoAttrBevelShadowColor, [](const Attributes &a) { return qint64(a.bevelShadowColor); }},
    {AnnoAttrPenStyle, [](const Attributes &a) { return qint64(a.penStyle); }},
    {AnnoAttrPenFillStyle, [](const Attributes &a) { return qint64(a.penFillStyle); }},
    {AnnoAttrTextOrientation, [](const Attributes &a) { return qint64(a.textOrientation); }},
    {AnnoAttrHatchStyle, [](const Attributes &a) { return qint64(a.hatchStyle); }},
    {AnnoAttrHatchColor, [](const Attributes &a) { return qint64(a.hatchColor); }},
    {AnnoAttrTextJustification, [](const Attributes &a) { return qint64(a.textJustification); }},
};

// Members are built in declaration order, so host exists before control is parented to it, and
// control exists before the driver and the spy attach to it.
class AnnotationTools : public ::testing::Test {
protected:
    QWidget host;
    AnnotationControl control{&host};
    OverlayDriver mouse{control};
    QSignalSpy changes{&control, &AnnotationControl::AnnotationChanged};

    // Keeps only each signal's first argument, the change code, in the order the signals were
    // emitted.
    std::vector<qint32> changeCodes()
    {
        std::vector<qint32> codes;
        for (const QList<QVariant> &args : std::as_const(changes))
            codes.push_back(args.at(0).toInt());
        return codes;
    }
};

Annotation rectangleAt(const QRectF &r)
{
    Annotation a;
    a.kind = Kind::Rectangle;
    a.rect = r;
    a.attributes.backStyle = AnnoBackOpaque;
    return a;
}

} // namespace

TEST_F(AnnotationTools, EachToolDrawsItsKindWithTheToolsDefaults)
{
    // The 20 by 10 picture also sets the size of the box an Image click places.
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    control.setToolImage(picture);
    control.setButtonText(QStringLiteral("Approve "));

    struct Case {
        qint32 tool;
        std::function<void(OverlayDriver &)> draw;
        Kind kind;
        QRectF rect;
        QList<QPointF> points;
    };
    const std::vector<Case> cases = {
        {AnnoToolRectangle, [](OverlayDriver &m) { m.drag({10, 20}, {110, 70}); }, Kind::Rectangle, {10, 20, 100, 50}, {}},
        {AnnoToolEllipse, [](OverlayDriver &m) { m.drag({110, 70}, {10, 20}); }, Kind::Ellipse, {10, 20, 100, 50}, {}},
        {AnnoToolLine, [](OverlayDriver &m) { m.drag({5, 5}, {50, 40}); }, Kind::Line, {}, {{5, 5}, {50, 40}}},
        {AnnoToolFreehand,
         [](OverlayDriver &m) {
             m.press({0, 0});
             m.move({10, 0});
             m.move({10, 0.2});   // too close to count as a new point
             m.move({10, 10});
             // The release adds its own position as the last point.
             m.release({20, 10});
         },
         Kind::Freehand, {}, {{0, 0}, {10, 0}, {10, 10}, {20, 10}}},
        {AnnoToolPolygon,
         [](OverlayDriver &m) {
             m.click({0, 0});
             // Moving with no button only follows the mouse; (60, 0) is not kept as a corner.
             m.move({60, 0}, Qt::NoButton);
             m.click({100, 0});
             // The double-click adds its point as the final corner and finishes the polygon.
             m.doubleClickAt({100, 100});
         },
         Kind::Polygon, {}, {{0, 0}, {100, 0}, {100, 100}}},
        {AnnoToolPolyline,
         [](OverlayDriver &m) {
             m.click({0, 0});
             m.doubleClickAt({50, 50});
         },
         Kind::Polyline, {}, {{0, 0}, {50, 50}}},
        {AnnoToolButton, [](OverlayDriver &m) { m.drag({30, 30}, {90, 60}); }, Kind::Button, {30, 30, 60, 30}, {}},
        {AnnoToolImage, [](OverlayDriver &m) { m.drag({0, 0}, {40, 20}); }, Kind::Image, {0, 0, 40, 20}, {}},
        {AnnoToolImage, [](OverlayDriver &m) { m.click({5, 6}); }, Kind::Image, {5, 6, 20, 10}, {}},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.tool);
        // Each case starts from an empty layer and an empty spy, so the single-item and
        // single-change checks apply to that case alone.
        control.ClearAnnotations();
        changes.clear();
        // A default set now is what the new annotation carries.
        control.SetToolDefault(c.tool, AnnoAttrPenColor, 0x123456);
        control.setCurrentTool(c.tool);
        c.draw(mouse);

        const QList<Annotation> items = currentItems(control);
        ASSERT_EQ(items.size(), 1);
        const Annotation &a = items[0];
        EXPECT_EQ(a.kind, c.kind);
        // Kinds that do not use a box keep an empty rect and rely on points alone.
        EXPECT_EQ(a.rect, usesBox(c.kind) ? c.rect : QRectF());
        EXPECT_EQ(a.points, c.points);
        // Every attribute, not only the pen colour, must equal the tool's default as it stood when
        // the shape was drawn.
        for (const auto &[code, read] : kAttributeReaders)
            EXPECT_EQ(read(a.attributes), control.GetToolDefault(c.tool, code)) << "attribute " << code;
        EXPECT_EQ(a.attributes.penColor, 0x123456u);
        if (c.kind == Kind::Button) {
            EXPECT_EQ(a.text, "Approve ");
            EXPECT_EQ(factsOf(a.font), factsOf(control.ButtonFont()));
        }
        if (c.kind == Kind::Image) {
            // The control stores the RGB32 picture it was given as ARGB32, with the same pixels.
            EXPECT_EQ(a.picture, picture.convertToFormat(QImage::Format_ARGB32));
        }
        EXPECT_EQ(changeCodes(), std::vector<qint32>{AnnoChangeAdded});
        EXPECT_NE(control.CurrentLayer(), 0);   // drawing with no layer made one

        // Later defaults do not reach annotations already drawn.
        control.SetToolDefault(c.tool, AnnoAttrPenColor, 0x654321);
        EXPECT_EQ(currentItems(control)[0].attributes.penColor, 0x123456u);
    }
}

TEST_F(AnnotationTools, TextToolAsksForTheTextAndDropsTheBoxOnCancel)
{
    ScriptedDialogs script;
    // The first prompt answers with text; the second, with no value, acts as a cancel.
    script.answerText(QStringLiteral("Checked by QA"));
    script.answerText(std::nullopt);
    control.setCurrentTool(AnnoToolText);

    mouse.drag({10, 10}, {200, 60});
    QList<Annotation> items = currentItems(control);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].kind, Kind::Text);
    EXPECT_EQ(items[0].rect, QRectF(10, 10, 190, 50));
    EXPECT_EQ(items[0].text, "Checked by QA");
    EXPECT_EQ(factsOf(items[0].font), factsOf(control.TextFont()));
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].title, "Text Annotation");

    mouse.drag({10, 100}, {200, 160});   // cancelled
    EXPECT_EQ(currentItems(control).size(), 1);
    // The cancelled box adds no annotation and emits no change.
    EXPECT_EQ(changeCodes(), std::vector<qint32>{AnnoChangeAdded});
}

TEST_F(AnnotationTools, StampPlacesTheStampTextAtTheClick)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(20);
    control.setStampFont(font);
    control.setStampText(QStringLiteral("PAID "));
    control.setCurrentTool(AnnoToolStamp);
    mouse.click({40, 50});

    const QList<Annotation> items = currentItems(control);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].kind, Kind::Stamp);
    EXPECT_EQ(items[0].text, "PAID ");
    EXPECT_EQ(items[0].rect.topLeft(), QPointF(40, 50));
    // The size comes from measuring the text in the stamp font with the stamp's pen width and no
    // turn, not from a drag.
    EXPECT_EQ(items[0].rect.size(), textBoxSize("PAID ", font, items[0].attributes.penWidth, kScreenPixelsPerPoint, 0));
    EXPECT_GT(items[0].rect.width(), items[0].rect.height());
    EXPECT_EQ(factsOf(items[0].font), factsOf(font));
    EXPECT_EQ(changeCodes(), std::vector<qint32>{AnnoChangeAdded});
}

TEST_F(AnnotationTools, ClicksAndShortStrokesDrawNothing)
{
    for (qint32 tool : {AnnoToolRectangle, AnnoToolEllipse, AnnoToolLine, AnnoToolButton}) {
        SCOPED_TRACE(tool);
        control.setCurrentTool(tool);
        mouse.click({10, 10});
        // A move of 0.4 by 0.5 stays under a pixel and draws nothing, just like the plain click.
        mouse.drag({10, 10}, {10.4, 10.5});
    }
    control.setCurrentTool(AnnoToolPolygon);   // two corners make no polygon
    mouse.click({0, 0});
    mouse.doubleClickAt({10, 10});
    control.setCurrentTool(AnnoToolImage);     // no picture yet
    // The Image tool still takes the press, even though nothing is drawn without a picture.
    EXPECT_TRUE(mouse.press({0, 0}));
    mouse.release({30, 30});
    EXPECT_EQ(currentItems(control).size(), 0);
    EXPECT_TRUE(changes.isEmpty());
}

TEST_F(AnnotationTools, PolygonKeysFinishOrAbandon)
{
    control.setCurrentTool(AnnoToolPolyline);
    mouse.click({0, 0});
    mouse.click({10, 0});
    mouse.move({99, 99}, Qt::NoButton);
    EXPECT_TRUE(mouse.key(Qt::Key_Return));   // the rubber point to the mouse is dropped
    ASSERT_EQ(currentItems(control).size(), 1);
    EXPECT_EQ(currentItems(control)[0].points, (QList<QPointF>{{0, 0}, {10, 0}}));

    mouse.click({0, 0});
    mouse.click({10, 0});
    EXPECT_TRUE(mouse.key(Qt::Key_Escape));
    mouse.doubleClickAt({20, 20});            // starts afresh: one corner, nothing drawn
    EXPECT_EQ(currentItems(control).size(), 1);
}

TEST_F(AnnotationTools, NoToolAndRightButtonLeaveTheMouseToTheView)
{
    control.setCurrentTool(AnnoToolNone);
    // false means the event is left for the view to handle.
    EXPECT_FALSE(mouse.press({1, 1}));
    EXPECT_FALSE(mouse.move({5, 5}));
    EXPECT_FALSE(mouse.release({5, 5}));
    EXPECT_FALSE(mouse.doubleClick({5, 5}));
    control.setCurrentTool(AnnoToolRectangle);
    EXPECT_FALSE(mouse.press({1, 1}, Qt::NoModifier, Qt::RightButton));
    EXPECT_EQ(currentItems(control).size(), 0);
}

TEST_F(AnnotationTools, PointerSelectsMovesResizesAndDeletes)
{
    Annotation line;
    line.kind = Kind::Line;
    line.attributes.penWidth = 2;
    line.points = {{200, 200}, {300, 300}};
    showLayer(control, {rectangleAt({10, 10, 100, 50}), line});
    control.setCurrentTool(AnnoToolPointer);
    ASSERT_TRUE(changes.isEmpty());

    // Select by click, nothing changes.
    EXPECT_TRUE(mouse.press({50, 30}));
    mouse.release({50, 30});
    EXPECT_TRUE(control.AnnotationsSelected());
    EXPECT_TRUE(changes.isEmpty());

    // Move by drag.
    mouse.drag({50, 30}, {70, 60});
    EXPECT_EQ(currentItems(control)[0].rect, QRectF(30, 40, 100, 50));
    EXPECT_EQ(changeCodes(), std::vector<qint32>{AnnoChangeModified});

    // Resize by the bottom-right handle of the selection box.
    changes.clear();
    // (130, 90) is the moved rect's bottom-right corner. Dragging it by (100, 50) doubles the
    // width and height and keeps the top-left fixed.
    mouse.drag({130, 90}, {230, 140});
    EXPECT_EQ(currentItems(control)[0].rect, QRectF(30, 40, 200, 100));
    EXPECT_EQ(changeCodes(), std::vector<qint32>{AnnoChangeModified});

    // Shift adds the line; a miss elsewhere empties the selection; the line is off its path.
    mouse.click({250, 250}, Qt::ShiftModifier);
    EXPECT_TRUE(currentItems(control).size() == 2);
    mouse.click({400, 100});
    EXPECT_FALSE(control.AnnotationsSelected());
    // (290, 200) lies inside the line's 200 to 300 box but about 64 from its diagonal, so the
    // press misses and is not taken.
    EXPECT_FALSE(mouse.press({290, 200}));   // near the line's box, far from the line
    mouse.release({290, 200});
    EXPECT_FALSE(control.AnnotationsSelected());

    // Delete is left to the host unless the control is told to take it.
    changes.clear();
    // A plain click on the line selects only the line.
    mouse.click({250, 250});
    EXPECT_FALSE(control.deleteKeyDeletes());
    EXPECT_FALSE(mouse.key(Qt::Key_Delete));
    EXPECT_EQ(currentItems(control).size(), 2);
    control.setDeleteKeyDeletes(true);
    EXPECT_TRUE(mouse.key(Qt::Key_Delete));
    const QList<Annotation> left = currentItems(control);
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].kind, Kind::Rectangle);
    EXPECT_EQ(changeCodes(), std::vector<qint32>{AnnoChangeDeleted});
    EXPECT_FALSE(mouse.key(Qt::Key_Delete));   // nothing selected: the view's own Delete applies
}

TEST_F(AnnotationTools, ShiftClickSelectsSeveralAndTheyMoveTogether)
{
    showLayer(control, {rectangleAt({0, 0, 10, 10}), rectangleAt({50, 50, 10, 10})});
    control.setCurrentTool(AnnoToolPointer);
    mouse.click({5, 5});
    mouse.click({55, 55}, Qt::ShiftModifier);
    // Dragging either selected rect moves both by (10, 5), and the move is reported as one change.
    mouse.drag({55, 55}, {65, 60});
    const QList<Annotation> items = currentItems(control);
    EXPECT_EQ(items[0].rect, QRectF(10, 5, 10, 10));
    EXPECT_EQ(items[1].rect, QRectF(60, 55, 10, 10));
    EXPECT_EQ(changeCodes(), std::vector<qint32>{AnnoChangeModified});

    // (15, 10) falls inside the first rect at its new place, whose top-left is (10, 5).
    mouse.click({15, 10}, Qt::ShiftModifier);   // Shift on a selected one takes it out
    control.DeleteSelectedAnnotations();
    ASSERT_EQ(currentItems(control).size(), 1);
    EXPECT_EQ(currentItems(control)[0].rect, QRectF(10, 5, 10, 10));
}

TEST_F(AnnotationTools, PointerDoubleClickEditsAText)
{
    ScriptedDialogs script;
    script.answerText(QStringLiteral("APPROVED "));
    Annotation stamp;
    stamp.kind = Kind::Stamp;
    stamp.text = QStringLiteral("Received ");
    stamp.font = control.StampFont();
    stamp.rect = QRectF(10, 10, 60, 20);
    showLayer(control, {stamp});
    control.setCurrentTool(AnnoToolPointer);
    mouse.doubleClickAt({20, 20});

    ASSERT_EQ(script.shown().size(), 1u);
    // The prompt starts from the annotation's current text, and its title names the kind being
    // edited.
    EXPECT_EQ(script.shown()[0].defaultText, "Received ");
    EXPECT_EQ(script.shown()[0].title, "Stamp Annotation");
    const Annotation edited = currentItems(control)[0];
    EXPECT_EQ(edited.text, "APPROVED ");
    // Editing the text keeps the stamp's top-left corner in place.
    EXPECT_EQ(edited.rect.topLeft(), QPointF(10, 10));
    EXPECT_EQ(changeCodes(), std::vector<qint32>{AnnoChangeModified});
}

TEST_F(AnnotationTools, ChangingToolAbandonsAShapeInProgress)
{
    control.setCurrentTool(AnnoToolRectangle);
    mouse.press({0, 0});
    mouse.move({50, 50});
    // Switching tool mid-drag discards the rectangle, so the later release adds nothing and no
    // change is reported.
    control.setCurrentTool(AnnoToolPointer);
    mouse.release({50, 50});
    EXPECT_EQ(currentItems(control).size(), 0);
    EXPECT_TRUE(changes.isEmpty());
}
