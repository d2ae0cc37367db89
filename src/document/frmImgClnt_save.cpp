// Saving the document: in place in its own format, or where the save-as dialog says.
#include "document/frmImgClnt.h"

#include "common/FileTypes.h"
#include "common/modVars.h"
#include "document/model/Document.h"
#include "platform/annotation/AnnotationFormat.h"
#include "platform/annotation/BurnIn.h"
#include "archive/ArchiveCommands.h"
#include "dialogs/BitonalWarning.h"
#include "document/SavePrecision.h"
#include "platform/annotation/AnnotationControl.h"
#include "platform/Dialogs.h"
#include "platform/codec/AtomicWrite.h"
#include "platform/codec/ImageCodec.h"
#include "platform/view/ImageView.h"
#include "platform/Screen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>
#include <exception>

namespace {

const QString kReadOnlyFormats = QStringLiteral(
    "Image Sorvane does not support write functionality for \r"
    "EPS, ICO, PDF, RLE and WMF image formats.Please specify a new image format.");
const QString kPcxToDcx = QStringLiteral(
    "The current PCX file extension is for single-page images.\rDo you want to change the file extension to DCX?");
const QString kSavingPages = QStringLiteral("Saving the document...");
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
        m_document->replacePage(modVars.CurPage, m_ixMain->CopyImageHandle());
    }
    modVars.ImageModified = false;
    modVars.PageModified = false;
}

