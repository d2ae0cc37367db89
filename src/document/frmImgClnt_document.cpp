// Creating, opening and closing the document.
#include "document/frmImgClnt.h"
#include "document/CutShortWarning.h"

#include "common/FileTypes.h"
#include "common/modVars.h"
#include "archive/ArchiveCommands.h"
#include "dialogs/frmImgNew.h"
#include "document/ThumbnailStrip.h"
#include "document/model/Document.h"
#include "platform/annotation/AnnotationControl.h"
#include "platform/codec/HeldFile.h"
#include "platform/Dialogs.h"
#include "platform/view/ImageView.h"
#include "platform/Screen.h"

#include <QAction>
#include <QLabel>
#include <QScrollBar>

namespace {

const QString kChangedWhileOpening = QStringLiteral(
    "The file \"%1\" was changed by another program while it was being opened. Please open it again.");
const QString kOpenFilter = QStringLiteral(
    "Image files (*.tif *.tiff *.jpg *.jpeg *.jif *.png *.bmp *.dib *.gif *.pcx *.dcx *.tga *.wpg *.wmf "
    "*.rle *.ico *.ppm *.pgm *.pbm *.pdf *.eps *.cal *.cals *.ach);;All files (*)");

} // namespace

QString frmImgClnt::openFileFilter()
{
    return kOpenFilter;
}

bool frmImgClnt::fnNewImgFile(int width, int height, int bitsPerPixel, quint32 colour)
{
    abandonScan();
    screen::BusyPointer busy;
    modVars.AchID.clear();
    modVars.CurFileName.clear();
    modVars.CurFileType = 0;

    m_nxMain->ClearAnnotations();
    const QList<QByteArray> pageData = fnLoadPageAnnotations(QString());
    m_nxMain->ClearAnnotations();

    m_ixMain->setFileName(QString());
    if (Status made = m_ixMain->CreateBlankImage(width, height, bitsPerPixel, colour); !made) {
        fnCloseFile(true);
        dialogs::showError(made.error(), this);
        return false;
    }
    modVars.AnnoLayer = m_nxMain->CreateLayer();

    m_document->clear();
    m_document->insertPage(0, m_ixMain->CopyImageHandle(), pageData.value(0));
    markOnly(0);
    finishNewDocument(QStringLiteral("   Image Sorvane - New File"));
    return true;
}

void frmImgClnt::fnOpenImgFile(const QString &path)
{
    if (path.trimmed().isEmpty())
        return;
    abandonScan();
    screen::BusyPointer busy;
    modVars.CurFileName = path;
    // The file is held from now on: its pages stay what they are now, whatever becomes of
    // its name while the document is open.
    const std::shared_ptr<const imaging::HeldFile> held = imaging::HeldFile::open(path);

    m_nxMain->ClearAnnotations();
    const QList<QByteArray> pageData = fnLoadPageAnnotations(path);
    m_nxMain->ClearAnnotations();
    if (pageData.isEmpty()) {
        abandonOpen(m_lastOpenError);
        return;
    }

    m_ixMain->setPageNumber(1);
    m_ixMain->setFileName(path);
    if (m_ixMain->FileType() == 0) {
        abandonOpen(m_ixMain->LastError());
        return;
    }
    // What was read by the name is what is held, or another program changed the file meanwhile.
    if (Status stillHeld = held->check(); !stillHeld || !held->isNamedBy(path)) {
        abandonOpen(stillHeld.ok() ? kChangedWhileOpening.arg(path) : stillHeld.error());
        return;
    }
    modVars.AnnoLayer = m_nxMain->CurrentLayer() != 0 ? m_nxMain->CurrentLayer() : m_nxMain->CreateLayer();
    modVars.CurFileType = m_ixMain->FileType();

    if (!fnIsMultiPageType(modVars.CurFileType)) {
        // The one page is what the main view read; a file of this type that holds more
        // (the frames of a GIF, the pages of a PDF) keeps them, and a save asks before it
        // leaves them behind.
        m_document->clear();
        m_document->insertPage(0, m_ixMain->CopyImageHandle(), pageData.value(0));
        const Result<int> filePages = held->pageCount();
        m_document->setOpenedFile(held, filePages.ok() ? *filePages - 1 : 0);
    } else {
        // Every page stays in the file as stored until it is shown or edited.
        m_document->loadStoredPages(held, pageData);
        m_document->setOpenedFile(held, 0);
    }
    markOnly(0);

    finishNewDocument(modVars.AchID.isEmpty() ? QStringLiteral("   Image Sorvane - ") + modVars.CurFileName
                                              : archive::archivedDocumentTitle());
    // The strip's picture of page 1 is made from the page the view has just decoded, not
    // by reading it from the file a second time.
    m_picChild->model().renditionFrom(0, m_ixMain->CopyImageHandle());
    // A damaged file that still showed a picture is open now; the user learns that the
    // picture may be incomplete.
    if (const QString note = m_ixMain->LoadNote(); !note.isEmpty()) {
        screen::setMousePointer(screen::Default);
        dialogs::msgBox(archive::withRecordNamed(note), dialogs::Buttons::OK, dialogs::Icon::Exclamation, QString(), this);
    }
    if (const QString missing = cutShortWarning(path); !missing.isEmpty()) {
        screen::setMousePointer(screen::Default);
        dialogs::msgBox(archive::withRecordNamed(missing), dialogs::Buttons::OK, dialogs::Icon::Exclamation, QString(),
                        this);
    }
}

