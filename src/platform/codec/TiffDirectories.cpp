#include "platform/codec/TiffDirectories.h"

#include "platform/codec/TiffHandle.h"

#include <QFile>

#include <limits>
#include <unordered_set>

#include <fcntl.h>
#include <unistd.h>

namespace imaging::tiff {
namespace {

// libtiff's own limit on the pages of one file.
constexpr size_t kMaxPages = 1048576;
// libtiff refuses a directory of more entries than this.
constexpr quint64 kMaxEntriesRead = 4096;

quint64 number(const uchar *bytes, int count, bool littleEndian)
{
    quint64 value = 0;
    for (int i = 0; i < count; ++i)
        value |= quint64(bytes[littleEndian ? i : count - 1 - i]) << (8 * i);
    return value;
}

// The annotation block an entry table (tableBytes of entries read from readAt) names: the
// first entry of the annotation tag whose values are single bytes, held in the entry when
// they fit there.
Directories::Block annotationBlock(const std::vector<uchar> &table, quint64 tableBytes, quint64 readAt, const Directories &d)
{
    const int countBytes = d.bigTiff ? 8 : 4;
    const int valueAt = 4 + countBytes;
    for (quint64 at = 0; at + quint64(d.entryBytes()) <= tableBytes; at += quint64(d.entryBytes())) {
        const uchar *entry = table.data() + at;
        if (number(entry, 2, d.littleEndian) != quint64(kAnnotationTag))
            continue;
        switch (number(entry + 2, 2, d.littleEndian)) {
        case TIFF_BYTE: case TIFF_ASCII: case TIFF_SBYTE: case TIFF_UNDEFINED: break;
        default: return {};
        }
        const quint64 bytes = number(entry + 4, countBytes, d.littleEndian);
        if (bytes <= quint64(d.offsetBytes()))
            return {readAt + at + quint64(valueAt), bytes};
        return {number(entry + valueAt, d.offsetBytes(), d.littleEndian), bytes};
    }
    return {};
}

// The first value of an entry, when it lies in the entry itself (a short list of small
// numbers); nullopt when it lies elsewhere or is of another type.
std::optional<quint64> inlineValue(const uchar *entry, const Directories &d)
{
    const int countBytes = d.bigTiff ? 8 : 4;
    const quint64 count = number(entry + 4, countBytes, d.littleEndian);
    int size = 0;
    switch (number(entry + 2, 2, d.littleEndian)) {
    case TIFF_BYTE: size = 1; break;
    case TIFF_SHORT: size = 2; break;
    case TIFF_LONG: size = 4; break;
    default: return std::nullopt;
    }
    if (count == 0 || count > quint64(d.offsetBytes() / size))
        return std::nullopt;
    return number(entry + 4 + countBytes, size, d.littleEndian);
}

// How the page of an entry table is stored. The bits of a page of several samples lie
// outside their entry: the first is read from where they lie.
PageForm pageForm(int fd, const std::vector<uchar> &table, quint64 tableBytes, const Directories &d)
{
    PageForm form;
    form.bitsPerSample = 1;   // TIFF's default
    for (quint64 at = 0; at + quint64(d.entryBytes()) <= tableBytes; at += quint64(d.entryBytes())) {
        const uchar *entry = table.data() + at;
        const quint64 tag = number(entry, 2, d.littleEndian);
        const std::optional<quint64> value = inlineValue(entry, d);
        switch (tag) {
        case TIFFTAG_BITSPERSAMPLE:
            if (value) {
                form.bitsPerSample = int(*value);
            } else {
                const std::optional<quint64> first = number(entry + 2, 2, d.littleEndian) == TIFF_SHORT
                    ? readNumber(fd, number(entry + 4 + (d.bigTiff ? 8 : 4), d.offsetBytes(), d.littleEndian), 2, d.littleEndian)
                    : std::nullopt;
                form.bitsPerSample = first ? int(*first) : 0;
            }
            break;
        case TIFFTAG_SAMPLESPERPIXEL: form.samplesPerPixel = value ? int(*value) : 0; break;
        case TIFFTAG_PHOTOMETRIC: form.photometric = value ? int(*value) : -1; break;
        case TIFFTAG_COMPRESSION: form.compression = value ? int(*value) : 0; break;
        case TIFFTAG_GROUP3OPTIONS: form.group3TwoD = value && (*value & GROUP3OPT_2DENCODING); break;
        case TIFFTAG_TILEWIDTH: form.plainStrips = false; break;
        case TIFFTAG_PLANARCONFIG: form.plainStrips = form.plainStrips && value == quint64(PLANARCONFIG_CONTIG); break;
        case TIFFTAG_FILLORDER: form.plainStrips = form.plainStrips && value == quint64(FILLORDER_MSB2LSB); break;
        default: break;
        }
    }
    // A page of unknown depth is not said to be of any.
    if (form.samplesPerPixel <= 0)
        form.bitsPerSample = 0;
    return form;
}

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
    return number(buffer, bytes, littleEndian);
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
        next = addDirectory(fd, fileSize, *next, d);
        if (!next) {
            d.ending = Directories::Ending::LeadsOutside;
            return d;
        }
    }
    if (!next)
        d.ending = Directories::Ending::LeadsOutside;
    return d;
}

std::optional<quint64> addDirectory(int fd, qint64 fileSize, quint64 offset, Directories &d)
{
    const std::optional<quint64> entries = readNumber(fd, offset, d.countBytes(), d.littleEndian);
    if (!entries || *entries > quint64(fileSize) / quint64(d.entryBytes()))
        return std::nullopt;
    const quint64 tableAt = offset + quint64(d.countBytes());
    const quint64 linkAt = tableAt + *entries * quint64(d.entryBytes());
    // A directory cut off by the end of the file is no page that can be read.
    if (linkAt + quint64(d.offsetBytes()) > quint64(fileSize))
        return std::nullopt;
    // The entries and the link in one read; libtiff reads no directory of more entries,
    // and for one of those only the link is read.
    const quint64 tableBytes = (*entries <= kMaxEntriesRead ? *entries * quint64(d.entryBytes()) : 0) + quint64(d.offsetBytes());
    std::vector<uchar> table(tableBytes);
    const quint64 readAt = linkAt + quint64(d.offsetBytes()) - tableBytes;
    if (::pread(fd, table.data(), table.size(), off_t(readAt)) != ssize_t(table.size()))
        return std::nullopt;
    d.offsets.push_back(offset);
    d.annotations.push_back(annotationBlock(table, tableBytes - quint64(d.offsetBytes()), readAt, d));
    d.forms.push_back(*entries <= kMaxEntriesRead ? pageForm(fd, table, tableBytes - quint64(d.offsetBytes()), d) : PageForm{});
    d.lastLinkAt = linkAt;
    return number(table.data() + (tableBytes - quint64(d.offsetBytes())), d.offsetBytes(), d.littleEndian);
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
