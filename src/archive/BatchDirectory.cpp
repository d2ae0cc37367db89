#include "archive/BatchDirectory.h"

#include "platform/codec/AtomicWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace archive::batch {

FileRole roleOf(const QString &fileName)
{
    const QString upper = fileName.toUpper();
    if (upper == kMarkerName)
        return FileRole::Marker;
    if (upper.endsWith(kDocumentSuffix))
        return FileRole::Document;
    if (upper.endsWith(kIndexSuffix))
        return FileRole::IndexFile;
    return FileRole::Other;
}

bool isSafeName(const QString &achId)
{
    if (achId.isEmpty() || achId == QLatin1String(".") || achId.contains(QLatin1String("..")))
        return false;
    for (const QChar c : achId) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QByteArray indexFileText(const QString &ops, const QString &achId, const QString &parm1, const QString &parm2)
{
    QByteArray text;
    for (const QString &line : {ops, achId, parm1, parm2})
        text += line.toLatin1() + "\r\n";
    return text;
}

QStringList readIndexLines(const QString &path, bool *ok, int maxLines)
{
    QStringList lines;
    QFile file(path);
    *ok = file.open(QIODevice::ReadOnly);
    if (!*ok)
        return lines;
    // A file that breaks off mid-read ends the loop like its end does.
    while (lines.size() < maxLines && !file.atEnd()) {
        QByteArray line = file.readLine(4096);
        if (line.isEmpty() && file.error() != QFileDevice::NoError) {
            *ok = false;
            break;
        }
        if (line.endsWith('\n'))
            line.chop(1);
        if (line.endsWith('\r'))
            line.chop(1);
        lines.append(QString::fromLatin1(line));
    }
    return lines;
}

Status writeWhole(const QString &path, const QByteArray &bytes)
{
    return imaging::replaceFileContents(path, bytes);
}

QStringList subFolders(const QString &root, bool *ok)
{
    const QDir dir(root);
    const bool readable = dir.exists() && dir.isReadable();
    if (ok)
        *ok = readable;
    if (!readable)
        return {};
    return dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden, QDir::Name);
}

Removal removeSentFiles(const QString &root, const QString &folder, const QStringList &files)
{
    const QFileInfo info(folder);
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (info.isSymLink() || !info.isDir() || parent.isEmpty() || parent != QFileInfo(root).canonicalFilePath())
        return Removal::Failed;
    const QDir dir(folder);
    for (const QString &name : files) {
        const QString path = dir.filePath(name);
        if (!QFile::remove(path) && (QFileInfo::exists(path) || QFileInfo(path).isSymLink()))
            return Removal::Failed;
    }
    // Removes the folder only when it is empty.
    return QDir(root).rmdir(info.fileName()) ? Removal::FolderGone : Removal::FolderKept;
}

} // namespace archive::batch
