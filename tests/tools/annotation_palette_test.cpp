/*
 * Drives the annotation palette of the main window over an open three-page fax TIFF. Menu items
 * are triggered directly and checked against the tool defaults on the window's AnnotationControl,
 * and menus are opened by a real right click to see which items they check. ScriptedDialogs
 * answers and records every colour, text, font, file and message box, so no dialog waits for a
 * person. Stored annotations are read back by encoding the current layer and decoding it again.
 */
#include "common/modVars.h"
#include "document/frmImgClnt.h"
#include "platform/annotation/Annotation.h"
#include "platform/annotation/AnnotationControl.h"
#include "platform/annotation/AnnotationFormat.h"
#include "platform/Twips.h"
#include "platform/view/ImageView.h"
#include "support/DocumentFixtures.h"
#include "support/MainWindowFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPaths.h"
#include "tools/frmAnnoPalette.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

class AnnotationPalette : public ::testing::Test {
protected:
    // Opens a three-page 300 x 300 fax TIFF and then the palette through the main window's own
    // menu handler. The ASSERT stops the test when no palette was made.
    void SetUp() override
    {
        window = shownMainWindow();
        const QString path = scratchPath("three.tif");
        writeFaxTiff(path, 3, 300, 300);
        window->fnOpenImgFile(path);
        window->mnuAnnPalette_Click();
        palette = window->annotationPalette();
        ASSERT_TRUE(palette);
    }

    // Dereferences the window's pointer, so it is valid only while window lives.
    AnnotationControl &control() const { return *window->nxMain(); }

    // Chooses a tool with the palette, then right-clicks its button where the toolbar's
    // grid puts it.
    QMenu *openMenuOf(const QString &key, const QString &menuName)
    {
        // The left click comes first because a right click opens only the menu of the tool that is
        // already pressed.
        palette->button(key)->click();
        const QRect cell = palette->button(key)->geometry();
        QTest::mouseClick(palette->button(key), Qt::RightButton, {}, QPoint(cell.width() / 2, cell.height() / 2));
        QMenu *menu = palette->toolMenu(menuName);
        // The EXPECT records a failure but returns the menu anyway, possibly null, so the caller
        // continues.
        EXPECT_TRUE(menu && menu->isVisible()) << menuName.toStdString();
        return menu;
    }

    // Saves the current layer to a block and decodes it, so a test sees what would be written
    // rather than what is held in memory. A decode failure is recorded and gives an empty list.
    QList<annotation::Annotation> storedAnnotations() const
    {
        QByteArray block;
        control().SaveLayerToVariant(block, control().CurrentLayer());
        const auto decoded = annotation::decodeLayer(block);
        EXPECT_TRUE(decoded.ok());
        return decoded.ok() ? *decoded : QList<annotation::Annotation>{};
    }

    ScriptedDialogs script;
    std::unique_ptr<frmImgClnt> window;
    frmAnnoPalette *palette = nullptr;
};

// One menu item, named by its array and index, and the value it must set for a tool's attribute.
struct ChoiceCase {
    const char *array;
    int index;
    qint32 tool;
    qint32 attribute;
    qint64 value;
};

} // namespace

