/*
 * Times work by the process CPU milliseconds before and after each run, keeping the least; when
 * runs is below one it returns the largest double.
 */
#include "support/CpuTime.h"

#include "platform/base/ProcessCpuTime.h"

#include <algorithm>
#include <limits>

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
