#include "platform/codec/AtomicWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace imaging {
namespace {

// Links lead to links at most this deep (the system's own limit is of this order).
constexpr int kMaxLinks = 40;
// The piece in which a file is copied when a save writes in place.
constexpr size_t kCopyPiece = 1 << 20;

std::atomic<bool> g_stopped{false};

const QString kTemporaryTaken = QStringLiteral(
    "The file \"%1\" was not saved: another user put a file of their own in the place of the one the save wrote.");
const QString kTemporaryRemoved = QStringLiteral(
    "The file \"%1\" was not saved: another user moved the file the save wrote to \"%2\". It was removed from there.");
const QString kTemporaryLeft = QStringLiteral(
    "The file \"%1\" was not saved: another user moved the file the save wrote to \"%2\", where it cannot be "
    "removed. It was emptied: nothing of the document is left in it.");
const QString kChangedMeanwhile = QStringLiteral(
    "The file \"%1\" was not saved: another program changed, moved or replaced it while it was being saved. "
    "Save again to choose what to do.");
const QString kNotTheOpenedFile = QStringLiteral(
    "The file \"%1\" was not saved: its folder takes no new file, and the file under its name is no longer the one "
    "you opened.");

QString reason(int errnum)
{
    return QString::fromLocal8Bit(std::strerror(errnum));
}

Status missingFolder(const QString &folder)
{
    return Status::failure(QStringLiteral("The folder %1 does not exist.").arg(folder));
}

Status cannotWriteIn(const QString &folder, int errnum)
{
    // A folder of the system's own (/proc) is there, yet says there is no such file.
    const QString why = errnum == ENOENT ? QStringLiteral("its file system takes no new files") : reason(errnum);
    return Status::failure(QStringLiteral("Cannot write in the folder %1: %2.").arg(folder, why));
}

Status notOnDisk(const QString &target, int errnum)
{
    return Status::failure(QStringLiteral("The file \"%1\" could not be written to the disk: %2.").arg(target, reason(errnum)));
}

// Whether a write gives up once the program is ending (putting a file back does not).
enum class Stop { Honoured, Ignored };

// Writes all of data to fd (at its offset); 0 when done, else the system's error number.
int writeAll(int fd, const char *data, qint64 size, Stop stop = Stop::Honoured)
{
    while (size > 0) {
        if (stop == Stop::Honoured && replacementsStopped())
            return ECANCELED;
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes nothing and gives no reason can only mean the disk is full.
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        data += n;
        size -= n;
    }
    return 0;
}

// Copies the whole of from into to, which is emptied first; 0 when done, else the system's
// error number.
int copyWhole(int from, int to, Stop stop = Stop::Honoured)
{
    if (::ftruncate(to, 0) != 0 || ::lseek(to, 0, SEEK_SET) != 0)
        return errno;
    std::vector<char> piece(kCopyPiece);
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(from, piece.data(), piece.size(), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return 0;
        if (const int error = writeAll(to, piece.data(), n, stop))
            return error;
        at += n;
    }
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes name only while it still names the file open as fd: in a folder others may write
// in, the name may have been given to another file meanwhile.
void removeIfStillOurs(const QString &name, int fd)
{
    const QByteArray path = QFile::encodeName(name);
    struct stat named {}, ours {};
    if (::lstat(path.constData(), &named) == 0 && ::fstat(fd, &ours) == 0 && sameFile(named, ours))
        ::unlink(path.constData());
}

// A new file under a short name of its own in folder (prefix, six random letters), made
// with O_EXCL and readable and writable by its owner alone; its descriptor, or -1 with
// errno set.
int createExclusive(const QString &folder, const QString &prefix, QString &name)
{
    QByteArray path = QFile::encodeName(QDir(folder).filePath(prefix + QStringLiteral("XXXXXX")));
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd >= 0)
        name = QFile::decodeName(path);
    return fd;
}

bool isMemberOf(gid_t group)
{
    if (::getegid() == group)
        return true;
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(size_t(std::max(count, 0)));
    if (count <= 0 || ::getgroups(count, groups.data()) != count)
        return false;
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

// The permissions, owner and group a file has, or a file as it was opened had.
struct Ownership {
    mode_t permissions;
    uid_t owner;
    gid_t group;
};

std::optional<Ownership> ownershipOf(const QString &file, const std::optional<FileAsOpened> &asOpened)
{
    struct stat old {};
    const bool there = ::stat(QFile::encodeName(file).constData(), &old) == 0 && S_ISREG(old.st_mode);
    if (asOpened) {
        Ownership opened{mode_t(asOpened->permissions), uid_t(asOpened->owner), gid_t(asOpened->group)};
        // Permissions taken away from the very file since it was opened stay away.
        if (there && quint64(old.st_dev) == asOpened->stamp.device && quint64(old.st_ino) == asOpened->stamp.inode)
            opened.permissions &= old.st_mode & 07777;
        return opened;
    }
    if (!there)
        return std::nullopt;
    return Ownership{mode_t(old.st_mode & 07777), old.st_uid, old.st_gid};
}

// Where the file open as fd is named now, as the system tells it; empty when it has no
// name any more (or the system does not tell).
QString currentName(int fd)
{
    const QByteArray link = QByteArray("/proc/self/fd/") + QByteArray::number(fd);
    std::vector<char> name(4096);
    const ssize_t length = ::readlink(link.constData(), name.data(), name.size());
    if (length <= 0 || size_t(length) >= name.size())
        return {};
    const QString path = QFile::decodeName(QByteArray(name.data(), int(length)));
    struct stat named {}, ours {};
    const QByteArray encoded = QFile::encodeName(path);
    if (::lstat(encoded.constData(), &named) != 0 || ::fstat(fd, &ours) != 0 || !sameFile(named, ours))
        return {};
    return path;
}

QString groupName(gid_t group)
{
    std::vector<char> buffer(4096);
    struct group entry {};
    struct group *found = nullptr;
    if (::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->gr_name);
    return QString::number(group);
}

} // namespace

QString writeTarget(const QString &path)
{
    QString current = path;
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            return current;
        current = info.symLinkTarget();
    }
    return current;
}

