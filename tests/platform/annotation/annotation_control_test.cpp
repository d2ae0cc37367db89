/*
 * Tests AnnotationControl through its public calls: layer handles and activation, saving and
 * loading layers through encodeLayer and decodeLayer, selection, clipboard copy, cut and paste,
 * tool defaults, binding to ImageView widgets by object name, and burning annotations into the
 * page raster. The fixture records AnnotationChanged and CurrentLayerChanged emissions so tests
 * can tell which calls count as edits. Mouse input goes through OverlayDriver, and a layer's
 * contents are read back through its stored form via layerItems and currentItems.
 */
#include "platform/view/ImageView.h"
#include "platform/annotation/AnnotationSamples.h"
#include "platform/annotation/OverlayDriver.h"
#include "platform/annotation/ToolDefaults.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

using namespace annotation;

namespace {

// The clipboard format checked after a copy; AHostileClipboardIsIgnored also writes it directly to
// feed paste data the control did not produce.
const QString kMime = QStringLiteral("application/x-sorvane-annotations");

// A rectangle with an opaque back and otherwise default attributes; the burn-in tests override its
// fill and pen width.
Annotation rectangleAt(const QRectF &r)
{
    Annotation a;
    a.kind = Kind::Rectangle;
    a.rect = r;
    a.attributes.backStyle = AnnoBackOpaque;
    return a;
}

// Members are built in declaration order: host exists before control takes it as parent, and
// control exists before the two spies connect to its signals.
class AnnotationControlTest : public ::testing::Test {
protected:
    QWidget host;
    AnnotationControl control{&host};
    QSignalSpy changes{&control, &AnnotationControl::AnnotationChanged};
    QSignalSpy layerChanges{&control, &AnnotationControl::CurrentLayerChanged};

    // Collects the first argument of every AnnotationChanged emission, the change code, so a test
    // can compare the whole sequence, for example exactly one AnnoChangeDeleted.
    std::vector<qint32> changeCodes()
    {
        std::vector<qint32> codes;
        for (const QList<QVariant> &args : std::as_const(changes))
            codes.push_back(args.at(0).toInt());
        return codes;
    }
};

} // namespace

