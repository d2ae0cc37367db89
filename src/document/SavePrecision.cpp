#include "document/SavePrecision.h"

#include "archive/ArchiveCommands.h"
#include "document/model/Document.h"
#include "platform/Dialogs.h"
#include "platform/Screen.h"
#include "platform/codec/HeldFile.h"

const QString kSaveDropsPrecision = QStringLiteral(
    "The file \"%1\" stores more than 8 bits per sample. The pages Image Sorvane writes anew keep 8 bits "
    "per sample and lose some of their precision.\rDo you want to save anyway?");

namespace {

// The file named in the question: the one the document was opened from, or else the first
// a page to write was imported from; empty when every page's file stores 8 bits or fewer,
// or when every page is copied as coded, keeping every bit it has.
QString fileOfMoreBits(const Document &document, int pagesToWrite, const QList<bool> &copiedAsCoded)
{
    auto copied = [&](int i) { return i < copiedAsCoded.size() && copiedAsCoded[i]; };
    bool allCopied = true;
    for (int i = 0; i < pagesToWrite && allCopied; ++i)
        allCopied = copied(i);
    if (allCopied)
        return {};
    if (const auto &opened = document.openedFile(); opened && opened->storesMoreThan8BitsPerSample())
        return opened->path();
    for (int i = 0; i < pagesToWrite && document.isValidPage(i); ++i) {
        if (!copied(i) && !document.page(i).widerSource.isEmpty())
            return document.page(i).widerSource;
    }
    return {};
}

} // namespace

bool confirmSaveKeeps8BitsPerSample(const Document &document, int pagesToWrite, QWidget *owner,
                                     const QList<bool> &copiedAsCoded)
{
    const QString file = fileOfMoreBits(document, pagesToWrite, copiedAsCoded);
    if (file.isEmpty())
        return true;
    screen::setMousePointer(screen::Default);
    // A retrieved record is named by its Archive ID, not by the working file it lives in.
    const bool goOn = dialogs::askConfirmation(archive::withRecordNamed(kSaveDropsPrecision.arg(file)),
                                               dialogs::Buttons::YesNo, owner)
        == dialogs::Answer::Yes;
    screen::setMousePointer(screen::Hourglass);
    return goOn;
}
