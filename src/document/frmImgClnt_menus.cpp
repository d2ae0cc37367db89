// The window's menu bar, toolbars and status bar, built from tables.
#include "document/frmImgClnt.h"

#include "document/MenuIcons.h"

#include <QAction>
#include <QActionGroup>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

namespace {

using Handler = void (frmImgClnt::*)();

// One table row: a top-level menu, a Tools submenu, a menu item or a separator, depending on which
// table holds it and whether `name` is null.
struct MenuEntry {
    const char *parent;      // control name of the menu holding the item
    const char *name;        // control name; nullptr for a separator
    const char *caption;
    // Portable key text such as "Ctrl+Z", parsed by QKeySequence; nullptr gives the item no
    // shortcut.
    const char *shortcut;
    Handler handler;         // nullptr: the command comes with a later part of the program
    // Only rows that spell out a sixth value set this; every other row gets a plain, non-checkable
    // action.
    bool checkable = false;
};

// Top-level menus in their order on the menu bar; opening one runs its Click handler.
const MenuEntry kTopMenus[] = {
    {nullptr, "mnuFile", "&File", nullptr, &frmImgClnt::mnuFile_Click},
    {nullptr, "mnuScanner", "&Scanner", nullptr, &frmImgClnt::mnuScanner_Click},
    {nullptr, "mnuEdit", "&Edit", nullptr, &frmImgClnt::mnuEdit_Click},
    {nullptr, "mnuView", "&View", nullptr, &frmImgClnt::mnuView_Click},
    {nullptr, "mnuZoom", "&Zoom", nullptr, &frmImgClnt::mnuZoom_Click},
    {nullptr, "mnuAnn", "&Annotation", nullptr, &frmImgClnt::mnuAnn_Click},
    {nullptr, "mnuTools", "&Tools", nullptr, &frmImgClnt::mnuTools_Click},
    {nullptr, "mnuArchive", "Archi&ve", nullptr, &frmImgClnt::mnuArchive_Click},
    {nullptr, "mnuHelp", "&Help", nullptr, &frmImgClnt::mnuHelp_Click},
};

// Submenus of the Tools menu.
const MenuEntry kSubMenus[] = {
    {"mnuTools", "mnuToolsEffects", "Effects", nullptr, nullptr},
    {"mnuTools", "mnuToolsFilters", "Filters", nullptr, nullptr},
    {"mnuTools", "mnuToolsColours", "Colours", nullptr, nullptr},
};

// Items appear in each menu in table order. `parent` must name a menu already made from kTopMenus
// or kSubMenus, because buildMenus uses the looked-up menu without a null check. A row with a null
// `name` is a separator.
const MenuEntry kItems[] = {
    {"mnuFile", "mnuFileNew", "New", nullptr, &frmImgClnt::mnuFileNew_Click},
    {"mnuFile", "mnuFileOpen", "Open", nullptr, &frmImgClnt::mnuFileOpen_Click},
    {"mnuFile", "mnuFileSearch", "Search", nullptr, &frmImgClnt::mnuFileSearch_Click},
    {"mnuFile", nullptr, nullptr, nullptr, nullptr},
    {"mnuFile", "mnuFileBrowseDir", "Browse", nullptr, &frmImgClnt::mnuFileBrowseDir_Click},
    {"mnuFile", "mnuFileAlbums", "Albums", nullptr, &frmImgClnt::mnuFileAlbums_Click},
    {"mnuFile", nullptr, nullptr, nullptr, nullptr},
    {"mnuFile", "mnuFilePrint", "Print", nullptr, &frmImgClnt::mnuFilePrint_Click},
    {"mnuFile", "mnuFileSave", "Save", nullptr, &frmImgClnt::mnuFileSave_Click},
    {"mnuFile", "mnuFileSaveAs", "Save As", nullptr, &frmImgClnt::mnuFileSaveAs_Click},
    {"mnuFile", nullptr, nullptr, nullptr, nullptr},
    {"mnuFile", "mnuFileProperties", "Properties", nullptr, &frmImgClnt::mnuFileProperties_Click},
    {"mnuFile", nullptr, nullptr, nullptr, nullptr},
    {"mnuFile", "mnuFileClose", "Close File", nullptr, &frmImgClnt::mnuFileClose_Click},
    {"mnuFile", "mnuFileExit", "Exit", nullptr, &frmImgClnt::mnuFileExit_Click},

    {"mnuScanner", "mnuScanSelect", "Select Scanner", nullptr, &frmImgClnt::mnuScanSelect_Click},
    {"mnuScanner", nullptr, nullptr, nullptr, nullptr},
    {"mnuScanner", "mnuScanNew", "Scan New", nullptr, &frmImgClnt::mnuScanNew_Click},
    {"mnuScanner", "mnuScanAppend", "Scan Append", nullptr, &frmImgClnt::mnuScanAppend_Click},
    {"mnuScanner", "mnuScanInsert", "Scan Insert", nullptr, &frmImgClnt::mnuScanInsert_Click},
    {"mnuScanner", "mnuScanPage", "Rescan Page", nullptr, &frmImgClnt::mnuScanPage_Click},
    {"mnuScanner", nullptr, nullptr, nullptr, nullptr},
    {"mnuScanner", "mnuScanOpt", "Options", nullptr, &frmImgClnt::mnuScanOpt_Click},
    {"mnuScanner", "mnuScanUI", "TWAIN Interface", nullptr, &frmImgClnt::mnuScanUI_Click, true},

    {"mnuEdit", "mnuEditUndo", "Undo", "Ctrl+Z", &frmImgClnt::mnuEditUndo_Click},
    {"mnuEdit", nullptr, nullptr, nullptr, nullptr},
    {"mnuEdit", "mnuEditCopy", "Copy", "Ctrl+C", &frmImgClnt::mnuEditCopy_Click},
    {"mnuEdit", "mnuEditCut", "Cut", "Ctrl+X", &frmImgClnt::mnuEditCut_Click},
    {"mnuEdit", "mnuEditPaste", "Paste", "Ctrl+V", &frmImgClnt::mnuEditPaste_Click},
    {"mnuEdit", "mnuEditDelete", "Delete\tDel", nullptr, &frmImgClnt::mnuEditDelete_Click},
    {"mnuEdit", nullptr, nullptr, nullptr, nullptr},
    {"mnuEdit", "mnuEditAppend", "Append", nullptr, &frmImgClnt::mnuEditAppend_Click},
    {"mnuEdit", "mnuEditInsert", "Insert", nullptr, &frmImgClnt::mnuEditInsert_Click},

    {"mnuView", "mnuViewNext", "Next Page", nullptr, &frmImgClnt::mnuViewNext_Click},
    {"mnuView", "mnuViewPrev", "Previous Page", nullptr, &frmImgClnt::mnuViewPrev_Click},
    {"mnuView", nullptr, nullptr, nullptr, nullptr},
    {"mnuView", "mnuViewPageThumbs", "Page And Thumbs", nullptr, &frmImgClnt::mnuViewPageThumbs_Click, true},
    {"mnuView", "mnuViewThumbsOnly", "Thumbs Only", nullptr, &frmImgClnt::mnuViewThumbsOnly_Click, true},
    {"mnuView", "mnuViewPageOnly", "Page Only", nullptr, &frmImgClnt::mnuViewPageOnly_Click, true},
    {"mnuView", nullptr, nullptr, nullptr, nullptr},
    {"mnuView", "mnuViewFullScreen", "Full Screen", nullptr, &frmImgClnt::mnuViewFullScreen_Click},

    {"mnuZoom", "mnuZoom025", "25%", nullptr, &frmImgClnt::mnuZoom025_Click},
    {"mnuZoom", "mnuZoom050", "50%", nullptr, &frmImgClnt::mnuZoom050_Click},
    {"mnuZoom", "mnuZoom075", "75%", nullptr, &frmImgClnt::mnuZoom075_Click},
    {"mnuZoom", "mnuZoom100", "100%", nullptr, &frmImgClnt::mnuZoom100_Click},
    {"mnuZoom", "mnuZoom200", "200%", nullptr, &frmImgClnt::mnuZoom200_Click},
    {"mnuZoom", "mnuZoom400", "400%", nullptr, &frmImgClnt::mnuZoom400_Click},
    {"mnuZoom", nullptr, nullptr, nullptr, nullptr},
    {"mnuZoom", "mnuZoomIn", "Zoom In", "Ctrl+I", &frmImgClnt::mnuZoomIn_Click},
    {"mnuZoom", "mnuZoomOut", "Zoom Out", "Ctrl+O", &frmImgClnt::mnuZoomOut_Click},
    {"mnuZoom", nullptr, nullptr, nullptr, nullptr},
    {"mnuZoom", "mnuZoomPage", "Zoom To Page", "Ctrl+P", &frmImgClnt::mnuZoomPage_Click},
    {"mnuZoom", "mnuZoomWidth", "Zoom To Width", "Ctrl+W", &frmImgClnt::mnuZoomWidth_Click},
    {"mnuZoom", "mnuZoomHeight", "Zoom To Height", "Ctrl+H", &frmImgClnt::mnuZoomHeight_Click},

    {"mnuAnn", "mnuAnnPalette", "Show Palette", nullptr, &frmImgClnt::mnuAnnPalette_Click, true},
    {"mnuAnn", "mnuAnnBurnIn", "Burn In", nullptr, &frmImgClnt::mnuAnnBurnIn_Click},
    {"mnuAnn", nullptr, nullptr, nullptr, nullptr},
    {"mnuAnn", "mnuAnnSelectAll", "Select All", "Ctrl+A", &frmImgClnt::mnuAnnSelectAll_Click},

    {"mnuTools", "mnuToolsFlip", "Flip", "Ctrl+F", &frmImgClnt::mnuToolsFlip_Click},
    {"mnuTools", "mnuToolsMirror", "Mirror", "Ctrl+M", &frmImgClnt::mnuToolsMirror_Click},
    {"mnuTools", "mnuToolsLeft", "Rotate Left", "Ctrl+L", &frmImgClnt::mnuToolsLeft_Click},
    {"mnuTools", "mnuToolsRight", "Rotate Right", "Ctrl+R", &frmImgClnt::mnuToolsRight_Click},
    {"mnuTools", nullptr, nullptr, nullptr, nullptr},
    {"mnuTools", "mnuToolsCrop", "Crop", nullptr, &frmImgClnt::mnuToolsCrop_Click},
    {"mnuTools", "mnuToolsResize", "Resize", nullptr, &frmImgClnt::mnuToolsResize_Click},
    {"mnuTools", nullptr, nullptr, nullptr, nullptr},
    {"mnuToolsEffects", "mnuToolsAutoContrast", "Auto Contrast", nullptr, &frmImgClnt::mnuToolsAutoContrast_Click},
    {"mnuToolsEffects", "mnuToolsBrightness", "Brightness", nullptr, &frmImgClnt::mnuToolsBrightness_Click},
    {"mnuToolsEffects", "mnuToolsContrast", "Contrast", nullptr, &frmImgClnt::mnuToolsContrast_Click},
    {"mnuToolsEffects", nullptr, nullptr, nullptr, nullptr},
    {"mnuToolsEffects", "mnuToolsDeskew", "Deskew", nullptr, &frmImgClnt::mnuToolsDeskew_Click},
    {"mnuToolsEffects", "mnuToolsDespeckle", "Despeckle", nullptr, &frmImgClnt::mnuToolsDespeckle_Click},
    {"mnuToolsEffects", nullptr, nullptr, nullptr, nullptr},
    {"mnuToolsEffects", "mnuToolsGrayScale", "Gray Scale", nullptr, &frmImgClnt::mnuToolsGrayScale_Click},
    {"mnuToolsEffects", nullptr, nullptr, nullptr, nullptr},
    {"mnuToolsEffects", "mnuToolsButtonize", "Buttonize", nullptr, &frmImgClnt::mnuToolsButtonize_Click},
    {"mnuToolsEffects", "mnuToolsPerspective", "Perspective", nullptr, &frmImgClnt::mnuToolsPerspective_Click},
    {"mnuToolsEffects", "mnuToolsPinch", "Pinch", nullptr, &frmImgClnt::mnuToolsPinch_Click},
    {"mnuToolsEffects", "mnuToolsRipple", "Ripple", nullptr, &frmImgClnt::mnuToolsRipple_Click},
    {"mnuToolsEffects", "mnuToolsSwirl", "Swirl", nullptr, &frmImgClnt::mnuToolsSwirl_Click},
    {"mnuToolsEffects", "mnuToolsTwist", "Twist", nullptr, &frmImgClnt::mnuToolsTwist_Click},
    {"mnuToolsFilters", "mnuToolsBlend", "Blend", nullptr, &frmImgClnt::mnuToolsBlend_Click},
    {"mnuToolsFilters", "mnuToolsBlur", "Blur", nullptr, &frmImgClnt::mnuToolsBlur_Click},
    {"mnuToolsFilters", "mnuToolsDiffuse", "Diffuse", nullptr, &frmImgClnt::mnuToolsDiffuse_Click},
    {"mnuToolsFilters", "mnuToolsDilate", "Dilate", nullptr, &frmImgClnt::mnuToolsDilate_Click},
    {"mnuToolsFilters", "mnuToolsEmboss", "Emboss", nullptr, &frmImgClnt::mnuToolsEmboss_Click},
    {"mnuToolsFilters", "mnuToolsEqualize", "Equalize", nullptr, &frmImgClnt::mnuToolsEqualize_Click},
    {"mnuToolsFilters", "mnuToolsErode", "Erode", nullptr, &frmImgClnt::mnuToolsErode_Click},
    {"mnuToolsFilters", "mnuToolsGamma", "Gamma", nullptr, &frmImgClnt::mnuToolsGamma_Click},
    {"mnuToolsFilters", "mnuToolsMedian", "Median", nullptr, &frmImgClnt::mnuToolsMedian_Click},
    {"mnuToolsFilters", "mnuToolsMosiac", "Mosiac", nullptr, &frmImgClnt::mnuToolsMosiac_Click},
    {"mnuToolsFilters", "mnuToolsMBlur", "Motion Blur", nullptr, &frmImgClnt::mnuToolsMBlur_Click},
    {"mnuToolsFilters", "mnuToolsNegate", "Negate", nullptr, &frmImgClnt::mnuToolsNegate_Click},
    {"mnuToolsFilters", "mnuToolsNoise", "Noise", nullptr, &frmImgClnt::mnuToolsNoise_Click},
    {"mnuToolsFilters", "mnuToolsOutline", "Outline", nullptr, &frmImgClnt::mnuToolsOutline_Click},
    {"mnuToolsFilters", "mnuToolsPosterize", "Posterize", nullptr, &frmImgClnt::mnuToolsPosterize_Click},
    {"mnuToolsFilters", "mnuToolsParabolic", "Parabolic", nullptr, &frmImgClnt::mnuToolsParabolic_Click},
    {"mnuToolsFilters", "mnuToolsSharpen", "Sharpen", nullptr, &frmImgClnt::mnuToolsSharpen_Click},
    {"mnuToolsFilters", "mnuToolsSoften", "Soften", nullptr, &frmImgClnt::mnuToolsSoften_Click},
    {"mnuToolsFilters", "mnuToolsSolarize", "Solarize", nullptr, &frmImgClnt::mnuToolsSolarize_Click},
    {"mnuToolsColours", "mnuToolsAdjRGB", "Adjust RGB", nullptr, &frmImgClnt::mnuToolsAdjRGB_Click},
    {"mnuToolsColours", "mnuToolsAdjHSL", "Adjust HSL", nullptr, &frmImgClnt::mnuToolsAdjHSL_Click},
    {"mnuToolsColours", nullptr, nullptr, nullptr, nullptr},
    {"mnuToolsColours", "mnuToolsDepth", "Depth", nullptr, &frmImgClnt::mnuToolsDepth_Click},
    {"mnuToolsColours", "mnuToolsReplaceCols", "Replace Colours", nullptr, &frmImgClnt::mnuToolsReplaceCols_Click},
    {"mnuToolsColours", "mnuToolsSeparation", "Separation", nullptr, &frmImgClnt::mnuToolsSeparation_Click},
    {"mnuToolsColours", nullptr, nullptr, nullptr, nullptr},
    {"mnuToolsColours", "mnuToolsIntLvl", "Intensity Levels", nullptr, &frmImgClnt::mnuToolsIntLvl_Click},

    {"mnuArchive", "mnuArchLogin", "Log In", nullptr, &frmImgClnt::mnuArchLogin_Click},
    {"mnuArchive", "mnuArchLogout", "Log Out", nullptr, &frmImgClnt::mnuArchLogout_Click},
    {"mnuArchive", nullptr, nullptr, nullptr, nullptr},
    {"mnuArchive", "mnuArchRetrieve", "Retrieve", nullptr, &frmImgClnt::mnuArchRetrieve_Click},
    {"mnuArchive", "mnuArchSend", "Send", nullptr, &frmImgClnt::mnuArchSend_Click},
    {"mnuArchive", nullptr, nullptr, nullptr, nullptr},
    {"mnuArchive", "mnuArchIndexDir", "Index Directory", nullptr, &frmImgClnt::mnuArchIndexDir_Click},
    {"mnuArchive", "mnuArchBatchDir", "Batch Directory", nullptr, &frmImgClnt::mnuArchBatchDir_Click},
    {"mnuArchive", nullptr, nullptr, nullptr, nullptr},
    {"mnuArchive", "mnuArchIndex", "Index", nullptr, &frmImgClnt::mnuArchIndex_Click},
    {"mnuArchive", "mnuArchVerify", "Verify Batch", nullptr, &frmImgClnt::mnuArchVerify_Click},
    {"mnuArchive", "mnuArchBatch", "Send Batch", nullptr, &frmImgClnt::mnuArchBatch_Click},

    {"mnuHelp", "mnuHelpContents", "Contents", nullptr, &frmImgClnt::mnuHelpContents_Click},
    {"mnuHelp", nullptr, nullptr, nullptr, nullptr},
    {"mnuHelp", "mnuHelpAbout", "Abo&ut", nullptr, &frmImgClnt::mnuHelpAbout_Click},
};

// One toolbar button. `key` is at once the action's object name, the icon lookup key, the key in
// m_buttons and the string handed to the toolbar's Dispatch member. `toolbar` must match a name in
// kToolbars, or the button is never built.
struct ToolButtonEntry {
    const char *toolbar;
    const char *key;
    const char *toolTip;
};

// Buttons in their order on each toolbar; the toolbars in their order on the cool bar.
const ToolButtonEntry kToolButtons[] = {
    {"tbrScan", "scannew", "Scan New"},
    {"tbrScan", "scanappend", "Scan and Append"},
    {"tbrScan", "scaninsert", "Scan And Insert"},
    {"tbrScan", "scanoverwrite", "Rescan Page"},
    {"tbrFile", "open", "Open File"},
    {"tbrFile", "save", "Save File"},
    {"tbrFile", "close", "Close File"},
    {"tbrFile", "album", "Open Album"},
    {"tbrFile", "browse", "Browse"},
    {"tbrImage", "previous", "Previous Page"},
    {"tbrImage", "next", "Next Page"},
    {"tbrImage", "zoompage", "Zoom To Page"},
    {"tbrImage", "zoomwidth", "Zoom To Width"},
    {"tbrImage", "zoomheight", "Zoom To Height"},
    {"tbrImage", "flip", "Flip Image"},
    {"tbrImage", "rotateleft", "Rotate Left"},
    {"tbrImage", "rotateright", "Rotate Right"},
    {"tbrMode", "selhand", "Scroll Image"},
    {"tbrMode", "selarrow", "Select Annotation"},
    {"tbrMode", "selrect", "Select Image Data"},
    {"tbrMode", "selmagnify", "Magnify"},
    {"tbrAnno", "annotation", "Show Annotation Palette"},
};

using Dispatch = void (frmImgClnt::*)(const QString &);

// Every button of a toolbar reports its clicks through this one member function, passed the
// button's key.
struct ToolbarEntry {
    const char *name;
    Dispatch dispatch;
};

// Toolbars are added in this order. Each one takes the kToolButtons rows whose toolbar name
// matches its own, in their table order.
const ToolbarEntry kToolbars[] = {
    {"tbrScan", &frmImgClnt::tbrScan_ButtonClick},
    {"tbrFile", &frmImgClnt::tbrFile_ButtonClick},
    {"tbrImage", &frmImgClnt::tbrImage_ButtonClick},
    {"tbrMode", &frmImgClnt::tbrMode_ButtonClick},
    {"tbrAnno", &frmImgClnt::tbrAnno_ButtonClick},
};

// The top menu an item of `parent` belongs to (a Tools submenu's items: Tools).
const char *topMenuOf(const char *parent)
{
    // Only one level of nesting is known: a row's parent is either a top menu or one of the Tools
    // submenus.
    for (const MenuEntry &sub : kSubMenus) {
        if (qstrcmp(sub.name, parent) == 0)
            return sub.parent;
    }
    // Not a submenu, so the parent is already a top menu. For example, "mnuToolsEffects" maps to
    // "mnuTools", while "mnuEdit" comes back unchanged.
    return parent;
}

// The name of the top menu whose opening decides whether an item's shortcut acts.
constexpr const char *kTopMenuProperty = "topMenu";

} // namespace

