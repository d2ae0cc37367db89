// Saving the document: in place in its own format, or where the save-as dialog says.
#include "document/frmImgClnt.h"

#include "common/FileTypes.h"
#include "common/modVars.h"
#include "archive/ArchiveCommands.h"
#include "dialogs/SaveAsStandIn.h"
#include "platform/annotation/AnnotationControl.h"
#include "platform/Dialogs.h"
#include "platform/codec/AtomicWrite.h"
#include "platform/codec/ImageCodec.h"
#include "platform/view/ImageView.h"
#include "platform/Screen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryFile>

#include <cstdio>

namespace {

const QString kReadOnlyFormats = QStringLiteral(
    "Image Sorvane does not support write functionality for \r"
    "EPS, ICO, PDF, RLE and WMF image formats.Please specify a new image format.");
const QString kPcxToDcx = QStringLiteral(
    "The current PCX file extension is for single-page images.\rDo you want to change the file extension to DCX?");
const QString kDcxToPcx = QStringLiteral(
    "The current DCX file extension is for multi-page images.\rDo you want to change the file extension to PCX?");

bool isReadOnlyFormat(int type)
{
    return type == 7 || type == 12 || type == 20 || type == 34 || type == 35;
}

// Replaces target by the finished file in one step, keeping the target's permissions.
Status replaceFile(const QString &finished, const QString &target)
{
    if (QFileInfo::exists(target))
        QFile::setPermissions(finished, QFile::permissions(target));
    return imaging::replaceDurably(finished, target);
}

// A fresh name for the pages being written, in the target's own folder so the finished
// file replaces the target in one step. The file itself is created by the first page.
QString temporarySaveName(const QString &target, bool dcx)
{
    const QDir folder = QFileInfo(target).absoluteDir();
    QTemporaryFile reserve(folder.filePath(dcx ? QStringLiteral(".TEMPSAVE.XXXXXX.DCX") : QStringLiteral(".TEMPSAVE.XXXXXX")));
    if (!reserve.open())
        return {};
    const QString name = reserve.fileName();
    reserve.close();
    reserve.remove();
    return name;
}

} // namespace

bool frmImgClnt::canSaveInPlace() const
{
    if (modVars.SavingForCommit)
        return true;
    if (modVars.CurFileName.isEmpty() || modVars.CurFileType == 0 || !modVars.AchID.isEmpty())
        return false;
    // A type that cannot be written back in its own format is saved through Save As.
    if (isReadOnlyFormat(modVars.CurFileType))
        return true; // refused with its own message below
    const int saveType = fnGetSaveType(modVars.CurFileType, pageCount());
    return saveType != 0 && imaging::canWriteType(saveType);
}

bool frmImgClnt::askSaveAs()
{
    setTag(QStringLiteral("False"));
    if (showSaveAsStandIn(this, pageCount(), *m_ixMain, [this] { removePagesAfterFirst(); }))
        setTag(QStringLiteral("True"));
    return Tag() == QLatin1String("True");
}

void frmImgClnt::mnuFileSave_Click()
{
    fnFileSave();
}

bool frmImgClnt::fnFileSave()
{
    if (!canSaveInPlace()) {
        if (modVars.SavingForCommit || !askSaveAs())
            return false;
    }
    if (isReadOnlyFormat(modVars.CurFileType)) {
        dialogs::msgBox(kReadOnlyFormats, dialogs::Buttons::OK, dialogs::Icon::None, QString(), this);
        if (!askSaveAs())
            return false;
    }
    if (!fnSaveImgFile(true))
        return false;
    reloadAfterSave();
    return true;
}

void frmImgClnt::mnuFileSaveAs_Click()
{
    if (!askSaveAs())
        return;
    if (fnSaveImgFile(false))
        reloadAfterSave();
}

