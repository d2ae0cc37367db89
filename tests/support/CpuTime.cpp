#include "support/CpuTime.h"

#include <algorithm>
#include <limits>

#include <time.h>

namespace {

double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

} // namespace

double leastCpuMs(int runs, const std::function<void()> &work)
{
    double least = std::numeric_limits<double>::max();
    for (int i = 0; i < runs; ++i) {
        const double start = processCpuMs();
        work();
        least = std::min(least, processCpuMs() - start);
    }
    return least;
}
