/*
 * Reads the process CPU-time clock and converts seconds plus nanoseconds into milliseconds.
 */
#include "platform/base/ProcessCpuTime.h"

#include <time.h>

double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}
