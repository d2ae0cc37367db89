// Toolbar dispatch and the top menus' own clicks.
#include "document/frmImgClnt.h"

#include <QAction>

namespace {

// A toolbar button's key paired with the window's command that the button runs.
struct KeyCommand {
    const char *key;
    void (frmImgClnt::*command)();
};

// Each toolbar's keys, compared as exact text in this order; the first match runs.
const KeyCommand kScanKeys[] = {
    {"scannew", &frmImgClnt::mnuScanNew_Click},
    {"scanappend", &frmImgClnt::mnuScanAppend_Click},
    {"scaninsert", &frmImgClnt::mnuScanInsert_Click},
    {"scanoverwrite", &frmImgClnt::mnuScanPage_Click},
};
// The File toolbar runs the same handlers as the File menu items, so a button and its menu item
// behave alike.
const KeyCommand kFileKeys[] = {
    {"album", &frmImgClnt::mnuFileAlbums_Click},
    {"open", &frmImgClnt::mnuFileOpen_Click},
    {"save", &frmImgClnt::mnuFileSave_Click},
    {"close", &frmImgClnt::mnuFileClose_Click},
    {"browse", &frmImgClnt::mnuFileBrowseDir_Click},
};
// Paging, zoom and rotation buttons call the View, Zoom and Tools menu handlers.
const KeyCommand kImageKeys[] = {
    {"previous", &frmImgClnt::mnuViewPrev_Click},
    {"next", &frmImgClnt::mnuViewNext_Click},
    {"zoompage", &frmImgClnt::mnuZoomPage_Click},
    {"zoomwidth", &frmImgClnt::mnuZoomWidth_Click},
    {"zoomheight", &frmImgClnt::mnuZoomHeight_Click},
    {"flip", &frmImgClnt::mnuToolsFlip_Click},
    {"rotateright", &frmImgClnt::mnuToolsRight_Click},
    {"rotateleft", &frmImgClnt::mnuToolsLeft_Click},
};
// The mode buttons set the mouse tool directly, with no menu item in between.
const KeyCommand kModeKeys[] = {
    {"selarrow", &frmImgClnt::fnSetModeArrow},
    {"selhand", &frmImgClnt::fnSetModeHand},
    {"selrect", &frmImgClnt::fnSetModeRect},
    {"selmagnify", &frmImgClnt::fnSetModeMagnify},
};

// N is deduced from the table, so an entry added to a table needs no count changed. A key matching
// no entry runs nothing: "Save" is not "save".
template <size_t N>
void dispatch(frmImgClnt *window, const KeyCommand (&table)[N], const QString &key)
{
    for (const KeyCommand &entry : table) {
        if (key == QLatin1String(entry.key)) {
            (window->*entry.command)();
            // Returning at the first match means a key listed twice only ever runs its first
            // command.
            return;
        }
    }
}

} // namespace

void frmImgClnt::tbrScan_ButtonClick(const QString &key)
{
    dispatch(this, kScanKeys, key);
}

void frmImgClnt::tbrFile_ButtonClick(const QString &key)
{
    dispatch(this, kFileKeys, key);
}

void frmImgClnt::tbrImage_ButtonClick(const QString &key)
{
    dispatch(this, kImageKeys, key);
}

void frmImgClnt::tbrMode_ButtonClick(const QString &key)
{
    dispatch(this, kModeKeys, key);
}

// The annotation toolbar has one key, so it is compared here without a table.
void frmImgClnt::tbrAnno_ButtonClick(const QString &key)
{
    if (key == QLatin1String("annotation"))
        mnuAnnPalette_Click();
}

// Opening these top menus first merges a floating paste, so their items act on the image with the
// paste already in it.
void frmImgClnt::mnuFile_Click() { CommitPendingPaste(); }
void frmImgClnt::mnuScanner_Click() { CommitPendingPaste(); }
void frmImgClnt::mnuTools_Click() { CommitPendingPaste(); }
void frmImgClnt::mnuHelp_Click() { CommitPendingPaste(); }
