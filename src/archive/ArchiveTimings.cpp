/*
 * Holds the one shared, writable set of timings, built on first use.
 */
#include "archive/ArchiveTimings.h"

ArchiveTimings &archiveTimings()
{
    static ArchiveTimings timings;
    return timings;
}
