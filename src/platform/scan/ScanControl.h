#pragma once

#include "platform/base/Raster.h"
#include "platform/base/Result.h"
#include "platform/scan/SaneDevice.h"
#include "platform/scan/ScanError.h"
#include "platform/scan/ScanJob.h"
#include "platform/scan/ScanSettings.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <deque>
#include <future>
#include <memory>
#include <optional>

namespace scan {
class Mailbox;
class ScanRun;
class SourceChooserDialog;
}

// The scanning control (twnMain): scanners reached through SANE.
//
// Contract for the window that hosts it:
// - OpenSession() once at start-up, then SourceAvailable(). SANE reads its configuration
//   (SANE_CONFIG_DIR, dll.conf) when the session opens; the session stays open until the
//   application ends.
// - Acquire() is asynchronous. A failure return means nothing was started and no signal
//   follows (busy, no scanner, the settings dialog cancelled, the device unreadable for
//   that dialog). A success return means the scan runs on the SANE thread: each page
//   raises PageScanned(pageNumber) on the window's thread, in order, and never while the
//   handler of the page before is still running (a handler may show a box); then
//   finished(status) comes exactly once. Read ScannedImageHandle() inside the handler.
// - Errors: every failing member and a failed finished() leave LastError(), ErrorCode()
//   and ErrorString(). LastError().number is 1004 for a user's cancel (end quietly) and
//   1000 for a device error (show "Error " + ErrorCode() + ": " + ErrorString()); any
//   other number shows LastError().description. LastError().userMessage() is exactly
//   the text to show, empty for a cancel.
// - GetScanArea / SetScanArea take the left, top, right and bottom edges in inches.
// - Threads: every SANE call runs on one thread of its own. The few members that need
//   an answer from the device at once (the settings dialog's option list, the device's
//   own area before one is set) wait for it (see Discovery); everything else returns at once.
//
// Discovery: SANE can take seconds to open (loading its backends) and to list scanners,
// so start-up waits for neither more than 0.15 s in all: OpenSession() succeeds with the
// session still opening (the first scan waits for it and reports its failure), and
// SourceAvailable() counts a remembered choice (registry value "ScanSource"), the locally
// attached devices when they are listed in time, and the devices the previous run's full
// discovery found ("ScanSourcesSeen"); the full discovery runs in the background and
// SourcesDiscovered() reports its count. A member that must wait for an answer still to
// come (the session, the device list, a device) waits with the window painting and the
// busy pointer up.
class ScanControl : public QObject {
    Q_OBJECT

public:
    static constexpr int kDeviceError = ScanError::kDeviceError;
    static constexpr int kCancelled = ScanError::kCancelled;

    explicit ScanControl(QObject *parent = nullptr);
    // Cancels a scan in progress; pages not yet handed over are dropped.
    ~ScanControl() override;

    // Opens the SANE session (once per process).
    Status OpenSession();
    // Non-zero when a scanner can be used (see Discovery above).
    int SourceAvailable();
    // Looks for the device Acquire would use, and fails with "No scanner was found" when
    // there is none, so a command can check before it changes anything. The search it may
    // wait for keeps the window painting, with the busy pointer up.
    Status CheckSource();
    // The program's own chooser of the devices SANE lists; the choice is remembered.
    // Cancel there is a quiet failure (1004).
    Status SelectSource();

    // When true, Acquire first shows the settings dialog (mode, resolution, source, area).
    bool ShowSourceUI() const { return m_showSourceUI; }
    void setShowSourceUI(bool show) { m_showSourceUI = show; }

    // OnePage takes a single sheet from a feeder and leaves the rest in it.
    Status Acquire(scan::Feed feed = scan::Feed::EveryPage);
    // Stops a running scan once the device's current read returns: pages already scanned
    // are still delivered, then finished() reports the cancel (1004). Nothing happens
    // when no scan runs.
    void Cancel();
    bool IsScanning() const { return m_run != nullptr; }

    // The page being delivered (an ImageHandle): valid in the PageScanned handler and
    // until the next page.
    Raster ScannedImageHandle() const { return m_page; }

    // The area the next acquisitions scan, in inches. Until one is set it is the device's
    // own current area, which needs the device (a device error is possible).
    Status GetScanArea(double &left, double &top, double &right, double &bottom);
    Status GetScanArea(float &left, float &top, float &right, float &bottom);
    // Kept here and fitted to the device at each acquisition (millimetres or pixels at
    // the scan's resolution, clamped to the bed).
    Status SetScanArea(double left, double top, double right, double bottom);

    int ErrorCode() const { return m_error.errorCode; }
    QString ErrorString() const { return m_error.errorString; }
    const ScanError &LastError() const { return m_error; }

    // The device Acquire uses: the remembered choice, else the first one found. Empty
    // when there is none.
    QString SourceName();
    // A SANE option set by name on the device at every acquisition, after the settings
    // dialog's choices (e.g. "depth" 16, or a backend's own option).
    void SetDeviceOption(const QString &name, const QVariant &value);
    const scan::ScanSettings &Settings() const { return m_settings; }

signals:
    // One per delivered page, numbered from 1 within the acquisition.
    void PageScanned(int pageNumber);
    // The acquisition ended: ok, or failed with LastError() set.
    void finished(const Status &status);
    // The background discovery of every device (network ones included) is done.
    void SourcesDiscovered(int count);

private:
    Status fail(const ScanError &error);
    Status ensureSession();
    void startFullDiscovery();
    void startLocalListing();
    QList<scan::DeviceInfo> knownDevices(bool waitForFull);
    QList<scan::DeviceInfo> allDevices();
    Status ensureProfile(const QString &device);
    QWidget *ownerWidget() const;

    void onProfileRead(const scan::DeviceProfile &profile);
    void onPageScanned(const Raster &page);
    void onRunFinished(const ScanError &error);
    void deliverPages();

    std::shared_ptr<scan::Mailbox> m_mailbox;
    bool m_showSourceUI = false;
    ScanError m_error;
    scan::ScanSettings m_settings;
    std::optional<scan::DeviceProfile> m_profile;

    bool m_sessionOpen = false;
    bool m_slowStart = false;   // the session was still opening when start-up stopped waiting
    std::optional<QList<scan::DeviceInfo>> m_localDevices;
    std::optional<QList<scan::DeviceInfo>> m_allDevices;
    std::shared_future<QList<scan::DeviceInfo>> m_localListing;
    std::shared_future<QList<scan::DeviceInfo>> m_fullDiscovery;
    int m_discoveryGeneration = 0;
    QPointer<scan::SourceChooserDialog> m_chooser;

    // The acquisition in progress: pages arrive from the SANE thread and wait here until
    // the window's thread hands them over one at a time.
    std::shared_ptr<scan::ScanRun> m_run;
    std::deque<Raster> m_pendingPages;
    std::optional<ScanError> m_runOutcome;
    bool m_delivering = false;
    int m_pageNumber = 0;
    Raster m_page;
};
