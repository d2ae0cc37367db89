#include "PeakMemory.h"

#include "Sanitizers.h"
#include "platform/base/ProcessMemory.h"

#include <QFile>

#include <malloc.h>

PeakMemory::PeakMemory()
{
    // Memory earlier work let go is given back first: a stretch that takes room again is seen
    // taking it, rather than reusing what happened to be resident still.
    if (!kUnderAddressSanitizer)
        malloc_trim(0);
    // "5" resets the peak resident size to the present one (Linux 4.0 and later).
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1)
        m_startMb = processMemoryMb("VmRSS:");
}

double PeakMemory::grownMb() const
{
    // Under the sanitizer's allocator, memory let go stays resident for a while.
    if (m_startMb < 0 || kUnderAddressSanitizer)
        return -1;
    return processMemoryMb("VmHWM:") - m_startMb;
}
