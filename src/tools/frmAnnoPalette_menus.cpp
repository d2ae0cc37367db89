// The tools' property menus: colours, choices, fonts, texts and the image tool's picture,
// each read from and written into the annotation control's tool defaults.
#include "tools/frmAnnoPalette.h"

#include "platform/Dialogs.h"
#include "platform/annotation/Annotation.h"
#include "platform/annotation/AnnotationControl.h"
#include "platform/codec/ImageCodec.h"
#include "tools/ToolMenus.h"

#include <QAction>
#include <QMenu>

using toolmenus::ItemKind;
using toolmenus::ItemSpec;
using toolmenus::ToolMenuSpec;

namespace {

const QString kTextPrompt = QStringLiteral("Please enter default text");
const QString kStampTextTitle = QStringLiteral("Stamp Annotation");
const QString kButtonTextTitle = QStringLiteral("Button Annotation");
const QString kFontTitle = QStringLiteral("Select Font");
const QString kImageTitle = QStringLiteral("Select Image");

// Builds the key under which a choice's action is stored, for example "mnuRBS" and 2 give
// "mnuRBS(2)"; buildToolMenus, menuItem and checkChoice all compose keys here, so they always
// agree.
QString choiceItemName(const QString &array, int index)
{
    return QStringLiteral("%1(%2)").arg(array).arg(index);
}

} // namespace

// Makes one menu per tool spec, stored by its menu name. A plain item becomes an action; a choice
// item becomes a submenu with one checkable action per choice. The lambdas keep references to the
// spec's tool and item, so those entries must stay alive for as long as the menus can be
// triggered.
void frmAnnoPalette::buildToolMenus()
{
    for (const ToolMenuSpec &tool : toolmenus::toolMenus()) {
        auto *menu = new QMenu(tool.caption, this);
        menu->setObjectName(tool.menuName);
        m_menus.insert(tool.menuName, menu);
        for (const ItemSpec &item : tool.items) {
            if (!toolmenus::isChoice(item.kind)) {
                QAction *action = menu->addAction(item.caption);
                action->setObjectName(item.name);
                m_items.insert(item.name, action);
                // A plain item passes index -1, which chooseItem never reads for non-choice kinds.
                connect(action, &QAction::triggered, this, [this, &tool, &item] { chooseItem(tool, item, -1); });
                continue;
            }
            QMenu *sub = menu->addMenu(item.caption);
            sub->setObjectName(item.choiceArray);
            sub->menuAction()->setObjectName(item.name);
            // The submenu's own action goes under the item's name, so menuItem(name) with no index
            // returns the submenu entry rather than one of its choices.
            m_items.insert(item.name, sub->menuAction());
            for (int index = 0; index < item.choices.size(); ++index) {
                QAction *action = sub->addAction(item.choices[index]);
                action->setCheckable(true);
                action->setObjectName(choiceItemName(item.choiceArray, index));
                // Each choice action is stored under its composed name, for example "mnuRBS(0)" to
                // "mnuRBS(n-1)" for n choices.
                m_items.insert(action->objectName(), action);
                connect(action, &QAction::triggered, this, [this, &tool, &item, index] { chooseItem(tool, item, index); });
            }
        }
    }
}

// A negative index looks up the name as it stands; otherwise the choice key is composed first. An
// unknown name returns nullptr, QHash::value's default.
QAction *frmAnnoPalette::menuItem(const QString &name, int index) const
{
    return m_items.value(index < 0 ? name : choiceItemName(name, index));
}

// A choice marks the picked entry and stores the default that choiceValue maps from its index. Any
// other kind that is not a font, a text or an image falls through to the colour dialog.
void frmAnnoPalette::chooseItem(const ToolMenuSpec &tool, const ItemSpec &item, int index)
{
    if (toolmenus::isChoice(item.kind)) {
        checkChoice(item.choiceArray, int(item.choices.size()), index);
        fnSetToolAttr(tool.tool, item.attribute, toolmenus::choiceValue(item.kind, index));
        return;
    }
    switch (item.kind) {
    case ItemKind::Font:
        chooseFont(tool.tool);
        break;
    case ItemKind::Text:
        chooseText(tool.tool);
        break;
    case ItemKind::Image:
        chooseImage();
        break;
    default:
        chooseColour(tool.tool, item);
        break;
    }
}

// Checks the action at index and unchecks every other one. An empty optional, or an index outside
// 0..count-1, leaves all of them unchecked; names with no stored action are skipped.
void frmAnnoPalette::checkChoice(const QString &array, int count, std::optional<int> index)
{
    for (int i = 0; i < count; ++i) {
        if (QAction *action = m_items.value(choiceItemName(array, i)))
            action->setChecked(index && *index == i);
    }
}

