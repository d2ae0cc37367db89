#include "archive/ArchiveCommands.h"

#include "common/FileTypes.h"
#include "common/modVars.h"
#include "archive/ArchiveHost.h"
#include "archive/ArchiveMessages.h"
#include "archive/WireText.h"
#include "archive/frmArchBatch.h"
#include "archive/frmArchIndex.h"
#include "archive/frmArchRetrieve.h"
#include "archive/frmArchVerify.h"
#include "archive/frmSelDir.h"
#include "archive/frmLogin.h"
#include "archive/frmTCPIP.h"
#include "platform/AppDirs.h"
#include "platform/Dialogs.h"
#include "platform/Registry.h"
#include "platform/codec/ImageCodec.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

namespace archive {

QString withRecordNamed(const QString &text)
{
    if (modVars.AchID.isEmpty())
        return text;
    const QString record = QStringLiteral("Archive ID ") + modVars.AchID;
    QString named = text;
    named.replace(workingFilePath(), record);
    return named.replace(QDir::toNativeSeparators(workingFilePath()), record);
}

QString archivedDocumentTitle()
{
    return QStringLiteral("   Image Sorvane - Archived Document [") + modVars.AchID + QStringLiteral(", ")
           + modVars.Parm1 + QStringLiteral(", ") + modVars.Parm2 + QStringLiteral("]");
}

bool isLoggedIn(const ArchiveHost &host)
{
    return !host.loginPanelText().trimmed().isEmpty();
}

bool mayArchive(const ArchiveHost &host)
{
    return isLoggedIn(host) && modVars.RightArchive;
}

bool isDocumentLocked()
{
    return !modVars.AchID.isEmpty() && !modTCP.HeldLock.isEmpty();
}

// The saved file is the retrieved document: the working file, which the commit sends.
bool isRetrievedDocumentOpen()
{
    if (modVars.CurFileName.isEmpty())
        return false;
    return QFileInfo(modVars.CurFileName).absoluteFilePath() == QFileInfo(workingFilePath()).absoluteFilePath();
}

bool runSocketWindow(ArchiveHost &host, const QString &job, bool ownedByHost)
{
    host.setTag(QStringLiteral("False"));
    modTCP.TcpCommand = job;
    {
        frmTCPIP socketWindow(host, ownedByHost ? host.hostWindow() : nullptr);
        dialogs::provider().showModal(&socketWindow);
    }
    return host.Tag() == QLatin1String("True");
}

LookupResult lookUpRecord(ArchiveHost &host, const QString &achId)
{
    const QString job = modTCP.TcpCommand;
    modTCP.TcpCommand = QStringLiteral("LOOKUP");
    LookupResult found;
    {
        frmTCPIP socketWindow(host, nullptr);
        socketWindow.LookupAchID = achId;
        dialogs::provider().showModal(&socketWindow);
        found = socketWindow.lookup();
    }
    modTCP.TcpCommand = job;
    return found;
}

bool fnUnlockAchID(ArchiveHost &host)
{
    // Nothing held: the record was never locked for this user, or its commit freed it and
    // another user may hold it now.
    if (modTCP.HeldLock.isEmpty())
        return true;
    return unlockRecord(host, modTCP.HeldLock);
}

bool unlockRecord(ArchiveHost &host, QString achId)
{
    // Taken by value: the caller may pass the lock held, which is cleared below.
    const QString shown = modVars.AchID;
    modVars.AchID = achId;
    const bool unlocked = runSocketWindow(host, QStringLiteral("UNLOCK"));
    modVars.AchID = shown;
    if (achId == modTCP.HeldLock) {
        modTCP.HeldLock.clear();
        // One the server did not confirm stays noted, for the next run to offer.
        if (unlocked)
            forgetNotedLock();
    }
    if (!unlocked)
        dialogs::showError(msg::unlockFailed(achId), host.hostWindow());
    return unlocked;
}

void fnDocumentClosed()
{
    if (isRetrievedDocumentOpen())
        removeWorkingFile();
}

namespace {

void logOut(ArchiveHost &host)
{
    modVars.RightRetrieve = false;
    modVars.RightArchive = false;
    host.setLoginPanelText(QString());
}

// Saves the document in place for a commit and tells whether the working file now holds
// the whole of it: a save that went anywhere else left the working file as it was.
bool saveForCommit(ArchiveHost &host)
{
    modVars.SavingForCommit = true;
    const bool saved = saveOpenDocument(host);
    modVars.SavingForCommit = false;
    const QFileInfo file(workingFilePath());
    return saved && isRetrievedDocumentOpen() && file.exists() && file.size() > 0;
}

} // namespace

bool isWrittenBackInOwnFormat()
{
    const int saveType = fnGetSaveType(modVars.CurFileType, 1);
    return !fnIsReadOnlyType(modVars.CurFileType) && saveType != 0 && imaging::canWriteType(saveType);
}

bool saveOpenDocument(ArchiveHost &host)
{
    if (!modVars.differsFromItsFile())
        return true;
    host.mnuFileSave_Click();
    // The save clears the flags only once it has written the whole document.
    return !modVars.differsFromItsFile();
}

void fnLogoutAtExit(ArchiveHost &host)
{
    if (isDocumentLocked() || !modTCP.HeldLock.isEmpty())
        fnUnlockAchID(host);
    removeWorkingFile();
    if (!isLoggedIn(host))
        return;
    if (runSocketWindow(host, QStringLiteral("LOGOUT")))
        logOut(host);
    else
        dialogs::showError(msg::kLogoutFailed, host.hostWindow());
}

} // namespace archive

