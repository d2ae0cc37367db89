#pragma once

#include <QPointer>
#include <QString>

class ArchiveHost;
#include "archive/RecordLookup.h"
#include "archive/WorkingFile.h"
#include "archive/frmArchIndex.h"

// Which items of the Archive menu are enabled.
struct ArchiveMenuState {
    bool mnuArchLogin = false;
    bool mnuArchLogout = false;
    bool mnuArchRetrieve = false;
    bool mnuArchSend = false;
    bool mnuArchIndexDir = false;
    bool mnuArchBatchDir = false;
    bool mnuArchIndex = false;
    bool mnuArchVerify = false;
    bool mnuArchBatch = false;
};

// The Archive menu's log-in, log-out, retrieve and send commands; the main window forwards
// its menu clicks here.
class ArchiveCommands {
public:
    explicit ArchiveCommands(ArchiveHost &host) : m_host(host) {}
    ~ArchiveCommands();
    ArchiveCommands(const ArchiveCommands &) = delete;
    ArchiveCommands &operator=(const ArchiveCommands &) = delete;

    // Opening the menu: commits a pending paste and tells which items to enable.
    ArchiveMenuState mnuArchive_Click();

    void mnuArchLogin_Click();
    void mnuArchLogout_Click();
    void mnuArchRetrieve_Click();
    void mnuArchSend_Click();

    // The directories, the index window and the batch.
    void mnuArchIndexDir_Click();
    void mnuArchBatchDir_Click();
    void mnuArchIndex_Click();
    void mnuArchVerify_Click();
    void mnuArchBatch_Click();

    // The index window while it is open (modeless), else nullptr.
    frmArchIndex *indexWindow() const { return m_index; }

private:
    // Closes the index window unless the user logged in now holds the archive right.
    void fnCheckIndexWindow();

    ArchiveHost &m_host;
    QPointer<frmArchIndex> m_index;
};

namespace archive {

// text, said of the open document, as the user knows it: a retrieved record lives in the
// working file, a name the user never gave, so that name is replaced by the record's
// Archive ID.
QString withRecordNamed(const QString &text);

// The main window's title while a retrieved record is open: its identity.
QString archivedDocumentTitle();

// A user is logged in while the "LOGIN" panel shows a name.
bool isLoggedIn(const ArchiveHost &host);

// A user is logged in and holds the archive right: what sending to the archive port needs.
bool mayArchive(const ArchiveHost &host);

// The open document holds its record locked on the server: retrieved by a user with the
// archive right, and neither unlocked nor committed since (the server frees a record it
// stores). Closing or saving it (not for a commit) unlocks it.
bool isDocumentLocked();

// Whether the open document is written back in its own format, as archiving its edit
// needs: the file keeps its format. The page count decides only between PCX and DCX, both
// written.
bool isWrittenBackInOwnFormat();

// Saves the open document as File, Save does when it differs from its file, and tells
// whether its file now holds it. A document without changes is not written at all: its
// file as it stands is what goes to the archive, never coded again (a JPEG would lose).
bool saveOpenDocument(ArchiveHost &host);

// Shows the socket window for job ("RETRIEVE", "ARCHIVE", "UNLOCK" or "LOGOUT") with
// Tag set to "False" first; true when it set Tag to "True".
bool runSocketWindow(ArchiveHost &host, const QString &job, bool ownedByHost = true);

// Looks up achId on the login's server with the socket window, without a lock: who holds
// it, or the record it is. A failure has been shown when the outcome is Failed.
LookupResult lookUpRecord(ArchiveHost &host, const QString &achId);

// Unlocks the record the open document holds locked, when it holds one (a record the last
// commit stored is no longer this user's to unlock); on failure tells the user (closing and
// saving go on either way). Returns whether nothing stays locked that the server confirmed.
bool fnUnlockAchID(ArchiveHost &host);

// Unlocks the record achId on the server (a record sent to this user that no document
// holds), telling the user when that fails.
bool unlockRecord(ArchiveHost &host, QString achId);

// The main window has closed its document: a retrieved record's working file goes with it.
void fnDocumentClosed();

// At the end of the program, by Exit or by a signal: gives back the record still held
// locked, removes the working file and logs the user out when logged in, telling the user
// when the server refuses. One function for every way the program ends.
void fnLogoutAtExit(ArchiveHost &host);

// After a login: a record left locked by a run that ended without giving it back (killed,
// crashed) is offered for release.
void fnOfferToReleaseLeftLock(ArchiveHost &host);

} // namespace archive