// Returns false only when the first menu item bound to the pressed keys sits under a disabled top
// menu. Otherwise it runs that top menu's Click handler, which sets each item's enabled state as
// opening the menu would, and returns true. Whether the shortcut then fires depends on the item's
// own enabled state as that handler left it.
bool frmImgClnt::shortcutMayAct(const QKeyEvent &key)
{
    // The key event is turned into a QKeySequence so it can be compared directly with each
    // action's shortcut.
    const QKeySequence pressed(key.keyCombination());
    // std::as_const stops the Qt container from detaching while it is iterated. The first action
    // whose shortcut matches decides the result.
    for (QAction *action : std::as_const(m_menuItems)) {
        if (action->shortcut().isEmpty() || action->shortcut() != pressed)
            continue;
        // buildMenus sets this property on every item that has a shortcut, so any item that
        // matches here carries it.
        const QString topName = action->property(kTopMenuProperty).toString();
        const QMenu *top = m_menus.value(topName);
        // An item of a menu that is disabled as a whole cannot be reached.
        if (!top || !top->menuAction()->isEnabled())
            return false;
        // What opening the menu does, the shortcut does: a floating paste is merged, and each
        // item is enabled by its test as it stands now.
        for (const MenuEntry &entry : kTopMenus) {
            // Finds the table row for that top menu and calls its handler. Every row in kTopMenus
            // has a non-null handler.
            if (topName == QLatin1String(entry.name))
                (this->*entry.handler)();
        }
        // The refresh is done. The pressed key now reaches the action, and Qt acts on it only if
        // the handler left the item enabled.
        return true;
    }
    // No menu item uses these keys, so nothing here holds them back.
    return true;
}

