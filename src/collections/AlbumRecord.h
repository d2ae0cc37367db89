#pragma once

#include <QByteArray>
#include <QString>
#include <QUtf8StringView>

#include <vector>

// One line of an album: an image file, the page of it to show and a free remark.
struct AlbumRecord {
    QString path;
    QString page = QStringLiteral("1");
    QString remarks;
    bool operator==(const AlbumRecord &) const = default;
};

// An album record as the album holds it: its three texts in one UTF-8 block, the two
// lengths first. An album of a million records of a photo archive takes about half the room
// it would as three QStrings a record (UTF-16, each with its own allocation).
class PackedRecord {
public:
    PackedRecord() = default;
    // Implicit: a record is packed where one is stored. Each text is encoded straight into the
    // block, so a remark of megabytes is never held as UTF-8 twice.
    PackedRecord(const AlbumRecord &record);
    // The record with one text changed, the others copied as they are packed.
    PackedRecord withPage(QStringView page) const;
    PackedRecord withRemarks(QStringView remarks) const;

    AlbumRecord unpacked() const;
    QString path() const { return pathBytes().toString(); }
    QString page() const { return pageBytes().toString(); }
    QString remarks() const { return remarksBytes().toString(); }
    QUtf8StringView pathBytes() const { return field(kHeader, pathSize()); }
    QUtf8StringView pageBytes() const { return field(kHeader + pathSize(), pageSize()); }
    QUtf8StringView remarksBytes() const;

    bool operator==(const PackedRecord &other) const { return m_bytes == other.m_bytes; }

private:
    // One text of a record: UTF-16 to encode, or UTF-8 to copy.
    struct Field {
        QStringView text;
        QUtf8StringView bytes;
        bool packed = false;
    };
    PackedRecord(const Field &path, const Field &page, const Field &remarks);

    static constexpr qsizetype kHeader = 2 * sizeof(quint32);
    quint32 pathSize() const;
    quint32 pageSize() const;
    QUtf8StringView field(qsizetype from, qsizetype size) const;

    QByteArray m_bytes;
};

// The records of an album, in list order.
using AlbumRecords = std::vector<PackedRecord>;
