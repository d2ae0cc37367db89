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
#include "platform/AppDirs.h"
#include "platform/Dialogs.h"
#include "platform/LongWork.h"
#include "platform/ReplaceQuestion.h"
#include "platform/codec/AtomicWrite.h"
#include "platform/codec/GifPalette.h"
#include "platform/codec/HeldFile.h"
#include "platform/codec/ImageCodec.h"
#include "platform/codec/PagesWriter.h"
#include "platform/view/ImageView.h"
#include "platform/Screen.h"

#include <QFileInfo>
#include <QHash>
#include <QTimer>

#include <atomic>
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

const QString kGroupDropped = QStringLiteral(
    "The file \"%1\" belongs to the group \"%2\", of which you are not a member. The saved file will belong "
    "to your own group, and the members of \"%2\" may lose their access to it.\rDo you want to save anyway?");
const QString kSavedInPlace = QStringLiteral(
    "The folder of \"%1\" takes no new files, so the file was written over in place instead of being replaced in "
    "one step: the save was not atomic. Its old content was kept safe until the new one was written whole.");
const QString kNoFileName = QStringLiteral("No file name was given.");
// How often the window shows the pages a save has written, and asks about Cancel.
constexpr int kReportMs = 30;

// The rules a document is saved under: where its folder takes no new file, in place.
template <typename Target>
imaging::ReplacementRules documentRules(const Target &target)
{
    imaging::ReplacementRules rules = imaging::wholeFileRules();
    rules.noNewFile = imaging::NoNewFile::WriteInPlace;
    rules.groupLoss = target.mayDropGroup ? imaging::GroupLoss::Allowed : imaging::GroupLoss::Refused;
    rules.workingFolder = appdirs::workingDir();
    rules.replaced = target.replaced;
    return rules;
}

// Opens the file a save writes through, or says in outcome why it cannot.
template <typename Outcome>
bool openSaveFile(imaging::FileReplacement &out, const QString &path, Outcome &outcome)
{
    if (path.trimmed().isEmpty()) {
        outcome.error = kNoFileName;
        return false;
    }
    if (Status opened = out.open(); !opened) {
        outcome.error = opened.error();
        return false;
    }
    return true;
}

// The file a save wrote, held through the save's own descriptor so that no name is looked
// up again; by its name where the system gives no such path.
std::shared_ptr<const imaging::HeldFile> holdWritten(const imaging::FileReplacement &out)
{
    auto held = imaging::HeldFile::open(QStringLiteral("/proc/self/fd/%1").arg(out.finishedDescriptor()), out.target());
    return held->check().ok() ? held : imaging::HeldFile::open(out.target());
}

// Which of pages a save with options copies as coded, untouched: stored pages already coded
// as the file is written. Each file's walk is asked once.
QList<bool> pagesCopiedAsCoded(const QList<DocumentPage> &pages, const imaging::SaveOptions &options)
{
    QList<bool> copied;
    copied.reserve(pages.size());
    QHash<const imaging::HeldFile *, std::shared_ptr<const std::vector<imaging::PageForm>>> known;
    for (const DocumentPage &page : pages) {
        bool copy = false;
        if (page.isStored()) {
            auto &forms = known[page.source.get()];
            if (!forms)
                forms = imaging::storedPageForms(*page.source);
            copy = size_t(page.storedPage) <= forms->size()
                && imaging::copiesAsCoded((*forms)[size_t(page.storedPage - 1)], options);
        }
        copied << copy;
    }
    return copied;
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

// Adds page to writer, its annotations burnt into a copy of it or carried in their layer
// (see writePagesTo); a page still as stored is copied as coded when copy says it may be.
// Safe on a worker.
PageWrite writePage(const DocumentPage &page, imaging::PagesWriter &writer, bool copy, bool burnIn)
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
        return {writer.add(raster, {}), {}};
    }
    if (copy && page.isStored()) {
        const Result<bool> copied = page.source->read<bool>([&](const QString &file) {
            return writer.copy(file, page.storedPage, page.annotations);
        });
        if (!copied && isReadFailure(page, copied.error()))
            return unread(copied.error());
        if (!copied)
            return {copied.status(), {}};
        if (*copied)
            return {};
    }
    Result<Raster> image = Document::decodePage(page);
    if (!image)
        return unread(image.error());
    return {writer.add(*image, page.annotations), {}};
}

