// The Tools menu's direct transforms, and the Annotation and Help menus.
#include "document/frmImgClnt.h"

#include "common/FileTypes.h"
#include "common/modVars.h"
#include "document/model/Document.h"
#include "platform/codec/ImageCodec.h"
#include "document/frmAbout.h"
#include "tools/frmAnnoPalette.h"
#include "platform/annotation/AnnotationControl.h"
#include "platform/AppDirs.h"
#include "platform/Dialogs.h"
#include "platform/Shell.h"
#include "platform/view/ImageView.h"
#include "platform/Screen.h"

#include <QAction>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QFileInfo>

namespace {

// %1 receives the help file's path; this text is shown only when the help file exists but no
// program could open it.
const QString kNoHelpViewer = QStringLiteral(
    "No program was found to show the help file.\rYou can open it in a web browser: %1");
const QString kBurnInQuestion = QStringLiteral("This operation is permanent!\rDo you want to continue?");

} // namespace

// Runs a whole-page edit on the main view while a busy pointer is shown. If the view reports that
// the edit was cancelled, the selection and the modified flags are left alone. Otherwise the
// selection is cleared and both the image and the page are marked modified, because the pixels now
// differ from what was loaded.
void frmImgClnt::applyDirectTransform(const std::function<void(ImageView &)> &operation)
{
    {
        // The inner braces end the busy pointer as soon as the operation returns, before any
        // selection or flag work.
        screen::BusyPointer busy;
        operation(*m_ixMain);
    }
    if (m_ixMain->LastEditCancelled())
        return;
    fnClearSelection();
    modVars.ImageModified = true;
    modVars.PageModified = true;
}

void frmImgClnt::mnuToolsFlip_Click()
{
    // Flip turns the page half a turn with Rotate(180) rather than mirroring it top to bottom.
    applyDirectTransform([](ImageView &v) { v.Rotate(180); });
}

void frmImgClnt::mnuToolsMirror_Click()
{
    applyDirectTransform([](ImageView &v) { v.Mirror(); });
}

void frmImgClnt::mnuToolsLeft_Click()
{
    // Left passes +90 and Right passes −90 to the same Rotate call.
    applyDirectTransform([](ImageView &v) { v.Rotate(90); });
}

void frmImgClnt::mnuToolsRight_Click()
{
    applyDirectTransform([](ImageView &v) { v.Rotate(-90); });
}

void frmImgClnt::mnuToolsDeskew_Click()
{
    applyDirectTransform([](ImageView &v) { v.Deskew(); });
}

void frmImgClnt::mnuToolsDespeckle_Click()
{
    applyDirectTransform([](ImageView &v) { v.Despeckle(); });
}

void frmImgClnt::mnuToolsAutoContrast_Click()
{
    applyDirectTransform([](ImageView &v) { v.AutoContrast(); });
}

// Runs when the Annotation menu opens. Burn In and Select All are enabled only when the current
// layer is non-zero and holds at least one annotation.
void frmImgClnt::mnuAnn_Click()
{
    CommitPendingPaste();
    const qint32 layer = m_nxMain->CurrentLayer();
    // Layer 0 counts as having no annotations, and for that layer AnnotationCount is never asked.
    const bool hasAnnotations = layer != 0 && m_nxMain->AnnotationCount(layer) != 0;
    setMenuEnabled(QStringLiteral("mnuAnnBurnIn"), hasAnnotations);
    setMenuEnabled(QStringLiteral("mnuAnnSelectAll"), hasAnnotations);
}

// Toggles the palette. If the palette is open, it is unloaded and the view goes back to hand mode.
// If it is closed, a palette is built over the main view and arrow mode is set.
void frmImgClnt::mnuAnnPalette_Click()
{
    QAction *item = menuItem(QStringLiteral("mnuAnnPalette"));
    if (m_palette) {
        unloadAnnotationPalette();
        fnSetModeHand();
        return;
    }
    item->setChecked(true);
    m_palette = new frmAnnoPalette(*m_nxMain, this);
    // If the palette is closed on its own, this unchecks the menu item, so the check mark keeps
    // following the palette.
    connect(m_palette, &frmAnnoPalette::closed, this, [item] { item->setChecked(false); });
    m_palette->placeOver(m_ixMain);
    m_palette->show();
    fnSetModeArrow();
}

void frmImgClnt::mnuAnnBurnIn_Click()
{
    if (dialogs::askConfirmation(kBurnInQuestion, dialogs::Buttons::YesNo, this) != dialogs::Answer::Yes)
        return;
    // The annotations are drawn into the pixels at the view's current depth. On failure the error
    // is shown and the layer is not touched.
    if (Status burnt = m_nxMain->BurnIn(m_ixMain->BitsPerPixel()); !burnt) {
        dialogs::showError(burnt.error(), this);
        return;
    }
    if (m_nxMain->LastBurnInCancelled())
        return;   // the page and its annotations stay as they were
    // Once burnt in, the layer's annotations are removed by selecting all of them and then
    // deleting the selection.
    m_nxMain->SelectAllInLayer(modVars.AnnoLayer, true);
    m_nxMain->DeleteSelectedInLayer(modVars.AnnoLayer);
}

void frmImgClnt::mnuAnnSelectAll_Click()
{
    m_nxMain->SelectAllInLayer(modVars.AnnoLayer, true);
}

void frmImgClnt::mnuHelpContents_Click()
{
    CommitPendingPaste();
    // The help file is looked up among the shipped files. A missing file is reported with its full
    // path.
    const QString help = appdirs::shippedFile(QStringLiteral("Dovrel_Imaging.html"));
    if (!QFileInfo::exists(help)) {
        dialogs::showError(QStringLiteral("The help file \"%1\" was not found.").arg(help), this);
        return;
    }
    if (!shell::openDocument(help))
        dialogs::msgBox(kNoHelpViewer.arg(help), dialogs::Buttons::OK, dialogs::Icon::Information, QString(), this);
}

void frmImgClnt::mnuHelpAbout_Click()
{
    CommitPendingPaste();
    frmAbout about(this);
    dialogs::provider().showModal(&about);
}

void frmImgClnt::mnuPopTmbCopy_Click()
{
    // Copies the full image of the thumbnail the popup was opened on. If the page cannot be
    // decoded, nothing is copied and nothing is reported.
    if (const Result<Raster> page = m_document->pageImage(modVars.PopupThumbIndex); page)
        QGuiApplication::clipboard()->setImage(page->image);
}

void frmImgClnt::mnuPopTmbDelete_Click()
{
    mnuEditDelete_Click();
}

void frmImgClnt::mnuFileProperties_Click()
{
    mnuPopTmbProperties_Click();
}
