// The window's two command states and the default layout of a new document.
#include "document/frmImgClnt.h"

#include "common/FileTypes.h"
#include "common/modVars.h"

#include <QAction>

namespace {

// Buttons that act on a shown image; they are disabled with no document and enabled with one.
const char *const kImageButtons[] = {"previous", "next", "zoompage", "zoomwidth", "zoomheight",
                                     "flip", "rotateright", "rotateleft"};
// Pointer-mode buttons: without a document they are released as well as disabled, and with one the
// hand mode is pressed when none of them is.
const char *const kModeButtons[] = {"selarrow", "selhand", "selrect", "selmagnify"};
const char *const kDocumentMenus[] = {"mnuEdit", "mnuView", "mnuZoom", "mnuTools", "mnuAnn"};

} // namespace

// True only when a file is known, by name or a nonzero type, and that type is not multi-page; a
// NEW scan clears the name and sets type 0, so its document is not single-page.
bool frmImgClnt::isSinglePageDocument() const
{
    return (!modVars.CurFileName.isEmpty() || modVars.CurFileType != 0) && !fnIsMultiPageType(modVars.CurFileType);
}

// Opening commands and the archive stay on; saving, closing, the image and mode buttons and the
// document menus go off. Scan commands follow whether a scanner is present.
void frmImgClnt::fnSetNoDocState()
{
    setScanCommandsWithoutDocument();
    for (const char *key : {"album", "browse", "open"})
        setButtonEnabled(QString::fromLatin1(key), true);
    for (const char *key : {"save", "close"})
        setButtonEnabled(QString::fromLatin1(key), false);
    for (const char *key : kImageButtons)
        setButtonEnabled(QString::fromLatin1(key), false);
    for (const char *key : kModeButtons)
        setButtonEnabled(QString::fromLatin1(key), false);
    setButtonEnabled(QStringLiteral("annotation"), false);

    for (const char *name : {"mnuFile", "mnuFileNew", "mnuFileOpen", "mnuFileBrowseDir", "mnuFileExit"})
        setMenuEnabled(QString::fromLatin1(name), true);
    for (const char *name : {"mnuFilePrint", "mnuFileSave", "mnuFileSaveAs", "mnuFileProperties", "mnuFileClose"})
        setMenuEnabled(QString::fromLatin1(name), false);

    for (const char *name : kDocumentMenus)
        setMenuEnabled(QString::fromLatin1(name), false);
    setMenuEnabled(QStringLiteral("mnuArchive"), true);

    // Releasing the mode buttons means that fnSetDocState later finds none pressed and chooses the
    // hand mode.
    for (const char *key : kModeButtons)
        setButtonValue(QString::fromLatin1(key), false);
}

// Scan commands are set only when a scanner is present; without one they keep what the last state
// left them.
void frmImgClnt::fnSetDocState()
{
    const bool scanner = modVars.ScannerPresent;
    const bool singlePage = isSinglePageDocument();
    if (scanner) {
        // Append and insert add pages, so a single-page file offers only overwrite.
        setButtonEnabled(QStringLiteral("scanappend"), !singlePage);
        setButtonEnabled(QStringLiteral("scaninsert"), !singlePage);
        setButtonEnabled(QStringLiteral("scanoverwrite"), true);
    }
    for (const char *key : {"save", "close"})
        setButtonEnabled(QString::fromLatin1(key), true);
    for (const char *key : kImageButtons)
        setButtonEnabled(QString::fromLatin1(key), true);
    for (const char *key : kModeButtons)
        setButtonEnabled(QString::fromLatin1(key), true);
    setButtonEnabled(QStringLiteral("annotation"), true);

    bool anyModePressed = false;
    for (const char *key : kModeButtons)
        anyModePressed = anyModePressed || buttonValue(QString::fromLatin1(key));
    if (!anyModePressed)
        fnSetModeHand();

    for (const char *name : {"mnuFilePrint", "mnuFileSave", "mnuFileSaveAs", "mnuFileProperties"})
        setMenuEnabled(QString::fromLatin1(name), true);
    // Close needs a file name, so a document built by scanning and not yet saved cannot be closed
    // from this menu item.
    setMenuEnabled(QStringLiteral("mnuFileClose"), !modVars.CurFileName.isEmpty());

    if (scanner) {
        setMenuEnabled(QStringLiteral("mnuScanAppend"), !singlePage);
        setMenuEnabled(QStringLiteral("mnuScanInsert"), !singlePage);
        setMenuEnabled(QStringLiteral("mnuScanPage"), true);
    }
    for (const char *name : kDocumentMenus)
        setMenuEnabled(QString::fromLatin1(name), true);

    // Edit append and insert follow the file type alone, while the scan commands above use
    // isSinglePageDocument, which also looks at the name.
    const bool multi = fnIsMultiPageType(modVars.CurFileType);
    setMenuEnabled(QStringLiteral("mnuEditAppend"), multi);
    setMenuEnabled(QStringLiteral("mnuEditInsert"), multi);
}

void frmImgClnt::fnSetDefaultView()
{
    if (fnIsMultiPageType(modVars.CurFileType))
        mnuViewPageThumbs_Click();
    else
        mnuViewPageOnly_Click();
}

void frmImgClnt::fnSetPageNavState()
{
    // With no file name, previous and next keep their last state.
    if (modVars.CurFileName.isEmpty())
        return;
    // CurPage is zero-based. With 3 pages and CurPage 0, previous is false and next is true (1 <
    // 3); with CurPage 2, previous is true and next is false (3 < 3 fails).
    const bool previous = pageCount() > 1 && modVars.CurPage + 1 > 1;
    const bool next = modVars.CurPage + 1 < pageCount();
    setButtonEnabled(QStringLiteral("previous"), previous);
    setMenuEnabled(QStringLiteral("mnuViewPrev"), previous);
    setButtonEnabled(QStringLiteral("next"), next);
    setMenuEnabled(QStringLiteral("mnuViewNext"), next);
}
