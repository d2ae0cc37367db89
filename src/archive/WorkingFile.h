#pragma once

#include <QString>

#include <optional>

class QFile;

// The working file a retrieve fills and a commit sends holds a record of the archive: it is
// private to the user (0600, in a 0700 folder) and lives only while its document is open.
// Beside it a small note says which run made it and which record that run holds locked on
// the server, so that the next run finds what a run that was killed left behind.
namespace archive {

// The working file a retrieve fills and a commit sends.
QString workingFilePath();

// Makes the working folder private (0700), creating it when missing; false and why when
// that fails.
bool prepareWorkingFolder(QString *error);

// Creates the working file anew, 0600, for writing through file; a file left there is
// removed first. False when it cannot be made, and error says why.
bool createWorkingFile(QFile &file, QString *error);

// Removes the working file and this run's note.
void removeWorkingFile();

// The note of this run: it made the working file and, when achId is not empty, holds that
// record locked for login on the server at host and port.
void noteWorkingFile(const QString &achId = QString(), const QString &login = QString());
// The lock is given back (or the server let go of it): the note keeps only the file.
void forgetNotedLock();

// A record left locked by a run that has ended without giving it back.
struct LeftLock {
    QString achId;
    QString login;
    QString host;
    QString retPort;
};
std::optional<LeftLock> lockLeftByEndedRun();
// The user has been told of it: its note goes.
void forgetLeftLock();

// A working file left by a run that has ended (killed, crashed) is removed; the lock it may
// have held stays noted for the next login.
void removeWorkingFileOfEndedRun();

} // namespace archive