using namespace archive;

ArchiveMenuState ArchiveCommands::mnuArchive_Click()
{
    m_host.CommitPendingPaste();
    ArchiveMenuState state;
    const bool loggedIn = isLoggedIn(m_host);
    state.mnuArchLogin = !loggedIn;
    state.mnuArchLogout = loggedIn;
    // The rights alone decide; whether a document is open does not.
    state.mnuArchRetrieve = modVars.RightRetrieve;
    state.mnuArchSend = modVars.RightArchive;
    state.mnuArchIndexDir = modVars.RightArchive;
    state.mnuArchBatchDir = modVars.RightArchive;
    state.mnuArchIndex = modVars.RightArchive;
    state.mnuArchVerify = modVars.RightArchive;
    state.mnuArchBatch = modVars.RightArchive;
    return state;
}

void ArchiveCommands::mnuArchLogin_Click()
{
    {
        frmLogin login(m_host, m_host.hostWindow());
        dialogs::provider().showModal(&login);
    }
    fnCheckIndexWindow();
    if (isLoggedIn(m_host))
        fnOfferToReleaseLeftLock(m_host);
}

void ArchiveCommands::mnuArchLogout_Click()
{
    if (!isLoggedIn(m_host))
        return;
    if (!modVars.AchID.isEmpty() && !m_host.fnCloseFile(false))
        return;
    if (runSocketWindow(m_host, QStringLiteral("LOGOUT")))
        logOut(m_host);
    else
        dialogs::showError(msg::kLogoutFailed, m_host.hostWindow());
    fnCheckIndexWindow();
}

void ArchiveCommands::fnCheckIndexWindow()
{
    // The index window archives for whoever is logged in: it stays open only for a user
    // who holds the archive right (it checks again whenever it sends).
    if (!m_index || mayArchive(m_host))
        return;
    // Closed as its close box does (an exchange under way is abandoned), and gone, so the
    // next Index opens it afresh for the next user.
    m_index->close();
    if (m_index)
        m_index->deleteLater();
}