// Order matters here. Top menus are made first so submenus can find their parent, and submenus
// before items so items can find theirs. The submenus are moved last, and the thumbnail popup is
// built apart from the menu bar.
void frmImgClnt::buildMenus()
{
    for (const MenuEntry &top : kTopMenus) {
        // Menus are appended to the bar in table order. The "&" in a caption marks the Alt
        // mnemonic letter.
        QMenu *m = menuBar()->addMenu(QString::fromLatin1(top.caption));
        m->setObjectName(QString::fromLatin1(top.name));
        // The menu's own action carries the same name, because menuItem and setMenuEnabled fall
        // back to it when a name is not an item.
        m->menuAction()->setObjectName(QString::fromLatin1(top.name));
        // Top menus and submenus share this one name-keyed map.
        m_menus.insert(m->objectName(), m);
        const Handler handler = top.handler;
        // The refresh runs every time the menu is about to open. Submenus get no such hook, so
        // their items are refreshed only by their top menu's handler.
        connect(m, &QMenu::aboutToShow, this, [this, handler] { (this->*handler)(); });
    }
    for (const MenuEntry &sub : kSubMenus) {
        // The parent is looked up among the top menus inserted above.
        QMenu *parent = m_menus.value(QString::fromLatin1(sub.parent));
        // At this point Tools has no items yet, so the three submenus sit at its top until they
        // are moved below.
        QMenu *m = parent->addMenu(QString::fromLatin1(sub.caption));
        m->setObjectName(QString::fromLatin1(sub.name));
        m_menus.insert(m->objectName(), m);
    }
    // One pass over the item table. Each item lands at the current end of its parent menu.
    for (const MenuEntry &item : kItems) {
        QMenu *parent = m_menus.value(QString::fromLatin1(item.parent));
        // A null name is a separator. It gets no action, no map entry and no handler.
        if (!item.name) {
            parent->addSeparator();
            continue;
        }
        // Tools submenus sit after the items that precede them in the table.
        QAction *action = new QAction(QString::fromLatin1(item.caption), this);
        // The control name is also the item's key in m_menuItems, used by menuItem and
        // setMenuEnabled.
        action->setObjectName(QString::fromLatin1(item.name));
        action->setCheckable(item.checkable);
        // Only rows with a shortcut string get one. Edit, Delete has none: the "\tDel" in its
        // caption is only label text, and the Delete key reaches deleteOrEscapeKey instead.
        if (item.shortcut) {
            action->setShortcut(QKeySequence(QString::fromLatin1(item.shortcut)));
            // The shortcut works while this window or one of its children has focus, not only
            // while the menu is open.
            action->setShortcutContext(Qt::WindowShortcut);
            // Records which top menu to check and refresh in shortcutMayAct. A Tools submenu item
            // records "mnuTools", via topMenuOf.
            action->setProperty(kTopMenuProperty, QString::fromLatin1(topMenuOf(item.parent)));
        }
        // The handler is copied into the lambda because the loop variable does not outlive this
        // iteration.
        if (item.handler) {
            const Handler handler = item.handler;
            // A command reached by its shortcut merges a floating paste first, as the menu does.
            connect(action, &QAction::triggered, this, [this, handler] {
                // Edit, Delete is the one bar command run with a floating paste still unmerged;
                // what it does with that paste is up to its handler.
                if (handler != &frmImgClnt::mnuEditDelete_Click)
                    CommitPendingPaste();
                (this->*handler)();
            });
        } else {
            // Its command is not part of this build yet; keep the item visible but inert.
            action->setProperty("pending", true);
            // The "pending" property makes setMenuEnabled keep this item disabled whatever the
            // menu handlers ask.
            action->setEnabled(false);
        }
        // Appended after whatever this menu already holds, including separators from earlier rows.
        parent->addAction(action);
        // Separators are never registered here, so only named items can be found by name.
        m_menuItems.insert(action->objectName(), action);
    }
    // The Tools submenus come after the direct transforms and the crop and resize items.
    QMenu *tools = m_menus.value(QStringLiteral("mnuTools"));
    // Removing and re-adding each submenu action moves it to the end of Tools, in kSubMenus order.
    // The result is Flip, Mirror, Rotate Left, Rotate Right, separator, Crop, Resize, separator,
    // Effects, Filters, Colours.
    for (const MenuEntry &sub : kSubMenus) {
        // The submenu's menuAction is the entry Tools shows for it.
        QAction *subAction = m_menus.value(QString::fromLatin1(sub.name))->menuAction();
        tools->removeAction(subAction);
        tools->addAction(subAction);
    }

    // The thumbnail popup is parented to the window but added to no menu bar; it is shown by code
    // elsewhere.
    m_mnuPopTmb = new QMenu(this);
    m_mnuPopTmb->setObjectName(QStringLiteral("mnuPopTmb"));
    for (const char *name : {"mnuPopTmbCopy", "mnuPopTmbDelete", "mnuPopTmbProperties"}) {
        const QString n = QString::fromLatin1(name);
        // mid(9) drops the nine-character "mnuPopTmb" prefix, so the captions read Copy, Delete
        // and Properties.
        QAction *a = m_mnuPopTmb->addAction(n.mid(9));
        a->setObjectName(n);
        // Registered so that menuItem and setMenuEnabled reach these items too. They have no
        // shortcut and no top-menu property.
        m_menuItems.insert(n, a);
    }
    // Popup items connect straight to their handlers and, unlike menu-bar items, do not merge a
    // floating paste first.
    connect(m_menuItems.value(QStringLiteral("mnuPopTmbCopy")), &QAction::triggered, this,
            &frmImgClnt::mnuPopTmbCopy_Click);
    connect(m_menuItems.value(QStringLiteral("mnuPopTmbDelete")), &QAction::triggered, this,
            &frmImgClnt::mnuPopTmbDelete_Click);
    connect(m_menuItems.value(QStringLiteral("mnuPopTmbProperties")), &QAction::triggered, this,
            &frmImgClnt::mnuPopTmbProperties_Click);
}