TEST_F(AnnotationControlTest, LayerHandlesArePositiveAndNeverReused)
{
    // Before any layer exists the current handle is 0, which the other tests also read as no
    // layer.
    EXPECT_EQ(control.CurrentLayer(), 0);
    const qint32 a = control.CreateLayer();
    const qint32 b = control.CreateLayer();
    EXPECT_GT(a, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(control.CurrentLayer(), b);   // a new layer is the one drawn on
    // Deleting the current layer leaves no current layer rather than falling back to another one.
    control.DeleteLayer(b);
    EXPECT_EQ(control.CurrentLayer(), 0);
    const qint32 c = control.CreateLayer();
    EXPECT_NE(c, a);
    EXPECT_NE(c, b);
    // Clearing removes every layer, yet the next handle still differs from c, so a handle held
    // from before cannot match a new layer.
    control.ClearAnnotations();
    EXPECT_NE(control.CreateLayer(), c);
}

TEST_F(AnnotationControlTest, ActivateDeleteAndClearReportTheCurrentLayer)
{
    // Both inputs are valid encodings, so the load results are dereferenced without checking.
    const qint32 first = *control.LoadLayerFromVariant(encodeLayer({rectangleAt({0, 0, 5, 5})}));
    const qint32 second = *control.LoadLayerFromVariant(encodeLayer(sampleAnnotations()));
    EXPECT_EQ(control.CurrentLayer(), 0);   // loading alone shows nothing
    EXPECT_TRUE(layerChanges.isEmpty());

    control.ActivateLayer(second);
    EXPECT_EQ(control.CurrentLayer(), second);
    control.ActivateLayer(9999);            // unknown: ignored
    EXPECT_EQ(control.CurrentLayer(), second);
    EXPECT_EQ(control.AnnotationCount(first), 1);
    EXPECT_EQ(control.AnnotationCount(second), kLastKind);

    control.DeleteLayer(first);             // not current: the current one stays
    EXPECT_EQ(control.CurrentLayer(), second);
    EXPECT_EQ(control.AnnotationCount(first), 0);

    control.ClearAnnotations();
    EXPECT_EQ(control.CurrentLayer(), 0);
    EXPECT_EQ(control.AnnotationCount(second), 0);
    // Only the activation of second and the clear emitted CurrentLayerChanged; loading, the
    // ignored activation and deleting a non-current layer emitted none.
    ASSERT_EQ(layerChanges.size(), 2);
    EXPECT_EQ(layerChanges[0].at(0).toInt(), second);
    EXPECT_EQ(layerChanges[1].at(0).toInt(), 0);
    EXPECT_TRUE(changes.isEmpty());         // layer handling is no edit
}

TEST_F(AnnotationControlTest, StoredLayerRoundTripsThroughAnotherControl)
{
    const QList<Annotation> items = sampleAnnotations();
    const qint32 layer = showLayer(control, items);
    QByteArray data;
    control.SaveLayerToVariant(data, layer, 0);
    ASSERT_FALSE(data.isEmpty());

    QWidget otherHost;
    AnnotationControl other(&otherHost);
    const auto copy = other.LoadLayerFromVariant(data);
    ASSERT_TRUE(copy.ok());
    const QList<Annotation> back = layerItems(other, *copy);
    ASSERT_EQ(back.size(), items.size());
    // sameContent must hold for each annotation in order, so the other control's load keeps both
    // the order and every value the samples set.
    for (qsizetype i = 0; i < items.size(); ++i)
        EXPECT_TRUE(back[i].sameContent(items[i])) << "annotation " << i;
    QByteArray again;
    other.SaveLayerToVariant(again, *copy);
    // Saving the loaded copy must give byte-identical data, so a load followed by a save changes
    // nothing.
    EXPECT_EQ(again, data);
}

TEST_F(AnnotationControlTest, EmptyOrMissingLayersGiveNoData)
{
    // The output starts non-empty so the test sees SaveLayerToVariant clear it for an unknown
    // handle instead of leaving it untouched.
    QByteArray data("stale");
    control.SaveLayerToVariant(data, 12345);
    EXPECT_TRUE(data.isEmpty());
    EXPECT_TRUE(control.layerForSave().isEmpty());   // no current layer
    control.CreateLayer();
    EXPECT_TRUE(control.layerForSave().isEmpty());   // an empty one
    data = "stale";
    // A layer with no annotations also saves as empty data, matching layerForSave.
    control.SaveLayerToVariant(data, control.CurrentLayer());
    EXPECT_TRUE(data.isEmpty());
}

TEST_F(AnnotationControlTest, CorruptDataCreatesNoLayer)
{
    QByteArray block = encodeLayer(sampleAnnotations());
    // Cutting three bytes off the end leaves a block that must be rejected with a message starting
    // with the damaged-annotations text.
    block.chop(3);
    // Taking a handle first makes the next one predictable: handles come one after another, as the
    // later before + 1 check expects.
    const qint32 before = control.CreateLayer();
    const auto r = control.LoadLayerFromVariant(block);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().startsWith(QStringLiteral("The stored annotations are damaged")));
    EXPECT_EQ(control.CurrentLayer(), before);
    EXPECT_EQ(control.CreateLayer(), before + 1);   // the failed load took no handle
    // Empty input is a failed load too, not an empty layer.
    EXPECT_FALSE(control.LoadLayerFromVariant(QByteArray()).ok());
}

