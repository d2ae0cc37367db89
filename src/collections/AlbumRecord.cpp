/*
 * Packs an album record's three texts into one QByteArray of exact size and reads them back. The
 * block holds two 32-bit lengths for path and page, then the UTF-8 bytes of path, page and
 * remarks, with the remarks running to the end. The constructor measures each text with utf8Size,
 * allocates once, then writes with encodeUtf8 or copies bytes already packed, so the two helpers
 * must agree byte for byte. The field readers check the block's size, so a default-constructed,
 * empty record reads as three empty texts.
 */
#include "collections/AlbumRecord.h"

#include <cstring>

namespace {

// The bytes text takes in UTF-8, as QString::toUtf8() writes it: a surrogate without its
// other half becomes one "?".
qsizetype utf8Size(QStringView text)
{
    qsizetype size = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Example: "é" (U+00E9) takes 2 bytes, "€" (U+20AC) takes 3, a surrogate pair takes 4 for
        // both units, and a lone surrogate takes 1, matching the "?" that encodeUtf8 writes.
        if (c < 0x80) {
            size += 1;
        } else if (c < 0x800) {
            size += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            size += 4;
            ++i;
        } else if (QChar::isSurrogate(c)) {
            size += 1;
        } else {
            size += 3;
        }
    }
    return size;
}

// Writes text as UTF-8 at out, as QString::toUtf8() does; returns the end.
char *encodeUtf8(char *out, QStringView text)
{
    const auto put = [&out](unsigned value) { *out++ = char(value); };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            put(c);
        } else if (c < 0x800) {
            put(0xC0 | (c >> 6));
            put(0x80 | (c & 0x3F));
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            // The low unit is consumed here, so the loop skips it. For example, U+1F600 is written
            // as F0 9F 98 80.
            const char32_t u = QChar::surrogateToUcs4(c, text[++i].unicode());
            put(0xF0 | (u >> 18));
            put(0x80 | ((u >> 12) & 0x3F));
            put(0x80 | ((u >> 6) & 0x3F));
            put(0x80 | (u & 0x3F));
        } else if (QChar::isSurrogate(c)) {
            put('?');
        } else {
            put(0xE0 | (c >> 12));
            put(0x80 | ((c >> 6) & 0x3F));
            put(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace

PackedRecord::PackedRecord(const AlbumRecord &record)
    : PackedRecord(Field{record.path, {}, false}, Field{record.page, {}, false}, Field{record.remarks, {}, false})
{
}

PackedRecord::PackedRecord(const Field &path, const Field &page, const Field &remarks)
{
    const auto sizeOf = [](const Field &f) { return f.packed ? f.bytes.size() : utf8Size(f.text); };
    const qsizetype pathSize = sizeOf(path);
    const qsizetype pageSize = sizeOf(page);
    const qsizetype remarksSize = sizeOf(remarks);
    const auto pathLength = quint32(pathSize);
    const auto pageLength = quint32(pageSize);
    // Allocated at its exact size: a million records leave no spare room behind.
    m_bytes = QByteArray(kHeader + pathSize + pageSize + remarksSize, Qt::Uninitialized);
    char *out = m_bytes.data();
    // memcpy stores each length in host byte order without needing an aligned write.
    std::memcpy(out, &pathLength, sizeof pathLength);
    std::memcpy(out + sizeof pathLength, &pageLength, sizeof pageLength);
    out += kHeader;
    // The write order must match the offsets that pathBytes, pageBytes and remarksBytes read from.
    for (const Field *f : {&path, &page, &remarks}) {
        if (f->packed) {
            std::memcpy(out, f->bytes.data(), size_t(f->bytes.size()));
            out += f->bytes.size();
        } else {
            out = encodeUtf8(out, f->text);
        }
    }
    Q_ASSERT(out == m_bytes.constData() + m_bytes.size());
}

PackedRecord PackedRecord::withPage(QStringView page) const
{
    // The copied fields are views into this record's own block, which stays alive while the new
    // block is built.
    return PackedRecord(Field{{}, pathBytes(), true}, Field{page, {}, false}, Field{{}, remarksBytes(), true});
}

PackedRecord PackedRecord::withRemarks(QStringView remarks) const
{
    return PackedRecord(Field{{}, pathBytes(), true}, Field{{}, pageBytes(), true}, Field{remarks, {}, false});
}

AlbumRecord PackedRecord::unpacked() const
{
    return AlbumRecord{path(), page(), remarks()};
}

quint32 PackedRecord::pathSize() const
{
    quint32 size = 0;
    // An empty block, as in a default-constructed record, gives a length of 0.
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
    // A block too short for the requested field gives an empty view rather than a read past its
    // end.
    if (m_bytes.size() < from + size)
        return {};
    return QUtf8StringView(m_bytes.constData() + from, size);
}

QUtf8StringView PackedRecord::remarksBytes() const
{
    const qsizetype from = kHeader + pathSize() + pageSize();
    // With an empty block, from is 8 and the size is clamped to 0, so field returns an empty view.
    return field(from, std::max<qsizetype>(0, m_bytes.size() - from));
}
