#pragma once

#include <QApplication>
#include <QByteArray>

#include <memory>

// What the benchmark modes share.
namespace bench {

// A memory figure of this process in MiB from /proc/self/status: "VmHWM:" (the peak
// resident size so far) or "VmRSS:" (resident now); -1 when it cannot be read.
double statusMegabytes(const QByteArray &key = "VmHWM:");

// The widget application a mode that drives windows needs, unless one exists already.
std::unique_ptr<QApplication> widgetApplication();

// Runs the event loop until every thumbnail asked for has been made (at most a minute).
void waitForThumbnails();

} // namespace bench
