#pragma once

#include <QByteArray>

// A memory figure of this process in MiB from /proc/self/status: "VmHWM:" (the peak
// resident size so far) or "VmRSS:" (resident now); -1 when it cannot be read.
double processMemoryMb(const QByteArray &key);

// Gives the memory freed so far back to the system, from every thread's heap. What a worker
// allocated and the window let go stays free in that worker's heap otherwise, where the next
// worker may not find it: reading a long list again would then take room a second time.
void giveBackFreedMemory();

// Makes every block of a few megabytes or more (a decoder's page, strip or pixel cache) its
// own mapping, given back to the system the moment it is freed. Left to itself the allocator
// keeps such blocks in the heap of the thread that freed them, so each decoding thread would
// hold the room of the largest page it ever decoded. Smaller blocks stay in the heap, and
// its top is kept, so a page of ordinary size reuses the memory of the last.
void returnLargeBlocksWhenFreed();