// Builds the toolbars in kToolbars order, each holding its matching buttons. Every click is routed
// through one lambda: it first merges a floating paste, then either goes to pressPaging or to the
// toolbar's Dispatch member. It then makes the four mouse-mode buttons into one group.
void frmImgClnt::buildToolbars()
{
    for (const ToolbarEntry &bar : kToolbars) {
        // The toolbar's window title is its control name.
        QToolBar *toolbar = addToolBar(QString::fromLatin1(bar.name));
        toolbar->setObjectName(QString::fromLatin1(bar.name));
        // Fixed toolbars: the user cannot drag them to another place.
        toolbar->setMovable(false);
        // Icons are drawn at 16×16 pixels, whatever size toolButtonIcon returns.
        toolbar->setIconSize(QSize(16, 16));
        const Dispatch dispatch = bar.dispatch;
        // The whole button table is scanned once per toolbar, keeping the buttons' table order
        // inside each toolbar.
        for (const ToolButtonEntry &button : kToolButtons) {
            if (qstrcmp(button.toolbar, bar.name) != 0)
                continue;
            const QString key = QString::fromLatin1(button.key);
            // toolButtonIcon is looked up by the button's key. The tooltip text doubles as the
            // action's text.
            QAction *action = toolbar->addAction(toolButtonIcon(key), QString::fromLatin1(button.toolTip));
            action->setObjectName(key);
            action->setToolTip(QString::fromLatin1(button.toolTip));
            // A single map holds every button, so keys must be unique across all toolbars.
            m_buttons.insert(key, action);
            // Next and Previous pressed faster than pages are shown are taken together.
            const int paging = dispatch != &frmImgClnt::tbrImage_ButtonClick ? 0
                             : key == QLatin1String("next")                 ? 1
                             : key == QLatin1String("previous")             ? -1
                                                                            : 0;
            // Every toolbar, the image toolbar too, merges a floating paste before its
            // command acts, so the paste never lands on another page.
            connect(action, &QAction::triggered, this, [this, dispatch, key, paging] {
                // The merge comes before paging too, because paging otherwise moves off the page
                // the paste is drawn on.
                CommitPendingPaste();
                // For example, "next" on tbrImage gives 1 and goes to pressPaging(1) instead of
                // tbrImage_ButtonClick. Every other key, and every key on other toolbars, gives 0
                // and goes to the toolbar's dispatch.
                if (paging != 0)
                    pressPaging(paging);
                else
                    (this->*dispatch)(key);
            });
        }
    }
    // The group keeps the four mode buttons mutually exclusive, so buttonValue on one of them says
    // which mouse mode is active.
    m_modeGroup = new QActionGroup(this);
    // ExclusiveOptional allows at most one checked button, but clicking the checked one may leave
    // none checked.
    m_modeGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    // These keys must match buttons made above, since the looked-up action is used without a null
    // check.
    for (const char *key : {"selhand", "selarrow", "selrect", "selmagnify"}) {
        QAction *a = m_buttons.value(QString::fromLatin1(key));
        // Toolbar actions start non-checkable; only these four hold a pressed state.
        a->setCheckable(true);
        m_modeGroup->addAction(a);
    }
}

