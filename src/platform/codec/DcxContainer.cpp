/*
 * Reads, checks and writes DCX multi-page files. pageOffsets parses and checks the offset table
 * from the file's first bytes. pageBytes and readPage cut one page out, from its offset to the
 * next offset or to the end of the file. build lays out a new file with the whole table reserved.
 * appendPage adds a page in place when the table has room, and otherwise rewrites the file.
 * PageFile writes a new file page by page and fills in the table only in finish(), so every add
 * must come before finish.
 */
#include "platform/codec/DcxContainer.h"

#include "platform/codec/AtomicWrite.h"
#include "platform/codec/HeaderChecks.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cerrno>

#include <unistd.h>

namespace imaging::formats::dcx {
namespace {

QByteArray le32Bytes(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// Writes bytes at offset of the open file; false (errno set) when they did not all go.
bool writeAt(int fd, qint64 offset, const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        // pwrite writes at an explicit offset, so the file's own position is neither used nor
        // moved.
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(offset + done));
        // A write cut short by a signal is retried rather than reported.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of zero bytes sets no errno, so it is reported as a full disk to give the
            // caller a reason.
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        done += n;
    }
    return true;
}

} // namespace

Result<QList<qint64>> pageOffsets(const QByteArray &head, qint64 fileSize)
{
    // At least the magic number and the first table entry must be present.
    if (head.size() < 8 || header::le32(head, 0) != kMagic)
        return Result<QList<qint64>>::failure(QStringLiteral("This is not a DCX file."));
    QList<qint64> offsets;
    for (int i = 0; i < kMaxPages; ++i) {
        const int at = 4 + 4 * i;
        // A table with no zero entry within the bytes read cannot be told apart from a truncated
        // one.
        if (at + 4 > head.size())
            return Result<QList<qint64>>::failure(QStringLiteral("The DCX file is truncated: its page table has no end."));
        const qint64 offset = header::le32(head, at);
        if (offset == 0)
            break;
        offsets.append(offset);
    }
    if (offsets.isEmpty())
        return Result<QList<qint64>>::failure(QStringLiteral("The DCX file holds no pages."));
    // The table ends after the zero terminator, or with no terminator when all 1023 slots are
    // used. For example, 3 pages give 4 + 4 * 4 = 20 bytes.
    const qint64 tableEnd = 4 + 4 * qint64(offsets.size() + (offsets.size() < kMaxPages ? 1 : 0));
    for (int i = 0; i < offsets.size(); ++i) {
        // Each page must start past the table and leave at least 128 bytes before the end of the
        // file.
        if (offsets[i] < tableEnd || offsets[i] + 128 > fileSize)
            return Result<QList<qint64>>::failure(
                QStringLiteral("The DCX file is damaged: page %1 lies outside the file.").arg(i + 1));
        // Offsets must rise strictly, so that every page, measured to the next offset, has a
        // positive length.
        if (i > 0 && offsets[i] <= offsets[i - 1])
            return Result<QList<qint64>>::failure(
                QStringLiteral("The DCX file is damaged: its page table is out of order at page %1.").arg(i + 1));
    }
    return offsets;
}

Result<QByteArray> pageBytes(const QByteArray &file, int page)
{
    const Result<QList<qint64>> offsets = pageOffsets(file, file.size());
    if (!offsets)
        return offsets.status();
    if (page < 1 || page > offsets->size())
        return Result<QByteArray>::failure(QStringLiteral("Page %1 does not exist: the file has %2 pages.")
                                               .arg(page)
                                               .arg(offsets->size()));
    const qint64 start = (*offsets)[page - 1];
    const qint64 end = page < offsets->size() ? (*offsets)[page] : file.size();
    return file.mid(start, end - start);
}

Result<QByteArray> readPage(const QString &path, int page)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Result<QByteArray>::failure(QStringLiteral("The file \"%1\" cannot be read: %2.").arg(path, file.errorString()));
    // Only the header is read here; a file shorter than kFullHeaderSize gives a shorter head,
    // which pageOffsets checks.
    const Result<QList<qint64>> offsets = pageOffsets(file.read(kFullHeaderSize), file.size());
    if (!offsets)
        return offsets.status();
    if (page < 1 || page > offsets->size())
        return Result<QByteArray>::failure(QStringLiteral("Page %1 does not exist: the file has %2 pages.")
                                               .arg(page)
                                               .arg(offsets->size()));
    const qint64 start = (*offsets)[page - 1];
    // The last page runs to the end of the file.
    const qint64 end = page < offsets->size() ? (*offsets)[page] : file.size();
    // Read into a buffer of the page's own size: reading to a size grows a larger one.
    QByteArray bytes(end - start, Qt::Uninitialized);
    if (!file.seek(start) || file.read(bytes.data(), bytes.size()) != bytes.size())
        return Result<QByteArray>::failure(QStringLiteral("The file \"%1\" cannot be read: %2.").arg(path, file.errorString()));
    return bytes;
}

