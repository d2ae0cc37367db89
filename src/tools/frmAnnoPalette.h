#pragma once

#include <QHash>
#include <QWidget>

#include <optional>

class AnnotationControl;
class QAction;
class QMenu;
class QToolButton;
namespace toolmenus {
struct ItemSpec;
struct ToolMenuSpec;
}

// The annotation tool palette: a small window floating over the main view with one button
// per annotation tool. A click makes that tool the annotation control's current tool; the
// pressed button always shows the control's current tool. Closing it puts the pointer
// tool back and tells its owner (closed()). A right click on the pressed button opens that
// tool's property menu, which reads and sets the tool's defaults in the annotation control.
class frmAnnoPalette : public QWidget {
    Q_OBJECT
public:
    frmAnnoPalette(AnnotationControl &control, QWidget *owner);

    // Places the palette 150 twips right of and below anchor's top-left corner (the main view).
    void placeOver(const QWidget *anchor);

    // Presses the button of the control's current tool ("arrow" for the pointer, none or any
    // other code).
    void fnShowCurrTool();
    // Makes the tool of a button key current; an unknown key changes nothing.
    void fnSelectTool(const QString &key);
    QToolButton *button(const QString &key) const { return m_buttons.value(key); }

    // The toolbar's mouse-button event, position in twips from the toolbar's top-left corner:
    // a right click (button 2) on the pressed button's cell opens that tool's menu.
    void tlbTools_MouseUp(int button, int shift, double x, double y);
    // The button key of the cell at a toolbar position in twips; empty for none.
    static QString toolKeyAt(double x, double y);
    QWidget *tlbTools() const { return m_tlbTools; }

    // A property menu ("mnuR") or one of its items ("mnuRPenColor"; a choice array's item by
    // its name and index, "mnuRBS", 2).
    QMenu *toolMenu(const QString &name) const { return m_menus.value(name); }
    QAction *menuItem(const QString &name, int index = -1) const;
    // Sets the check marks of a tool's menu from the control's defaults.
    void fnCheckToolMenu(const QString &key);

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildToolMenus();
    void chooseItem(const toolmenus::ToolMenuSpec &tool, const toolmenus::ItemSpec &item, int index);
    void fnSetToolAttr(qint32 tool, qint32 attribute, qint64 value);
    void chooseColour(qint32 tool, const toolmenus::ItemSpec &item);
    void chooseFont(qint32 tool);
    void chooseText(qint32 tool);
    void chooseImage();
    void checkChoice(const QString &array, int count, std::optional<int> index);

    bool eventFilter(QObject *watched, QEvent *event) override;

    AnnotationControl &m_control;
    QWidget *m_tlbTools = nullptr;
    QHash<QString, QToolButton *> m_buttons;
    QHash<QString, QMenu *> m_menus;
    QHash<QString, QAction *> m_items;  // by name; a choice's items as "mnuRBS(2)"
};
