#include "collections/AlbumListModel.h"

#include "collections/ShownText.h"

#include <QAnyStringView>
#include <QThreadPool>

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

bool isAscii(QUtf8StringView text)
{
    return std::all_of(text.begin(), text.end(), [](auto c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A path's sort key: its UTF-16 units folded as Qt folds them when it compares text ignoring
// case, so that keys compared unit by unit order paths as comparePaths does. A key of ASCII
// alone takes a byte a unit.
template <typename Unit>
void appendKey(std::basic_string<Unit> &keys, QUtf8StringView path)
{
    if (isAscii(path)) {
        for (const auto c : path) {
            const auto b = static_cast<unsigned char>(c);
            keys.push_back(Unit(b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b));
        }
        return;
    }
    const QString text = path.toString();
    char16_t previous = 0;
    for (const QChar unit : text) {
        const char16_t c = unit.unicode();
        // As Qt does: the unit after a high surrogate stands for the pair's folded character,
        // cut to sixteen bits.
        const char32_t character = QChar::isLowSurrogate(c) && QChar::isHighSurrogate(previous) ? QChar::surrogateToUcs4(previous, c) : c;
        keys.push_back(Unit(char16_t(QChar::toCaseFolded(character))));
        previous = c;
    }
}

// The rows of records in key order, equal keys in row order.
template <typename Unit>
std::vector<int> orderByKeys(const AlbumRecords &records)
{
    // The keys side by side in one block: a million records make one allocation, not a
    // million, and comparing two keys reads no record.
    struct Key {
        qsizetype at;
        int size;
        int row;
    };
    std::basic_string<Unit> keys;
    std::vector<Key> index;
    index.reserve(records.size());
    qsizetype units = 0;
    for (const PackedRecord &record : records)
        units += record.pathBytes().size();
    keys.reserve(size_t(units));
    for (size_t row = 0; row < records.size(); ++row) {
        const qsizetype at = qsizetype(keys.size());
        appendKey(keys, records[row].pathBytes());
        index.push_back(Key{at, int(qsizetype(keys.size()) - at), int(row)});
    }
    const std::basic_string_view<Unit> all(keys);
    std::sort(index.begin(), index.end(), [all](const Key &a, const Key &b) {
        const int c = all.substr(size_t(a.at), size_t(a.size)).compare(all.substr(size_t(b.at), size_t(b.size)));
        return c != 0 ? c < 0 : a.row < b.row;
    });
    std::vector<int> order;
    order.reserve(index.size());
    for (const Key &key : index)
        order.push_back(key.row);
    return order;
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
    case PathColumn: return shownText(r.pathBytes());
    case PageColumn: return shownText(r.pageBytes());
    case RemarksColumn: return shownText(r.remarksBytes());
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
    if (m_sorted) {
        const std::vector<int> order = pathOrder(m_records);
        AlbumRecords sorted;
        sorted.reserve(order.size());
        for (const int row : order)
            sorted.push_back(std::move(m_records[size_t(row)]));
        m_records = std::move(sorted);
    }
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

void AlbumListModel::move(int from, int to)
{
    if (from == to || from < 0 || to < 0 || from >= rowCount() || to >= rowCount())
        return;
    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    PackedRecord record = std::move(m_records[size_t(from)]);
    m_records.erase(m_records.begin() + from);
    m_records.insert(m_records.begin() + to, std::move(record));
    endMoveRows();
}

QString AlbumListModel::shownRemarks(int row) const
{
    return shownText(m_records[size_t(row)].remarksBytes());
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
    m_records[size_t(row)] = m_records[size_t(row)].withPage(page);
    emit dataChanged(index(row, PageColumn), index(row, PageColumn));
}

void AlbumListModel::setRemarks(int row, const QString &remarks)
{
    if (row < 0 || row >= rowCount())
        return;
    m_records[size_t(row)] = m_records[size_t(row)].withRemarks(remarks);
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

std::vector<int> AlbumListModel::setSorted(bool on, const WorkRunner &runner)
{
    if (on == m_sorted)
        return {};
    m_sorted = on;
    if (!on || m_records.size() < 2)
        return {};
    // The order, and the records laid out in it (copies that share their texts), are made
    // by the work; here the model only takes them.
    std::vector<int> order;
    std::vector<int> newRow;
    AlbumRecords sorted;
    const auto work = [this, &order, &newRow, &sorted] {
        order = pathOrder(m_records);
        newRow.resize(order.size());
        sorted.reserve(order.size());
        for (size_t i = 0; i < order.size(); ++i) {
            newRow[size_t(order[i])] = int(i);
            sorted.push_back(m_records[size_t(order[i])]);
        }
    };
    if (runner)
        runner(work);
    else
        work();
    takeOrder(std::move(sorted), newRow);
    return order;
}

std::vector<int> AlbumListModel::pathOrder(const AlbumRecords &records)
{
    const bool ascii = std::all_of(records.cbegin(), records.cend(), [](const PackedRecord &r) { return isAscii(r.pathBytes()); });
    return ascii ? orderByKeys<char>(records) : orderByKeys<char16_t>(records);
}

void AlbumListModel::reorder(const std::vector<int> &order)
{
    std::vector<int> newRow(order.size());
    AlbumRecords moved;
    moved.reserve(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        newRow[size_t(order[i])] = int(i);
        moved.push_back(std::move(m_records[size_t(order[i])]));
    }
    takeOrder(std::move(moved), newRow);
}

void AlbumListModel::takeOrder(AlbumRecords records, const std::vector<int> &newRow)
{
    // Selections and the current row follow their records to their new places.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The records in their old order go on a worker: letting go of a million of them takes a
    // while, and the copies in their new order hold every one.
    auto *old = new AlbumRecords(std::exchange(m_records, std::move(records)));
    QThreadPool::globalInstance()->start([old] { delete old; });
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
