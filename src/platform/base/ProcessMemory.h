#pragma once

#include <QByteArray>

// A memory figure of this process in MiB from /proc/self/status: "VmHWM:" (the peak
// resident size so far) or "VmRSS:" (resident now); -1 when it cannot be read.
double processMemoryMb(const QByteArray &key);
