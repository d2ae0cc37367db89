#include "platform/base/ProcessMemory.h"

#include <QFile>

#include <malloc.h>

double processMemoryMb(const QByteArray &key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

void giveBackFreedMemory()
{
    malloc_trim(0);
}

void returnLargeBlocksWhenFreed()
{
    // Fixing the mapping threshold also fixes the trim threshold, which would otherwise
    // follow it; both are set.
    mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024);
}
