#pragma once

#include <QByteArray>

// A memory figure of this process in MiB from /proc/self/status: "VmHWM:" (the peak
// resident size so far) or "VmRSS:" (resident now); -1 when it cannot be read.
double processMemoryMb(const QByteArray &key);

// Gives the memory freed so far back to the system, from every thread's heap. What a worker
// allocated and the window let go stays free in that worker's heap otherwise, where the next
// worker may not find it: reading a long list again would then take room a second time.
void giveBackFreedMemory();
