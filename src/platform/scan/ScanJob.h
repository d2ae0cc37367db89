#pragma once

#include "platform/base/Raster.h"
#include "platform/scan/ScanError.h"
#include "platform/scan/ScanSettings.h"

#include <sane/sane.h>

#include <atomic>
#include <functional>

namespace scan {

// The window thread's way to stop a running scan. The scan looks at the request after
// every read and before every page and ends the scan itself: sane_cancel is not called
// from the window thread, because a backend may block in it (a carriage returning home)
// and the window must not freeze.
class ScanRun {
public:
    void cancel() { m_cancel = true; }
    bool cancelRequested() const { return m_cancel.load(); }

private:
    std::atomic<bool> m_cancel{false};
};

struct ScanJobEvents {
    std::function<void(const DeviceProfile &)> profileRead;   // the device as the settings left it
    std::function<void(const Raster &)> pageScanned;           // each complete page, in order
    std::function<void(const ScanError &)> finished;           // once, last; no error for a normal end
};

// How much of a feeder a run takes: a scan that replaces one page must not pull the
// sheets behind it through the feeder only to drop them.
enum class Feed { EveryPage, OnePage };

// SANE thread: opens the device, applies the settings and reads the pages the source
// gives: one from a flatbed; from a feeder one page, or (EveryPage) pages until it reports
// it is out of documents (SANE_STATUS_NO_DOCS), which ends the run normally once a page came.
void runScan(const QString &deviceName, const ScanSettings &settings, Feed feed, ScanRun &run,
             const ScanJobEvents &events);

} // namespace scan