QByteArray build(const QList<QByteArray> &pcxPages)
{
    QByteArray out = le32Bytes(kMagic);
    out.append(QByteArray(kFullHeaderSize - 4, '\0'));
    // Pages past kMaxPages are left out.
    for (int i = 0; i < pcxPages.size() && i < kMaxPages; ++i) {
        // A page's offset is the output size just before its bytes are appended. The reserved
        // zeros after the last entry end the table.
        qToLittleEndian(quint32(out.size()), out.data() + 4 + 4 * i);
        out.append(pcxPages[i]);
    }
    return out;
}

Status appendPage(const QString &path, const QByteArray &pcx)
{
    QFile file(path);
    if (!QFileInfo::exists(path))
        return writeFileBytes(path, build({pcx}));
    if (!file.open(QIODevice::ReadWrite))
        return Status::failure(QStringLiteral("Cannot open \"%1\" to add a page: %2.").arg(path, file.errorString()));
    const QByteArray head = file.read(kFullHeaderSize);
    // A file that parses as a PCX header becomes page 1 of a new DCX, followed by the new page.
    if (header::pcxHeader(head).ok()) {
        file.close();
        QFile old(path);
        if (!old.open(QIODevice::ReadOnly))
            return Status::failure(QStringLiteral("Cannot read \"%1\": %2.").arg(path, old.errorString()));
        const QByteArray first = old.readAll();
        old.close();
        return writeFileBytes(path, build({first, pcx}));
    }
    const Result<QList<qint64>> offsets = pageOffsets(head, file.size());
    if (!offsets)
        return Status::failure(QStringLiteral("A page cannot be added to \"%1\": %2").arg(path, offsets.error()));
    const int count = int(offsets->size());
    if (count >= kMaxPages)
        return Status::failure(QStringLiteral("A DCX file holds at most %1 pages.").arg(kMaxPages));
    // slot is the table entry for the new page. It needs 8 bytes, for its offset and a zero
    // terminator, before the first page. For example, a table of 2 entries with the first page at
    // 16 gives slot 12, and 12 + 8 > 16 forces a rewrite.
    const qint64 slot = 4 + 4 * qint64(count);
    if (slot + 8 > offsets->first()) {
        // Another writer left no room in its table: lay the file out anew.
        file.seek(0);
        const QByteArray whole = file.readAll();
        QList<QByteArray> pages;
        for (int i = 1; i <= count; ++i) {
            const Result<QByteArray> p = pageBytes(whole, i);
            if (!p)
                return p.status();
            pages.append(*p);
        }
        pages.append(pcx);
        file.close();
        return writeFileBytes(path, build(pages));
    }
    // The page goes in first and its offset after, so a write that fails half-way leaves
    // a file that still reads as the pages it had.
    const qint64 end = file.size();
    // Offsets are 32-bit, so the new page must start below 2^32 after the file's current end.
    if (end > 0xffffffffLL - pcx.size())
        return Status::failure(QStringLiteral("The DCX file \"%1\" is too large to add a page.").arg(path));
    // The zero written after the new offset ends the table.
    if (!writeAt(file.handle(), end, pcx) || !writeAt(file.handle(), slot, le32Bytes(quint32(end)) + le32Bytes(0)))
        return writeFailure(path, errno);
    return {};
}

Status PageFile::add(const QByteArray &pcx)
{
    if (m_offsets.size() >= kMaxPages)
        return Status::failure(QStringLiteral("A DCX file holds at most %1 pages.").arg(kMaxPages));
    // The first add writes the magic number and a table of zeros before any page.
    if (m_end == 0) {
        if (Status s = m_out.write(le32Bytes(kMagic) + QByteArray(kFullHeaderSize - 4, '\0')); !s)
            return s;
        m_end = kFullHeaderSize;
    }
    if (m_end > 0xffffffffLL - pcx.size())
        return Status::failure(QStringLiteral("The DCX file \"%1\" is too large to add a page.").arg(m_out.target()));
    if (Status s = m_out.write(pcx); !s)
        return s;
    // The offset is recorded before m_end advances, so it is the page's start.
    m_offsets.append(quint32(m_end));
    m_end += pcx.size();
    return {};
}

Status PageFile::finish()
{
    QByteArray table;
    for (const quint32 offset : m_offsets)
        table += le32Bytes(offset);
    // The table is written over the reserved zeros at byte 4. The zeros after the last offset stay
    // as its terminator.
    if (!writeAt(m_out.descriptor(), 4, table))
        return writeFailure(m_out.target(), errno);
    return {};
}

} // namespace imaging::formats::dcx
