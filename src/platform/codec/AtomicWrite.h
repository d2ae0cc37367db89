#pragma once

#include "platform/base/Result.h"
#include "platform/codec/FileStamp.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

#include <sys/types.h>

namespace imaging {

// The file a save of path writes: path itself, or, when path is a symbolic link, the file
// the link leads to (through every link on the way), so the link stays a link.
QString writeTarget(const QString &path);

// The permissions a file the program makes anew is given, as any other program gives them:
// read and write for everyone, less the user's umask.
mode_t newFileMode();

// Once called (the program is ending on a signal), no file replaces its target any more:
// every write under way fails at its next piece, and its temporary file is removed.
void stopReplacements();
bool replacementsStopped();
// Lets files replace their targets again (after a test that stopped them).
void resumeReplacements();

// Whether a file that comes out empty is a whole file (an album of no records) or a sign
// that the writer wrote nothing.
enum class EmptyFile { Refused, Allowed };

// How a replacement goes on where the target's folder takes no new file (a folder the user
// may not write in, holding a file they may): it refuses, or it writes the target in place,
// its old content kept safe in the rules' working folder until the new one is whole.
enum class NoNewFile { Refuse, WriteInPlace };

// Whether the new file may go without the old one's group when the user cannot give it
// that group (they are not one of its members): the caller asked the user first.
enum class GroupLoss { Refused, Allowed };

// What a failure to make the temporary file names: the file being written ("The file … could
// not be written: …"), or its folder ("Cannot write in the folder …: …").
enum class FailureNames { File, Folder };

// What a save that replaces a file the user works on checks, and keeps, of that file.
struct ReplacedFile {
    // The file as it was opened (or last saved), when the save replaces it: the new file
    // takes its permissions and group, never those of whatever stands under its name now.
    // Unset for a file the document was not read from: the new file then takes the target's
    // own (or, for a new target, those newFileMode() says).
    std::optional<FileAsOpened> asOpened;
    // What the name led to when the save began (nothing: no file there). The new file takes
    // the name only while it still leads there, unchanged.
    std::optional<FileStamp> leadsTo;
};

struct ReplacementRules {
    EmptyFile empty = EmptyFile::Allowed;
    NoNewFile noNewFile = NoNewFile::Refuse;
    GroupLoss groupLoss = GroupLoss::Allowed;
    FailureNames names = FailureNames::File;
    QString workingFolder;   // the user's own folder for the copies a write in place keeps
    std::optional<ReplacedFile> replaced;   // unset: the target is taken as it is at the end
};

// The rules of a file saved whole: the writer must write something (unless empty is
// Allowed), and a folder that takes no new file is named as the reason.
inline ReplacementRules wholeFileRules(EmptyFile empty = EmptyFile::Refused)
{
    ReplacementRules rules;
    rules.empty = empty;
    rules.names = FailureNames::Folder;
    return rules;
}

// A file written beside its target and put in its place only once every piece is on the
// disk: open(), write() (or the descriptor, for a writer that seeks), then commit(). The
// temporary file is made with O_EXCL, readable and writable by its owner alone, and is only
// ever written through the descriptor that made it; its name is never opened again, so no
// other user can slip a file of their own under it. Just before it takes the target's place
// it is given the target's permissions, group (and owner, where the user may set it), or
// those of the file the user opened (see ReplacedFile), or, for a new target, the permissions
// newFileMode() says; and it takes the place only while the name still leads where the
// rules say. Until commit() succeeds the target is exactly as it was, and a file given up (or
// one whose commit failed) leaves nothing behind. Every failure names the target and gives
// the system's reason ("No space left on device"). Writes through a symbolic link to the
// file it leads to.
class FileReplacement {
public:
    explicit FileReplacement(QString target, ReplacementRules rules = {});
    ~FileReplacement();
    FileReplacement(const FileReplacement &) = delete;
    FileReplacement &operator=(const FileReplacement &) = delete;

    Status open();
    // Adds bytes at the end of what was written. After a failure nothing more is written,
    // and the same failure is returned.
    Status write(QByteArrayView bytes);
    // The open temporary file, for a writer that places its bytes itself (pwrite); -1 when
    // not open.
    int descriptor() const { return m_fd; }
    Status commit();

    // The target as given (what messages name).
    const QString &target() const { return m_target; }
    // Whether the target's folder took no new file, so that commit() rewrites the target in
    // place (NoNewFile::WriteInPlace): the save is then not made in one step.
    bool writesInPlace() const { return m_inPlace; }
    // After commit(): a descriptor of the file now under the target's name (until this
    // object goes), so that it can be read without its name being looked up again.
    int finishedDescriptor() const { return m_inPlace ? m_targetFd : m_fd; }

private:
    Status usable() const;
    Status fail(Status failure);
    void giveUp();
    Status openInPlace(int folderError, const QString &folder);
    Status commitBeside();
    Status commitInPlace();
    Status takeTheTargetsOwnership(const QString &file);
    // Whether the target's name still leads to the file the rules say it led to.
    Status targetAsItWas() const;
    // Why the temporary file does not take the target's place, once another user put a file
    // under its name or moved it away (the save's file is then removed, or emptied).
    Status temporaryTaken();

    QString m_target;
    ReplacementRules m_rules;
    QString m_temporary;
    int m_fd = -1;
    bool m_inPlace = false;
    int m_targetFd = -1;     // the target itself, written in place
    Status m_failure;
};

// The group of the file target that a save replacing it could not give the new file (the
// user is not one of its members), when the save would write a new file beside it; nothing
// when the group would be kept, the target is new, or the save would write it in place. With
// asOpened, the group is that of the file as it was opened, whatever stands under the name.
std::optional<QString> groupASaveWouldDrop(const QString &target, const std::optional<FileAsOpened> &asOpened = {});

// Runs write on a FileReplacement of target opened with rules and commits it only when write
// succeeded; otherwise the target is left exactly as it was. The writer writes through the
// replacement (its write() or its descriptor), naming target in what it says.
Status writeAtomically(const QString &target, const std::function<Status(FileReplacement &out)> &write,
                       const ReplacementRules &rules = wholeFileRules());

// Writes every part next() gives into out, an empty part meaning there is no more, so a
// large file is never held whole.
Status writeParts(FileReplacement &out, const std::function<QByteArray()> &next);

// Writes bytes as the whole content of path (created, or emptied first), in place. A failure
// says why in the system's own words ("No space left on device").
Status writeFileBytes(const QString &path, const QByteArray &bytes);

// The failure "The file "path" could not be written: " and the system's reason for errnum.
Status writeFailure(const QString &path, int errnum);

// Replaces target with a file holding exactly bytes (which may be none), through a
// FileReplacement.
Status replaceFileContents(const QString &target, QByteArrayView bytes);

} // namespace imaging