void frmImgClnt::reloadAfterSave()
{
    // Show what was written: the current page, read back from the saved file.
    const bool multi = fnIsMultiPageType(modVars.CurFileType);
    if (multi) {
        fnRefreshMainDisplay(modVars.CurPage + 1);
    } else {
        m_nxMain->ClearAnnotations();
        m_ixMain->setPageNumber(1);
        m_ixMain->setFileName(modVars.CurFileName);
        modVars.AnnoLayer = m_nxMain->CurrentLayer() != 0 ? m_nxMain->CurrentLayer() : m_nxMain->CreateLayer();
        m_ixTmb[modVars.CurPage]->setImageHandle(m_ixMain->CopyImageHandle());
    }
    modVars.ImageModified = false;
    modVars.PageModified = false;
}

bool frmImgClnt::fnSaveImgFile(bool useDefaults)
{
    screen::BusyPointer busy;
    const QString originalName = modVars.CurFileName;
    auto fail = [&](const QString &error) {
        modVars.CurFileName = originalName;
        screen::setMousePointer(screen::Default);
        dialogs::showError(error, this);
        return false;
    };

    if (!fnIsMultiPageType(modVars.CurFileType)) {
        // The page is written with its annotations burnt in; on failure the page and its
        // layer are put back as they were.
        const ImageHandle before = m_ixMain->CopyImageHandle();
        QByteArray layerBefore;
        if (m_nxMain->CurrentLayer() != 0)
            m_nxMain->SaveLayerToVariant(layerBefore, m_nxMain->CurrentLayer(), 0);
        if (m_nxMain->CurrentLayer() != 0 && m_nxMain->AnnotationCount(m_nxMain->CurrentLayer()) > 0) {
            if (Status burnt = m_nxMain->BurnIn(m_ixMain->BitsPerPixel()); !burnt)
                return fail(burnt.error());
            m_nxMain->SelectAllInLayer(m_nxMain->CurrentLayer(), true);
            m_nxMain->DeleteSelectedInLayer(m_nxMain->CurrentLayer());
        }
        m_ixMain->setSaveAppend(false);
        m_ixMain->setSaveFileType(fnGetSaveType(modVars.CurFileType, pageCount()));
        if (useDefaults) {
            m_ixMain->setJpegChrominance(11);
            m_ixMain->setJpegLuminance(8);
        }
        m_ixMain->setSaveFileName(modVars.CurFileName);
        if (Status saved = m_ixMain->SaveFile(); !saved) {
            m_ixMain->setImageHandle(before);
            if (!layerBefore.isEmpty()) {
                m_nxMain->ClearAnnotations();
                if (Result<qint32> layer = m_nxMain->LoadLayerFromVariant(layerBefore); layer.ok())
                    m_nxMain->ActivateLayer(*layer);
            }
            return fail(saved.error());
        }
        m_ixTmb[modVars.CurPage]->setImageHandle(m_ixMain->CopyImageHandle());
        // The annotations are part of the pixels now.
        if (modVars.CurPage < modVars.PageData.size())
            modVars.PageData[modVars.CurPage] = QByteArray();
    } else {
        const int saveType = fnGetSaveType(modVars.CurFileType, pageCount());
        if (saveType == 24 && modVars.CurFileName.trimmed().toUpper().endsWith(QLatin1String(".PCX"))) {
            screen::setMousePointer(screen::Default);
            if (dialogs::askConfirmation(kPcxToDcx, dialogs::Buttons::YesNo, this) == dialogs::Answer::Yes)
                modVars.CurFileName = modVars.CurFileName.trimmed().chopped(4) + QStringLiteral(".dcx");
            screen::setMousePointer(screen::Hourglass);
        } else if (saveType == 2 && modVars.CurFileName.trimmed().toUpper().endsWith(QLatin1String(".DCX"))) {
            screen::setMousePointer(screen::Default);
            if (dialogs::askConfirmation(kDcxToPcx, dialogs::Buttons::YesNo, this) == dialogs::Answer::Yes)
                modVars.CurFileName = modVars.CurFileName.trimmed().chopped(4) + QStringLiteral(".pcx");
            screen::setMousePointer(screen::Hourglass);
        }
        const bool burnIn = saveType == 2 || saveType == 24;

        // The shown page goes back into its thumbnail and annotation entry first.
        m_ixTmb[modVars.CurPage]->setImageHandle(m_ixMain->CopyImageHandle());
        fnStorePageAnnotations(modVars.CurPage);

        const QString temp = temporarySaveName(modVars.CurFileName, saveType == 24);
        if (temp.isEmpty())
            return fail(QStringLiteral("Cannot write in the folder of \"%1\".").arg(modVars.CurFileName));

        // Each page is written from its own view with its own layer. A page whose
        // annotations are burnt in is staged in the hidden view, so a failure part-way
        // leaves every page and annotation of the document untouched; other pages are
        // written from their thumbnails, which copy an unchanged page as it is coded.
        Status written;
        for (int i = 0; i < pageCount() && written.ok(); ++i) {
            ImageView *page = burnIn ? m_ixTemp : m_ixTmb[i];
            if (burnIn)
                m_ixTemp->setImageHandle(m_ixTmb[i]->CopyImageHandle());
            m_nxMain->setClientControlName(page->objectName());
            m_nxMain->ClearAnnotations();
            fnRestorePageAnnotations(i);
            if (burnIn && m_nxMain->CurrentLayer() != 0 && m_nxMain->AnnotationCount(m_nxMain->CurrentLayer()) > 0) {
                written = m_nxMain->BurnIn(page->BitsPerPixel());
                if (!written)
                    break;
                m_nxMain->SelectAllInLayer(m_nxMain->CurrentLayer(), true);
                m_nxMain->DeleteSelectedInLayer(m_nxMain->CurrentLayer());
            }
            page->setSaveAppend(true);
            page->setSaveFileType(saveType);
            page->setSaveFileName(temp);
            page->setTiffCompression(fnGetTifCompression(modVars.CurFileType));
            if (page->TiffCompression() == 6) {
                page->setJpegChrominance(useDefaults ? 11 : m_ixMain->JpegChrominance());
                page->setJpegLuminance(useDefaults ? 8 : m_ixMain->JpegLuminance());
                if (!useDefaults) {
                    page->setJpegGrayscale(m_ixMain->JpegGrayscale());
                    page->setJpegProgressive(m_ixMain->JpegProgressive());
                    page->setJpegSubsampling(m_ixMain->JpegSubsampling());
                }
            }
            written = page->SaveFile();
        }
        m_nxMain->ClearAnnotations();
        m_nxMain->setClientControlName(QStringLiteral("ixMain"));
        m_ixTemp->setFileName(QString());
        if (written.ok())
            written = replaceFile(temp, modVars.CurFileName);
        if (!written.ok()) {
            QFile::remove(temp);
            fnRestorePageAnnotations(modVars.CurPage);
            modVars.AnnoLayer = m_nxMain->CurrentLayer() != 0 ? m_nxMain->CurrentLayer() : m_nxMain->CreateLayer();
            return fail(written.error());
        }

        // The pages now live in the saved file: the thumbnails read them from there again,
        // which also brings burnt-in PCX and DCX pages into the strip.
        for (int i = 0; i < pageCount(); ++i) {
            m_ixTmb[i]->setThumbnailMode(1);
            m_ixTmb[i]->setPageNumber(i + 1);
            m_ixTmb[i]->setFileName(modVars.CurFileName);
        }
        if (burnIn)
            modVars.redimPageData(pageCount());
    }

    modVars.ImageModified = false;
    modVars.PageModified = false;
    fnSetDocState();
    fnSetPageNavState();
    if (!modVars.SavingForCommit)
        setWindowTitleText(QStringLiteral("   Image Sorvane - ") + modVars.CurFileName);
    if (!modVars.AchID.isEmpty() && modVars.RightArchive && !modVars.SavingForCommit)
        archive::fnUnlockAchID(*this);
    return true;
}

void frmImgClnt::removePagesAfterFirst()
{
    // Page 1 becomes current first, so edits of the shown page are stored where they belong.
    ixTmb_Click(0);
    while (pageCount() > 1)
        unloadLastThumbnail();
    fnOrganizeThumbs();
}