void frmAnnoPalette::fnSetToolAttr(qint32 tool, qint32 attribute, qint64 value)
{
    m_control.SetToolDefault(tool, attribute, value);
}

void frmAnnoPalette::chooseColour(qint32 tool, const ItemSpec &item)
{
    // The stored default is a packed colour value; it is read as unsigned and turned into a QColor
    // to start the dialog from.
    const QColor current = annotation::colorFromValue(quint32(m_control.GetToolDefault(tool, item.attribute)));
    const std::optional<QColor> chosen = dialogs::provider().colorDialog(item.dialogTitle, current, this);
    // A cancelled dialog leaves the default as it was.
    if (!chosen)
        return;
    fnSetToolAttr(tool, item.attribute, annotation::valueFromColor(*chosen));
}

void frmAnnoPalette::chooseFont(qint32 tool)
{
    // Only the stamp and button tools have fonts of their own; every other tool edits the text
    // font, and the write at the end uses the same three-way split.
    const QFont current = tool == AnnoToolStamp ? m_control.StampFont()
        : tool == AnnoToolButton                ? m_control.ButtonFont()
                                                : m_control.TextFont();
    dialogs::FontChoice initial;
    initial.bold = current.bold();
    initial.italic = current.italic();
    initial.name = current.family();
    initial.size = current.pointSizeF();
    initial.strikeout = current.strikeOut();
    initial.underline = current.underline();
    const std::optional<dialogs::FontChoice> chosen = dialogs::provider().fontDialog(kFontTitle, initial, this);
    if (!chosen)
        return;
    QFont font;
    font.setBold(chosen->bold);
    font.setItalic(chosen->italic);
    font.setFamily(chosen->name);
    // A size that is not positive keeps QFont's default point size rather than setting an invalid
    // one.
    if (chosen->size > 0)
        font.setPointSizeF(chosen->size);
    font.setStrikeOut(chosen->strikeout);
    font.setUnderline(chosen->underline);
    if (tool == AnnoToolStamp)
        m_control.setStampFont(font);
    else if (tool == AnnoToolButton)
        m_control.setButtonFont(font);
    else
        m_control.setTextFont(font);
}

void frmAnnoPalette::chooseText(qint32 tool)
{
    // Any tool other than the stamp is treated as the button tool, for both the prompt's title and
    // the text it edits.
    const bool stamp = tool == AnnoToolStamp;
    const std::optional<QString> answer = dialogs::provider().inputBox(
        kTextPrompt, stamp ? kStampTextTitle : kButtonTextTitle, stamp ? m_control.StampText() : m_control.ButtonText(), this);
    // Cancelling and blank input are handled alike: nothing is stored. Otherwise the trimmed text
    // is stored with one trailing space, so "  Draft " becomes "Draft ".
    const QString text = answer ? answer->trimmed() : QString();
    if (text.isEmpty())
        return;
    if (stamp)
        m_control.setStampText(text + QLatin1Char(' '));
    else
        m_control.setButtonText(text + QLatin1Char(' '));
}

void frmAnnoPalette::chooseImage()
{
    const std::optional<QString> file = dialogs::provider().openFile({kImageTitle, QString(), QString(), QString()}, this);
    if (!file || file->isEmpty())
        return;
    // The picture is loaded with default load settings; a failure shows its message and leaves the
    // tool's image unchanged.
    const Result<imaging::DecodedPage> page = imaging::loadPage(*file, imaging::LoadRequest{});
    if (!page) {
        dialogs::showError(page.error(), this);
        return;
    }
    // copy() gives the control its own detached image.
    m_control.setToolImage(page->raster.image.copy());
}

// An unknown key does nothing. For each kind the tool lists in checkedChoices, every item of that
// kind is checked from the control's current default; a value that choiceIndex cannot map unchecks
// the whole array.
void frmAnnoPalette::fnCheckToolMenu(const QString &key)
{
    const ToolMenuSpec *tool = toolmenus::toolMenu(key);
    if (!tool)
        return;
    for (ItemKind kind : tool->checkedChoices) {
        for (const ItemSpec &item : tool->items) {
            if (item.kind != kind)
                continue;
            const qint64 value = m_control.GetToolDefault(tool->tool, item.attribute);
            checkChoice(item.choiceArray, int(item.choices.size()), toolmenus::choiceIndex(kind, value));
        }
    }
}
