// Saving the document: in place in its own format, or where the save-as dialog says. The
// document changes only once the new file is written whole: a failed or cancelled save
// leaves its pages, name, type and flags as they were.
#include "document/frmImgClnt.h"

#include "common/FileTypes.h"
#include "common/PageList.h"
#include "common/modVars.h"
#include "document/model/Document.h"
#include "platform/annotation/AnnotationFormat.h"
#include "platform/annotation/BurnIn.h"
#include "archive/ArchiveCommands.h"
#include "dialogs/BitonalWarning.h"
#include "document/SavePrecision.h"
#include "platform/annotation/AnnotationControl.h"
#include "platform/Dialogs.h"
#include "platform/LongWork.h"
#include "platform/codec/AtomicWrite.h"
#include "platform/codec/GifPalette.h"
#include "platform/codec/ImageCodec.h"
#include "platform/view/ImageView.h"
#include "platform/Screen.h"

#include <QFile>
#include <QFileInfo>

#include <exception>
#include <utility>

namespace {

const QString kReadOnlyFormats = QStringLiteral(
    "Image Sorvane does not support write functionality for \r"
    "EPS, ICO, PDF, RLE and WMF image formats.Please specify a new image format.");
const QString kPcxToDcx = QStringLiteral(
    "The current PCX file extension is for single-page images.\rDo you want to change the file extension to DCX?");
const QString kSavingPages = QStringLiteral("Saving the document...");
const QString kDcxToPcx = QStringLiteral(
    "The current DCX file extension is for multi-page images.\rDo you want to change the file extension to PCX?");
const QString kPagesLeftInFile = QStringLiteral(
    "The file \"%1\" holds %2 pages, and the document shows only the first.\r"
    "All pages other than the first page will be discarded!\rDo you want to continue?");
const QString kNotSavedPageUnread = QStringLiteral("\"%1\" was not saved: %2 could not be read.\r%3");

// Replaces target by the finished file in one step, keeping the target's permissions.
Status replaceFile(const QString &finished, const QString &target)
{
    const QString file = imaging::writeTarget(target);
    if (QFileInfo::exists(file))
        QFile::setPermissions(finished, QFile::permissions(file));
    return imaging::replaceDurably(finished, target);
}

// A fresh name for the pages being written, in the folder of the file the save replaces (a
// link's target), so the finished file replaces it in one step. The file itself is created
// by the first page.
Result<QString> temporarySaveName(const QString &target, bool dcx)
{
    const QString folder = QFileInfo(imaging::writeTarget(target)).absolutePath();
    const Result<QString> reserved = imaging::createTemporaryFile(folder, dcx ? QStringLiteral(".DCX") : QString());
    if (reserved)
        QFile::remove(*reserved);
    return reserved;
}

// What save() returns (a Status, or anything made from one), with what a library throws
// during it turned into a failure.
template <typename Save>
auto withoutThrowing(Save save) -> decltype(save())
{
    try {
        return save();
    } catch (const std::exception &e) {
        return Status::failure(QStringLiteral("The image could not be saved: %1").arg(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        return Status::failure(QStringLiteral("The image could not be saved."));
    }
}

// Whether a failed copy of a stored page failed on the page's own file rather than on the
// file being written.
bool isReadFailure(const DocumentPage &page, const QString &error)
{
    return !page.source->check() || error.contains(QLatin1Char('"') + page.source->path() + QLatin1Char('"'));
}

// How one page of a document went into the file being written.
struct PageWrite {
    PageWrite(Status status = {}, QString unread = {}) : status(std::move(status)), unread(std::move(unread)) {}
    Status status;
    QString unread;   // why the page itself could not be read; empty when it could
};

// Adds page to the file temp, its annotations burnt into a copy of it or carried in their
// layer (see writePagesTo). Safe on a worker.
PageWrite writePage(const DocumentPage &page, const QString &temp, const imaging::SaveOptions &options, bool burnIn)
{
    auto unread = [](const QString &reason) { return PageWrite{Status(), reason}; };
    if (burnIn) {
        Result<Raster> image = Document::decodePage(page);
        if (!image)
            return unread(image.error());
        Raster raster = *image;
        if (const auto items = annotation::decodeLayer(page.annotations); items && !items->isEmpty()) {
            // PCX and DCX hold colour: coloured annotations on a bitonal page keep theirs.
            if (Status burnt = annotation::burnIn(raster, *items, annotation::PageColour::TakeColour); !burnt)
                return {burnt, {}};
        }
        return {imaging::savePage(temp, raster, options), {}};
    }
    if (page.isStored()) {
        const Result<bool> copy = page.source->copyPageTo(page.storedPage, temp, options, page.annotations);
        if (!copy && isReadFailure(page, copy.error()))
            return unread(copy.error());
        if (!copy)
            return {copy.status(), {}};
        if (*copy)
            return {};
    }
    Result<Raster> image = Document::decodePage(page);
    if (!image)
        return unread(image.error());
    return {imaging::savePage(temp, *image, options, page.annotations), {}};
}

} // namespace

bool frmImgClnt::canSaveInPlace() const
{
    if (modVars.SavingForCommit)
        return true;
    if (modVars.CurFileName.isEmpty() || modVars.CurFileType == 0 || !modVars.AchID.isEmpty())
        return false;
    // A type that cannot be written back in its own format is saved through Save As.
    if (fnIsReadOnlyType(modVars.CurFileType))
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
    // A floating paste is part of what the user sees: it goes into the page first.
    CommitPendingPaste();
    SaveTarget target{modVars.CurFileName, modVars.CurFileType, false};
    if (!canSaveInPlace()) {
        std::optional<SaveTarget> chosen;
        if (modVars.SavingForCommit || !(chosen = askSaveAs()))
            return false;
        target = *chosen;
    }
    if (fnIsReadOnlyType(target.fileType)) {
        dialogs::msgBox(kReadOnlyFormats, dialogs::Buttons::OK, dialogs::Icon::None, QString(), this);
        const std::optional<SaveTarget> chosen = askSaveAs();
        if (!chosen)
            return false;
        target = *chosen;
    }
    if (!fnSaveImgFile(true, target))
        return false;
    reloadAfterSave();
    return true;
}

void frmImgClnt::mnuFileSaveAs_Click()
{
    CommitPendingPaste();
    const std::optional<SaveTarget> chosen = askSaveAs();
    if (chosen && fnSaveImgFile(false, *chosen))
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
        showGifTransparentColour();
        modVars.AnnoLayer = m_nxMain->CurrentLayer() != 0 ? m_nxMain->CurrentLayer() : m_nxMain->CreateLayer();
        m_document->replacePage(modVars.CurPage, m_ixMain->CopyImageHandle());
    }
    modVars.ImageModified = false;
    modVars.PageModified = false;
}

void frmImgClnt::showGifTransparentColour()
{
    // A GIF's transparent colour is for other programs: the open document keeps showing it.
    if (fnGetSaveType(modVars.CurFileType, 1) != 3 || !m_ixMain->GifTransparent() || m_ixMain->GifType() == 1)
        return;
    const quint32 c = m_ixMain->GifTransparentColor();
    Raster page = m_ixMain->CopyImageHandle();
    page.image = imaging::formats::gif::withTransparentShownAs(page.image, qRgb(int(c & 0xff), int((c >> 8) & 0xff), int((c >> 16) & 0xff)));
    m_ixMain->setImageHandle(page);
}

QByteArray frmImgClnt::shownPageLayer() const
{
    QByteArray block;
    if (m_nxMain->CurrentLayer() != 0)
        m_nxMain->SaveLayerToVariant(block, m_nxMain->CurrentLayer(), 0);
    return block;
}

DocumentPage frmImgClnt::pageAsShown(int index) const
{
    // The shown page carries edits and annotations its document page may not have yet.
    if (index == modVars.CurPage && m_ixMain->hasImage())
        return Document::rasterPage(m_ixMain->CopyImageHandle(), shownPageLayer());
    return m_document->page(index);
}

bool frmImgClnt::confirmLeavingPagesInFile()
{
    const int left = m_document->pagesLeftInFile();
    if (left <= 0 || !m_document->openedFile())
        return true;
    const QString question = archive::withRecordNamed(kPagesLeftInFile.arg(m_document->openedFile()->path()).arg(left + 1));
    return dialogs::askConfirmation(question, dialogs::Buttons::YesNo, this) == dialogs::Answer::Yes;
}

Status frmImgClnt::checkPagesReadable(const SaveTarget &target, int pagesToWrite) const
{
    for (const UnreadablePages &group : m_document->pagesThatCannotBeRead()) {
        QList<int> pages;
        for (int index : group.pages) {
            // The shown page is written from the view, whatever became of its file.
            if (index < pagesToWrite && !(index == modVars.CurPage && m_ixMain->hasImage()))
                pages << index;
        }
        if (!pages.isEmpty())
            return Status::failure(kNotSavedPageUnread.arg(target.path, pageListText(pages), group.reason));
    }
    return {};
}

bool frmImgClnt::fnSaveImgFile(bool useDefaults, SaveTarget target)
{
    const int pagesToWrite = target.firstPageOnly ? 1 : pageCount();
    if (!fnConfirmBitonalSave(target, pagesToWrite))
        return false;
    if (!confirmLeavingPagesInFile())
        return false;
    screen::BusyPointer busy;
    auto fail = [&](const QString &error) {
        screen::setMousePointer(screen::Default);
        dialogs::showError(archive::withRecordNamed(error), this);
        return false;
    };
    // Pages of more than 8 bits a sample are written with 8: the user decides first.
    if (!confirmSaveKeeps8BitsPerSample(*m_document, pagesToWrite, this))
        return false;
    // No page is written in place of one that cannot be read as it was opened.
    if (Status readable = checkPagesReadable(target, pagesToWrite); !readable)
        return fail(readable.error());

    QString error;
    bool cancelled = false;
    const bool written = fnIsMultiPageType(target.fileType)
        ? writeDocumentPages(target, pagesToWrite, useDefaults, error, cancelled)
        : writeShownPage(target, useDefaults, error, cancelled);
    if (!written)
        return cancelled ? false : fail(error);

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

void frmImgClnt::adoptSaveTarget(const SaveTarget &target)
{
    // Page 1 is shown first, so the shown page's edits are stored before the others go.
    if (target.firstPageOnly && pageCount() > 1)
        removePagesAfterFirst();
    modVars.CurFileName = target.path;
    modVars.CurFileType = target.fileType;
}

bool frmImgClnt::writeShownPage(const SaveTarget &target, bool useDefaults, QString &error, bool &cancelled)
{
    // The page is written with its annotations burnt into a copy of it; the document and the
    // view change only once the file is written.
    const int index = target.firstPageOnly ? 0 : modVars.CurPage;
    const DocumentPage page = pageAsShown(index);
    // The work of a save runs off the window's thread. It cannot stop half way through a
    // page, so it offers no Cancel (a save of several pages stops between pages).
    const Result<Raster> image = longwork::runToEnd<Result<Raster>>([page] { return Document::decodePage(page); }, kSavingPages);
    if (!image) {
        error = kNotSavedPageUnread.arg(target.path, pageListText({index}), image.error());
        return false;
    }
    const int saveType = fnGetSaveType(target.fileType, 1);
    std::optional<QList<annotation::Annotation>> burnt;
    auto colour = annotation::PageColour::KeepDepth;
    if (const auto items = annotation::decodeLayer(page.annotations); items && !items->isEmpty()) {
        const bool colourTarget = bitonal::holdsColour(saveType, fnGetTifCompression(target.fileType));
        if (!colourTarget && annotation::burnInLosesColour(*image, *items)
            && !bitonal::confirmAnnotationColourLoss(fnGetFormatDesc(target.fileType), this)) {
            cancelled = true;
            return false;
        }
        colour = colourTarget ? annotation::PageColour::TakeColour : annotation::PageColour::KeepDepth;
        burnt = *items;
    }
    imaging::SaveOptions options = m_ixMain->saveOptions();
    options.fileType = saveType;
    options.append = false;
    if (useDefaults) {
        options.jpegChrominance = 11;
        options.jpegLuminance = 8;
    }
    const Status saved = longwork::runToEnd<Status>([raster = *image, burnt, colour, path = target.path, options]() mutable {
        if (burnt) {
            if (Status done = annotation::burnIn(raster, *burnt, colour); !done)
                return done;
        }
        Status written = withoutThrowing([&] { return imaging::savePage(path, raster, options); });
        // The view then shows the page as read back from the file: it is read here too.
        if (written) {
            imaging::LoadRequest firstPage;
            firstPage.page = 1;
            imaging::decodeAheadHere(path, firstPage);
        }
        return written;
    }, kSavingPages);
    if (!saved) {
        error = saved.error();
        return false;
    }

    adoptSaveTarget(target);
    // The annotations are part of the pixels now; the view shows what was written.
    m_nxMain->ClearAnnotations();
    m_document->setPageData(modVars.CurPage, QByteArray());
    m_document->setOpenedFile(imaging::HeldFile::open(target.path), 0);
    return true;
}

bool frmImgClnt::writeDocumentPages(SaveTarget target, int pagesToWrite, bool useDefaults, QString &error,
                                    bool &cancelled)
{
    const int saveType = fnGetSaveType(target.fileType, pagesToWrite);
    if (saveType == 24 && target.path.trimmed().toUpper().endsWith(QLatin1String(".PCX"))) {
        screen::setMousePointer(screen::Default);
        if (dialogs::askConfirmation(kPcxToDcx, dialogs::Buttons::YesNo, this) == dialogs::Answer::Yes)
            target.path = target.path.trimmed().chopped(4) + QStringLiteral(".dcx");
        screen::setMousePointer(screen::Hourglass);
    } else if (saveType == 2 && target.path.trimmed().toUpper().endsWith(QLatin1String(".DCX"))) {
        screen::setMousePointer(screen::Default);
        if (dialogs::askConfirmation(kDcxToPcx, dialogs::Buttons::YesNo, this) == dialogs::Answer::Yes)
            target.path = target.path.trimmed().chopped(4) + QStringLiteral(".pcx");
        screen::setMousePointer(screen::Hourglass);
    }
    QList<DocumentPage> pages;
    for (int i = 0; i < pagesToWrite; ++i)
        pages << pageAsShown(i);

    const Result<QString> reserved = temporarySaveName(target.path, saveType == 24);
    if (!reserved) {
        error = reserved.error();
        return false;
    }
    const QString temp = *reserved;
    bool written = writePagesTo(temp, target.path, pages, saveType, fnGetTifCompression(target.fileType), useDefaults,
                                error, cancelled);
    // The finished file is held before it takes the target's place, so its pages are the
    // very ones written.
    std::shared_ptr<const imaging::HeldFile> saved;
    if (written) {
        saved = imaging::HeldFile::open(temp, target.path);
        const Status replaced = replaceFile(temp, target.path);
        written = replaced.ok();
        error = replaced.error();
    }
    if (!written) {
        QFile::remove(temp);
        // The temporary file is ours, not the user's: a failure is the target's.
        error.replace(temp, target.path);
        return false;
    }

    const QByteArray shownLayer = shownPageLayer();
    adoptSaveTarget(target);
    // The pages now live in the saved file as stored, which also brings burnt-in PCX and
    // DCX pages into the document; the annotations stay with their pages (burnt-in ones
    // are gone).
    const bool burnt = saveType == 2 || saveType == 24;
    if (!burnt)
        m_document->setPageData(modVars.CurPage, shownLayer);
    for (int i = 0; i < pageCount(); ++i) {
        m_document->replaceWithStored(i, saved, i + 1);
        if (burnt)
            m_document->setPageData(i, QByteArray());
    }
    m_document->setOpenedFile(saved, 0);
    return true;
}

void frmImgClnt::removePagesAfterFirst()
{
    // Page 1 becomes current first, so edits of the shown page are stored where they belong.
    ixTmb_Click(0);
    m_document->truncate(1);
    fnOrganizeThumbs();
}

bool frmImgClnt::writePagesTo(const QString &temp, const QString &target, const QList<DocumentPage> &pages,
                              int saveType, int tiffCompression, bool useDefaults, QString &error, bool &cancelled)
{
    // PCX and DCX hold no annotation layer: each page's annotations are burnt into a copy
    // of it. Other pages carry their layer, and a page still as stored is copied as coded
    // when the target codes it the same way.
    const bool burnIn = saveType == 2 || saveType == 24;
    imaging::SaveOptions options;
    options.fileType = saveType;
    options.append = true;
    options.tiffCompression = tiffCompression;
    if (options.tiffCompression == 6) {
        options.jpegChrominance = useDefaults ? 11 : m_ixMain->JpegChrominance();
        options.jpegLuminance = useDefaults ? 8 : m_ixMain->JpegLuminance();
        if (!useDefaults) {
            options.jpegGrayscale = m_ixMain->JpegGrayscale();
            options.jpegProgressive = m_ixMain->JpegProgressive();
            options.jpegSubsampling = m_ixMain->JpegSubsampling();
        }
    }

    const int count = int(pages.size());
    std::unique_ptr<dialogs::Progress> progress;
    if (count > 1)
        progress = dialogs::provider().progress(kSavingPages, count, this);
    for (int i = 0; i < count; ++i) {
        if (progress && !progress->setValue(i)) {
            cancelled = true;
            return false;
        }
        const PageWrite written = longwork::runToEnd<PageWrite>([page = pages[i], temp, options, burnIn] {
            return withoutThrowing([&] { return writePage(page, temp, options, burnIn); });
        }, kSavingPages, progress.get());
        // A page that cannot be read stops the save, and the user learns which page it was.
        if (!written.unread.isEmpty()) {
            error = kNotSavedPageUnread.arg(target, pageListText({i}), written.unread);
            return false;
        }
        if (!written.status) {
            error = written.status.error();
            return false;
        }
    }
    if (progress)
        progress->setValue(count);
    return true;
}
