// The Edit menu.
#include "document/frmImgClnt.h"

#include "common/FileTypes.h"
#include "common/modVars.h"
#include "document/ThumbnailStrip.h"
#include "document/model/Document.h"
#include "platform/annotation/AnnotationFormat.h"
#include "platform/codec/ImageCodec.h"
#include "platform/annotation/AnnotationControl.h"
#include "platform/Dialogs.h"
#include "platform/view/ImageView.h"
#include "platform/Screen.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

const QString kDeleteAnnotations = QStringLiteral("Are you sure you want to delete the selected annotation(s)?");
const QString kDeleteSelection = QStringLiteral("Are you sure you want to delete the selection?");
const QString kDeletePages = QStringLiteral("Are you sure you want to delete the selected image(s)?");
const QString kImportNeedsMultiPage = QStringLiteral(
    "Pages can only be added to a document whose format holds several pages (TIFF, DCX).\r"
    "Please save the document as TIFF first.");
const QString kNoDocumentToImportInto = QStringLiteral("There is no document to put the pages into.");
const QString kNoPagesToImport = QStringLiteral("No page was chosen.");
const QString kKeepOnePage = QStringLiteral("A document must keep at least one page: the last page cannot be deleted.");

bool clipboardHasImage()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasImage();
}

} // namespace

void frmImgClnt::mnuEdit_Click()
{
    CommitPendingPaste();
    const bool selection = m_ixMain->SelectionWidth() != 0;
    const bool annotations = m_nxMain->AnnotationsSelected();
    setMenuEnabled(QStringLiteral("mnuEditUndo"), m_ixMain->CanUndo());
    setMenuEnabled(QStringLiteral("mnuEditCopy"), selection || annotations);
    setMenuEnabled(QStringLiteral("mnuEditCut"), selection || annotations);
    setMenuEnabled(QStringLiteral("mnuEditPaste"), m_nxMain->PasteAvailable() || clipboardHasImage());
    setMenuEnabled(QStringLiteral("mnuEditDelete"), selection || annotations || fnIsMultiPageType(modVars.CurFileType));
}

// Only one of three deletions happens per click, in this order of precedence: selected
// annotations, then the selected image area, then (in a multi-page format only) the pages marked
// in the strip.
void frmImgClnt::mnuEditDelete_Click()
{
    if (m_nxMain->AnnotationsSelected()) {
        if (dialogs::askConfirmation(kDeleteAnnotations, dialogs::Buttons::YesNo, this) != dialogs::Answer::Yes)
            return;
        m_nxMain->DeleteSelectedAnnotations();
        modVars.ImageModified = true;
        modVars.PageModified = true;
        return;
    }
    if (m_ixMain->SelectionWidth() != 0) {
        if (dialogs::askConfirmation(kDeleteSelection, dialogs::Buttons::YesNo, this) != dialogs::Answer::Yes)
            return;
        // When clearing the area fails, the selection and the modified flags are left as they
        // were.
        if (!fnClearSelArea())
            return;
        fnClearSelection();
        modVars.ImageModified = true;
        modVars.PageModified = true;
        return;
    }
    if (!fnIsMultiPageType(modVars.CurFileType))
        return;

    const int count = pageCount();
    const QList<int> marked = m_picChild->markedPages();
    // Deleting every marked page must leave at least one page, so with 3 pages and 3 marked
    // nothing is deleted and the error is shown.
    if (marked.size() >= count) {
        dialogs::showError(kKeepOnePage, this);
        return;
    }
    if (dialogs::askConfirmation(kDeletePages, dialogs::Buttons::YesNo, this) != dialogs::Answer::Yes)
        return;

    // The current page index moves back by one for each marked page at or before it, and never
    // below 0. With current page 4 and pages 1 and 3 marked, it goes 4 to 3 to 2, which is where
    // page 4 lands after the removal. If the current page is itself marked, the page before it
    // becomes current.
    for (auto it = marked.crbegin(); it != marked.crend(); ++it) {
        if (*it <= modVars.CurPage)
            modVars.CurPage = std::max(0, modVars.CurPage - 1);
    }
    // Survivors move down over the deleted pages with their annotations; no page is
    // decoded for the shift.
    m_document->removePages(marked);

    // Marks, strip layout and scroll position follow the new current page before it is shown.
    // fnRefreshMainDisplay takes a 1-based number, hence the +1.
    markOnly(modVars.CurPage);
    fnOrganizeThumbs();
    fnScrollTmbToCurrent();
    fnRefreshMainDisplay(modVars.CurPage + 1);
    fnSetPageNavState();
    modVars.ImageModified = true;
    modVars.PageModified = true;
}

// The modified flags are left untouched here.
void frmImgClnt::mnuEditUndo_Click()
{
    m_ixMain->Undo();
}

// Selected annotations take precedence over the image selection. Only the picture copy clears the
// selection afterwards. Neither path sets the modified flags, since copying changes nothing on the
// page.
void frmImgClnt::mnuEditCopy_Click()
{
    if (m_nxMain->AnnotationsSelected()) {
        m_nxMain->CopyAnnotations();
        return;
    }
    m_ixMain->CopyToClipboard();
    fnClearSelection();
}

