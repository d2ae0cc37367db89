#include "PeakMemory.h"

#include <QFile>

namespace {

double statusMb(const QByteArray &key)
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

} // namespace

PeakMemory::PeakMemory()
{
    // "5" resets the peak resident size to the present one (Linux 4.0 and later).
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1)
        m_startMb = statusMb("VmRSS:");
}

double PeakMemory::grownMb() const
{
    if (m_startMb < 0)
        return -1;
    return statusMb("VmHWM:") - m_startMb;
}
