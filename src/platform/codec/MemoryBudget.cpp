/*
 * Keeps one process-wide count of bytes held by decodes under a mutex: take() blocks on the
 * condition variable until a request fits, and release() subtracts and wakes every waiter to
 * recheck.
 */
#include "platform/codec/MemoryBudget.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace imaging::budget {
namespace {

std::mutex guard;
std::condition_variable released;
qint64 inUse = 0;
qint64 renditionsInUse = 0;

qint64 mebibytesUp(qint64 bytes)
{
    // Rounds up: 1 byte gives 1, and 1048577 bytes give 2.
    return (bytes + (1 << 20) - 1) >> 20;
}

} // namespace

Status checkFits(const QString &path, qint64 bytes)
{
    if (bytes <= kBytes)
        return {};
    return Status::failure(QStringLiteral("The file \"%1\" needs %2 MB of memory to open, more than the limit of %3 MB.")
                               .arg(path)
                               .arg(mebibytesUp(bytes))
                               .arg(mebibytesUp(kBytes)));
}

Share::~Share()
{
    release();
}

Status Share::take(const QString &path, qint64 bytes, const LoadRequest &request)
{
    // Giving back first frees this share's old room for the new request.
    release();
    if (Status s = checkFits(path, bytes); !s)
        return s;
    bytes = std::max<qint64>(bytes, 0);
    const bool rendition = request.reduceTo.isValid();
    std::unique_lock lock(guard);
    // A rendition may pass kRenditionBytes only when no other rendition decode holds any.
    released.wait(lock, [&] {
        return inUse + bytes <= kBytes
            && (!rendition || renditionsInUse == 0 || renditionsInUse + bytes <= kRenditionBytes);
    });
    inUse += bytes;
    if (rendition)
        renditionsInUse += bytes;
    m_bytes = bytes;
    m_rendition = rendition;
    return {};
}

void Share::release()
{
    if (m_bytes == 0)
        return;
    {
        std::lock_guard lock(guard);
        inUse -= m_bytes;
        if (m_rendition)
            renditionsInUse -= m_bytes;
        m_bytes = 0;
        m_rendition = false;
    }
    // Woken outside the lock; every waiter rechecks, since any may now fit.
    released.notify_all();
}

qint64 held()
{
    std::lock_guard lock(guard);
    return inUse;
}

} // namespace imaging::budget