TEST_F(AnnotationPalette, EveryKindOfChoiceSetsItsAttribute)
{
    // The stored value is not always the item's index. For example, mnuTBS 0 gives 2, mnuEHS 0
    // gives 5999 and mnuFHPFS 0 gives 13, while the orientation items 2 and 3 give 1800 and 2700.
    const ChoiceCase cases[] = {
        {"mnuTPW", 0, AnnoToolText, AnnoAttrPenWidth, 0},
        {"mnuIPW", 9, AnnoToolImage, AnnoAttrPenWidth, 9},
        {"mnuTBS", 0, AnnoToolText, AnnoAttrBackStyle, 2},
        {"mnuSBS", 1, AnnoToolStamp, AnnoAttrBackStyle, 1},
        {"mnuRBS", 2, AnnoToolRectangle, AnnoAttrBackStyle, 3},
        {"mnuEHS", 0, AnnoToolEllipse, AnnoAttrHatchStyle, 5999},
        {"mnuPHS", 1, AnnoToolPolygon, AnnoAttrHatchStyle, 0},
        {"mnuIHS", 6, AnnoToolImage, AnnoAttrHatchStyle, 5},
        {"mnuLPS", 0, AnnoToolLine, AnnoAttrPenStyle, 0},
        {"mnuPLPS", 4, AnnoToolPolyline, AnnoAttrPenStyle, 4},
        {"mnuFHPFS", 0, AnnoToolFreehand, AnnoAttrPenFillStyle, 13},
        {"mnuLPFS", 1, AnnoToolLine, AnnoAttrPenFillStyle, 9},
        {"mnuPLPFS", 2, AnnoToolPolyline, AnnoAttrPenFillStyle, 7},
        {"mnuSTO", 2, AnnoToolStamp, AnnoAttrTextOrientation, 1800},
        {"mnuTTO", 3, AnnoToolText, AnnoAttrTextOrientation, 2700},
        {"mnuTTJ", 1, AnnoToolText, AnnoAttrTextJustification, 1},
        {"mnuTTJ", 2, AnnoToolText, AnnoAttrTextJustification, 2},
        {"mnuBPW", 4, AnnoToolButton, AnnoAttrPenWidth, 4},
    };
    for (const ChoiceCase &c : cases) {
        QAction *item = palette->menuItem(c.array, c.index);
        ASSERT_TRUE(item) << c.array << " " << c.index;
        // The action is triggered without opening its menu, so only the action's own handler sets
        // the value and the check mark.
        item->trigger();
        EXPECT_EQ(control().GetToolDefault(c.tool, c.attribute), c.value) << c.array << " " << c.index;
        EXPECT_TRUE(item->isChecked()) << "the chosen item is checked at once";
    }
}

TEST_F(AnnotationPalette, MenusCheckTheControlsValuesWhenTheyOpen)
{
    // The values go straight into the control; the menu must read them when it opens, not when an
    // item was last chosen.
    control().SetToolDefault(AnnoToolRectangle, AnnoAttrBackStyle, 3);
    control().SetToolDefault(AnnoToolRectangle, AnnoAttrPenWidth, 12);
    openMenuOf("rectangle", "mnuR");
    EXPECT_FALSE(palette->menuItem("mnuRBS", 0)->isChecked());
    EXPECT_FALSE(palette->menuItem("mnuRBS", 1)->isChecked());
    EXPECT_TRUE(palette->menuItem("mnuRBS", 2)->isChecked()) << "Translucent";
    // The ten pen-width items cover no value of 12, so none of them may be checked.
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(palette->menuItem("mnuRPW", i)->isChecked()) << "a pen width of 12 checks none";
    // Hiding the menu before reopening it makes the visibility check in openMenuOf reflect the new
    // opening.
    palette->toolMenu("mnuR")->hide();

    control().SetToolDefault(AnnoToolRectangle, AnnoAttrBackStyle, 0);
    control().SetToolDefault(AnnoToolRectangle, AnnoAttrHatchStyle, 5999);
    openMenuOf("rectangle", "mnuR");
    EXPECT_TRUE(palette->menuItem("mnuRBS", 2)->isChecked()) << "a back style of 0 reads as Translucent";
    EXPECT_TRUE(palette->menuItem("mnuRHS", 0)->isChecked()) << "None";
    palette->toolMenu("mnuR")->hide();

    control().SetToolDefault(AnnoToolLine, AnnoAttrPenFillStyle, 9);
    // 7 is beyond the listed pen styles, so the menu falls back to its last item, index 4.
    control().SetToolDefault(AnnoToolLine, AnnoAttrPenStyle, 7);
    openMenuOf("line", "mnuL");
    EXPECT_TRUE(palette->menuItem("mnuLPFS", 1)->isChecked()) << "9 is Translucent";
    EXPECT_TRUE(palette->menuItem("mnuLPS", 4)->isChecked()) << "an unlisted pen style shows as the last";
    palette->toolMenu("mnuL")->hide();

    control().SetToolDefault(AnnoToolStamp, AnnoAttrTextOrientation, 2700);
    openMenuOf("stamp", "mnuS");
    EXPECT_TRUE(palette->menuItem("mnuSTO", 3)->isChecked()) << "270";
    // The two pen-width items differ: the stamp's item carries an ellipsis and the rectangle's
    // does not.
    EXPECT_EQ(palette->menuItem("mnuSPenWidth")->text(), "Pen Width...");
    EXPECT_EQ(palette->menuItem("mnuRPenWidth")->text(), "Pen Width");
}