TEST_F(AnnotationControlTest, PageLoadedBringsTheStoredLayerInQuietly)
{
    const QByteArray block = encodeLayer({rectangleAt({1, 2, 3, 4})});
    // pageLoaded both loads and activates the block, unlike LoadLayerFromVariant, which leaves the
    // current layer alone.
    control.pageLoaded(block);
    const qint32 layer = control.CurrentLayer();
    EXPECT_NE(layer, 0);
    EXPECT_EQ(control.AnnotationCount(layer), 1);
    // An untouched layer saves back to exactly the bytes it was loaded from.
    EXPECT_EQ(control.layerForSave(), block);
    // Bringing in a page counts as a layer change only, with no AnnotationChanged edit.
    EXPECT_TRUE(changes.isEmpty());
    ASSERT_EQ(layerChanges.size(), 1);
    EXPECT_EQ(layerChanges[0].at(0).toInt(), layer);

    control.pageLoaded(QByteArray());               // a page without annotations
    // Empty page data keeps the existing layer current rather than dropping it.
    EXPECT_EQ(control.CurrentLayer(), layer);

    // Overwriting byte 20 and cutting the block to 30 bytes makes it undecodable; after
    // ClearAnnotations the load must fail quietly, leaving no current layer and reporting no edit.
    QByteArray corrupt = block;
    corrupt[20] = char(0xFF);
    corrupt.truncate(30);
    control.ClearAnnotations();
    control.pageLoaded(corrupt);
    EXPECT_EQ(control.CurrentLayer(), 0);
    EXPECT_TRUE(changes.isEmpty());
}

TEST_F(AnnotationControlTest, SelectAllThenDeleteSelectedEmptiesALayer)
{
    const qint32 layer = showLayer(control, sampleAnnotations());
    // A second layer checks that select and delete act on the named layer only.
    const qint32 other = *control.LoadLayerFromVariant(encodeLayer({rectangleAt({0, 0, 5, 5})}));
    control.SelectAllInLayer(layer, true);
    EXPECT_TRUE(control.AnnotationsSelected());
    control.SelectAllInLayer(layer, false);
    EXPECT_FALSE(control.AnnotationsSelected());
    control.DeleteSelectedInLayer(layer);           // nothing selected: nothing happens
    EXPECT_EQ(control.AnnotationCount(layer), kLastKind);
    EXPECT_TRUE(changes.isEmpty());

    // Selecting all and then deleting is one edit: a single AnnoChangeDeleted whose second
    // argument is the layer handle.
    control.SelectAllInLayer(layer, true);
    control.DeleteSelectedInLayer(layer);
    EXPECT_EQ(control.AnnotationCount(layer), 0);
    EXPECT_EQ(control.CurrentLayer(), layer);       // the layer itself stays
    EXPECT_EQ(control.AnnotationCount(other), 1);
    EXPECT_EQ(changeCodes(), std::vector<qint32>{AnnoChangeDeleted});
    EXPECT_EQ(changes[0].at(1).toInt(), layer);
    // A layer emptied by deletion saves as no data, the same as a freshly created one.
    EXPECT_TRUE(control.layerForSave().isEmpty());
}

TEST_F(AnnotationControlTest, CopyAndPasteUseOurOwnClipboardType)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Clearing first makes PasteAvailable start false whatever an earlier test left on the shared
    // application clipboard.
    clipboard->clear();
    EXPECT_FALSE(control.PasteAvailable());

    showLayer(control, {rectangleAt({10, 10, 20, 20}), rectangleAt({100, 100, 5, 5})});
    OverlayDriver mouse(control);
    control.setCurrentTool(AnnoToolPointer);
    // With the pointer tool, a click at (15, 15) falls inside only the first rectangle (10, 10,
    // 20, 20), so just that one is selected and copied.
    mouse.click({15, 15});
    control.CopyAnnotations();

    const QMimeData *mime = clipboard->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_TRUE(mime->hasFormat(kMime));
    // The copy goes on the clipboard as annotation data only, with no rendered image.
    EXPECT_FALSE(mime->hasImage());
    EXPECT_TRUE(control.PasteAvailable());
    EXPECT_TRUE(changes.isEmpty());

    // Pasted onto the same place: the copy steps aside, and it alone is selected.
    control.PasteAnnotations();
    QList<Annotation> items = currentItems(control);
    ASSERT_EQ(items.size(), 3);
    // The copy of (10, 10, 20, 20) lands at (20, 20), shifted by 10 on each axis. The second paste
    // finds that spot taken by the first paste and goes to (30, 30).
    EXPECT_EQ(items[2].rect, QRectF(20, 20, 20, 20));
    EXPECT_EQ(changeCodes(), std::vector<qint32>{AnnoChangeAdded});
    control.PasteAnnotations();
    EXPECT_EQ(currentItems(control)[3].rect, QRectF(30, 30, 20, 20));
    control.DeleteSelectedAnnotations();            // only the last paste was selected
    // Three remain: the two originals and the first paste.
    EXPECT_EQ(currentItems(control).size(), 3);

    // A picture on the clipboard is no annotation paste.
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    clipboard->setImage(picture);
    // An image on the clipboard replaces the annotation data, so paste is unavailable and a paste
    // call changes nothing.
    EXPECT_FALSE(control.PasteAvailable());
    changes.clear();
    control.PasteAnnotations();
    EXPECT_EQ(currentItems(control).size(), 3);
    EXPECT_TRUE(changes.isEmpty());
}

