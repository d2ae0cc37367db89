#include "collections/AlbumRecord.h"

#include <cstring>

PackedRecord::PackedRecord(const AlbumRecord &record)
{
    const QByteArray path = record.path.toUtf8();
    const QByteArray page = record.page.toUtf8();
    const QByteArray remarks = record.remarks.toUtf8();
    const auto pathSize = quint32(path.size());
    const auto pageSize = quint32(page.size());
    // Allocated at its exact size: a million records leave no spare room behind.
    m_bytes = QByteArray(kHeader + path.size() + page.size() + remarks.size(), Qt::Uninitialized);
    char *out = m_bytes.data();
    std::memcpy(out, &pathSize, sizeof pathSize);
    std::memcpy(out + sizeof pathSize, &pageSize, sizeof pageSize);
    out += kHeader;
    std::memcpy(out, path.constData(), size_t(path.size()));
    out += path.size();
    std::memcpy(out, page.constData(), size_t(page.size()));
    out += page.size();
    std::memcpy(out, remarks.constData(), size_t(remarks.size()));
}

AlbumRecord PackedRecord::unpacked() const
{
    return AlbumRecord{path(), page(), remarks()};
}

quint32 PackedRecord::pathSize() const
{
    quint32 size = 0;
    if (m_bytes.size() >= kHeader)
        std::memcpy(&size, m_bytes.constData(), sizeof size);
    return size;
}

quint32 PackedRecord::pageSize() const
{
    quint32 size = 0;
    if (m_bytes.size() >= kHeader)
        std::memcpy(&size, m_bytes.constData() + sizeof size, sizeof size);
    return size;
}

QUtf8StringView PackedRecord::field(qsizetype from, qsizetype size) const
{
    if (m_bytes.size() < from + size)
        return {};
    return QUtf8StringView(m_bytes.constData() + from, size);
}

QUtf8StringView PackedRecord::remarksBytes() const
{
    const qsizetype from = kHeader + pathSize() + pageSize();
    return field(from, std::max<qsizetype>(0, m_bytes.size() - from));
}
