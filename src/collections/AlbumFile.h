#pragma once

#include "platform/base/Result.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

// One line of an album: an image file, the page of it to show and a free remark.
struct AlbumRecord {
    QString path;
    QString page = QStringLiteral("1");
    QString remarks;
    bool operator==(const AlbumRecord &) const = default;
};

// The album file: one line per record, "PATH, PAGE, REMARKS", each line ending in CR LF,
// no header and no trailer. A line is read upper-cased and split at its first two commas
// only, so a remark may hold commas and a path may not.
//
// The text is written as UTF-8 without a byte-order mark; a file whose bytes are not valid
// UTF-8 (an album written in a single-byte code page) is read as Windows-1252.
class AlbumFile {
public:
    // The line written for a record (without the line end).
    static QString formatLine(const AlbumRecord &record);
    // The record a line reads as; never fails (no comma: all path; a bad page reads "1").
    static AlbumRecord parseLine(const QString &line);
    // Whether text is a page number as the reader accepts it: optional sign, digits,
    // optional decimal part and exponent.
    static bool isNumber(const QString &text);

    static QByteArray encode(const std::vector<AlbumRecord> &records);
    // The lines of an album file's bytes, decoded (CR LF or LF ends a line).
    static QStringList decodeLines(const QByteArray &bytes);
    static std::vector<AlbumRecord> decode(const QByteArray &bytes);

    // Reads the album at path; a path that does not exist is created as an empty album.
    static Result<std::vector<AlbumRecord>> read(const QString &path);
    // Writes the records to a temporary file beside path and renames it over path only when
    // it is complete, so a failed save leaves the old album as it was.
    static Status write(const QString &path, const std::vector<AlbumRecord> &records);
};

// Album paths are stored upper-cased while the file system's names keep their case: this
// finds the real file one path component at a time, ignoring case. It remembers the
// folders it has listed, so checking thousands of records in a few folders stays cheap;
// make a new one for each pass so that it sees later changes on disk.
class AlbumPathResolver {
public:
    // The real path of the file the stored path names (an exact match is taken first),
    // or the empty string when there is none or it is a folder.
    QString resolve(const QString &storedPath);
    bool exists(const QString &storedPath) { return !resolve(storedPath).isEmpty(); }

private:
    // Upper-cased name -> real names in the folder (several when names differ only in case).
    using Listing = QHash<QString, QStringList>;
    const Listing &listing(const QString &folder);
    QString findEntry(const QString &folder, const QString &name, bool mustBeFile);
    // The real folder a stored folder path names; empty when there is none.
    QString resolveFolder(const QString &storedFolder);

    QHash<QString, Listing> m_listings;
    QHash<QString, QString> m_folders;   // stored folder -> real folder ("" when missing)
};