TEST_F(AnnotationControlTest, CutAndPasteIntoAPageWithoutLayer)
{
    showLayer(control, {rectangleAt({10, 10, 20, 20})});
    control.SelectAllInLayer(control.CurrentLayer(), true);
    // Cut takes the selection out of the layer and reports it as one deletion.
    control.CutAnnotations();
    EXPECT_EQ(currentItems(control).size(), 0);
    EXPECT_EQ(changeCodes(), std::vector<qint32>{AnnoChangeDeleted});

    // Clearing leaves no current layer, as on a page without annotations; the spies are reset so
    // only what the paste does is counted.
    control.ClearAnnotations();
    changes.clear();
    layerChanges.clear();
    control.PasteAnnotations();
    // When there is no current layer, paste creates and activates one, emitting one
    // CurrentLayerChanged.
    ASSERT_NE(control.CurrentLayer(), 0);
    ASSERT_EQ(layerChanges.size(), 1);
    const QList<Annotation> items = currentItems(control);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].rect, QRectF(10, 10, 20, 20));   // nothing under it: stays in place
    EXPECT_TRUE(control.AnnotationsSelected());
    EXPECT_EQ(changeCodes(), std::vector<qint32>{AnnoChangeAdded});
}

TEST_F(AnnotationControlTest, AHostileClipboardIsIgnored)
{
    auto *mime = new QMimeData;
    // Data under our own type that the control did not write: PasteAvailable accepts it by its
    // format, but paste must reject it without making a layer or reporting an edit.
    mime->setData(kMime, QByteArray("SVAN\x01\x00\x00\x00\xff\xff\xff\xff", 12));
    // setMimeData hands ownership of the QMimeData to the clipboard, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(mime);
    EXPECT_TRUE(control.PasteAvailable());
    control.PasteAnnotations();
    EXPECT_EQ(control.CurrentLayer(), 0);
    EXPECT_TRUE(changes.isEmpty());
}

TEST(AnnotationToolDefaults, InitialValuesFollowTheAttributeTables)
{
    QWidget host;
    AnnotationControl control(&host);
    struct Case {
        qint32 tool;
        qint32 attribute;
        qint64 value;
    };
    // Each case names a tool, an attribute and the expected initial value; the last two show that
    // 0 comes back for a non-drawing tool and for an unknown attribute.
    const std::vector<Case> cases = {
        {AnnoToolLine, AnnoAttrPenColor, 0x0000FF},            // red
        {AnnoToolLine, AnnoAttrPenWidth, 2},
        {AnnoToolLine, AnnoAttrPenStyle, 0},                   // solid
        {AnnoToolLine, AnnoAttrPenFillStyle, 13},              // opaque
        {AnnoToolText, AnnoAttrTextColor, 0x000000},
        {AnnoToolText, AnnoAttrBackStyle, AnnoBackTransparent},
        {AnnoToolText, AnnoAttrTextJustification, 0},
        {AnnoToolText, AnnoAttrTextOrientation, 0},
        {AnnoToolRectangle, AnnoAttrFillColor, 0x00FFFF},       // yellow
        {AnnoToolRectangle, AnnoAttrBackStyle, AnnoBackTranslucent},
        {AnnoToolRectangle, AnnoAttrHatchStyle, AnnoHatchNone},
        {AnnoToolButton, AnnoAttrBevelLightColor, 0xFFFFFF},
        {AnnoToolButton, AnnoAttrBevelShadowColor, 0x808080},
        {AnnoToolButton, AnnoAttrPenWidth, 2},
        {AnnoToolImage, AnnoAttrTransparentColor, 0xFFFFFF},
        {AnnoToolImage, AnnoAttrImage, 0},
        {AnnoToolPointer, AnnoAttrPenColor, 0},                 // not a drawing tool
        {AnnoToolLine, 99, 0},                                  // not an attribute
    };
    for (const Case &c : cases)
        EXPECT_EQ(control.GetToolDefault(c.tool, c.attribute), c.value) << c.tool << "/" << c.attribute;
    // The stamp text starts with a fixed prefix, ends with a space, and must equal what
    // ToolDefaults::receivedStampText gives.
    EXPECT_TRUE(control.StampText().startsWith(QStringLiteral("Received: ")));
    EXPECT_TRUE(control.StampText().endsWith(QLatin1Char(' ')));
    EXPECT_EQ(control.StampText(), ToolDefaults::receivedStampText());
    EXPECT_FALSE(control.ButtonText().isEmpty());
    EXPECT_GT(control.StampFont().pointSizeF(), 0);
    EXPECT_FALSE(control.StartupFlag());
}