void frmImgClnt::finishNewDocument(const QString &title)
{
    // Page 1 is current; menus, layout and annotation defaults follow the new document.
    modVars.CurPage = 0;
    fnOrganizeThumbs();
    setZoomPanelWhole();
    fnSetNoDocState();
    fnSetDocState();
    fnSetDefaultView();
    fnSetPageNavState();
    fnSetAnnoDefaults();
    modVars.ImageModified = false;
    modVars.PageModified = false;
    setWindowTitleText(title);
}

void frmImgClnt::abandonOpen(const QString &error)
{
    // Leave no half-open document behind: back to the no-document state, then say why.
    const QString shown = archive::withRecordNamed(error);
    fnCloseFile(true);
    screen::setMousePointer(screen::Default);
    dialogs::showError(shown.isEmpty() ? QStringLiteral("The file could not be opened.") : shown, this);
}

bool frmImgClnt::fnCloseFile(bool force)
{
    // A floating paste is an edit like any other: the save prompt counts it.
    CommitPendingPaste();
    if (!force) {
        // The desktop session that is ending the program has asked already.
        if (!std::exchange(m_sessionEndAnswered, false) && !askToSaveChanges())
            return false;
        if (!modVars.AchID.isEmpty() && modVars.RightArchive)
            archive::fnUnlockAchID(*this);
    }

    abandonScan();
    m_pageAhead = {};
    forgetPagingPresses();
    m_document->clear();
    // A retrieved record's working file does not outlive its document.
    archive::fnDocumentClosed();
    m_picChild->clearMarks();
    m_vsTmb->setValue(0);

    fnSetNoDocState();
    modVars.AchID.clear();
    modVars.CurFileName.clear();
    modVars.CurFileType = 0;

    // The empty view must not go on showing the closed document's annotations.
    m_nxMain->ClearAnnotations();
    modVars.AnnoLayer = 0;
    m_ixMain->setFileName(QString());
    m_ixMain->ZoomToFactor(1.0);
    setZoomPanel(QString());
    unloadAnnotationPalette();
    modVars.ImageModified = false;
    modVars.PageModified = false;
    setWindowTitleText(QStringLiteral("   Image Sorvane"));
    return true;
}

void frmImgClnt::mnuFileNew_Click()
{
    if (!fnCloseFile(false))
        return;
    frmImgNew dialog(this);
    dialogs::provider().showModal(&dialog);
    const std::optional<NewImageRequest> &request = dialog.request();
    // A new image counts as unsaved.
    if (request && fnNewImgFile(request->width, request->height, request->bitsPerPixel, request->colour)) {
        modVars.ImageModified = true;
        modVars.PageModified = true;
    }
}

void frmImgClnt::mnuFileOpen_Click()
{
    if (!fnCloseFile(false))
        return;
    const std::optional<QString> file =
        dialogs::provider().openFile({QStringLiteral("Select File To Open"), openFileFilter(), QString(), QString()}, this);
    if (!file)
        return;
    fnOpenImgFile(*file);
}

void frmImgClnt::mnuFileClose_Click()
{
    fnCloseFile(false);
}

