#include "collections/AlbumListModel.h"

#include "collections/ShownText.h"

#include <QAnyStringView>

#include <algorithm>
#include <numeric>

namespace {

const char *const kHeaders[] = {"Image File Path", "Page", "Remarks"};

// Path order ignoring case, read straight from the packed UTF-8 texts: byte by byte while
// both are ASCII (as nearly every path is), the rest as Qt compares text ignoring case. Sorting
// a million records thus decodes nothing.
int comparePaths(QUtf8StringView a, QUtf8StringView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if ((x | y) & 0x80)
            return QAnyStringView::compare(a.sliced(i), b.sliced(i), Qt::CaseInsensitive);
        const int lowerX = x >= 'A' && x <= 'Z' ? x + ('a' - 'A') : x;
        const int lowerY = y >= 'A' && y <= 'Z' ? y + ('a' - 'A') : y;
        if (lowerX != lowerY)
            return lowerX < lowerY ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

bool pathBefore(const PackedRecord &a, const PackedRecord &b)
{
    return comparePaths(a.pathBytes(), b.pathBytes()) < 0;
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
    const PackedRecord &r = m_records[size_t(index.row())];
    switch (index.column()) {
    case PathColumn: return shownText(r.path());
    case PageColumn: return shownText(r.page());
    case RemarksColumn: return shownText(r.remarks());
    }
    return {};
}

QVariant AlbumListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 3)
        return QString::fromLatin1(kHeaders[section]);
    return QAbstractTableModel::headerData(section, orientation, role);
}

void AlbumListModel::setRecords(AlbumRecords records)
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
    if (m_sorted) {
        const QByteArray path = record.path.toUtf8();
        const auto place = std::upper_bound(m_records.begin(), m_records.end(), QUtf8StringView(path),
                                            [](QUtf8StringView p, const PackedRecord &r) { return comparePaths(p, r.pathBytes()) < 0; });
        row = int(place - m_records.begin());
    }
    insert(row, record);
    return row;
}

void AlbumListModel::appendAll(AlbumRecords records)
{
    if (records.empty())
        return;
    const size_t first = m_records.size();
    if (!m_sorted) {
        beginInsertRows({}, int(first), int(first + records.size() - 1));
        m_records.insert(m_records.end(), std::make_move_iterator(records.begin()), std::make_move_iterator(records.end()));
        endInsertRows();
        return;
    }
    // Each new record after the equal paths already there, as one at a time would go.
    m_records.insert(m_records.end(), std::make_move_iterator(records.begin()), std::make_move_iterator(records.end()));
    std::vector<int> order(m_records.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin() + qsizetype(first), order.end(),
                     [this](int a, int b) { return pathBefore(m_records[size_t(a)], m_records[size_t(b)]); });
    std::inplace_merge(order.begin(), order.begin() + qsizetype(first), order.end(),
                       [this](int a, int b) { return pathBefore(m_records[size_t(a)], m_records[size_t(b)]); });
    // The new rows are laid out as rows that were there all along, then moved into place.
    beginInsertRows({}, int(first), int(m_records.size() - 1));
    endInsertRows();
    reorder(order);
}

void AlbumListModel::insert(int row, const AlbumRecord &record)
{
    row = std::clamp(row, 0, rowCount());
    beginInsertRows({}, row, row);
    m_records.insert(m_records.begin() + row, PackedRecord(record));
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

void AlbumListModel::removeAll(const QList<int> &rows)
{
    std::vector<bool> gone(m_records.size(), false);
    bool any = false;
    for (const int row : rows) {
        if (row >= 0 && row < rowCount())
            any = gone[size_t(row)] = true;
    }
    if (!any)
        return;
    // One pass and one reset: removing rows one by one moves the rest of the album and tells
    // every view and selection once per row.
    beginResetModel();
    size_t kept = 0;
    for (size_t i = 0; i < m_records.size(); ++i) {
        if (!gone[i])
            m_records[kept++] = std::move(m_records[i]);
    }
    m_records.resize(kept);
    endResetModel();
}

void AlbumListModel::setPage(int row, const QString &page)
{
    if (row < 0 || row >= rowCount())
        return;
    AlbumRecord record = m_records[size_t(row)].unpacked();
    record.page = page;
    m_records[size_t(row)] = record;
    emit dataChanged(index(row, PageColumn), index(row, PageColumn));
}

void AlbumListModel::setRemarks(int row, const QString &remarks)
{
    if (row < 0 || row >= rowCount())
        return;
    AlbumRecord record = m_records[size_t(row)].unpacked();
    record.remarks = remarks;
    m_records[size_t(row)] = record;
    emit dataChanged(index(row, RemarksColumn), index(row, RemarksColumn));
}

int AlbumListModel::find(const QString &text) const
{
    const QByteArray path = text.toUtf8();
    for (size_t i = 0; i < m_records.size(); ++i) {
        if (comparePaths(m_records[i].pathBytes(), path) == 0)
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
    std::vector<int> order(m_records.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) { return pathBefore(m_records[size_t(a)], m_records[size_t(b)]); });
    reorder(order);
}

void AlbumListModel::reorder(const std::vector<int> &order)
{
    // Selections and the current row follow their records to their new places.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newRow(order.size());
    AlbumRecords moved;
    moved.reserve(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        newRow[size_t(order[i])] = int(i);
        moved.push_back(std::move(m_records[size_t(order[i])]));
    }
    m_records = std::move(moved);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex &i : from)
        to.append(index(newRow[size_t(i.row())], i.column()));
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// --- The paths held ---

AlbumPathIndex::AlbumPathIndex(const AlbumListModel &album)
    : m_album(album)
{
    m_entries.reserve(size_t(album.rowCount()));
    for (int row = 0; row < album.rowCount(); ++row)
        m_entries.emplace(keyOf(album.path(row)), row);
}

size_t AlbumPathIndex::keyOf(const QString &path)
{
    // Paths that are equal ignoring case fold to the same text.
    return qHash(path.toCaseFolded());
}

bool AlbumPathIndex::contains(const QString &path) const
{
    const auto [first, last] = m_entries.equal_range(keyOf(path));
    for (auto it = first; it != last; ++it) {
        const QString held = it->second >= 0 ? m_album.path(int(it->second)) : m_added[-1 - it->second];
        if (held.compare(path, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void AlbumPathIndex::insert(const QString &path)
{
    m_added.append(path);
    m_entries.emplace(keyOf(path), -qsizetype(m_added.size()));
}