void frmImgClnt::mnuEditCut_Click()
{
    // Unlike Copy, both paths count as an edit. In the picture path, the flags are set only once
    // the copied area has been cleared.
    if (m_nxMain->AnnotationsSelected()) {
        m_nxMain->CutAnnotations();
    } else {
        m_ixMain->CopyToClipboard();
        if (!fnClearSelArea())
            return;
        fnClearSelection();
    }
    modVars.ImageModified = true;
    modVars.PageModified = true;
}

void frmImgClnt::mnuEditPaste_Click()
{
    // Annotations on the clipboard are pasted as annotations, never as a picture.
    if (m_nxMain->PasteAvailable()) {
        m_nxMain->PasteAnnotations();
        modVars.ImageModified = true;
        modVars.PageModified = true;
        return;
    }
    // The picture is pasted as a floating paste, and the flags are not set here. The paste becomes
    // an edit once CommitPendingPaste places it, as the Edit menu and closing do first.
    startFloatingPaste();
}

void frmImgClnt::mnuEditInsert_Click()
{
    // Insert takes the same path as Append.
    mnuEditAppend_Click();
}

void frmImgClnt::mnuEditAppend_Click()
{
    // The shown page's edits are written into the document before the source file is chosen, and
    // the flag is cleared because the document now holds them.
    if (modVars.PageModified) {
        modVars.PageModified = false;
        fnStoreCurrentPage();
    }
    const std::optional<QString> file = dialogs::provider().openFile(
        {QStringLiteral("Select Source File"), openFileFilter(), QString(), QString()}, this);
    if (!file)
        return;
    // AppendSourceFile holds the chosen file only while the import dialog is up, and is cleared
    // when it returns.
    modVars.AppendSourceFile = *file;
    showPageImport(modVars.AppendSourceFile);
    modVars.AppendSourceFile.clear();
}

// Returns true when the import was refused (the message has been shown), so callers stop on true.
bool frmImgClnt::refuseImportIntoSinglePage()
{
    // A one-page format would silently drop the added pages at the next save.
    if (fnIsMultiPageType(modVars.CurFileType))
        return false;
    dialogs::showError(kImportNeedsMultiPage, this);
    return true;
}

// pages1Based are page numbers in the source file. The insert position is clamped to
// 0..pageCount(), so 99 into a 5-page document appends at 5. On any failure it returns false and
// the document is left unchanged.
bool frmImgClnt::fnImportPages(const QString &file, const QList<int> &pages1Based, int insertAt0Based)
{
    screen::BusyPointer busy;
    // The busy pointer stays in force until this function returns, so the normal pointer is put
    // back before the error box. The lambda returns false, so every check can end with return
    // fail(...).
    auto fail = [this](const QString &error) {
        screen::setMousePointer(screen::Default);
        dialogs::showError(error, this);
        return false;
    };
    if (!m_document->isValidPage(0))
        return fail(kNoDocumentToImportInto);
    if (refuseImportIntoSinglePage())
        return false;
    if (pages1Based.isEmpty())
        return fail(kNoPagesToImport);
    const Result<QList<QByteArray>> blocks = imaging::readAnnotationBlocks(file);
    if (!blocks)
        return fail(blocks.error());
    // Each page becomes a copy of its own, so the document does not change if the source
    // file does; nothing is put in unless every page could be read.
    QList<DocumentPage> imported;
    // Pages of a file of more than 8 bits a sample keep 8: a save of them asks first.
    const QString widerSource = imaging::storesMoreThan8BitsPerSample(file) ? file : QString();
    for (int page : pages1Based) {
        // The source's page count is taken as its number of annotation blocks, one per page. A
        // file with 4 blocks has no page 5 or page 0.
        if (page < 1 || page > blocks->size())
            return fail(QStringLiteral("The file \"%1\" has no page %2.").arg(file).arg(page));
        const Result<Raster> image = Document::decodePage(Document::storedPage(file, page));
        if (!image)
            return fail(image.error());
        // A stored layer that cannot be read is no layer, as when a document is opened.
        const QByteArray &block = blocks->at(page - 1);
        const bool readable = !block.isEmpty() && annotation::decodeLayer(block).ok();
        imported.append(Document::rasterPage(*image, readable ? block : QByteArray()));
        imported.last().widerSource = widerSource;
    }
    // The shown page's edits go into it first, as the page shown afterwards comes from the
    // document; the flag itself is left as it is.
    if (modVars.PageModified)
        fnStoreCurrentPage();
    // Captions are renumbered because every page from the insert position on has moved. The first
    // imported page becomes the current and only marked page.
    const int at = std::clamp(insertAt0Based, 0, pageCount());
    m_document->insertPages(at, imported);
    m_pageList->renumberCaptions();
    modVars.CurPage = at;
    markOnly(at);
    fnOrganizeThumbs();
    fnScrollTmbToCurrent();
    fnRefreshMainDisplay(modVars.CurPage + 1);
    fnSetPageNavState();
    modVars.ImageModified = true;
    return true;
}