// The page loop of a save, shared between the window and the work: the work counts the
// pages it has written and stops between pages once asked to.
struct PageLoop {
    std::atomic<int> done {0};
    std::atomic<bool> stop {false};
    bool stopped = false;       // the work stopped before its last page
    int failedPage = -1;        // the page that failed, or -1
    PageWrite failure;
    Status finished;            // the end of the file
};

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
    // Unchanged, the document is its file: writing it again (with a lossy coder above all)
    // could only make it worse.
    const auto &opened = m_document->openedFile();
    if (!modVars.differsFromItsFile() && canSaveInPlace() && !fnIsReadOnlyType(modVars.CurFileType) && opened
        && opened->isNamedBy(modVars.CurFileName))
        return true;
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
        // A page too large to hold twice is let go of, by the document too, before it is
        // read back.
        if (isLargePage(m_document->page(modVars.CurPage).raster.image) && m_document->openedFile())
            m_document->replaceWithStored(modVars.CurPage, m_document->openedFile(), 1);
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

bool frmImgClnt::confirmReplacing(SaveTarget &target)
{
    const auto &opened = m_document->openedFile();
    screen::setMousePointer(screen::Default);
    target.replaced = replacing::confirm(target.path, opened ? opened->path() : QString(),
                                         opened ? opened->asOpened() : std::nullopt, replacing::Saved::Document, this);
    screen::setMousePointer(screen::Hourglass);
    return target.replaced.has_value();
}

bool frmImgClnt::confirmGroupDropped(SaveTarget &target)
{
    const std::optional<QString> group =
        imaging::groupASaveWouldDrop(target.path, target.replaced ? target.replaced->asOpened : std::nullopt);
    if (!group)
        return true;
    screen::setMousePointer(screen::Default);
    const bool goOn = dialogs::askConfirmation(kGroupDropped.arg(target.path, *group), dialogs::Buttons::YesNo, this)
        == dialogs::Answer::Yes;
    screen::setMousePointer(screen::Hourglass);
    target.mayDropGroup = goOn;
    return goOn;
}