mode_t newFileMode()
{
    // The umask can only be read by setting it, which would race with other threads making
    // files; the system shows it here since Linux 4.7.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(0666 & ~mask);
            }
        }
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mode_t(0666 & ~mask);
}

void stopReplacements()
{
    g_stopped = true;
}

bool replacementsStopped()
{
    return g_stopped.load();
}

void resumeReplacements()
{
    g_stopped = false;
}

Status writeFailure(const QString &path, int errnum)
{
    return Status::failure(QStringLiteral("The file \"%1\" could not be written: %2.").arg(path, reason(errnum)));
}

Status writeFileBytes(const QString &path, const QByteArray &bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return writeFailure(path, errno);
    if (const int error = writeAll(fd, bytes.constData(), bytes.size())) {
        ::close(fd);
        return writeFailure(path, error);
    }
    if (::close(fd) != 0)
        return writeFailure(path, errno);
    return {};
}

std::optional<QString> groupASaveWouldDrop(const QString &target, const std::optional<FileAsOpened> &asOpened)
{
    const QString file = writeTarget(target);
    const std::optional<Ownership> old = ownershipOf(file, asOpened);
    if (!old)
        return std::nullopt;
    // Where no new file can be made beside the target, it is written in place and keeps all.
    const QByteArray folder = QFile::encodeName(QFileInfo(file).absolutePath());
    if (::access(folder.constData(), W_OK | X_OK) != 0)
        return std::nullopt;
    if (::geteuid() == 0 || isMemberOf(old->group))
        return std::nullopt;
    return groupName(old->group);
}

FileReplacement::FileReplacement(QString target, ReplacementRules rules)
    : m_target(std::move(target)), m_rules(rules)
{
}

FileReplacement::~FileReplacement()
{
    giveUp();
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_targetFd >= 0)
        ::close(m_targetFd);
}

void FileReplacement::giveUp()
{
    if (!m_temporary.isEmpty() && m_fd >= 0)
        removeIfStillOurs(m_temporary, m_fd);
    m_temporary.clear();
}

Status FileReplacement::fail(Status failure)
{
    m_failure = std::move(failure);
    giveUp();
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    if (m_targetFd >= 0)
        ::close(std::exchange(m_targetFd, -1));
    return m_failure;
}

Status FileReplacement::open()
{
    const QFileInfo file(writeTarget(m_target));
    if (file.isDir())
        return m_failure = Status::failure(QStringLiteral("%1 is a folder, not a file.").arg(m_target));
    const QString folder = file.absolutePath();
    // A short name in the target's own folder, whatever the length of the target's name, so
    // the finished file replaces the target in one step.
    m_fd = createExclusive(folder, QStringLiteral(".TEMPSAVE."), m_temporary);
    if (m_fd >= 0)
        return m_failure = {};
    const int error = errno;
    if ((error == EACCES || error == EPERM) && m_rules.noNewFile == NoNewFile::WriteInPlace)
        return openInPlace(error, folder);
    if (m_rules.names == FailureNames::File)
        return m_failure = writeFailure(m_target, error);
    if (error == ENOENT && !QFileInfo(folder).isDir())
        return m_failure = missingFolder(folder);
    return m_failure = cannotWriteIn(folder, error);
}

