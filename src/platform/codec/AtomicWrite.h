#pragma once

#include "platform/base/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

namespace imaging {

// The file a save of path writes: path itself, or, when path is a symbolic link, the file
// the link leads to (through every link on the way), so the link stays a link.
QString writeTarget(const QString &path);

// Makes a new, empty file in folder under a short name of its own (".TEMPSAVE.XXXXXX"
// followed by suffix), however long the name of the file it is to replace: a finished file
// then replaces that one in one step. A failure names the folder and says why.
Result<QString> createTemporaryFile(const QString &folder, const QString &suffix = {});

// Whether a file that comes out empty is a whole file (an album of no records) or a sign
// that the writer wrote nothing.
enum class EmptyFile { Refused, Allowed };

// Runs write(tempPath) on a fresh temporary file in the folder of target's write target and
// renames it over that file only when write succeeded; otherwise the temporary file is
// removed and the target is left exactly as it was. Keeps the target's permissions when it
// existed. What a failure says names target, never the temporary file.
Status writeAtomically(const QString &target, const std::function<Status(const QString &tempPath)> &write,
                       EmptyFile empty = EmptyFile::Refused);

// Renames a finished file over target's write target so that a power loss leaves either the
// old file or the whole new one: the file's data reaches the disk before the rename, and the
// folder's entry after it. On failure the finished file is removed and the target left as
// it was.
Status replaceDurably(const QString &finished, const QString &target);

// Writes bytes as the whole content of path (created, or emptied first). A failure says why
// in the system's own words ("No space left on device").
Status writeFileBytes(const QString &path, const QByteArray &bytes);

// The same for content made a part at a time: next() gives each part, an empty one when
// there is no more, so a large file is never held whole.
Status writeFileParts(const QString &path, const std::function<QByteArray()> &next);

// The failure "The file "path" could not be written: " and the system's reason for errnum.
Status writeFailure(const QString &path, int errnum);

// A file written piece by piece beside its target and put in its place only once every
// piece is on the disk: open(), write() as often as needed, then commit(). Until commit()
// succeeds the target is exactly as it was, and a file given up (or one whose commit
// failed) leaves nothing behind. Each write goes straight to the system and is checked, so
// no failure waits unseen in a buffer; every failure names the target and gives the
// system's reason ("No space left on device"). Keeps the target's permissions when it
// exists, and writes through a symbolic link to the file it leads to.
class FileReplacement {
public:
    explicit FileReplacement(QString target);
    ~FileReplacement();
    FileReplacement(const FileReplacement &) = delete;
    FileReplacement &operator=(const FileReplacement &) = delete;

    Status open();
    // After a failure nothing more is written, and the same failure is returned.
    Status write(QByteArrayView bytes);
    Status commit();

private:
    // The failure met so far, or that the file is not open.
    Status usable() const;
    void giveUp();

    QString m_target;
    QString m_temporary;
    int m_fd = -1;
    Status m_failure;
};

// Replaces target with a file holding exactly bytes (which may be none), through a
// FileReplacement.
Status replaceFileContents(const QString &target, QByteArrayView bytes);

} // namespace imaging