void ArchiveCommands::mnuArchRetrieve_Click()
{
    if (!m_host.fnCloseFile(false))
        return;
    m_host.setTag(QStringLiteral("False"));
    modVars.AchID.clear();
    modVars.Parm1.clear();
    modVars.Parm2.clear();
    // Set again only when the server names the record it sends.
    modVars.OrigAchID.clear();
    modTCP.ArrivedShort = {};
    modTCP.TcpCommand = QStringLiteral("RETRIEVE");
    {
        frmArchRetrieve retrieve(m_host, m_host.hostWindow());
        retrieve.setAchIdBackground(frmArchRetrieve::retrieveModeColour());
        retrieve.setWindowTitle(QStringLiteral("   Retrieve Image"));
        dialogs::provider().showModal(&retrieve);
    }
    const bool received = m_host.Tag() == QLatin1String("True") && QFileInfo::exists(workingFilePath());
    const QString record = modVars.OrigAchID;
    if (received) {
        m_host.fnOpenImgFile(workingFilePath());
        if (!modVars.CurFileName.isEmpty())
            return;
        // The working file was no image: the open has said so and closed again.
    }
    // Once the server has named the record, or was asked for one and gave no clear answer,
    // it may hold it locked for this user; a retrieve that fails then must give it back,
    // as a close does.
    if (!record.isEmpty() && modVars.RightArchive)
        unlockRecord(m_host, record);
    m_host.setTag(QStringLiteral("False"));
}

void ArchiveCommands::mnuArchSend_Click()
{
    QWidget *owner = m_host.hostWindow();
    if (modVars.AchID.isEmpty()) {
        dialogs::showError(msg::kNoAchID, owner);
        return;
    }
    // Only the retrieved document lives in the working file the commit sends.
    if (!isRetrievedDocumentOpen()) {
        dialogs::showError(msg::kNotTheRetrievedDocument, owner);
        return;
    }
    // Sent only under its lock: once a commit or a save gave the record back, another user
    // may have changed it since.
    if (modTCP.HeldLock.isEmpty() || modTCP.HeldLock != modVars.AchID) {
        dialogs::showError(msg::lockNotHeld(modVars.AchID), owner);
        return;
    }
    // A record that arrived short would replace the whole one with less, edited or not.
    if (const ModTCP::ShortRecord &arrived = modTCP.ArrivedShort;
        arrived.announced > 0 && arrived.achId == modVars.AchID) {
        dialogs::showError(msg::recordArrivedShort(arrived.achId, arrived.announced, arrived.received), owner);
        return;
    }
    // Said before anything is saved or sent: the record keeps its format, and a save in
    // another one would go elsewhere while the unchanged working file was committed. An
    // unchanged document is sent as its file stands.
    if (modVars.differsFromItsFile() && !isWrittenBackInOwnFormat()) {
        dialogs::showError(msg::kCannotWriteBack.arg(fnGetFormatDesc(modVars.CurFileType)), owner);
        return;
    }
    if (dialogs::askConfirmation(msg::kCommitQuestion, dialogs::Buttons::YesNo, owner) != dialogs::Answer::Yes)
        return;
    // A document that did not save completely would replace the archived record with
    // something less than the user sees.
    if (!saveForCommit(m_host)) {
        dialogs::showError(msg::kSaveBeforeCommitFailed, owner);
        return;
    }

    modVars.OrigAchID = modVars.AchID;
    modTCP.TcpCommand = QStringLiteral("ARCHIVE");
    frmArchRetrieve commit(m_host, owner);
    commit.setWindowTitle(QStringLiteral("   Archive Image"));
    commit.setRecord(modVars.AchID, modVars.Parm1, modVars.Parm2);
    commit.setAchIdBackground(frmArchRetrieve::commitModeColour());
    dialogs::provider().showModal(&commit);
    if (!commit.exchangeSucceeded())
        return;
    // The server freed the record when it stored it: nothing is held now, and the working
    // file has gone where it belongs. The document stays open as the record it now is.
    modTCP.HeldLock.clear();
    forgetNotedLock();
    removeWorkingFile();
    if (owner)
        owner->setWindowTitle(archivedDocumentTitle());
}

ArchiveCommands::~ArchiveCommands()
{
    delete m_index.data();
}

namespace {

// The two directory commands: load the stored directory while the variable is empty,
// forget one that no longer exists, start the chooser there and show it.
void chooseDirectory(ArchiveHost &host, const QString &caption, QString &variable, const QString &valueName)
{
    frmSelDir chooser(host.hostWindow());
    chooser.setWindowTitle(caption);
    if (variable.trimmed().isEmpty())
        variable = registry::appValue(valueName).trimmed();
    if (!variable.trimmed().isEmpty()) {
        if (QFileInfo(variable).isDir()) {
            chooser.setDrive(variable);
            chooser.setDirPath(variable);
            chooser.setFilePath(chooser.dirPath());
        } else {
            variable.clear();
        }
    }
    dialogs::provider().showModal(&chooser);
}

} // namespace