TEST_F(AnnotationPalette, RightClickGridOpensOnlyThePressedToolsMenu)
{
    struct Hit {
        double x, y;
        const char *key;
    };
    // Points inside a cell give that tool's key. Points just outside a cell, the pointer's cell
    // and a cell with no button all give the empty key.
    const Hit hits[] = {
        {100, 400, "rectangle"}, {400, 200, "text"},   {100, 1800, "image"}, {400, 1500, "button"},
        {329.95, 400, ""},       {100, 345.25, ""},    {100, 0, ""},         {100, 100, ""} /* pointer */,
        {400, 1800, ""} /* no button there */,
    };
    for (const Hit &h : hits)
        EXPECT_EQ(frmAnnoPalette::toolKeyAt(h.x, h.y), QString::fromLatin1(h.key)) << h.x << "," << h.y;

    palette->button("ellipse")->click();
    // The first argument 1 or 2 stands for a left or right button, as the messages below read it.
    // A right click over the rectangle's cell while the ellipse is pressed opens nothing.
    palette->tlbTools_MouseUp(2, 0, 100, 400);
    EXPECT_FALSE(palette->toolMenu("mnuR")->isVisible()) << "rectangle is not the pressed tool";
    EXPECT_EQ(control().CurrentTool(), AnnoToolEllipse) << "a right click never changes the tool";

    palette->button("rectangle")->click();
    palette->tlbTools_MouseUp(1, 0, 100, 400);
    EXPECT_FALSE(palette->toolMenu("mnuR")->isVisible()) << "a left click opens no menu";
    palette->tlbTools_MouseUp(2, 0, 100, 400);
    EXPECT_TRUE(palette->toolMenu("mnuR")->isVisible());
}

TEST_F(AnnotationPalette, ColourItemsOpenOnTheCurrentColourAndCancelChangesNothing)
{
    struct ColourCase {
        const char *item;
        qint32 tool;
        qint32 attribute;
        const char *title;
    };
    const ColourCase cases[] = {
        {"mnuTPenColor", AnnoToolText, AnnoAttrPenColor, "Select Pen Color"},
        {"mnuSTextColor", AnnoToolStamp, AnnoAttrTextColor, "Select Text Color"},
        {"mnuBBackColor", AnnoToolButton, AnnoAttrBackColor, "Select Back Color"},
        {"mnuEFillColor", AnnoToolEllipse, AnnoAttrFillColor, "Select Fill Color"},
        {"mnuITransparentColor", AnnoToolImage, AnnoAttrTransparentColor, "Select Transparent Color"},
        {"mnuBBvlLightColor", AnnoToolButton, AnnoAttrBevelLightColor, "Select Bevel Light Color"},
        {"mnuBBvlShadowColor", AnnoToolButton, AnnoAttrBevelShadowColor, "Select Bevel Shadow Color"},
        {"mnuPHatchColor", AnnoToolPolygon, AnnoAttrHatchColor, "Select Hatch Color"},
    };
    for (const ColourCase &c : cases) {
        // A known starting colour lets the test check that the dialog opens on it, as QColor(10,
        // 20, 30).name().
        control().SetToolDefault(c.tool, c.attribute, annotation::valueFromColor(QColor(10, 20, 30)));
        // Clearing the script leaves only this item's dialog in shown(), so the size check counts
        // exactly one.
        script.clear();
        script.answerColor(QColor(200, 100, 50));
        palette->menuItem(c.item)->trigger();
        ASSERT_EQ(script.shown().size(), 1u);
        EXPECT_EQ(script.shown()[0].title, c.title);
        EXPECT_EQ(script.shown()[0].text, QColor(10, 20, 30).name()) << "opens on the current colour";
        EXPECT_EQ(control().GetToolDefault(c.tool, c.attribute), annotation::valueFromColor(QColor(200, 100, 50)));

        // A nullopt answer cancels the colour dialog.
        script.answerColor(std::nullopt);
        palette->menuItem(c.item)->trigger();
        EXPECT_EQ(control().GetToolDefault(c.tool, c.attribute), annotation::valueFromColor(QColor(200, 100, 50)))
            << "a cancelled dialog changes nothing";
    }
    // No item may fall back to a message box.
    EXPECT_TRUE(script.shownMessages().empty());
}