bool frmImgClnt::fnSaveImgFile(bool useDefaults)
{
    if (!fnConfirmBitonalSave())
        return false;
    screen::BusyPointer busy;
    const QString originalName = modVars.CurFileName;
    auto fail = [&](const QString &error) {
        modVars.CurFileName = originalName;
        screen::setMousePointer(screen::Default);
        dialogs::showError(error, this);
        return false;
    };
    // Pages of more than 8 bits a sample are written with 8: the user decides first.
    if (!confirmSaveKeeps8BitsPerSample(m_ixMain->FileName(), this))
        return false;

    if (!fnIsMultiPageType(modVars.CurFileType)) {
        // The page is written with its annotations burnt in; on failure the page and its
        // layer are put back as they were.
        const ImageHandle before = m_ixMain->CopyImageHandle();
        QByteArray layerBefore;
        if (m_nxMain->CurrentLayer() != 0)
            m_nxMain->SaveLayerToVariant(layerBefore, m_nxMain->CurrentLayer(), 0);
        if (m_nxMain->CurrentLayer() != 0 && m_nxMain->AnnotationCount(m_nxMain->CurrentLayer()) > 0) {
            const bool colourTarget = bitonal::holdsColour(fnGetSaveType(modVars.CurFileType, pageCount()),
                                                           fnGetTifCompression(modVars.CurFileType));
            if (!colourTarget && m_nxMain->BurnInLosesColour()
                && !bitonal::confirmAnnotationColourLoss(fnGetFormatDesc(modVars.CurFileType), this))
                return false;
            if (Status burnt = colourTarget ? m_nxMain->BurnInKeepingColour() : m_nxMain->BurnIn(m_ixMain->BitsPerPixel());
                !burnt)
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
        // The annotations are part of the pixels now.
        m_document->replacePage(modVars.CurPage, m_ixMain->CopyImageHandle());
        m_document->setPageData(modVars.CurPage, QByteArray());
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
        // The shown page goes back into its page and annotation entry first.
        m_document->replacePage(modVars.CurPage, m_ixMain->CopyImageHandle());
        fnStorePageAnnotations(modVars.CurPage);

        const QString temp = temporarySaveName(modVars.CurFileName, saveType == 24);
        if (temp.isEmpty())
            return fail(QStringLiteral("Cannot write in the folder of \"%1\".").arg(modVars.CurFileName));

        QString error;
        bool cancelled = false;
        bool written = writePagesTo(temp, saveType, useDefaults, error, cancelled);
        if (written) {
            const Status replaced = replaceFile(temp, modVars.CurFileName);
            written = replaced.ok();
            error = replaced.ok() ? QString() : replaced.error();
        }
        if (!written) {
            QFile::remove(temp);
            if (cancelled) {
                // A cancelled save ends quietly; the old file and the document are as they were.
                modVars.CurFileName = originalName;
                return false;
            }
            return fail(error);
        }

        // The pages now live in the saved file as stored, which also brings burnt-in PCX
        // and DCX pages into the document; the annotations stay with their pages (burnt in
        // ones are gone).
        for (int i = 0; i < pageCount(); ++i) {
            m_document->replaceWithStored(i, modVars.CurFileName, i + 1);
            if (saveType == 2 || saveType == 24)
                m_document->setPageData(i, QByteArray());
        }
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
    m_document->truncate(1);
    fnOrganizeThumbs();
}

bool frmImgClnt::writePagesTo(const QString &temp, int saveType, bool useDefaults, QString &error, bool &cancelled)
{
    // PCX and DCX hold no annotation layer: each page's annotations are burnt into a copy
    // of it. Other pages carry their layer, and a page still as stored is copied as coded
    // when the target codes it the same way.
    const bool burnIn = saveType == 2 || saveType == 24;
    imaging::SaveOptions options;
    options.fileType = saveType;
    options.append = true;
    options.tiffCompression = fnGetTifCompression(modVars.CurFileType);
    if (options.tiffCompression == 6) {
        options.jpegChrominance = useDefaults ? 11 : m_ixMain->JpegChrominance();
        options.jpegLuminance = useDefaults ? 8 : m_ixMain->JpegLuminance();
        if (!useDefaults) {
            options.jpegGrayscale = m_ixMain->JpegGrayscale();
            options.jpegProgressive = m_ixMain->JpegProgressive();
            options.jpegSubsampling = m_ixMain->JpegSubsampling();
        }
    }

    const int count = pageCount();
    std::unique_ptr<dialogs::Progress> progress;
    if (count > 1)
        progress = dialogs::provider().progress(kSavingPages, count, this);
    for (int i = 0; i < count; ++i) {
        if (progress && !progress->setValue(i)) {
            cancelled = true;
            return false;
        }
        const DocumentPage &page = m_document->page(i);
        Status status;
        try {
            if (burnIn) {
                Result<Raster> image = Document::decodePage(page);
                if (!image) {
                    error = image.error();
                    return false;
                }
                Raster raster = *image;
                if (!page.annotations.isEmpty()) {
                    const auto items = annotation::decodeLayer(page.annotations);
                    if (items && !items->isEmpty()) {
                        // PCX and DCX hold colour: coloured annotations on a bitonal page keep theirs.
                        if (Status burnt = annotation::burnIn(raster, *items, annotation::PageColour::TakeColour); !burnt) {
                            error = burnt.error();
                            return false;
                        }
                    }
                }
                status = imaging::savePage(temp, raster, options);
            } else {
                bool copied = false;
                if (page.isStored()) {
                    const Result<bool> copy = imaging::savePageCopy(page.storedFile, page.storedPage, temp, options,
                                                                    page.annotations);
                    if (!copy) {
                        error = copy.error();
                        return false;
                    }
                    copied = *copy;
                }
                if (!copied) {
                    Result<Raster> image = Document::decodePage(page);
                    if (!image) {
                        error = image.error();
                        return false;
                    }
                    status = imaging::savePage(temp, *image, options, page.annotations);
                }
            }
        } catch (const std::exception &e) {
            status = Status::failure(QStringLiteral("The image could not be saved: %1").arg(QString::fromLocal8Bit(e.what())));
        } catch (...) {
            status = Status::failure(QStringLiteral("The image could not be saved."));
        }
        if (!status) {
            error = status.error();
            return false;
        }
    }
    if (progress)
        progress->setValue(count);
    return true;
}
