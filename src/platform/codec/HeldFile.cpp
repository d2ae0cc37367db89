/*
 * Opens a file once and keeps its descriptor and its stamp from that moment, then picks a name to
 * read it by: the descriptor's /proc entry when that reaches the same unchanged file, otherwise
 * the path itself. Each later read compares the descriptor's current stamp with the opened one
 * and, when reading by path, whether the path still names that file. The ImageCodec reads go
 * through the header's read template, and named() turns the /proc name in their messages back into
 * the path.
 */
#include "platform/codec/HeldFile.h"

#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace imaging {
namespace {

const QString kChanged = QStringLiteral(
    "The file \"%1\" was written over by another program after it was opened: the pages it held then are no "
    "longer in it.");
const QString kGone = QStringLiteral(
    "The file \"%1\" was moved, deleted or replaced after it was opened, and its pages cannot be reached.");

} // namespace

HeldFile::HeldFile(const QString &path) : m_path(path) {}

HeldFile::~HeldFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::shared_ptr<const HeldFile> HeldFile::open(const QString &path, const QString &knownAs)
{
    // The file opened is path, but every message names knownAs when it is given.
    std::shared_ptr<HeldFile> file(new HeldFile(knownAs.isEmpty() ? path : knownAs));
    if (path.trimmed().isEmpty()) {
        file->m_openError = QStringLiteral("No file name was given.");
        return file;
    }
    // Only a regular file is held: a pipe under an image's name is not even opened (opening
    // one wakes its writer), and the open does not block should one take its name meanwhile.
    const QByteArray name = QFile::encodeName(path);
    struct stat named;
    // A stat that fails, as for a missing file, falls through to the open, whose errno gives the
    // reason.
    if (::stat(name.constData(), &named) == 0 && !S_ISREG(named.st_mode)) {
        file->m_openError = S_ISDIR(named.st_mode) ? QStringLiteral("\"%1\" is a folder, not an image file.").arg(path)
                                                   : QStringLiteral("\"%1\" is not an image file.").arg(path);
        return file;
    }
    // O_NONBLOCK keeps the open from waiting if a pipe took the name after the stat; the fstat
    // below then refuses it.
    file->m_fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file->m_fd < 0) {
        file->m_openError = errno == ENOENT
            ? QStringLiteral("The file \"%1\" does not exist.").arg(path)
            : QStringLiteral("The file \"%1\" cannot be read: %2.").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return file;
    }
    struct stat kind;
    const std::optional<FileAsOpened> opened = imaging::asOpened(file->m_fd);
    if (!opened || ::fstat(file->m_fd, &kind) != 0 || !S_ISREG(kind.st_mode)) {
        file->m_openError = opened && opened->stamp.isDir ? QStringLiteral("\"%1\" is a folder, not an image file.").arg(path)
                                                          : QStringLiteral("\"%1\" is not an image file.").arg(path);
        return file;
    }
    // m_opened is set only here, so it is filled exactly when m_openError stays empty.
    file->m_opened = opened;
    // The descriptor's own name reaches the held file even once its path names another one
    // or none. Without /proc the path itself is read, and only while it still names the file.
    const QString own = QStringLiteral("/proc/self/fd/%1").arg(file->m_fd);
    const std::optional<FileStamp> reached = stampOf(own);
    // A /proc name that does not match the opened stamp (no /proc, or another file) falls back to
    // m_path.
    file->m_readPath = reached && sameFileUnchanged(*reached, opened->stamp) ? own : file->m_path;
    return file;
}

Status HeldFile::check() const
{
    // Past this test m_opened is set, so dereferencing it below holds.
    if (!m_openError.isEmpty())
        return Status::failure(m_openError);
    const std::optional<FileStamp> now = stampOf(m_fd);
    // Stamping by descriptor catches a file written over in place even after it was renamed or
    // deleted.
    if (!now || !sameFileUnchanged(*now, m_opened->stamp))
        return Status::failure(kChanged.arg(m_path));
    // Only when reads go by path must the path still name the held file, since the reader opens it
    // anew.
    if (m_readPath == m_path && !isNamedBy(m_path))
        return Status::failure(kGone.arg(m_path));
    return {};
}

bool HeldFile::isNamedBy(const QString &path) const
{
    if (!m_openError.isEmpty())
        return false;
    const std::optional<FileStamp> named = stampOf(path);
    return named && sameFileUnchanged(*named, m_opened->stamp);
}

QString HeldFile::named(QString text) const
{
    if (m_readPath == m_path)
        return text;
    // "/proc/self/fd/7" but not the start of "/proc/self/fd/71".
    const QRegularExpression readName(QRegularExpression::escape(m_readPath) + QStringLiteral("(?![0-9])"));
    return text.replace(readName, m_path);
}

Result<int> HeldFile::pageCount() const
{
    return read<int>([](const QString &file) { return imaging::pageCount(file); });
}

Result<FileInfo> HeldFile::fileInfo(int page) const
{
    return read<FileInfo>([page](const QString &file) { return imaging::fileInfo(file, page); });
}

Result<DecodedPage> HeldFile::loadPage(const LoadRequest &request) const
{
    Result<DecodedPage> page = read<DecodedPage>([&](const QString &file) { return imaging::loadPage(file, request); });
    // The damage report may quote the /proc name the decoder was given.
    if (page && !page->damage.isEmpty())
        page->damage = named(page->damage);
    return page;
}

bool HeldFile::storesMoreThan8BitsPerSample() const
{
    // A failed check gives false, not a reason, and the read goes through m_readPath.
    return check().ok() && imaging::storesMoreThan8BitsPerSample(m_readPath);
}

} // namespace imaging
