#pragma once

#include "collections/AlbumFile.h"

#include <QAbstractTableModel>

#include <vector>

// The records of the album being edited, as the rows of the album list: path, page and
// remarks. The list view draws only the rows in sight, so an album of any length shows at
// once. While sorting is on the rows keep themselves in path order, new rows included.
class AlbumListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { PathColumn = 0, PageColumn = 1, RemarksColumn = 2 };

    explicit AlbumListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const std::vector<AlbumRecord> &records() const { return m_records; }
    const AlbumRecord &record(int row) const { return m_records[size_t(row)]; }
    void setRecords(std::vector<AlbumRecord> records);
    void clear() { setRecords({}); }
    // Adds at the end, or at its place in path order while sorted; returns the row.
    int append(const AlbumRecord &record);
    void insert(int row, const AlbumRecord &record);
    void remove(int row);
    void setPage(int row, const QString &page);
    void setRemarks(int row, const QString &remarks);
    // The first row whose path equals text, ignoring case; -1 when none.
    int find(const QString &text) const;

    bool isSorted() const { return m_sorted; }
    // Sorting on puts the rows in path order now; off keeps the order reached.
    void setSorted(bool on);

private:
    std::vector<AlbumRecord> m_records;
    bool m_sorted = false;
};
