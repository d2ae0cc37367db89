#pragma once

#include "collections/AlbumFile.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <unordered_map>
#include <vector>

// The records of the album being edited, as the rows of the album list: path, page and
// remarks, each record packed (see PackedRecord). The list view draws only the rows in
// sight, so an album of any length shows at once. While sorting is on the rows keep
// themselves in path order, new rows included. Adding or removing many records at once is
// one pass over the records and one change of the list, whatever their number.
class AlbumListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { PathColumn = 0, PageColumn = 1, RemarksColumn = 2 };

    explicit AlbumListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const AlbumRecords &records() const { return m_records; }
    AlbumRecord record(int row) const { return m_records[size_t(row)].unpacked(); }
    QString path(int row) const { return m_records[size_t(row)].path(); }
    void setRecords(AlbumRecords records);
    void clear() { setRecords({}); }
    // Adds at the end, or at its place in path order while sorted; returns the row.
    int append(const AlbumRecord &record);
    // Adds the records after the last one, in their order, or each at its place in path
    // order while sorted.
    void appendAll(AlbumRecords records);
    void insert(int row, const AlbumRecord &record);
    void remove(int row);
    // Removes the rows given (any order, repeats allowed).
    void removeAll(const QList<int> &rows);
    void setPage(int row, const QString &page);
    void setRemarks(int row, const QString &remarks);
    // The first row whose path equals text, ignoring case; -1 when none.
    int find(const QString &text) const;

    bool isSorted() const { return m_sorted; }
    // Sorting on puts the rows in path order now; off keeps the order reached.
    void setSorted(bool on);

private:
    // Moves the records into the order given (new row -> old row), taking the views'
    // selections and current rows along.
    void reorder(const std::vector<int> &order);

    AlbumRecords m_records;
    bool m_sorted = false;
};

// The paths an album holds, ignoring case, so that each of many paths to add is looked up
// once: the index is built in one pass over the album, and paths added meanwhile join it.
class AlbumPathIndex {
public:
    explicit AlbumPathIndex(const AlbumListModel &album);
    bool contains(const QString &path) const;
    // Counts path as held from now on.
    void insert(const QString &path);

private:
    static size_t keyOf(const QString &path);
    const AlbumListModel &m_album;
    // Key of a path -> the album rows (>= 0) or added paths (-1 - i) with that key.
    std::unordered_multimap<size_t, qsizetype> m_entries;
    QStringList m_added;
};