TEST(AnnotationToolDefaults, EveryAttributeKeepsWhatWasSet)
{
    QWidget host;
    AnnotationControl control(&host);
    const std::vector<qint32> attributes = {
        AnnoAttrPenColor, AnnoAttrTextColor, AnnoAttrBackColor, AnnoAttrFillColor, AnnoAttrPenWidth,
        AnnoAttrTransparentColor, AnnoAttrBackStyle, AnnoAttrBevelLightColor, AnnoAttrBevelShadowColor,
        AnnoAttrPenStyle, AnnoAttrPenFillStyle, AnnoAttrTextOrientation, AnnoAttrHatchStyle,
        AnnoAttrHatchColor, AnnoAttrTextJustification};
    // Each tool from AnnoToolText to AnnoToolButton gets, per attribute, a value built from both
    // numbers, so a value landing in another tool's or attribute's slot would read back different.
    for (qint32 tool = AnnoToolText; tool <= AnnoToolButton; ++tool) {
        for (qint32 attribute : attributes) {
            const qint64 value = 1000 + tool * 50 + attribute;
            control.SetToolDefault(tool, attribute, value);
            EXPECT_EQ(control.GetToolDefault(tool, attribute), value) << tool << "/" << attribute;
        }
    }
    // Values outside the menus' choices are kept as they are (the menus show them their way).
    control.SetToolDefault(AnnoToolRectangle, AnnoAttrPenWidth, 12);
    control.SetToolDefault(AnnoToolRectangle, AnnoAttrBackStyle, 0);
    EXPECT_EQ(control.GetToolDefault(AnnoToolRectangle, AnnoAttrPenWidth), 12);
    EXPECT_EQ(control.GetToolDefault(AnnoToolRectangle, AnnoAttrBackStyle), 0);
    // A colour keeps its 24 bits; one tool's default leaves the others alone.
    control.SetToolDefault(AnnoToolLine, AnnoAttrPenColor, 0x7F123456);
    // The top byte of 0x7F123456 is dropped, leaving 0x123456. Freehand's pen colour does not
    // change, so each tool keeps its own defaults.
    EXPECT_EQ(control.GetToolDefault(AnnoToolLine, AnnoAttrPenColor), 0x123456);
    EXPECT_NE(control.GetToolDefault(AnnoToolFreehand, AnnoAttrPenColor), 0x123456);

    QImage picture(3, 3, QImage::Format_RGB32);
    picture.fill(Qt::green);
    // Setting a tool picture turns the Image tool's AnnoAttrImage to 1; setting that attribute
    // back to 0 drops the picture.
    control.setToolImage(picture);
    EXPECT_EQ(control.GetToolDefault(AnnoToolImage, AnnoAttrImage), 1);
    EXPECT_EQ(control.toolImage().pixel(1, 1), picture.pixel(1, 1));
    control.SetToolDefault(AnnoToolImage, AnnoAttrImage, 0);
    EXPECT_TRUE(control.toolImage().isNull());
}