bool frmImgClnt::fnSaveImgFile(bool useDefaults, SaveTarget target)
{
    const int pagesToWrite = target.firstPageOnly ? 1 : pageCount();
    // Pages copied as coded lose nothing: the checks below pass them by.
    QList<bool> copied;
    if (fnIsMultiPageType(target.fileType)) {
        const int saveType = fnGetSaveType(target.fileType, pagesToWrite);
        QList<DocumentPage> pages;
        for (int i = 0; i < pagesToWrite; ++i)
            pages << pageAsShown(i);
        copied = pagesCopiedAsCoded(pages, documentSaveOptions(saveType, fnGetTifCompression(target.fileType), useDefaults));
    }
    if (!fnConfirmBitonalSave(target, pagesToWrite, copied))
        return false;
    if (!confirmLeavingPagesInFile())
        return false;
    screen::BusyPointer busy;
    auto fail = [&](const QString &error) {
        screen::setMousePointer(screen::Default);
        // A save stopped because the program is ending says nothing: the program ends.
        if (!imaging::replacementsStopped())
            dialogs::showError(archive::withRecordNamed(error), this);
        return false;
    };
    // Pages of more than 8 bits a sample are written with 8: the user decides first.
    if (!confirmSaveKeeps8BitsPerSample(*m_document, pagesToWrite, this, copied))
        return false;
    // No page is written in place of one that cannot be read as it was opened.
    if (Status readable = checkPagesReadable(target, pagesToWrite); !readable)
        return fail(readable.error());
    if (!confirmReplacing(target) || !confirmGroupDropped(target))
        return false;

    SaveOutcome outcome;
    m_ixMain->letGoOfLargeUndoSteps();
    const bool written = fnIsMultiPageType(target.fileType) ? writeDocumentPages(target, pagesToWrite, useDefaults, outcome)
                                                            : writeShownPage(target, useDefaults, outcome);
    if (!written)
        return outcome.cancelled ? false : fail(outcome.error);

    modVars.ImageModified = false;
    modVars.PageModified = false;
    fnSetDocState();
    fnSetPageNavState();
    if (!modVars.SavingForCommit)
        setWindowTitleText(QStringLiteral("   Image Sorvane - ") + modVars.CurFileName);
    if (outcome.inPlace) {
        screen::setMousePointer(screen::Default);
        dialogs::showInformation(kSavedInPlace.arg(modVars.CurFileName), this);
    }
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

bool frmImgClnt::writeShownPage(const SaveTarget &target, bool useDefaults, SaveOutcome &outcome)
{
    // The page is written with its annotations burnt into a copy of it; the document and the
    // view change only once the file is written.
    const int index = target.firstPageOnly ? 0 : modVars.CurPage;
    const DocumentPage page = pageAsShown(index);
    // The work of a save runs off the window's thread. It cannot stop half way through a
    // page, so it offers no Cancel (a save of several pages stops between pages).
    const Result<Raster> image = longwork::runToEnd<Result<Raster>>([page] { return Document::decodePage(page); }, kSavingPages);
    if (!image) {
        outcome.error = kNotSavedPageUnread.arg(target.path, pageListText({index}), image.error());
        return false;
    }
    const int saveType = fnGetSaveType(target.fileType, 1);
    std::optional<QList<annotation::Annotation>> burnt;
    auto colour = annotation::PageColour::KeepDepth;
    if (const auto items = annotation::decodeLayer(page.annotations); items && !items->isEmpty()) {
        const bool colourTarget = bitonal::holdsColour(saveType, fnGetTifCompression(target.fileType));
        if (!colourTarget && annotation::burnInLosesColour(*image, *items)
            && !bitonal::confirmAnnotationColourLoss(fnGetFormatDesc(target.fileType), this)) {
            outcome.cancelled = true;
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
    imaging::FileReplacement out(target.path, documentRules(target));
    if (!openSaveFile(out, target.path, outcome))
        return false;
    const Status saved = longwork::runToEnd<Status>([raster = *image, burnt, colour, &out, options]() mutable {
        if (burnt) {
            if (Status done = annotation::burnIn(raster, *burnt, colour); !done)
                return done;
        }
        Status written = withoutThrowing([&] { return imaging::writePage(out, raster, options); });
        if (written)
            written = out.commit();
        // The view then shows the page as read back from the file: it is read here too,
        // unless the page is too large to hold twice (it is read once the page is let go of).
        if (written && !isLargePage(raster.image)) {
            imaging::LoadRequest firstPage;
            firstPage.page = 1;
            imaging::decodeAheadHere(out.target(), firstPage);
        }
        return written;
    }, kSavingPages);
    if (!saved) {
        outcome.error = saved.error();
        return false;
    }
    outcome.inPlace = out.writesInPlace();

    adoptSaveTarget(target);
    // The annotations are part of the pixels now; the view shows what was written.
    m_nxMain->ClearAnnotations();
    m_document->setPageData(modVars.CurPage, QByteArray());
    m_document->setOpenedFile(holdWritten(out), 0);
    return true;
}

imaging::SaveOptions frmImgClnt::documentSaveOptions(int saveType, int tiffCompression, bool useDefaults) const
{
    imaging::SaveOptions options;
    options.fileType = saveType;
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
    return options;
}

bool frmImgClnt::writeDocumentPages(SaveTarget target, int pagesToWrite, bool useDefaults, SaveOutcome &outcome)
{
    const int saveType = fnGetSaveType(target.fileType, pagesToWrite);
    const QString asked = target.path;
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
    // Under its new extension the document goes to another file than the one asked about.
    if (target.path != asked)
        target.replaced = imaging::ReplacedFile{std::nullopt, imaging::stampOf(target.path)};
    QList<DocumentPage> pages;
    for (int i = 0; i < pagesToWrite; ++i)
        pages << pageAsShown(i);

    imaging::FileReplacement out(target.path, documentRules(target));
    if (!openSaveFile(out, target.path, outcome))
        return false;
    if (!writePagesTo(out, pages, documentSaveOptions(saveType, fnGetTifCompression(target.fileType), useDefaults), outcome))
        return false;
    // Flushed to the disk and put in the target's place: off the window's thread, as that
    // may take a while for a long document.
    const Status committed = longwork::runToEnd<Status>([&out] { return out.commit(); }, kSavingPages);
    if (!committed) {
        outcome.error = committed.error();
        return false;
    }
    outcome.inPlace = out.writesInPlace();
    // The pages written are held through the save's own descriptor: they are the very ones
    // written, whatever another program does with the file's name.
    const std::shared_ptr<const imaging::HeldFile> saved = holdWritten(out);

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

bool frmImgClnt::writePagesTo(imaging::FileReplacement &out, const QList<DocumentPage> &pages,
                              const imaging::SaveOptions &options, SaveOutcome &outcome)
{
    // PCX and DCX hold no annotation layer: each page's annotations are burnt into a copy
    // of it. Other pages carry their layer, and a page still as stored is copied as coded
    // when the target codes it the same way.
    const bool burnIn = options.fileType == 2 || options.fileType == 24;
    const QList<bool> copied = burnIn ? QList<bool>(pages.size(), false) : pagesCopiedAsCoded(pages, options);
    const int count = int(pages.size());
    std::unique_ptr<dialogs::Progress> progress;
    if (count > 1)
        progress = dialogs::provider().progress(kSavingPages, count, this);

    // The window shows every page the work has written, in order, and takes a Cancel as the
    // sign to stop between pages; the work is one job for the whole document.
    int shown = -1;
    bool cancelled = false;
    auto showUpTo = [&](int done) {
        while (!cancelled && shown < done) {
            ++shown;
            cancelled = progress && !progress->setValue(shown);
        }
        return !cancelled;
    };
    if (!showUpTo(0)) {
        outcome.cancelled = true;
        return false;
    }
    PageLoop loop;
    QTimer report;
    QObject::connect(&report, &QTimer::timeout, this, [&] {
        if (!showUpTo(loop.done.load()))
            loop.stop = true;
    });
    report.start(kReportMs);
    longwork::runJob([&] {
        Result<std::unique_ptr<imaging::PagesWriter>> writer = imaging::PagesWriter::open(out, options);
        if (!writer) {
            loop.finished = writer.status();
            return;
        }
        for (int i = 0; i < count; ++i) {
            if (loop.stop || imaging::replacementsStopped()) {
                loop.stopped = true;
                return;
            }
            PageWrite written = withoutThrowing([&] { return writePage(pages[i], **writer, copied[i], burnIn); });
            if (!written.unread.isEmpty() || !written.status) {
                loop.failedPage = i;
                loop.failure = std::move(written);
                return;
            }
            loop.done = i + 1;
        }
        loop.finished = withoutThrowing([&] { return (*writer)->finish(); });
    }, {kSavingPages, false, progress.get()});
    report.stop();
    // A page that cannot be read stops the save, and the user learns which page it was.
    if (loop.failedPage >= 0) {
        outcome.error = loop.failure.unread.isEmpty()
            ? loop.failure.status.error()
            : kNotSavedPageUnread.arg(out.target(), pageListText({loop.failedPage}), loop.failure.unread);
        return false;
    }
    if (loop.stopped || !showUpTo(count)) {
        outcome.cancelled = true;
        return false;
    }
    if (!loop.finished) {
        outcome.error = loop.finished.error();
        return false;
    }
    return true;
}
