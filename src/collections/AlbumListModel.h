#pragma once

#include "collections/AlbumFile.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <functional>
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
    QString page(int row) const { return m_records[size_t(row)].page(); }
    // The remark as a tooltip shows it: its start alone when it is long.
    QString shownRemarks(int row) const;
    void setRecords(AlbumRecords records);
    void clear() { setRecords({}); }
    // Adds at the end, or at its place in path order while sorted; returns the row.
    int append(const AlbumRecord &record);
    // Adds the records after the last one, in their order, or each at its place in path
    // order while sorted.
    void appendAll(AlbumRecords records);
    void insert(int row, const AlbumRecord &record);
    void remove(int row);
    // Moves the record at from to the row to, as it is packed.
    void move(int from, int to);
    // Removes the rows given (any order, repeats allowed).
    void removeAll(const QList<int> &rows);
    void setPage(int row, const QString &page);
    void setRemarks(int row, const QString &remarks);
    // The first row whose path equals text, ignoring case; -1 when none.
    int find(const QString &text) const;

    bool isSorted() const { return m_sorted; }
    // Runs work, on this thread or off it, and returns once it has ended.
    using WorkRunner = std::function<void(const std::function<void()> &work)>;
    // Sorting on puts the rows in path order now; off keeps the order reached. The order is
    // worked out by runner when one is given (a million records take a while), here
    // otherwise. Returns the order the rows were put in (new row -> old row); empty when
    // they kept theirs.
    std::vector<int> setSorted(bool on, const WorkRunner &runner = {});
    // The rows of records in path order ignoring case (new row -> old row), equal paths in
    // their order: each path's key is made once, and the keys are sorted. Safe on any thread.
    static std::vector<int> pathOrder(const AlbumRecords &records);

private:
    // Moves the records into the order given (new row -> old row), taking the views'
    // selections and current rows along.
    void reorder(const std::vector<int> &order);
    // Takes records already in their new order; newRow gives each old row's new place.
    void takeOrder(AlbumRecords records, const std::vector<int> &newRow);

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