// --- Binding to views and burning in ---

namespace {

// A window holding views named as the main window names them.
struct ViewHost {
    QWidget window;
    ImageView *main = nullptr;
    ImageView *temp = nullptr;
    ImageView *thumb = nullptr;
    // control is declared after window, so it is destroyed first, while the views it may be bound
    // to still exist.
    AnnotationControl control{&window};

    ViewHost()
    {
        auto *layout = new QVBoxLayout(&window);
        main = new ImageView(&window);
        main->setObjectName(QStringLiteral("ixMain"));
        temp = new ImageView(&window);
        temp->setObjectName(QStringLiteral("ixTemp"));
        auto *strip = new QWidget(&window);   // thumbnails sit in their own frame
        thumb = new ImageView(strip);
        // The thumbnail view is a grandchild of the window, so binding by name must find views
        // below the window's direct children.
        thumb->setObjectName(QStringLiteral("ixTmb(3)"));
        layout->addWidget(main);
        layout->addWidget(temp);
        layout->addWidget(strip);
    }
};

// Wraps an image as a Raster with the given bit depth and fixed resolution fields.
Raster pageOf(QImage image, int bits)
{
    Raster r;
    r.image = std::move(image);
    r.bitsPerPixel = bits;
    r.resolutionUnit = 2;
    r.resolutionX = r.resolutionY = 200;
    return r;
}

} // namespace

TEST(AnnotationBinding, BindsByNameAndLayersSurviveRebinding)
{
    ViewHost h;
    AnnotationControl &c = h.control;
    c.setClientControlName(QStringLiteral("ixMain"));
    EXPECT_EQ(c.client(), h.main);
    // Binding works both ways: the control reports the view as its client, and the view reports
    // the control as its overlay.
    EXPECT_EQ(h.main->overlay(), &c);
    const qint32 layer = showLayer(c, sampleAnnotations());

    // Rebinding moves the overlay to the new view and clears it on the old one, while the layers
    // and the current layer stay with the control.
    c.setClientControlName(QStringLiteral("ixTmb(3)"));
    EXPECT_EQ(c.ClientControlName(), "ixTmb(3)");
    EXPECT_EQ(c.client(), h.thumb);
    EXPECT_EQ(h.thumb->overlay(), &c);
    EXPECT_EQ(h.main->overlay(), nullptr);
    EXPECT_EQ(c.CurrentLayer(), layer);
    EXPECT_EQ(c.AnnotationCount(layer), kLastKind);

    c.setClientControlName(QStringLiteral("ixTemp"));
    EXPECT_EQ(h.thumb->overlay(), nullptr);
    EXPECT_EQ(h.temp->overlay(), &c);

    // A name that matches no view leaves the control unbound and clears the previous view's
    // overlay.
    c.setClientControlName(QStringLiteral("ixNowhere"));
    EXPECT_EQ(c.client(), nullptr);
    EXPECT_EQ(h.temp->overlay(), nullptr);

    c.setClientControlName(QStringLiteral("ixMain"));
    // An empty name unbinds as well and still keeps the layers.
    c.setClientControlName(QString());
    EXPECT_EQ(c.client(), nullptr);
    EXPECT_EQ(h.main->overlay(), nullptr);
    EXPECT_EQ(c.AnnotationCount(layer), kLastKind);
}

TEST(AnnotationBinding, ControlGoingAwayUnbindsItsView)
{
    QWidget window;
    auto *view = new ImageView(&window);
    view->setObjectName(QStringLiteral("ixMain"));
    {
        AnnotationControl control(&window);
        control.setClientControlName(QStringLiteral("ixMain"));
        EXPECT_EQ(view->overlay(), &control);
    }
    EXPECT_EQ(view->overlay(), nullptr);
}