TEST_F(AnnotationPalette, StampAndButtonTextsAreTrimmedWithOneBlank)
{
    // Blanks on both ends are trimmed and one blank is appended, so "  PAID  " becomes "PAID " and
    // "OK" becomes "OK ".
    script.answerText(QString("  PAID  "));
    palette->menuItem("mnuSText")->trigger();
    EXPECT_EQ(control().StampText(), "PAID ");
    EXPECT_EQ(script.shown().back().text, "Please enter default text");
    EXPECT_EQ(script.shown().back().title, "Stamp Annotation");

    // "   " trims to nothing and is ignored, just as a cancelled box (nullopt) is.
    script.answerText(QString("   "));
    palette->menuItem("mnuSText")->trigger();
    EXPECT_EQ(script.shown().back().defaultText, "PAID ") << "the next box shows the text with its blank";
    EXPECT_EQ(control().StampText(), "PAID ") << "a blank answer changes nothing";
    script.answerText(std::nullopt);
    palette->menuItem("mnuSText")->trigger();
    EXPECT_EQ(control().StampText(), "PAID ");

    script.answerText(QString("OK"));
    palette->menuItem("mnuBText")->trigger();
    EXPECT_EQ(script.shown().back().title, "Button Annotation");
    EXPECT_EQ(control().ButtonText(), "OK ");
}

TEST_F(AnnotationPalette, FontItemsReplaceTheToolsFontAndCancelKeepsIt)
{
    const QFont before = control().StampFont();
    // Bold is left unset in the choice, so the font must not come back bold.
    dialogs::FontChoice chosen;
    chosen.name = "DejaVu Serif";
    chosen.size = 22;
    chosen.italic = true;
    chosen.underline = true;
    script.answerFont(chosen);
    palette->menuItem("mnuSFont")->trigger();
    EXPECT_EQ(script.shown().back().title, "Select Font");
    EXPECT_EQ(script.shown().back().text, before.family()) << "opens on the tool's font";
    const QFont after = control().StampFont();
    EXPECT_EQ(after.family(), "DejaVu Serif");
    EXPECT_EQ(after.pointSizeF(), 22);
    EXPECT_TRUE(after.italic());
    EXPECT_TRUE(after.underline());
    EXPECT_FALSE(after.bold());

    // Cancelling the text tool's font must leave the stamp's font alone, as must cancelling the
    // stamp's own.
    script.answerFont(std::nullopt);
    palette->menuItem("mnuTFont")->trigger();
    script.answerFont(std::nullopt);
    palette->menuItem("mnuSFont")->trigger();
    EXPECT_EQ(control().StampFont(), after);
}

