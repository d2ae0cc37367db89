#include "collections/FolderWalk.h"

#include "platform/base/ReadableFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

void walkFolder(const FolderWalk &walker, const QString &path, QSet<QString> &walked)
{
    const QFileInfo info(path);
    const QString identity = info.canonicalFilePath();
    if (identity.isEmpty() || walked.contains(identity))
        return;
    walked.insert(identity);
    QDir folder(path);
    if (!folder.isReadable())
        return;
    const QString shownPath = QDir::cleanPath(folder.absolutePath());
    if (walker.enterFolder)
        walker.enterFolder(shownPath);
    const QDir::SortFlags order = QDir::Name | QDir::IgnoreCase;
    if (walker.file) {
        for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System, order)) {
            if ((!walker.wanted || walker.wanted(name)) && isReadableRegularFile(folder.filePath(name)))
                walker.file(shownPath, name);
        }
    }
    for (const QString &name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, order))
        walkFolder(walker, folder.filePath(name), walked);
}

} // namespace

void FolderWalk::walk(const QString &root) const
{
    QSet<QString> walked;
    walkFolder(*this, root, walked);
}
