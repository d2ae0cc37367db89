/*
 * Holds the texts the archive windows show as shared constants, plus small builders that splice a
 * record identifier, a lock holder, byte counts or a field name into a fixed sentence. The
 * constants are inline, so each is one object across the program. Each builder returns a new
 * QString per call. Many constants and builders join sentences with a line break, so one string
 * carries a message of several lines.
 */
#pragma once

#include <QString>

// The texts the archive windows show, written once.
namespace archive::msg {

// Declared inline const, so every file that includes this header shares one object of each
// constant instead of a private copy.
inline const QString kRequestServerUnreachable = QStringLiteral("Request Server could not be contacted. Operation aborted!");
inline const QString kArchiveServerUnreachable = QStringLiteral("Archive Server could not be contacted. Operation aborted!");
inline const QString kServerUnreachable = QStringLiteral("Server could not be contacted. Operation aborted!");
inline const QString kNetworkErrors = QStringLiteral("TCPIP network errors encountered. Operation aborted!");

// Ends in a colon without a trailing space or newline, so whatever is put after it must bring its
// own separator.
inline const QString kUnexpectedReply = QStringLiteral("Unexpected reply from server:");
inline const QString kUnexpectedMessage = QStringLiteral("Unexpected message received from Image Server:");

inline const QString kImageNotFound = QStringLiteral("Image Not Found!");
inline const QString kFileLockedBy = QStringLiteral("File is locked by:");
inline const QString kFileDoesNotExist = QStringLiteral("File does not exists!");
inline const QString kArchivedSuccessfully = QStringLiteral("Document archived successfully");
inline const QString kOverrun = QStringLiteral("The server sent more data than it announced. Operation aborted!");
// Adjacent literals inside QStringLiteral are joined by the compiler into one sentence. The one
// second it names is the default replyQuietMs in ArchiveTimings.
inline const QString kReplyCutShort =
    QStringLiteral("The server paused for more than a second in the middle of its reply, so the reply was read "
                   "before it was complete. Operation aborted!");
inline const QString kMoreAfterReply =
    QStringLiteral("The server sent more after its reply, where nothing more was expected, so the exchange was "
                   "stopped. Operation aborted! What followed:");
inline const QString kReplyTooLong =
    QStringLiteral("The server's reply was longer than any reply it may send, so it was not read. Operation aborted!");
inline const QString kWorkingFileFailed = QStringLiteral("The working file could not be written. Operation aborted!");

inline const QString kSelectRecordFirst = QStringLiteral("Please select a record to retrieve first!");

inline const QString kInvalidLogin = QStringLiteral("Invalid Login/Password pair!");
inline const QString kUserLoggedIn = QStringLiteral("User already logged in!");
inline const QString kNoIndexParameters = QStringLiteral("No index parameters found! Please inform your administrator!");
inline const QString kPortNotNumeric = QStringLiteral("Port number must be numeric!");
inline const QString kPortOutOfRange = QStringLiteral("Port number must be a whole number from 1 to 65535!");

inline const QString kPasswordsDiffer = QStringLiteral("The values you have keyed in are not the same in both boxes!");
inline const QString kPasswordChanged = QStringLiteral("Password changed successfully!");

inline const QString kLogoutFailed = QStringLiteral("Logout was unsuccessful!, Please inform your administrator");
// Built by joining two sentences around '\n', so it shows as two lines. The other multi-line
// constants below are built the same way.
inline const QString kNoAchID = QStringLiteral("There is no AchID attached to the current image!") + QLatin1Char('\n')
                                + QStringLiteral("Please use the index form to archive this image.");
inline const QString kNotTheRetrievedDocument =
    QStringLiteral("The current image is not the document retrieved from the Archive!") + QLatin1Char('\n')
    + QStringLiteral("Please retrieve the document again to commit it.");
inline const QString kCommitQuestion = QStringLiteral("Commit the image back to Archive?");
// Holds a %1 placeholder for the format name, so it has to pass through QString::arg before it is
// shown, or a literal %1 appears.
inline const QString kCannotWriteBack =
    QStringLiteral("Image Sorvane cannot write this document back in its own format (%1), so it cannot be "
                   "committed to the Archive.")
    + QLatin1Char('\n') + QStringLiteral("The record and the image are left as they are.");
inline const QString kSaveBeforeCommitFailed =
    QStringLiteral("The image could not be saved completely, so it has not been committed to the Archive.");

// Carries the same %1 placeholder for the format name as kCannotWriteBack and needs the same arg
// step.
inline const QString kCannotSaveEdit =
    QStringLiteral("Image Sorvane cannot write this document back in its own format (%1), so its edit can be "
                   "neither archived nor filed.")
    + QLatin1Char('\n') + QStringLiteral("The file and the document are left as they are.");
inline const QString kEditNotSaved =
    QStringLiteral("The document was not saved, so it has been neither archived nor filed.") + QLatin1Char('\n')
    + QStringLiteral("The file and the document are left as they are.");

inline const QString kIndexDirNotSpecified = QStringLiteral("The index directory has not been specified yet!")
                                             + QLatin1Char('\n') + QStringLiteral("Please specify the index directory first!");
inline const QString kBatchDirNotSpecified = QStringLiteral("The batch directory has not been specified yet!")
                                             + QLatin1Char('\n') + QStringLiteral("Please specify the batch directory first!");

inline const QString kArchiveRightNeeded = QStringLiteral("Please log in with the right to archive documents first!");
inline const QString kFileEmpty = QStringLiteral("The file is empty, so it is not sent:");
inline const QString kConfirmedTooEarly =
    QStringLiteral("The server confirmed the transfer before the whole file had been sent, so nothing was deleted.");
inline const QString kFileChangedMeanwhile =
    QStringLiteral("The file changed after it was sent, so it was kept:");
inline const QString kOverwriteQuestion = QStringLiteral("An existing record was found with the following details:");
inline const QString kOverwriteAsk = QStringLiteral("Do you want to overwrite?");
// Names in words the conditions batch::isSafeName checks: empty, a slash or backslash, ".." and
// control characters.
inline const QString kUnsafeAchID =
    QStringLiteral("This Archive ID cannot name a batch folder: it may not be empty, hold / or \\, \"..\" or control characters.");
inline const QString kBatchFolderExists = QStringLiteral("A batch folder for this Archive ID already exists:");
inline const QString kBatchFolderNotCreated = QStringLiteral("The batch folder could not be created:");
inline const QString kBatchFileNotMoved = QStringLiteral("The file could not be moved into the batch folder:");
inline const QString kIndexFileNotWritten = QStringLiteral("The index file could not be written:");
inline const QString kLoginNotRemembered =
    QStringLiteral("You are logged in, but the login name, server and ports could not be remembered for the next start:");
inline const QString kDirectoryNotRemembered =
    QStringLiteral("The directory is used from now on, but it could not be remembered for the next start:");

inline const QString kFolderDoesNotExist = QStringLiteral("This folder does not exist:");

inline const QString kBatchRootNotFound = QStringLiteral("Batch Root directory not found!");
inline const QString kNoMoreItems = QStringLiteral("No more items to archive!");
inline const QString kBatchCompleted = QStringLiteral("Batch archival completed.") + QLatin1Char('\n')
                                       + QStringLiteral("Remaining items are unverified or contain errors!");
inline const QString kBatchFolderNotDeleted =
    QStringLiteral("The archived batch folder could not be deleted, so the batch stops here:");
// Several pieces from here down carry a trailing space, or a leading one, so they can be glued to
// folder names and reasons without extra separators.
inline const QString kBatchFolderNamed = QStringLiteral("Batch folder: ");
inline const QString kBatchSent = QStringLiteral("Sent to the Archive: ");
inline const QString kBatchLeft = QStringLiteral("Left in the batch directory: ");
inline const QString kBatchNone = QStringLiteral("none");
inline const QString kBatchNotSent = QStringLiteral("Not sent: ");
inline const QString kDocumentEmpty = QStringLiteral("its document is empty");
inline const QString kDocumentMissing = QStringLiteral("its document is gone");
inline const QString kDocumentUnreadable = QStringLiteral("its document cannot be read");
inline const QString kServerRefused = QStringLiteral("the server answered: ");
// Starts with a space and a parenthesis, so it reads as a remark appended right after a folder
// name.
inline const QString kBatchKeptAfterSending = QStringLiteral(" (sent; it holds files that were not sent)");
// Why a batch folder was not sent: its record is locked by another user.
inline QString batchRecordLocked(const QString &achId, const QString &holder)
{
    // The two-argument arg substitutes achId and holder in one pass, so a holder whose name itself
    // contains %1 or %2 is shown as written rather than replaced.
    return QStringLiteral("Archive ID %1 is locked by %2").arg(achId, holder);
}

// A message followed by a second line, the way the windows show a reply or a name.
inline QString twoLines(const QString &first, const QString &second)
{
    // Uses a single '\n' and adds no trailing newline. If either part is empty, the result has a
    // blank line.
    return first + QLatin1Char('\n') + second;
}

// The refusal of a value the protocol cannot carry: it has no escaping for commas.
inline QString commaRefused(const QString &what)
{
    // For example, commaRefused("Parm 1") gives "Parm 1 may not contain a comma!".
    return what + QStringLiteral(" may not contain a comma!");
}

// Send of a document whose record is no longer locked for this user.
inline QString lockNotHeld(const QString &achId)
{
    // Only achId is substituted, so the long sentence has a single %1. The advice to retrieve
    // again follows on its own line.
    return QStringLiteral("Archive ID %1 is no longer locked for you: the lock was given back when the document "
                          "was last saved or sent, and another user may have changed the record since. Nothing has "
                          "been sent.")
               .arg(achId)
           + QLatin1Char('\n') + QStringLiteral("Please retrieve the record again to send changes to it.");
}

// Send of a record that arrived with fewer bytes than the server announced: committed, the
// Archive would keep the shortened copy in place of the whole record.
inline QString recordArrivedShort(const QString &achId, qint64 announced, qint64 received)
{
    // The arguments arrive as announced, then received, but received fills %2 and announced fills
    // %3. So recordArrivedShort("A1", 100, 90) reads "Archive ID A1 arrived with 90 of its 100
    // bytes". The qint64 values go through arg's integer overload and print in plain decimal.
    return QStringLiteral("Archive ID %1 arrived with %2 of its %3 bytes, so the image is not the whole record and "
                          "cannot be committed back: the Archive would keep the shortened copy. Nothing has been sent.")
               .arg(achId)
               .arg(received)
               .arg(announced)
           + QLatin1Char('\n') + QStringLiteral("You may still save the image elsewhere with Save As.");
}

// The server did not confirm the unlock of achId.
inline QString unlockFailed(const QString &achId)
{
    // Separates its three lines with '\r' rather than the '\n' the other messages use.
    // unlockFailed("A1") gives the error sentence, "AchID: A1", and the request to inform the
    // administrator.
    return QStringLiteral("Error encountered trying to unlock this AchID.") + QLatin1Char('\r')
           + QStringLiteral("AchID: ") + achId + QLatin1Char('\r') + QStringLiteral("Please inform the administrator.");
}

// A retrieved record that holds no bytes at all.
inline QString emptyRecord(const QString &achId)
{
    return QStringLiteral("Archive ID %1 is an empty record: the server holds no bytes for it, so there is no "
                          "image to open.")
        .arg(achId);
}

// A commit would re-key the document onto a record another user holds.
inline QString recordLockedBy(const QString &achId, const QString &holder)
{
    // The holder goes on a line of its own after the words "File is locked by:", written out here
    // with the same text as kFileLockedBy.
    return QStringLiteral("Archive ID %1 belongs to another record, which is locked by another user, so the "
                          "document cannot be stored under it. Nothing has been sent.")
               .arg(achId)
           + QLatin1Char('\n') + QStringLiteral("File is locked by:") + QLatin1Char('\n') + holder;
}

// An overwrite of a record another user holds locked.
inline QString recordLockedForOverwrite(const QString &achId, const QString &holder)
{
    // Uses the same layout as recordLockedBy: the sentence, the label line, then the holder on its
    // own line.
    return QStringLiteral("Archive ID %1 is locked by another user, so the record cannot be overwritten. The file "
                          "has not been archived.")
               .arg(achId)
           + QLatin1Char('\n') + QStringLiteral("File is locked by:") + QLatin1Char('\n') + holder;
}

// The question before a record that exists is overwritten.
inline QString overwriteQuestion(const QString &achId, const QString &parm1, const QString &parm2)
{
    // Five lines joined by '\n'. For achId "A7", parm1 "X" and parm2 "Y" it reads: the
    // kOverwriteQuestion line, "AchID: A7", "Parm 1: X", "Parm 2: Y" and kOverwriteAsk.
    return kOverwriteQuestion + QLatin1Char('\n') + QStringLiteral("AchID: ") + achId + QLatin1Char('\n')
           + QStringLiteral("Parm 1: ") + parm1 + QLatin1Char('\n') + QStringLiteral("Parm 2: ") + parm2
           + QLatin1Char('\n') + kOverwriteAsk;
}

// A record a run that ended left locked.
inline QString leftLockQuestion(const QString &achId, const QString &login)
{
    // An empty login is replaced by the word "you", so leftLockQuestion("A7", "") reads "locked
    // for you". Both values are substituted in one pass.
    return QStringLiteral("Image Sorvane ended while Archive ID %1 was locked for %2, and the lock was not given "
                          "back.")
               .arg(achId, login.isEmpty() ? QStringLiteral("you") : login)
           + QLatin1Char('\n') + QStringLiteral("Release the lock now?");
}

// The lock a run that ended left is no longer this login's: another user holds the record.
inline QString leftLockTakenBy(const QString &achId, const QString &holder)
{
    return QStringLiteral("Archive ID %1 is no longer locked for you, so its lock has not been released. Nothing "
                          "has been sent.")
               .arg(achId)
           + QLatin1Char('\n') + QStringLiteral("File is locked by:") + QLatin1Char('\n') + holder;
}

// A field holds a character the wire cannot carry.
inline QString wireCharacterRefused(const QString &field, const QString &character, const QString &code)
{
    // Fills the field name, the refused character and its code in one pass, so none of them is
    // searched for further placeholders.
    return QStringLiteral("%1: the character \"%2\" (%3) cannot be sent to the Archive, which takes only "
                          "Windows-1252 text. Nothing has been sent.")
        .arg(field, character, code);
}
// Counterpart of wireCharacterRefused for control characters, which are shown only by their code
// because they have no visible form.
inline QString wireControlRefused(const QString &field, const QString &code)
{
    return QStringLiteral("%1: the control character %2 cannot be sent to the Archive. Nothing has been sent.")
        .arg(field, code);
}

} // namespace archive::msg