Status FileReplacement::openInPlace(int folderError, const QString &folder)
{
    const QString file = writeTarget(m_target);
    const Status refused = m_rules.names == FailureNames::File ? writeFailure(m_target, folderError)
                                                               : cannotWriteIn(folder, folderError);
    // The target itself must take the new content, and give its old content to be kept.
    m_targetFd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    if (m_targetFd < 0 || ::fstat(m_targetFd, &info) != 0 || !S_ISREG(info.st_mode))
        return fail(refused);
    // Written in place, a file keeps its own permissions and group: only the very file that
    // was opened is.
    if (m_rules.replaced && m_rules.replaced->asOpened) {
        const FileStamp &opened = m_rules.replaced->asOpened->stamp;
        if (quint64(info.st_dev) != opened.device || quint64(info.st_ino) != opened.inode)
            return fail(Status::failure(kNotTheOpenedFile.arg(m_target)));
    }
    // The new content is made whole first, in the working folder, while the target (which
    // may be the very file its pages are read from) stays as it is.
    m_fd = m_rules.workingFolder.isEmpty() ? -1 : createExclusive(m_rules.workingFolder, QStringLiteral(".TEMPSAVE."), m_temporary);
    if (m_fd < 0)
        return fail(refused);
    m_inPlace = true;
    return m_failure = {};
}

Status FileReplacement::usable() const
{
    if (m_failure.ok() && m_fd < 0)
        return Status::failure(QStringLiteral("The file \"%1\" is not open for writing.").arg(m_target));
    return m_failure;
}

Status FileReplacement::write(QByteArrayView bytes)
{
    if (Status s = usable(); !s)
        return s;
    if (const int error = writeAll(m_fd, bytes.data(), bytes.size()))
        return fail(writeFailure(m_target, error));
    return m_failure;
}

Status FileReplacement::commit()
{
    if (Status s = usable(); !s)
        return s;
    if (replacementsStopped())
        return fail(writeFailure(m_target, ECANCELED));
    struct stat written {};
    if (::fstat(m_fd, &written) != 0)
        return fail(writeFailure(m_target, errno));
    if (written.st_size <= 0 && m_rules.empty == EmptyFile::Refused)
        return fail(Status::failure(QStringLiteral("Nothing was written to %1.").arg(m_target)));
    m_failure = m_inPlace ? commitInPlace() : commitBeside();
    return m_failure;
}

Status FileReplacement::takeTheTargetsOwnership(const QString &file)
{
    // The file the user opened gives its own, never whatever now stands under its name.
    const std::optional<Ownership> old = ownershipOf(file, m_rules.replaced ? m_rules.replaced->asOpened : std::nullopt);
    if (!old) {
        ::fchmod(m_fd, newFileMode());
        return {};
    }
    struct stat ours {};
    ::fstat(m_fd, &ours);
    // The owner where the user may give it (root may), else at least the group: its members
    // keep their access. The permissions come after, as a change of owner clears some.
    if ((ours.st_uid != old->owner || ours.st_gid != old->group) && ::fchown(m_fd, old->owner, old->group) != 0
        && ours.st_gid != old->group && ::fchown(m_fd, uid_t(-1), old->group) != 0) {
        const int error = errno;
        if (m_rules.groupLoss == GroupLoss::Refused)
            return Status::failure(QStringLiteral("The file \"%1\" was not replaced: the new file could not be given "
                                                  "its group \"%2\" (%3).")
                                       .arg(m_target, groupName(old->group), reason(error)));
    }
    ::fchmod(m_fd, old->permissions);
    return {};
}

Status FileReplacement::targetAsItWas() const
{
    if (!m_rules.replaced)
        return {};
    const std::optional<FileStamp> now = stampOf(m_target);
    const std::optional<FileStamp> &then = m_rules.replaced->leadsTo;
    const bool same = now && then ? sameFileUnchanged(*now, *then) : !now && !then;
    return same ? Status() : Status::failure(kChangedMeanwhile.arg(m_target));
}

Status FileReplacement::temporaryTaken()
{
    // The descriptor still reaches the file the save wrote, wherever it was moved.
    const QString movedTo = currentName(m_fd);
    if (movedTo.isEmpty() || movedTo == m_temporary)
        return Status::failure(kTemporaryTaken.arg(m_target));
    if (::unlink(QFile::encodeName(movedTo).constData()) == 0)
        return Status::failure(kTemporaryRemoved.arg(m_target, movedTo));
    // Left where it cannot be removed, it keeps nothing of the document.
    ::ftruncate(m_fd, 0);
    return Status::failure(kTemporaryLeft.arg(m_target, movedTo));
}

