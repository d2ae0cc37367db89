#pragma once

#include <QByteArray>

// The memory a stretch of a test takes at its peak. The process's high-water mark is reset
// when the stretch starts, so what earlier tests in the same process held does not count.
class PeakMemory
{
public:
    PeakMemory();

    // How far above its resident size at the start the process has been, in MiB; -1 when
    // the system does not say, or the sanitizer's allocator makes it meaningless.
    double grownMb() const;

private:
    double m_startMb = -1;
};
