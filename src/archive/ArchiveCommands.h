#pragma once

#include <QPointer>
#include <QString>

class ArchiveHost;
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

// The working file a retrieve fills and a commit sends.
QString workingFilePath();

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

// The open document is held locked on the server: retrieved by a user with the archive
// right. Closing or saving it (not for a commit) unlocks it.
bool isDocumentLocked();

// Whether the open document is written back in its own format, as archiving its edit
// needs: the file keeps its format. The page count decides only between PCX and DCX, both
// written.
bool isWrittenBackInOwnFormat();

// Saves the open document as File, Save does and tells whether the save wrote it. The save
// clears ImageModified only when it has written the whole document, so the flag is raised
// first to learn the outcome even when there were no unsaved changes: a save that did not
// write leaves the document counted unsaved.
bool saveOpenDocument(ArchiveHost &host);

// Shows the socket window for job ("RETRIEVE", "ARCHIVE", "UNLOCK" or "LOGOUT") with
// Tag set to "False" first; true when it set Tag to "True".
bool runSocketWindow(ArchiveHost &host, const QString &job, bool ownedByHost = true);

// Unlocks the open document on the server; on failure tells the user (closing and saving
// go on either way). Returns whether the server confirmed.
bool fnUnlockAchID(ArchiveHost &host);

// Unlocks the record achId on the server (a record sent to this user that no document
// holds), telling the user when that fails.
bool unlockRecord(ArchiveHost &host, const QString &achId);

// At shut-down: logs the user out when logged in, telling the user when that fails.
void fnLogoutAtExit(ArchiveHost &host);

} // namespace archive
