// The Edit menu.
#include "document/frmImgClnt.h"

#include "common/FileTypes.h"
#include "common/modVars.h"
#include "platform/annotation/AnnotationControl.h"
#include "platform/Dialogs.h"
#include "platform/view/ImageView.h"
#include "platform/Screen.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>

namespace {

const QString kDeleteAnnotations = QStringLiteral("Are you sure you want to delete the selected annotation(s)?");
const QString kDeleteSelection = QStringLiteral("Are you sure you want to delete the selection?");
const QString kDeletePages = QStringLiteral("Are you sure you want to delete the selected image(s)?");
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
        m_ixMain->ReplaceColors(0x000000, 0xFFFFFF, 0xFFFFFF);
        fnClearSelection();
        modVars.ImageModified = true;
        modVars.PageModified = true;
        return;
    }
    if (!fnIsMultiPageType(modVars.CurFileType))
        return;

    const int count = pageCount();
    int marked = 0;
    for (const ImageView *thumb : std::as_const(m_ixTmb))
        marked += thumb->FrameStyle() == 3 ? 1 : 0;
    if (marked >= count) {
        dialogs::showError(kKeepOnePage, this);
        return;
    }
    if (dialogs::askConfirmation(kDeletePages, dialogs::Buttons::YesNo, this) != dialogs::Answer::Yes)
        return;

    int deleted = 0;
    for (int i = count - 1; i >= 0; --i) {
        if (m_ixTmb[i]->FrameStyle() != 3)
            continue;
        ++deleted;
        if (i <= modVars.CurPage)
            modVars.CurPage = std::max(0, modVars.CurPage - 1);
    }
    // Survivors move down over the deleted pages with their captions and annotations.
    // The page views themselves move, so no page is decoded for the shift.
    QList<ImageView *> views;
    QList<QLabel *> labels;
    QList<QByteArray> data;
    for (int i = 0; i < count; ++i) {
        if (m_ixTmb[i]->FrameStyle() == 3) {
            delete m_ixTmb[i];
            delete m_lblTmb[i];
            continue;
        }
        views.append(m_ixTmb[i]);
        labels.append(m_lblTmb[i]);
        data.append(modVars.PageData.value(i));
    }
    m_ixTmb = views;
    m_lblTmb = labels;
    renumberThumbnails();
    data.append(QByteArray());
    modVars.PageData = data;

    for (ImageView *thumb : std::as_const(m_ixTmb))
        thumb->setFrameStyle(0);
    m_ixTmb[modVars.CurPage]->setFrameStyle(3);
    fnOrganizeThumbs();
    fnScrollTmbToCurrent();
    fnRefreshMainDisplay(modVars.CurPage + 1);
    fnSetPageNavState();
    modVars.ImageModified = true;
    modVars.PageModified = true;
}

void frmImgClnt::mnuEditUndo_Click()
{
    m_ixMain->Undo();
}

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
    if (m_nxMain->AnnotationsSelected()) {
        m_nxMain->CutAnnotations();
    } else {
        m_ixMain->CopyToClipboard();
        fnClearSelArea();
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
    startFloatingPaste();
}

void frmImgClnt::mnuEditInsert_Click()
{
    mnuEditAppend_Click();
}

void frmImgClnt::mnuEditAppend_Click()
{
    if (modVars.PageModified) {
        modVars.PageModified = false;
        fnStoreCurrentPage();
    }
    const std::optional<QString> file = dialogs::provider().openFile(
        {QStringLiteral("Select Source File"), openFileFilter(), QString(), QString()}, this);
    if (!file)
        return;
    modVars.AppendSourceFile = *file;
    showPageImport(modVars.AppendSourceFile);
    modVars.AppendSourceFile.clear();
}