void ArchiveCommands::mnuArchIndexDir_Click()
{
    chooseDirectory(m_host, QStringLiteral("   Select Index Directory"), modVars.IndexDir, QStringLiteral("IndexDir"));
}

void ArchiveCommands::mnuArchBatchDir_Click()
{
    chooseDirectory(m_host, QStringLiteral("   Select Batch Directory"), modVars.BatchDir, QStringLiteral("BatchDir"));
}

void ArchiveCommands::mnuArchIndex_Click()
{
    QWidget *owner = m_host.hostWindow();
    if (modVars.IndexDir.isEmpty()) {
        dialogs::showError(msg::kIndexDirNotSpecified, owner);
        return;
    }
    if (modVars.BatchDir.isEmpty()) {
        dialogs::showError(msg::kBatchDirNotSpecified, owner);
        return;
    }
    // Modeless: a second Index brings the same window forward.
    if (!m_index) {
        m_index = new frmArchIndex(m_host, owner);
        m_index->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_index->show();
    m_index->raise();
    m_index->activateWindow();
}

void ArchiveCommands::mnuArchVerify_Click()
{
    if (modVars.BatchDir.isEmpty()) {
        dialogs::showError(msg::kBatchDirNotSpecified, m_host.hostWindow());
        return;
    }
    frmArchVerify verifier(m_host.hostWindow());
    dialogs::provider().showModal(&verifier);
}

void ArchiveCommands::mnuArchBatch_Click()
{
    if (modVars.BatchDir.isEmpty()) {
        dialogs::showError(msg::kBatchDirNotSpecified, m_host.hostWindow());
        return;
    }
    frmArchBatch sender(m_host.hostWindow(), &m_host);
    dialogs::provider().showModal(&sender);
}

namespace archive {

namespace {

// Gives back the lock a run left, while the server still holds it for login: one another
// user has taken since is named and left alone. False while it stays undecided (the server
// could not be asked, or the unlock failed), so that it is offered again.
bool releaseIfStillHeld(ArchiveHost &host, const LeftLock &left, const QString &login)
{
    const LookupResult found = lookUpRecord(host, left.achId);
    if (found.outcome == LookupResult::Failed)
        return false;   // the socket window has said why
    if (found.lockedByAnother(login)) {
        dialogs::showError(msg::leftLockTakenBy(left.achId, serverField(found.holder)), host.hostWindow());
        return true;
    }
    // A record that is gone holds no lock.
    return found.outcome == LookupResult::NotFound || unlockRecord(host, left.achId);
}

} // namespace

void fnOfferToReleaseLeftLock(ArchiveHost &host)
{
    const std::optional<LeftLock> left = lockLeftByEndedRun();
    if (!left)
        return;
    // Offered to the login that held it only: no user gives back another's lock.
    const QString login = host.loginPanelText().trimmed();
    if (!left->login.isEmpty() && left->login.compare(login, Qt::CaseInsensitive) != 0)
        return;
    removeWorkingFileOfEndedRun();
    const QString question = msg::leftLockQuestion(left->achId, left->login);
    if (dialogs::askConfirmation(question, dialogs::Buttons::YesNo, host.hostWindow()) == dialogs::Answer::Yes) {
        // Looked at and given back where it was taken.
        const QString currentHost = modTCP.RemoteHost;
        const QString currentPort = modTCP.RetPort;
        if (!left->host.isEmpty() && !left->retPort.isEmpty()) {
            modTCP.RemoteHost = left->host;
            modTCP.RetPort = left->retPort;
        }
        const bool settled = releaseIfStillHeld(host, *left, login);
        modTCP.RemoteHost = currentHost;
        modTCP.RetPort = currentPort;
        if (!settled)
            return;   // noted still: offered again at the next login
    }
    forgetLeftLock();
}

} // namespace archive
