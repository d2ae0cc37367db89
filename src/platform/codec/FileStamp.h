#pragma once

#include <QHash>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

// What the codecs learn about a file once (its type, where its pages start) is kept with
// the file's stamp, so that reading many pages of one file does not learn it again, and a
// file changed since (new size or modification time, or another file under the name) is
// learnt afresh. Files are known by device and inode, so what a save learnt about the
// file it wrote stays good when that file is renamed over its target.
namespace imaging {

struct FileStamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    bool isDir = false;

    bool operator==(const FileStamp &) const = default;
};

// The stamp of the file at path now; nullopt when there is none.
std::optional<FileStamp> stampOf(const QString &path);

// While it lives, stampOf(path) on this thread gives stamp for path without asking the
// system again: a reader that has just checked the file it holds open lends its stamp to
// the codecs it hands the file to, which would otherwise each look at the name again.
class StampLent {
public:
    StampLent(const QString &path, const FileStamp &stamp);
    ~StampLent();
    StampLent(const StampLent &) = delete;
    StampLent &operator=(const StampLent &) = delete;

private:
    const StampLent *m_outer;
    QString m_path;
    FileStamp m_stamp;
    friend std::optional<FileStamp> stampOf(const QString &path);
};
// The same for an open descriptor.
std::optional<FileStamp> stampOf(int fd);

// What a file was when a document or an album was read from it, taken from its open
// descriptor at once: which file it was and what it held (its stamp), and who may reach it.
struct FileAsOpened {
    FileStamp stamp;
    quint32 permissions = 0;   // the mode's permission bits (07777)
    quint32 owner = 0;
    quint32 group = 0;
};
std::optional<FileAsOpened> asOpened(int fd);

// Whether a file now has the stamp a file had: the same file (device and inode), holding
// the same (size and modification time). A rename, a move or a change of its permissions
// keeps it the same; a write does not.
bool sameFileUnchanged(const FileStamp &now, const FileStamp &then);

// A small cache of one fact per file, safe to use from any thread. A fact comes back
// only while the file still has the stamp it was learnt with.
template <typename T>
class FileFacts {
public:
    explicit FileFacts(int capacity) : m_capacity(capacity) {}

    std::optional<T> find(const FileStamp &stamp) const
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_entries.constFind(keyOf(stamp));
        if (it == m_entries.cend() || !(it->stamp == stamp))
            return std::nullopt;
        it->lastUse = ++m_clock;
        return it->value;
    }

    void store(const FileStamp &stamp, T value)
    {
        std::lock_guard lock(m_mutex);
        const Key key = keyOf(stamp);
        if (!m_entries.contains(key) && m_entries.size() >= m_capacity) {
            auto oldest = m_entries.begin();
            for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
                if (it->lastUse < oldest->lastUse)
                    oldest = it;
            m_entries.erase(oldest);
        }
        m_entries.insert(key, Entry {stamp, std::move(value), ++m_clock});
    }

    void forget(const FileStamp &stamp)
    {
        std::lock_guard lock(m_mutex);
        m_entries.remove(keyOf(stamp));
    }

private:
    using Key = std::pair<quint64, quint64>;
    static Key keyOf(const FileStamp &stamp) { return {stamp.device, stamp.inode}; }
    struct Entry {
        FileStamp stamp;
        T value;
        mutable quint64 lastUse = 0;
    };
    mutable std::mutex m_mutex;
    QHash<Key, Entry> m_entries;
    mutable quint64 m_clock = 0;
    int m_capacity;
};

} // namespace imaging
