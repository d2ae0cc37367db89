#include "platform/codec/TiffDirectories.h"

#include <QFile>

#include <limits>
#include <unordered_set>

#include <fcntl.h>
#include <unistd.h>

namespace imaging::tiff {
namespace {

// libtiff's own limit on the pages of one file.
constexpr size_t kMaxPages = 1048576;

FileFacts<std::shared_ptr<const Directories>> &cache()
{
    static FileFacts<std::shared_ptr<const Directories>> facts(32);
    return facts;
}

} // namespace

std::optional<quint64> readNumber(int fd, quint64 offset, int bytes, bool littleEndian)
{
    uchar buffer[8];
    if (offset > quint64(std::numeric_limits<off_t>::max()) || ::pread(fd, buffer, size_t(bytes), off_t(offset)) != bytes)
        return std::nullopt;
    quint64 value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= quint64(buffer[littleEndian ? i : bytes - 1 - i]) << (8 * i);
    return value;
}

Directories readDirectories(int fd, qint64 fileSize)
{
    Directories d;
    char head[8];
    if (::pread(fd, head, 8, 0) != 8
        || !((head[0] == 'I' && head[1] == 'I') || (head[0] == 'M' && head[1] == 'M'))) {
        d.ending = Directories::Ending::NotTiff;
        return d;
    }
    d.littleEndian = head[0] == 'I';
    const std::optional<quint64> version = readNumber(fd, 2, 2, d.littleEndian);
    if (version != 42u && version != 43u) {
        d.ending = Directories::Ending::NotTiff;
        return d;
    }
    d.bigTiff = *version == 43;
    d.lastLinkAt = d.bigTiff ? 8 : 4;
    std::optional<quint64> next = readNumber(fd, d.lastLinkAt, d.offsetBytes(), d.littleEndian);
    std::unordered_set<quint64> seen;
    while (next && *next != 0) {
        if (seen.count(*next) || seen.size() >= kMaxPages) {
            d.ending = Directories::Ending::Loops;
            return d;
        }
        seen.insert(*next);
        const std::optional<quint64> entries = readNumber(fd, *next, d.countBytes(), d.littleEndian);
        if (!entries || *entries > quint64(fileSize) / quint64(d.entryBytes())) {
            d.ending = Directories::Ending::LeadsOutside;
            return d;
        }
        const quint64 linkAt = *next + quint64(d.countBytes()) + *entries * quint64(d.entryBytes());
        // A directory cut off by the end of the file is no page that can be read.
        if (linkAt + quint64(d.offsetBytes()) > quint64(fileSize)) {
            d.ending = Directories::Ending::LeadsOutside;
            return d;
        }
        d.offsets.push_back(*next);
        d.lastLinkAt = linkAt;
        next = readNumber(fd, d.lastLinkAt, d.offsetBytes(), d.littleEndian);
    }
    if (!next)
        d.ending = Directories::Ending::LeadsOutside;
    return d;
}

std::shared_ptr<const Directories> directoriesOf(const QString &path, const FileStamp &stamp)
{
    if (std::optional<std::shared_ptr<const Directories>> known = cache().find(stamp))
        return *known;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    auto directories = std::make_shared<const Directories>(readDirectories(fd, stamp.size));
    const std::optional<FileStamp> now = stampOf(fd);
    ::close(fd);
    // A file that changed while it was read is read again next time.
    if (now && *now == stamp)
        cache().store(stamp, directories);
    return directories;
}

void rememberDirectories(const FileStamp &stamp, std::shared_ptr<const Directories> directories)
{
    cache().store(stamp, std::move(directories));
}

} // namespace imaging::tiff
