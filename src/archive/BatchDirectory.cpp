#include "archive/BatchDirectory.h"

#include "archive/WireText.h"
#include "platform/codec/AtomicWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
        text += toWire(line) + "\r\n";   // the batch sender puts these values on the wire as they are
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
        lines.append(fromWire(line));
    }
    return lines;
}

Status writeWhole(const QString &path, const QByteArray &bytes)
{
    return imaging::replaceFileContents(path, bytes);
}

namespace {

Status systemFailure(const QString &path)
{
    return Status::failure(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path),
                                                        QString::fromLocal8Bit(std::strerror(errno))));
}

// Copies the open source into the new target; false with errno set when a step fails.
bool copyInto(int from, int to)
{
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to, buffer.data() + done, size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                if (put == 0)
                    errno = ENOSPC;
                return false;
            }
            done += put;
        }
    }
}

// Makes the entries of folder reach the disk; false with errno set when it cannot.
bool syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return synced;
}

} // namespace

Status moveFile(const QString &source, const QString &target)
{
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
    if (::rename(from.constData(), to.constData()) == 0)
        return {};
    if (errno != EXDEV)
        return systemFailure(source);
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return systemFailure(source);
    struct stat info {};
    const int out = ::fstat(in, &info) == 0 ? ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600) : -1;
    if (out < 0) {
        const Status failed = systemFailure(target);
        ::close(in);
        return failed;
    }
    // The copy keeps the file's mode, as a move does; the source goes only once every byte
    // is on the disk.
    bool copied = copyInto(in, out);
    if (copied && ::fchown(out, uid_t(-1), info.st_gid) != 0) {
        // A group the user may not give keeps the user's own.
    }
    copied = copied && ::fchmod(out, info.st_mode & 07777) == 0 && ::fsync(out) == 0;
    const Status failed = copied ? Status{} : systemFailure(target);
    copied = ::close(out) == 0 && copied;
    ::close(in);
    if (!copied) {
        const Status why = failed.ok() ? systemFailure(target) : failed;
        ::unlink(to.constData());
        return why;
    }
    // The copy's name in its folder, and that folder's own entry in its parent (a batch
    // folder made just before), are on the disk too before the only other copy goes.
    const QString folder = QFileInfo(target).absolutePath();
    for (const QString &entries : {folder, QFileInfo(folder).absolutePath()}) {
        if (!syncFolder(entries)) {
            const Status why = systemFailure(entries);
            ::unlink(to.constData());
            return why;
        }
    }
    if (::unlink(from.constData()) != 0) {
        const Status why = systemFailure(source);
        ::unlink(to.constData());
        return why;
    }
    return {};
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
