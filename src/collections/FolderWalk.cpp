#include "collections/FolderWalk.h"

#include "platform/base/ReadableFile.h"
#include "platform/base/UnreachableNames.h"
#include "platform/codec/FileStamp.h"

#include <QDir>
#include <QFileInfo>

#include <optional>
#include <set>
#include <utility>

namespace {

bool isStopped(const FolderWalk &walker)
{
    return walker.stopped && walker.stopped();
}

void leaveOut(const FolderWalk &walker, const QString &path)
{
    if (walker.leftOut)
        walker.leftOut(path);
}

// A folder is known by its device and inode: every way into it (a link, a bind mount, the
// system's /proc/N/root, which leads back to "/") is the same folder, walked once.
using FolderIdentity = std::pair<quint64, quint64>;

void walkFolder(const FolderWalk &walker, const QString &path, std::set<FolderIdentity> &walked)
{
    if (isStopped(walker))
        return;
    const std::optional<imaging::FileStamp> stamp = imaging::stampOf(path);
    if (!stamp || !stamp->isDir) {
        // No such folder under this name: its name is not valid in the file system's encoding
        // (the name Qt gives it does not lead back to it), or it vanished meanwhile.
        leaveOut(walker, path);
        return;
    }
    if (!walked.insert({stamp->device, stamp->inode}).second)
        return;
    QDir folder(path);
    if (!folder.isReadable()) {
        leaveOut(walker, path);
        return;
    }
    const QString shownPath = QDir::cleanPath(folder.absolutePath());
    if (walker.enterFolder)
        walker.enterFolder(shownPath);
    const QDir::SortFlags order = QDir::Name | QDir::IgnoreCase;
    // Names Qt cannot reach are not listed by it at all: they are left out here, by the name
    // they show as.
    const UnreachableNames unreachable = unreachableNames(shownPath);
    if (walker.file) {
        for (const QString &name : unreachable.files) {
            if (!walker.wanted || walker.wanted(name))
                leaveOut(walker, folder.filePath(name));
        }
        for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System, order)) {
            if (isStopped(walker))
                return;
            if (walker.wanted && !walker.wanted(name))
                continue;
            if (isReadableRegularFile(folder.filePath(name)))
                walker.file(shownPath, name);
            else
                leaveOut(walker, folder.filePath(name));
        }
    }
    for (const QString &name : unreachable.folders)
        leaveOut(walker, folder.filePath(name));
    for (const QString &name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, order))
        walkFolder(walker, folder.filePath(name), walked);
}

} // namespace

void FolderWalk::walk(const QString &root) const
{
    std::set<FolderIdentity> walked;
    walkFolder(*this, root, walked);
}

QString leftOutNote(int count)
{
    if (count <= 0)
        return {};
    if (count == 1)
        return QStringLiteral("1 file or folder could not be read and was left out.");
    return QStringLiteral("%1 files or folders could not be read and were left out.").arg(count);
}