Status FileReplacement::commitBeside()
{
    const QString file = writeTarget(m_target);
    // Whole, the file takes the target's owner and permissions, and reaches the disk with
    // them before it takes the target's place.
    if (Status owned = takeTheTargetsOwnership(file); !owned)
        return fail(owned);
    if (::fsync(m_fd) != 0)
        return fail(notOnDisk(m_target, errno));
    // In a folder others may write in, another user may have put a file of their own under
    // the temporary name, or moved the save's file away: that file never takes the target's
    // place, and the save's own goes where it can.
    const QByteArray from = QFile::encodeName(m_temporary);
    struct stat named {}, ours {};
    if (::lstat(from.constData(), &named) != 0 || ::fstat(m_fd, &ours) != 0 || !sameFile(named, ours))
        return fail(temporaryTaken());
    // The name still leads to what the user agreed to replace.
    if (Status same = targetAsItWas(); !same)
        return fail(same);
    // rename(2) replaces the file in one step; QFile::rename refuses an existing target.
    const QByteArray to = QFile::encodeName(file);
    if (std::rename(from.constData(), to.constData()) != 0) {
        // Moved away between the look and the rename.
        if (errno == ENOENT && QFileInfo(QFileInfo(file).absolutePath()).isDir())
            return fail(temporaryTaken());
        return fail(Status::failure(QStringLiteral("The file \"%1\" could not be replaced: %2.").arg(m_target, reason(errno))));
    }
    m_temporary.clear();
    // The same may have happened between the look and the rename.
    if (::stat(to.constData(), &named) != 0 || !sameFile(named, ours))
        return Status::failure(kTemporaryTaken.arg(m_target));
    // The new name is only lasting once the folder is; a folder that cannot be flushed (some
    // file systems refuse) still has the whole file under one name or the other.
    const int folder = ::open(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return {};
}

Status FileReplacement::commitInPlace()
{
    if (Status same = targetAsItWas(); !same)
        return fail(same);
    // The old content is kept on the disk first, where it can be put back from.
    QString kept;
    const int backup = createExclusive(m_rules.workingFolder, QStringLiteral(".KEPT."), kept);
    const int keptError = backup < 0 ? errno : copyWhole(m_targetFd, backup, Stop::Ignored);
    if (keptError != 0 || ::fsync(backup) != 0) {
        const int error = keptError != 0 ? keptError : errno;
        if (backup >= 0) {
            ::unlink(QFile::encodeName(kept).constData());
            ::close(backup);
        }
        return fail(Status::failure(QStringLiteral("The file \"%1\" was not written: its old content could not be kept "
                                                   "safe while it was (%2).")
                                        .arg(m_target, reason(error))));
    }
    int error = copyWhole(m_fd, m_targetFd);
    if (error == 0 && ::fsync(m_targetFd) != 0)
        error = errno;
    if (error == 0) {
        ::unlink(QFile::encodeName(kept).constData());
        ::close(backup);
        giveUp();
        return {};
    }
    const QString failed = QStringLiteral("The file \"%1\" could not be written: %2.").arg(m_target, reason(error));
    // Put back as it was, even when the program is ending.
    const bool restored = copyWhole(backup, m_targetFd, Stop::Ignored) == 0 && ::fsync(m_targetFd) == 0;
    ::close(backup);
    if (restored) {
        ::unlink(QFile::encodeName(kept).constData());
        return fail(Status::failure(failed + QStringLiteral(" Its old content was put back.")));
    }
    return fail(Status::failure(failed + QStringLiteral(" Its old content is kept in \"%1\".").arg(kept)));
}

Status writeAtomically(const QString &target, const std::function<Status(FileReplacement &out)> &write,
                       const ReplacementRules &rules)
{
    FileReplacement out(target, rules);
    if (Status opened = out.open(); !opened)
        return opened;
    if (Status written = write(out); !written)
        return written;
    return out.commit();
}

Status writeParts(FileReplacement &out, const std::function<QByteArray()> &next)
{
    for (QByteArray part = next(); !part.isEmpty(); part = next()) {
        if (Status written = out.write(part); !written)
            return written;
    }
    return {};
}

Status replaceFileContents(const QString &target, QByteArrayView bytes)
{
    FileReplacement file(target);
    if (Status opened = file.open(); !opened)
        return opened;
    if (Status written = file.write(bytes); !written)
        return written;
    return file.commit();
}

} // namespace imaging
