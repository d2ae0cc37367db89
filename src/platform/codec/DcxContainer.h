#pragma once

#include "platform/base/Result.h"

#include <QByteArray>
#include <QList>

namespace imaging {
class FileReplacement;
}

// DCX: a 4-byte magic number, a table of up to 1023 page offsets ended by a zero, then
// one PCX file per page. Files written here reserve the whole table (4100 bytes), so a
// page is appended by writing its PCX at the end and one offset into the table: adding
// page after page stays linear however many pages the file has.
namespace imaging::formats::dcx {

constexpr quint32 kMagic = 987654321;
constexpr int kMaxPages = 1023;
constexpr int kFullHeaderSize = 4 + 4 * (kMaxPages + 1);

// The page offsets of a DCX file, checked against its size: at least one page, every
// offset past the table and within the file, in ascending order.
Result<QList<qint64>> pageOffsets(const QByteArray &head, qint64 fileSize);

// The PCX bytes of page (1-based) of a whole DCX file.
Result<QByteArray> pageBytes(const QByteArray &file, int page);

// The PCX bytes of page (1-based) of the DCX file at path, reading only that page.
Result<QByteArray> readPage(const QString &path, int page);

// A DCX file holding the given PCX pages, with the full table reserved.
QByteArray build(const QList<QByteArray> &pcxPages);

// Adds a PCX page to path. An existing DCX gets the page after its last; an existing PCX
// becomes page 1 of a new DCX; a missing file becomes a one-page DCX.
Status appendPage(const QString &path, const QByteArray &pcx);

// A new DCX written page after page through out: the whole table is reserved first, each
// page goes after the last, and the table is filled in once the last page is written.
class PageFile {
public:
    explicit PageFile(FileReplacement &out) : m_out(out) {}
    Status add(const QByteArray &pcx);
    Status finish();

private:
    FileReplacement &m_out;
    QList<quint32> m_offsets;
    qint64 m_end = 0;
};

} // namespace imaging::formats::dcx
