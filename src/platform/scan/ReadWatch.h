#pragma once

#include <QString>

#include <sane/sane.h>

#include <chrono>
#include <optional>

namespace scan {

class ScanRun;

// How long a scanner may send nothing in the middle of a page before the scan is given
// up: for a scanner of the network backend ("net:..."), that backend's own timeout
// (SANE_NET_TIMEOUT, else connect_timeout in its net.conf); a minute for any other.
std::chrono::milliseconds silenceLimit(const QString &deviceName);

// Watches the reads of one frame, so that a scanner that has gone ends the scan instead
// of leaving it reading nothing for ever. SANE lets a read return no data; a backend whose
// server has died (the network backend after its saned is killed) does so at once, again
// and again. Before each read the watch waits for the device's data (on the backend's
// select descriptor when it offers one, else, after a read that gave nothing, by a short
// pause) rather than spinning.
class ReadWatch {
public:
    ReadWatch(SANE_Handle handle, std::chrono::milliseconds limit);

    // After each sane_read that returned SANE_STATUS_GOOD with `length` bytes: waits until
    // the next read is worth making, or the run is cancelled. Returns why the scan cannot
    // go on: the device's connection has closed, or it has sent nothing for the limit.
    std::optional<QString> awaitData(SANE_Int length, const ScanRun &run);

private:
    enum class Ready { Data, Closed, Quiet };
    Ready poll(std::chrono::milliseconds atMost) const;

    int m_fd = -1;   // the backend's select descriptor, -1 when it offers none
    std::chrono::milliseconds m_limit;
    std::chrono::steady_clock::time_point m_lastData;
    int m_emptyReads = 0;   // reads in a row that gave nothing
};

} // namespace scan
