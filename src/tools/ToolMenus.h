#pragma once

#include <QList>
#include <QString>

#include <optional>

// The annotation tools' property menus as data: which items each tool's menu holds, what
// each item sets in the annotation control, and how a choice's index maps onto the
// attribute's value and back.
namespace toolmenus {

enum class ItemKind {
    PenColor,
    TextColor,
    BackColor,
    FillColor,
    TransparentColor,
    BevelLightColor,
    BevelShadowColor,
    HatchColor,
    PenWidth,          // choice
    BackStyle,         // choice
    HatchStyle,        // choice
    PenStyle,          // choice
    PenFillStyle,      // choice
    TextOrientation,   // choice
    TextJustification, // choice
    Font,
    Text,
    Image,
};

struct ItemSpec {
    ItemKind kind;
    QString name;          // "mnuRPenColor", "mnuRPenWidth"
    QString caption;       // "Pen Color...", "Pen Width"
    QString choiceArray;   // for a choice: the submenu's item array, "mnuRPW"; else empty
    QStringList choices;   // for a choice: the submenu's captions in index order
    qint32 attribute = 0;  // the attribute code it sets (0 for font, text and image)
    QString dialogTitle;   // colour dialog title
};

struct ToolMenuSpec {
    QString key;           // palette button key, "rectangle"
    qint32 tool = 0;       // tool code
    QString menuName;      // "mnuR"
    QString caption;       // "Rectangle Menu"
    QList<ItemSpec> items; // in menu order
    QList<ItemKind> checkedChoices; // the choices whose marks are set when the menu opens, in order
};

// The ten tools with a menu (every tool but the pointer), in palette order.
const QList<ToolMenuSpec> &toolMenus();
const ToolMenuSpec *toolMenu(const QString &key);

bool isChoice(ItemKind kind);
// The value a choice's index stands for (indices beyond the list take the last value).
qint64 choiceValue(ItemKind kind, int index);
// The index a value shows checked; none for a pen width outside 0..9.
std::optional<int> choiceIndex(ItemKind kind, qint64 value);

} // namespace toolmenus
