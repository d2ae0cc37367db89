// The document dialogs as the main window uses them: save as, page import, properties and
// scanner options. The dialogs hand back what the user chose; the window applies it.
#include "document/frmImgClnt.h"

#include "archive/ArchiveCommands.h"

#include "common/FileTypes.h"
#include "common/modVars.h"
#include "dialogs/BitonalWarning.h"
#include "dialogs/frmImgProp.h"
#include "dialogs/frmImgSvSettings.h"
#include "dialogs/frmScanOpts.h"
#include "dialogs/frmSelImage.h"
#include "document/model/Document.h"
#include "platform/Dialogs.h"
#include "platform/Screen.h"
#include "platform/annotation/AnnotationControl.h"
#include "platform/codec/HeldFile.h"
#include "platform/codec/ImageCodec.h"
#include "platform/codec/PagesWriter.h"
#include "platform/scan/ScanControl.h"
#include "platform/view/ImageView.h"

#include <QFileInfo>
#include <QHash>
#include <QLabel>

#include <algorithm>

namespace {

// The shown page may hold edits its document page has not yet received.
bool shownPageIsColouredBitonal(ImageView &view)
{
    return view.BitsPerPixel() == 1 && isColouredBitonal(view.CopyImageHandle().image);
}

} // namespace

// --- Save as ---------------------------------------------------------------------------

std::optional<frmImgClnt::SaveTarget> frmImgClnt::askSaveAs()
{
    setTag(QStringLiteral("False"));
    SaveAsDocument document;
    document.pageCount = pageCount();
    document.pages = pageDepths(pageCount());
    if (!modVars.CurFileName.isEmpty())
        document.startFolder = QFileInfo(modVars.CurFileName).absolutePath();

    frmImgSvSettings dialog(document, this);
    if (dialogs::provider().showModal(&dialog) != QDialog::Accepted)
        return std::nullopt;
    const SaveAsChoice &choice = dialog.choice();
    // The document keeps its name, type and pages until the save has written the new file.
    dialog.applyOptions(*m_ixMain);
    // The dialog has asked about colours lost to a black-and-white format already.
    m_bitonalLossAccepted = true;
    setTag(QStringLiteral("True"));
    return SaveTarget{choice.path, choice.fileType, choice.dropPagesAfterFirst};
}

bool frmImgClnt::fnConfirmBitonalSave(const SaveTarget &target, int pagesToWrite, const QList<bool> &copiedAsCoded)
{
    if (std::exchange(m_bitonalLossAccepted, false))
        return true;
    const int saveType = fnGetSaveType(target.fileType, pagesToWrite);
    if (!bitonal::isBitonalOnly(saveType, fnGetTifCompression(target.fileType)))
        return true;
    // A one-page format is written from the shown page alone.
    const QList<bitonal::PageDepth> pages = fnIsMultiPageType(target.fileType)
        ? pageDepths(pagesToWrite, copiedAsCoded)
        : QList<bitonal::PageDepth>{{m_ixMain->BitsPerPixel(), shownPageIsColouredBitonal(*m_ixMain)}};
    return bitonal::confirmLoss(fnGetFormatDesc(target.fileType), pages, this);
}

QList<bitonal::PageDepth> frmImgClnt::pageDepths(int count, const QList<bool> &copiedAsCoded) const
{
    constexpr bitonal::PageDepth kLosesNothing {1, false};
    QList<bitonal::PageDepth> pages;
    QHash<const imaging::HeldFile *, std::shared_ptr<const std::vector<imaging::PageForm>>> walks;
    for (int i = 0; i < count; ++i) {
        // The shown page may hold edits its document page has not yet received.
        if (i == modVars.CurPage) {
            pages.append({m_ixMain->BitsPerPixel(), shownPageIsColouredBitonal(*m_ixMain)});
            continue;
        }
        if (i < copiedAsCoded.size() && copiedAsCoded[i]) {
            pages.append(kLosesNothing);
            continue;
        }
        const DocumentPage &page = m_document->page(i);
        if (page.isStored()) {
            auto &forms = walks[page.source.get()];
            if (!forms)
                forms = imaging::storedPageForms(*page.source);
            // Only a 1-bit page with a palette needs its colours read to know it loses them.
            if (size_t(page.storedPage) <= forms->size()) {
                const imaging::PageForm &form = (*forms)[size_t(page.storedPage - 1)];
                if (form.bitsPerPixel() > 0 && !form.mayBeColouredBitonal()) {
                    pages.append({form.bitsPerPixel(), false});
                    continue;
                }
            }
        }
        pages.append({m_document->pageBitsPerPixel(i), m_document->pageIsColouredBitonal(i)});
    }
    return pages;
}

// --- Page import -----------------------------------------------------------------------

void frmImgClnt::showPageImport(const QString &source)
{
    if (refuseImportIntoSinglePage())
        return;
    frmSelImage dialog(source, this);
    if (!dialog.loaded()) {
        dialogs::showError(dialog.loadError(), this);
        return;
    }
    if (dialogs::provider().showModal(&dialog) != QDialog::Accepted)
        return;
    const PageImportChoice &choice = dialog.choice();
    fnImportPages(choice.file, choice.pages, choice.insert ? modVars.CurPage + 1 : pageCount());
}

// --- Properties ------------------------------------------------------------------------

void frmImgClnt::mnuPopTmbProperties_Click()
{
    PropertiesSubject subject;
    subject.fileName = modVars.CurFileName;
    subject.shownName = archive::withRecordNamed(subject.fileName);
    subject.fileType = modVars.CurFileType;
    subject.pageIndex = std::clamp(modVars.PopupThumbIndex, 0, std::max(0, pageCount() - 1));
    // The file the document's pages come from, even once its name is another file's.
    if (m_document->openedFile() && m_document->openedFile()->path() == subject.fileName)
        subject.heldFile = m_document->openedFile();
    if (subject.fileName.isEmpty())
        subject.shownImage = m_ixMain->CopyImageHandle();
    frmImgProp dialog(subject, this);
    dialogs::provider().showModal(&dialog);
}

// --- Scanner options -------------------------------------------------------------------

void frmImgClnt::mnuScanOpt_Click()
{
    frmScanOpts dialog(*m_twnMain, this);
    dialogs::provider().showModal(&dialog);
}
