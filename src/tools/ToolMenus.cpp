/*
 * Describes every annotation tool's property menu as static data. A table gives, for each item
 * kind, its name ending, caption, submenu array ending, attribute code and colour dialog title.
 * `buildMenus` combines it with each tool's prefix into the list that `toolMenus` serves. That
 * list is built once on first use and lives for the rest of the program, so pointers from
 * `toolMenu` stay valid. Choice items rest on two lists kept in step by index, captions and
 * values, and `choiceValue` and `choiceIndex` translate between them.
 */
#include "tools/ToolMenus.h"

#include "platform/annotation/AnnotationControl.h"

#include <array>

namespace toolmenus {
namespace {

// A non-null `arrayEnding` is what makes a kind a choice; `isChoice` tests only that. `attribute`
// is 0 where the item sets no attribute code.
struct KindSpec {
    ItemKind kind;
    const char *ending;        // item name after the tool's prefix
    const char *caption;
    const char *arrayEnding;   // a choice's submenu array after the prefix
    qint32 attribute;
    const char *dialogTitle;   // colours only
};

// Every `ItemKind` has exactly one entry here. Lookup is a linear search, so the entries' order
// does not matter.
const KindSpec kKinds[] = {
    {ItemKind::PenColor, "PenColor", "Pen Color...", nullptr, AnnoAttrPenColor, "Select Pen Color"},
    {ItemKind::TextColor, "TextColor", "Text Color...", nullptr, AnnoAttrTextColor, "Select Text Color"},
    {ItemKind::BackColor, "BackColor", "Back Color...", nullptr, AnnoAttrBackColor, "Select Back Color"},
    {ItemKind::FillColor, "FillColor", "Fill Color...", nullptr, AnnoAttrFillColor, "Select Fill Color"},
    {ItemKind::TransparentColor, "TransparentColor", "Transparent Color...", nullptr, AnnoAttrTransparentColor,
     "Select Transparent Color"},
    {ItemKind::BevelLightColor, "BvlLightColor", "Bevel Light Color...", nullptr, AnnoAttrBevelLightColor,
     "Select Bevel Light Color"},
    {ItemKind::BevelShadowColor, "BvlShadowColor", "Bevel Shadow Color...", nullptr, AnnoAttrBevelShadowColor,
     "Select Bevel Shadow Color"},
    {ItemKind::HatchColor, "HatchColor", "Hatch Color...", nullptr, AnnoAttrHatchColor, "Select Hatch Color"},
    {ItemKind::PenWidth, "PenWidth", "Pen Width", "PW", AnnoAttrPenWidth, nullptr},
    {ItemKind::BackStyle, "BackStyle", "Back Style", "BS", AnnoAttrBackStyle, nullptr},
    {ItemKind::HatchStyle, "HatchStyle", "Hatch Style", "HS", AnnoAttrHatchStyle, nullptr},
    {ItemKind::PenStyle, "PenStyle", "Pen Style", "PS", AnnoAttrPenStyle, nullptr},
    {ItemKind::PenFillStyle, "PenFillStyle", "Pen Fill Style", "PFS", AnnoAttrPenFillStyle, nullptr},
    {ItemKind::TextOrientation, "TextOrientation", "Text Orientation", "TO", AnnoAttrTextOrientation, nullptr},
    {ItemKind::TextJustification, "TextJustification", "Text Justification", "TJ", AnnoAttrTextJustification, nullptr},
    {ItemKind::Font, "Font", "Font...", nullptr, 0, nullptr},
    {ItemKind::Text, "Text", "Text...", nullptr, 0, nullptr},
    {ItemKind::Image, "Image", "Image...", nullptr, AnnoAttrImage, nullptr},
};

// With every kind listed, the fallback to the first entry (pen colour) is reached only by a value
// outside the enum.
const KindSpec &kindSpec(ItemKind kind)
{
    for (const KindSpec &k : kKinds) {
        if (k.kind == kind)
            return k;
    }
    return kKinds[0];
}

// Each list must match `choiceValues` in length and order, because an index chosen in the submenu
// is turned into a value by position.
QStringList choiceCaptions(ItemKind kind)
{
    switch (kind) {
    case ItemKind::PenWidth:
        return {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    case ItemKind::BackStyle:
        return {"Opaque", "Transparent", "Translucent"};
    case ItemKind::HatchStyle:
        return {"None", "Horizontal", "Vertical", "Diagonal Down, Left to Right", "Diagonal Up, Left to Right",
                "Cross Hatch", "Diagonal Cross"};
    case ItemKind::PenStyle:
        return {"________", "_ _ _ _ _ _", "...............", "_._._._._.", "_.._.._.._.."};
    case ItemKind::PenFillStyle:
        return {"Opaque", "Translucent", "Invert"};
    case ItemKind::TextOrientation:
        return {"0", "90", "180", "270"};
    case ItemKind::TextJustification:
        return {"Left Justification", "Right Justification", "Center Justification"};
    default:
        return {};
    }
}

// Values of each choice in index order; an index past the end takes the last value.
QList<qint64> choiceValues(ItemKind kind)
{
    switch (kind) {
    case ItemKind::PenWidth:
        return {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    case ItemKind::BackStyle:
        return {AnnoBackOpaque, AnnoBackTransparent, AnnoBackTranslucent};
    case ItemKind::HatchStyle:
        // The first choice stands apart from the rest, so "Horizontal" at index 1 maps to 0, one
        // below its index.
        return {AnnoHatchNone, 0, 1, 2, 3, 4, 5};
    case ItemKind::PenStyle:
        return {0, 1, 2, 3, 4};
    case ItemKind::PenFillStyle:
        // These values do not follow their indices, so both directions go through this list rather
        // than arithmetic.
        return {13, 9, 7};
    case ItemKind::TextOrientation:
        // Each value is its caption times ten: "90" maps to 900.
        return {0, 900, 1800, 2700};
    case ItemKind::TextJustification:
        return {0, 1, 2};
    default:
        return {};
    }
}

// With prefix "R": `PenWidth` gives name "mnuRPenWidth", choice array "mnuRPW" and the ten width
// captions. `PenColor` gives "mnuRPenColor", no array and its dialog title. Non-colour kinds leave
// `dialogTitle` empty.
ItemSpec item(const QString &prefix, ItemKind kind)
{
    const KindSpec &k = kindSpec(kind);
    ItemSpec entry;
    entry.kind = kind;
    entry.name = QStringLiteral("mnu") + prefix + QLatin1String(k.ending);
    entry.caption = QLatin1String(k.caption);
    if (k.arrayEnding) {
        entry.choiceArray = QStringLiteral("mnu") + prefix + QLatin1String(k.arrayEnding);
        entry.choices = choiceCaptions(kind);
    }
    entry.attribute = k.attribute;
    if (k.dialogTitle)
        entry.dialogTitle = QLatin1String(k.dialogTitle);
    return entry;
}

// `checked` is stored as given and in the same order. It is not checked against `items`.
ToolMenuSpec menu(const char *key, qint32 tool, const QString &prefix, const char *caption,
                  std::initializer_list<ItemKind> items, std::initializer_list<ItemKind> checked)
{
    ToolMenuSpec entry;
    entry.key = QLatin1String(key);
    entry.tool = tool;
    entry.menuName = QStringLiteral("mnu") + prefix;
    entry.caption = QLatin1String(caption);
    for (ItemKind kind : items)
        entry.items << item(prefix, kind);
    entry.checkedChoices = checked;
    return entry;
}

QList<ToolMenuSpec> buildMenus()
{
    using K = ItemKind;
    // Each `auto` with braces deduces a `std::initializer_list<ItemKind>`. Its array lives until
    // the function returns, so these lists can be passed to several `menu` calls.
    const auto shape = {K::PenColor, K::FillColor, K::PenWidth, K::BackStyle, K::HatchStyle, K::HatchColor};
    const auto shapeChecks = {K::PenWidth, K::BackStyle, K::HatchStyle};
    const auto stroke = {K::PenColor, K::PenWidth, K::PenStyle, K::PenFillStyle};
    const auto strokeChecks = {K::PenWidth, K::PenStyle, K::PenFillStyle};
    // The list follows the palette order, from text to image; `toolMenus` promises that order to
    // callers.
    QList<ToolMenuSpec> menus = {
        menu("text", AnnoToolText, "T", "Text Menu",
             {K::PenColor, K::TextColor, K::BackColor, K::PenWidth, K::Font, K::BackStyle, K::TextOrientation,
              K::HatchStyle, K::HatchColor, K::TextJustification},
             {K::PenWidth, K::BackStyle, K::TextOrientation, K::HatchStyle, K::TextJustification}),
        menu("rectangle", AnnoToolRectangle, "R", "Rectangle Menu", shape, shapeChecks),
        menu("ellipse", AnnoToolEllipse, "E", "Ellipse Menu", shape, shapeChecks),
        menu("polygon", AnnoToolPolygon, "P", "Polygon Menu", shape, shapeChecks),
        menu("polyline", AnnoToolPolyline, "PL", "PolyLine Menu", stroke, strokeChecks),
        menu("line", AnnoToolLine, "L", "Line Menu", stroke, strokeChecks),
        menu("freehand", AnnoToolFreehand, "FH", "FreeHand Menu", stroke, strokeChecks),
        menu("stamp", AnnoToolStamp, "S", "Stamp Menu",
             {K::Text, K::PenColor, K::TextColor, K::BackColor, K::PenWidth, K::Font, K::BackStyle,
              K::TextOrientation, K::HatchStyle, K::HatchColor},
             {K::PenWidth, K::BackStyle, K::TextOrientation, K::HatchStyle}),
        menu("button", AnnoToolButton, "B", "Button Menu",
             {K::Text, K::TextColor, K::BackColor, K::PenWidth, K::Font, K::BevelLightColor, K::BevelShadowColor},
             {K::PenWidth}),
        menu("image", AnnoToolImage, "I", "Image Menu",
             {K::Image, K::PenColor, K::FillColor, K::PenWidth, K::TransparentColor, K::BackStyle, K::HatchStyle,
              K::HatchColor},
             shapeChecks),
    };
    // The stamp's pen width alone reads with three dots.
    for (ItemSpec &entry : menus[7].items) {
        // Index 7 is the stamp only because of the order above. Inserting or moving a menu would
        // give this caption to another tool.
        if (entry.kind == K::PenWidth)
            entry.caption = QStringLiteral("Pen Width...");
    }
    return menus;
}

} // namespace

const QList<ToolMenuSpec> &toolMenus()
{
    // A function-local static is initialised once, and the language makes that first call
    // thread-safe. Later calls return the same list.
    static const QList<ToolMenuSpec> menus = buildMenus();
    return menus;
}

const ToolMenuSpec *toolMenu(const QString &key)
{
    // Linear search on the palette key. "arrow" and unknown keys give `nullptr`. A found pointer
    // refers into the static list.
    for (const ToolMenuSpec &entry : toolMenus()) {
        if (entry.key == key)
            return &entry;
    }
    return nullptr;
}

bool isChoice(ItemKind kind)
{
    return kindSpec(kind).arrayEnding != nullptr;
}

qint64 choiceValue(ItemKind kind, int index)
{
    const QList<qint64> values = choiceValues(kind);
    // Non-choice kinds and negative indices give 0.
    if (values.isEmpty() || index < 0)
        return 0;
    // An index past the end takes the last value: pen width index 12 gives 9, and back style index
    // 5 gives the translucent value.
    return values.value(index, values.last());
}

std::optional<int> choiceIndex(ItemKind kind, qint64 value)
{
    const QList<qint64> values = choiceValues(kind);
    // On a duplicate value, `indexOf` finds its first position.
    const int found = int(values.indexOf(value));
    if (found >= 0)
        return found;
    // A pen width outside the list checks nothing; any other unlisted value shows as the last choice.
    if (kind == ItemKind::PenWidth || values.isEmpty())
        return std::nullopt;
    // Text orientation 450 is unlisted and shows as index 3 ("270"). Pen width 12 and any
    // non-choice kind give no index.
    return int(values.size()) - 1;
}

} // namespace toolmenus
