// How the program ends other than by Exit: on a signal (SIGTERM at logout, SIGINT, SIGHUP),
// or with the desktop session, whose manager asks first.
#include "document/frmImgClnt.h"

#include "archive/ArchiveCommands.h"
#include "common/modVars.h"
#include "platform/Dialogs.h"
#include "platform/codec/AtomicWrite.h"

#include <QCoreApplication>
#include <QSessionManager>

namespace {

const QString kSaveChanges = QStringLiteral("Image has been modified! Save changes?");

} // namespace

bool frmImgClnt::askToSaveChanges()
{
    if (!modVars.ImageModified)
        return true;
    const auto answer = dialogs::askConfirmation(kSaveChanges, dialogs::Buttons::YesNoCancel, this);
    if (answer == dialogs::Answer::Cancel)
        return false;
    // A save that is cancelled or fails keeps the document open with its edits.
    return answer != dialogs::Answer::Yes || fnFileSave();
}

void frmImgClnt::endOnSignal(int signal)
{
    // A save under way stops at its next write and removes its file; none starts after.
    imaging::stopReplacements();
    // Every event loop running ends (a signal is only ever seen in one): a box open returns
    // as cancelled, long work under way is waited for, and the program's own loop ends.
    QCoreApplication::exit(128 + signal);
}

void frmImgClnt::releaseArchiveAtEnd()
{
    // As at Exit: the record held is given back, the retrieved copy removed, the session ended.
    archive::fnLogoutAtExit(*this);
}

bool frmImgClnt::mayEndSession()
{
    CommitPendingPaste();
    m_sessionEndAnswered = askToSaveChanges();
    return m_sessionEndAnswered;
}

void frmImgClnt::commitSessionData(QSessionManager &manager)
{
    // Without leave to ask, nothing is saved unasked: the session ends the program as the
    // user left it, as a signal would.
    if (!manager.allowsInteraction())
        return;
    const bool goOn = mayEndSession();
    manager.release();
    if (!goOn)
        manager.cancel();
}