// Two permanent status-bar panels, one for the archive login and one for the zoom, filled in by
// code elsewhere.
void frmImgClnt::buildStatusBar()
{
    m_pnlLogin = new QLabel(this);
    m_pnlLogin->setObjectName(QStringLiteral("LOGIN"));
    m_pnlLogin->setMinimumWidth(120);
    m_pnlLogin->setToolTip(QStringLiteral("Archive login"));
    m_pnlZoom = new QLabel(this);
    m_pnlZoom->setObjectName(QStringLiteral("ZOOM"));
    m_pnlZoom->setMinimumWidth(70);
    m_pnlZoom->setToolTip(QStringLiteral("Zoom"));
    // Permanent widgets sit at the right end, login before zoom, and are not covered by temporary
    // status messages.
    statusBar()->addPermanentWidget(m_pnlLogin);
    statusBar()->addPermanentWidget(m_pnlZoom);
}

// A name is tried as an item first, then as a menu, whose menuAction stands for it. Unknown names
// give nullptr.
QAction *frmImgClnt::menuItem(const QString &name) const
{
    if (QAction *a = m_menuItems.value(name))
        return a;
    QMenu *m = m_menus.value(name);
    return m ? m->menuAction() : nullptr;
}

// Top menus and Tools submenus alike; nullptr for an unknown name.
QMenu *frmImgClnt::menu(const QString &name) const
{
    return m_menus.value(name);
}

// nullptr when no toolbar has a button with this key.
QAction *frmImgClnt::toolButton(const QString &key) const
{
    return m_buttons.value(key);
}

// Unknown names are ignored, so callers may pass any name.
void frmImgClnt::setMenuEnabled(const QString &name, bool enabled)
{
    QAction *a = menuItem(name);
    if (!a)
        return;
    // An item marked pending stays disabled. For example, enabled=true on such an item still sets
    // false.
    a->setEnabled(enabled && !a->property("pending").toBool());
}

// Unknown keys are ignored.
void frmImgClnt::setButtonEnabled(const QString &key, bool enabled)
{
    if (QAction *a = m_buttons.value(key))
        a->setEnabled(enabled);
}

// On a mode button, checking it unchecks the other three through m_modeGroup.
void frmImgClnt::setButtonValue(const QString &key, bool pressed)
{
    if (QAction *a = m_buttons.value(key))
        a->setChecked(pressed);
}

// False both for an unknown key and for a button that is not pressed.
bool frmImgClnt::buttonValue(const QString &key) const
{
    QAction *a = m_buttons.value(key);
    return a && a->isChecked();
}