TEST(AnnotationBurnIn, TrueColourPageTakesTheAnnotationsAndKeepsTheLayer)
{
    ViewHost h;
    QImage white(200, 100, QImage::Format_RGB32);
    white.fill(Qt::white);
    h.main->setImageHandle(pageOf(white, 24));
    h.control.setClientControlName(QStringLiteral("ixMain"));
    Annotation red = rectangleAt({10, 10, 50, 30});
    // A fill of 0x0000FF burns in as qRgb(255, 0, 0), so the low byte of these colour values is
    // red.
    red.attributes.fillColor = 0x0000FF;
    red.attributes.penWidth = 0;
    const qint32 layer = showLayer(h.control, {red});

    // BurnIn takes the target bit depth; 24 keeps the page RGB32.
    ASSERT_TRUE(h.control.BurnIn(24).ok());
    const Raster page = h.main->CopyImageHandle();
    EXPECT_EQ(page.image.format(), QImage::Format_RGB32);
    // (30, 20) lies inside the rectangle spanning x 10 to 60 and y 10 to 40; (100, 80) lies
    // outside and stays white.
    EXPECT_EQ(page.image.pixel(30, 20), qRgb(255, 0, 0));
    EXPECT_EQ(page.image.pixel(100, 80), qRgb(255, 255, 255));
    // Burning in changes the page but leaves the annotation layer as it was.
    EXPECT_EQ(h.control.AnnotationCount(layer), 1);
}

TEST(AnnotationBurnIn, OneBitPageStaysOneBit)
{
    ViewHost h;
    QImage fax(120, 80, QImage::Format_Mono);
    fax.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    // Colour table entry 0 is white and entry 1 is black, so fill(0) gives a white page and index
    // 1 marks black.
    fax.fill(0);
    fax.setPixel(100, 70, 1);   // a black dot the annotations do not touch
    h.main->setImageHandle(pageOf(fax, 1));
    h.control.setClientControlName(QStringLiteral("ixMain"));

    Annotation line;
    line.kind = Kind::Line;
    line.points = {{5, 40}, {95, 40}};
    line.attributes.penColor = 0x0000FF;   // red: darker than the threshold
    line.attributes.penWidth = 4;
    line.attributes.penFillStyle = 13;
    Annotation highlighter = rectangleAt({5, 5, 60, 20});
    highlighter.attributes.fillColor = 0x00FFFF;   // translucent yellow: stays light
    highlighter.attributes.backStyle = AnnoBackTranslucent;
    highlighter.attributes.penWidth = 0;
    showLayer(h.control, {line, highlighter});

    // On a one-bit page each burnt pixel ends up as index 0 or 1, and the page keeps Format_Mono
    // and its colour table.
    ASSERT_TRUE(h.control.BurnIn(1).ok());
    const Raster page = h.main->CopyImageHandle();
    ASSERT_EQ(page.image.format(), QImage::Format_Mono);
    EXPECT_EQ(page.image.colorTable(), fax.colorTable());
    // (50, 40) lies on the 4-pixel line from (5, 40) to (95, 40). (50, 20) and (30, 15) lie inside
    // the highlighter box, x 5 to 65 and y 5 to 25, and stay white. The dot at (100, 70) survives,
    // and (110, 10) is untouched.
    EXPECT_EQ(page.image.pixelIndex(50, 40), 1);
    EXPECT_EQ(page.image.pixelIndex(50, 20), 0);
    EXPECT_EQ(page.image.pixelIndex(30, 15), 0);
    EXPECT_EQ(page.image.pixelIndex(100, 70), 1);
    EXPECT_EQ(page.image.pixelIndex(110, 10), 0);
}