TEST_F(AnnotationPalette, ImageItemTakesAPictureAndRefusesAnUnreadableFile)
{
    const QString bad = scratchPath("not-an-image.png");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is no picture");
    f.close();
    // The text answer supplies the file name for the image box.
    script.answerText(bad);
    script.answerMessage(dialogs::Answer::OK);
    palette->menuItem("mnuIImage")->trigger();
    ASSERT_EQ(script.shownMessages().size(), 1u);
    EXPECT_EQ(script.shownMessages()[0].title, "Error");
    EXPECT_EQ(script.shownMessages()[0].icon, dialogs::Icon::Exclamation);
    EXPECT_TRUE(script.shownMessages()[0].text.contains("not-an-image.png")) << script.shownMessages()[0].text.toStdString();
    // After the error, the tool image stays null.
    EXPECT_TRUE(control().toolImage().isNull());

    QImage picture(12, 9, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    const QString good = scratchPath("logo.png");
    ASSERT_TRUE(picture.save(good));
    script.answerText(good);
    palette->menuItem("mnuIImage")->trigger();
    EXPECT_EQ(script.shown().back().title, "Select Image");
    EXPECT_EQ(control().toolImage().size(), QSize(12, 9));
    // Once a picture is loaded, the image attribute reads 1.
    EXPECT_EQ(control().GetToolDefault(AnnoToolImage, AnnoAttrImage), 1);
}

TEST_F(AnnotationPalette, DrawingAfterAChangeUsesTheNewDefaults)
{
    // Pen-width item 7 stores 7 and back-style item 0 stores AnnoBackOpaque; the drawn rectangle
    // must carry both and the green pen colour.
    palette->menuItem("mnuRPW", 7)->trigger();
    palette->menuItem("mnuRBS", 0)->trigger();
    script.answerColor(QColor(0, 128, 0));
    palette->menuItem("mnuRPenColor")->trigger();

    palette->button("rectangle")->click();
    // Press, move and release in view coordinates draw one rectangle from (30, 30) to (90, 80).
    QTest::mousePress(window->ixMain(), Qt::LeftButton, {}, QPoint(30, 30));
    QTest::mouseMove(window->ixMain(), QPoint(90, 80));
    QTest::mouseRelease(window->ixMain(), Qt::LeftButton, {}, QPoint(90, 80));

    const QList<annotation::Annotation> stored = storedAnnotations();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].attributes.penWidth, 7);
    EXPECT_EQ(stored[0].attributes.backStyle, AnnoBackOpaque);
    EXPECT_EQ(stored[0].attributes.penColor, annotation::valueFromColor(QColor(0, 128, 0)));
}

TEST_F(AnnotationPalette, OpensOverTheMainViewShowingTheCurrentTool)
{
    const QPoint origin = window->ixMain()->mapToGlobal(QPoint(0, 0));
    // The palette opens 150 twips right of and below the view's top-left corner, converted to
    // pixels on each axis.
    EXPECT_EQ(palette->pos(), origin + QPoint(twips::pixelsX(150), twips::pixelsY(150)));

    control().setCurrentTool(AnnoToolLine);
    palette->fnShowCurrTool();
    EXPECT_TRUE(palette->button("line")->isChecked());
    // Tool 0 has no button of its own, so the pointer's arrow is checked.
    control().setCurrentTool(0);
    palette->fnShowCurrTool();
    EXPECT_TRUE(palette->button("arrow")->isChecked()) << "no tool shows the pointer";
    EXPECT_FALSE(palette->button("line")->isChecked());

    palette->button("text")->click();
    // Closing the palette sets the pointer tool even though text was pressed, and unchecks the
    // window's palette item; processEvents lets the close handling run.
    palette->close();
    QApplication::processEvents();
    EXPECT_EQ(control().CurrentTool(), AnnoToolPointer);
    EXPECT_FALSE(window->menuItem("mnuAnnPalette")->isChecked());
}
