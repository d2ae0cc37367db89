#include "collections/AlbumListModel.h"

#include "collections/ShownText.h"

#include <algorithm>
#include <numeric>

namespace {

const char *const kHeaders[] = {"Image File Path", "Page", "Remarks"};

bool pathBefore(const AlbumRecord &a, const AlbumRecord &b)
{
    return a.path.compare(b.path, Qt::CaseInsensitive) < 0;
}

} // namespace

AlbumListModel::AlbumListModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

int AlbumListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_records.size());
}

int AlbumListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant AlbumListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    const AlbumRecord &r = m_records[size_t(index.row())];
    switch (index.column()) {
    case PathColumn: return shownText(r.path);
    case PageColumn: return shownText(r.page);
    case RemarksColumn: return shownText(r.remarks);
    }
    return {};
}

QVariant AlbumListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 3)
        return QString::fromLatin1(kHeaders[section]);
    return QAbstractTableModel::headerData(section, orientation, role);
}

void AlbumListModel::setRecords(std::vector<AlbumRecord> records)
{
    beginResetModel();
    m_records = std::move(records);
    if (m_sorted)
        std::stable_sort(m_records.begin(), m_records.end(), pathBefore);
    endResetModel();
}

int AlbumListModel::append(const AlbumRecord &record)
{
    int row = rowCount();
    if (m_sorted)
        row = int(std::upper_bound(m_records.begin(), m_records.end(), record, pathBefore) - m_records.begin());
    insert(row, record);
    return row;
}

void AlbumListModel::insert(int row, const AlbumRecord &record)
{
    row = std::clamp(row, 0, rowCount());
    beginInsertRows({}, row, row);
    m_records.insert(m_records.begin() + row, record);
    endInsertRows();
}

void AlbumListModel::remove(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    beginRemoveRows({}, row, row);
    m_records.erase(m_records.begin() + row);
    endRemoveRows();
}

void AlbumListModel::setPage(int row, const QString &page)
{
    if (row < 0 || row >= rowCount())
        return;
    m_records[size_t(row)].page = page;
    emit dataChanged(index(row, PageColumn), index(row, PageColumn));
}

void AlbumListModel::setRemarks(int row, const QString &remarks)
{
    if (row < 0 || row >= rowCount())
        return;
    m_records[size_t(row)].remarks = remarks;
    emit dataChanged(index(row, RemarksColumn), index(row, RemarksColumn));
}

int AlbumListModel::find(const QString &text) const
{
    for (size_t i = 0; i < m_records.size(); ++i) {
        if (m_records[i].path.compare(text, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

void AlbumListModel::setSorted(bool on)
{
    if (on == m_sorted)
        return;
    m_sorted = on;
    if (!on || m_records.size() < 2)
        return;
    // Selections and the current row follow their records to the sorted places.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> order(m_records.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) { return pathBefore(m_records[size_t(a)], m_records[size_t(b)]); });
    std::vector<int> newRow(order.size());
    std::vector<AlbumRecord> sorted;
    sorted.reserve(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        newRow[size_t(order[i])] = int(i);
        sorted.push_back(m_records[size_t(order[i])]);
    }
    m_records = std::move(sorted);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex &i : from)
        to.append(index(newRow[size_t(i.row())], i.column()));
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