TEST(AnnotationBurnIn, PalettesAndGreyKeepTheirKind)
{
    struct Case {
        const char *what;
        QImage page;
        int bits;
    };
    // The palette page is Indexed8 but passed as 4 bits; its table holds a near-red entry at index
    // 2 for the nearest-colour check.
    QImage palette(60, 40, QImage::Format_Indexed8);
    palette.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(250, 10, 10), qRgb(0, 128, 0)});
    palette.fill(0);
    QImage grey(60, 40, QImage::Format_Grayscale8);
    grey.fill(200);
    // Each case must come out in its input format: the palette page keeps its table and indices,
    // and the grey page stays one byte per pixel.
    const std::vector<Case> cases = {{"palette", palette, 4}, {"grey", grey, 8}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ViewHost h;
        h.main->setImageHandle(pageOf(c.page, c.bits));
        h.control.setClientControlName(QStringLiteral("ixMain"));
        Annotation red = rectangleAt({10, 10, 20, 20});
        red.attributes.fillColor = 0x0000FF;
        red.attributes.penWidth = 0;
        showLayer(h.control, {red});
        ASSERT_TRUE(h.control.BurnIn(c.bits).ok());
        const QImage out = h.main->CopyImageHandle().image;
        ASSERT_EQ(out.format(), c.page.format());
        if (out.format() == QImage::Format_Indexed8) {
            EXPECT_EQ(out.colorTable(), c.page.colorTable());
            EXPECT_EQ(out.pixelIndex(20, 20), 2);   // nearest entry to pure red
            EXPECT_EQ(out.pixelIndex(50, 35), 0);
        } else {
            // Inside the rectangle (10, 10, 20, 20) the grey page takes the grey value of pure
            // red, and outside it at (50, 35) it keeps 200.
            EXPECT_EQ(out.constScanLine(20)[20], qGray(qRgb(255, 0, 0)));
            EXPECT_EQ(out.constScanLine(35)[50], 200);
        }
    }
}

TEST(AnnotationBurnIn, NeedsAnImage)
{
    QWidget host;
    AnnotationControl control(&host);
    // The control is bound to no view, so there is no page and BurnIn fails with this exact
    // message.
    showLayer(control, {rectangleAt({0, 0, 5, 5})});
    const Status s = control.BurnIn(24);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), "There is no image to burn the annotations into.");
}

TEST_F(AnnotationControlTest, WhatTheControlStoresAlwaysReadsBack)
{
    // A huge picture is scaled down, a huge text cut, an absurd font size kept in range.
    QImage poster(5000, 100, QImage::Format_RGB32);
    poster.fill(Qt::blue);
    control.setToolImage(poster);
    // The 5000 by 100 picture is cut to kMaxToolPictureSide wide, its height shrinking in
    // proportion, hence the bound of 41.
    EXPECT_EQ(control.toolImage().width(), kMaxToolPictureSide);
    EXPECT_LE(control.toolImage().height(), 41);

    QFont giant(QStringLiteral("DejaVu Sans"));
    giant.setPointSizeF(9000);
    control.setStampFont(giant);
    control.setStampText(QString(300000, QLatin1Char('x')));
    OverlayDriver mouse(control);
    control.setCurrentTool(AnnoToolStamp);
    // A stamp click at (0, 0) and an image drag add the two annotations, carrying the oversized
    // text, font and picture into the layer.
    mouse.click({0, 0});
    control.setCurrentTool(AnnoToolImage);
    mouse.drag({0, 0}, {50, 50});

    // The saved layer must still decode, with the text at kMaxTextChars and the point size at most
    // kMaxPointSize.
    const QByteArray stored = control.layerForSave();
    const auto back = decodeLayer(stored);
    ASSERT_TRUE(back.ok()) << back.error().toStdString();
    ASSERT_EQ(back->size(), 2);
    EXPECT_EQ((*back)[0].text.size(), kMaxTextChars);
    EXPECT_LE((*back)[0].font.pointSizeF(), kMaxPointSize);
}

TEST_F(AnnotationControlTest, AFullLayerTakesNoMore)
{
    Annotation a = rectangleAt({1, 1, 2, 2});
    // A layer preloaded with kMaxAnnotations copies is full; the drag that would draw a rectangle
    // must add nothing and report no change.
    showLayer(control, QList<Annotation>(kMaxAnnotations, a));
    control.setCurrentTool(AnnoToolRectangle);
    OverlayDriver mouse(control);
    mouse.drag({10, 10}, {40, 40});
    EXPECT_EQ(control.AnnotationCount(control.CurrentLayer()), kMaxAnnotations);
    EXPECT_TRUE(changes.isEmpty());
}
