#pragma once

#include "collections/AlbumRecord.h"
#include "platform/base/Result.h"
#include "platform/codec/AtomicWrite.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

class QIODevice;

// The album file: one line per record, "PATH, PAGE, REMARKS", each line ending in CR LF,
// no header and no trailer. A line is read upper-cased and split at its first two commas
// only, so a remark may hold commas and a path may not.
//
// The text is written as UTF-8 without a byte-order mark. Each line is read on its own: as
// UTF-8 when it is valid UTF-8, else as Windows-1252 (an album written in a single-byte code
// page, or one line of it), so one stray byte never changes how the other lines read. CR LF,
// LF and CR alone all end a line.
class AlbumFile {
public:
    // The line written for a record (without the line end).
    static QString formatLine(const AlbumRecord &record);
    // The record a line reads as; never fails (no comma: all path; a bad page reads "1").
    // Taken by value: a long line is cut up in its own buffer rather than copied.
    static AlbumRecord parseLine(QString line);
    // Whether text is a page number as the reader accepts it: optional sign, digits,
    // optional decimal part and exponent.
    static bool isNumber(QStringView text);
    // The page a record's page text names, as the views and the slide show take it: the
    // number rounded to a whole one and held within 16 bits; 1 when the text is no number.
    static int pageNumber(const QString &text);
    // Whether path can be stored in an album and read back unchanged: a comma would end it,
    // a line break would split the record and blanks at either end would be trimmed away.
    static bool canHoldPath(const QString &path);

    static QByteArray encode(const AlbumRecords &records);
    // The lines of an album file's bytes, decoded.
    static QStringList decodeLines(const QByteArray &bytes);
    static std::vector<AlbumRecord> decode(const QByteArray &bytes);

    // Reads the album at path; a path that does not exist is created as an empty album.
    // The file is read a line at a time, each record packed as it is read, so an album
    // takes about the room of its packed records. asOpened, when given, receives the file as
    // it was opened, for a save to compare the name with.
    static Result<AlbumRecords> read(const QString &path, std::optional<imaging::FileAsOpened> *asOpened = nullptr);
    // Writes the records to a temporary file beside path and renames it over path only when
    // every byte reached the disk, so a failed save (a full disk) leaves the old album byte
    // for byte and says why in the system's words. With replaced, the album replaces only
    // what the name led to when the user was asked, taking the permissions of the album
    // opened (see imaging::ReplacedFile); written, when given, receives the file written.
    static Status write(const QString &path, const AlbumRecords &records, const std::optional<imaging::ReplacedFile> &replaced = {},
                        std::optional<imaging::FileAsOpened> *written = nullptr);

private:
    // The lines of records from next on, until at least atLeast bytes are made or the records
    // end; next moves past the records encoded.
    static QByteArray encodeLines(const AlbumRecords &records, size_t &next, qsizetype atLeast);
};

// Reads the lines of an album file one at a time, each decoded on its own (see AlbumFile),
// holding no more of the file than the line being read.
class AlbumLineReader {
public:
    explicit AlbumLineReader(QIODevice &device) : m_device(device) {}
    // The next line, without its line end; false at the end of the file.
    bool next(QString &line);

private:
    bool fill();
    QString decode(QByteArrayView bytes);
    void releaseLongLine(qsizetype length);

    QIODevice &m_device;
    QByteArray m_buffer;
    qsizetype m_pos = 0;        // start of the line being read
    qsizetype m_scanned = 0;    // how far the line has been searched for its end
    bool m_skipLineFeed = false; // the last line ended in CR: a LF right after it belongs to it
    bool m_firstLine = true;
};

// Album paths are stored upper-cased while the file system's names keep their case: this
// finds the real file one path component at a time, ignoring case. It remembers the
// folders it has listed, so checking thousands of records in a few folders stays cheap;
// make a new one for each pass so that it sees later changes on disk.
//
// A pass over many records says first which records it will check (expect): a folder's
// listing then goes as soon as the last of its records is checked, so a million records in
// ten thousand folders hold a few listings at a time rather than all of them.
class AlbumPathResolver {
public:
    // Counts storedPath as one record still to be checked in its folder.
    void expect(const QString &storedPath);
    // The folder listings held now.
    qsizetype listingsHeld() const { return m_listings.size(); }
    // The real path of the file the stored path names (an exact match is taken first), or
    // the empty string when there is none or it cannot be read: a record counts as present
    // only when its file is a regular file this process can open (not a folder, a dangling
    // link, a named pipe or a file it has no permission to read).
    QString resolve(const QString &storedPath);
    bool exists(const QString &storedPath) { return !resolve(storedPath).isEmpty(); }
    // The real path of whatever the stored path names, whether it can be read or not (a file
    // without permission, a named pipe), or the empty string when nothing is there: to open
    // it and be told, by its own name, why it does not open.
    QString locate(const QString &storedPath);

private:
    // What an entry found must be.
    enum class Entry { ReadableFile, AnyButFolder, Folder };
    // The names of a folder, kept compact (a folder may hold a hundred thousand): the names
    // side by side in one text, found by the hash of their upper-cased form.
    struct Listing {
        struct Entry {
            size_t key;      // hash of the upper-cased name
            qsizetype at;    // where the name begins in names
            qsizetype size;
        };
        QString names;
        std::vector<Entry> entries;   // by key
        // The real names whose upper-cased form is upperName, in a fixed order.
        QStringList named(const QString &upperName) const;
    };
    const Listing &listing(const QString &folder);
    QString findEntry(const QString &folder, const QString &name, Entry kind);
    // The real path of storedPath's last component as an entry of kind; empty when none.
    QString find(const QString &storedPath, Entry kind);
    // The real folder a stored folder path names; empty when there is none.
    QString resolveFolder(const QString &storedFolder);

    // One record expected has been checked: the last of its folder lets the listing go.
    void checked(const QString &storedPath);
    static QStringView storedFolderOf(const QString &storedPath);

    QHash<QString, Listing> m_listings;
    QHash<QString, QString> m_folders;   // stored folder -> real folder ("" when missing)
    // Records still to be checked, by the hash of their stored folder: folders whose hashes
    // meet are counted together, which only keeps a listing a little longer.
    QHash<size_t, qint64> m_expected;
};
