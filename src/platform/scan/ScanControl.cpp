#include "platform/scan/ScanControl.h"

#include "platform/Dialogs.h"
#include "platform/Registry.h"
#include "platform/SettingsNotice.h"
#include "platform/Screen.h"
#include "platform/scan/SaneThread.h"
#include "platform/scan/ScanJob.h"
#include "platform/scan/ScanSettingsDialog.h"
#include "platform/scan/SourceChooserDialog.h"

#include <QDialog>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>

using scan::DeviceInfo;
using scan::SaneThread;

namespace {

// Registry values under the program's key.
const QString kChosenSource = QStringLiteral("ScanSource");
const QString kSourcesSeen = QStringLiteral("ScanSourcesSeen");

const QString kNoScanner = QStringLiteral("No scanner was found");

// How long start-up waits for SANE (opening the session, listing local devices) before
// going on without the answer: the window's first paint must not wait on a slow backend.
constexpr std::chrono::milliseconds kStartupWait(150);
// How long after start-up the search for scanners begins when the last run's answer is
// known.
constexpr int kSearchDelay = 1000;

// How long an answer of SANE may hold the window before it keeps painting while it waits.
constexpr std::chrono::milliseconds kBlockingWait(40);
constexpr int kAnswerPollMs = 20;

ScanError noScanner()
{
    return ScanError::failure(kNoScanner);
}

// Waits for an answer of the SANE thread. One that does not come at once (a search behind a
// slow backend takes seconds) is waited for with the window still painting and the busy
// pointer up; input waits until the answer is in, so nothing acts on the scanner meanwhile.
template <typename T>
T awaitAnswer(const std::shared_future<T> &answer)
{
    if (answer.wait_for(kBlockingWait) != std::future_status::ready) {
        const screen::BusyPointer busy;
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
                loop.quit();
        });
        poll.start(kAnswerPollMs);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return answer.get();
}

bool lists(const QList<DeviceInfo> &devices, const QString &name)
{
    return std::any_of(devices.cbegin(), devices.cend(), [&](const DeviceInfo &d) { return d.name == name; });
}

} // namespace

ScanControl::ScanControl(QObject *parent)
    : QObject(parent)
    , m_mailbox(std::make_shared<scan::Mailbox>(this))
{
}

ScanControl::~ScanControl()
{
    m_mailbox->close();
    if (m_run)
        m_run->cancel();
}

Status ScanControl::fail(const ScanError &error)
{
    m_error = error;
    return Status::failure(error.description);
}

QWidget *ScanControl::ownerWidget() const
{
    return qobject_cast<QWidget *>(parent());
}

// --- Session and devices ---

Status ScanControl::ensureSession()
{
    if (m_sessionOpen)
        return {};
    const SANE_Status status = awaitAnswer(SaneThread::instance().submit([] { return scan::ensureSaneSession(); }));
    if (status != SANE_STATUS_GOOD)
        return fail(ScanError::fromSaneStatus(status));
    m_sessionOpen = true;
    return {};
}

Status ScanControl::OpenSession()
{
    m_error = {};
    if (m_sessionOpen)
        return {};
    // A session still opening when the wait ends is waited for by the first scan.
    const std::optional<SANE_Status> status =
        SaneThread::instance().callWithin(kStartupWait, [] { return scan::ensureSaneSession(); });
    m_slowStart = !status;
    if (!status)
        return {};
    if (*status != SANE_STATUS_GOOD)
        return fail(ScanError::fromSaneStatus(*status));
    m_sessionOpen = true;
    return {};
}

void ScanControl::startLocalListing()
{
    if (m_localListing.valid())
        return;
    auto promise = std::make_shared<std::promise<QList<DeviceInfo>>>();
    m_localListing = promise->get_future().share();
    const auto mailbox = m_mailbox;
    SaneThread::instance().post([promise, mailbox] {
        QList<DeviceInfo> devices;
        if (scan::ensureSaneSession() == SANE_STATUS_GOOD)
            scan::discoverDevices(true, devices);
        promise->set_value(devices);
        // The next start opens on this answer, until a search of the network gives its own.
        mailbox->deliver([found = devices.size()] {
            if (registry::appValue(kSourcesSeen).isEmpty())
                registry::tellIfNotSaved(registry::setAppValue(kSourcesSeen, QString::number(found)));
        });
    }, SaneThread::JobKind::Search);
}

void ScanControl::startFullDiscovery()
{
    if (m_fullDiscovery.valid())
        return;
    auto promise = std::make_shared<std::promise<QList<DeviceInfo>>>();
    m_fullDiscovery = promise->get_future().share();
    const int generation = ++m_discoveryGeneration;
    ScanControl *self = this;
    const auto mailbox = m_mailbox;
    SaneThread::instance().post([promise, mailbox, self, generation] {
        QList<DeviceInfo> devices;
        if (scan::ensureSaneSession() == SANE_STATUS_GOOD)
            scan::discoverDevices(false, devices);
        promise->set_value(devices);
        mailbox->deliver([self, generation, devices] {
            if (generation != self->m_discoveryGeneration)
                return;   // a later refresh is under way
            self->m_allDevices = devices;
            if (registry::appValue(kSourcesSeen) != QString::number(devices.size()))
                registry::tellIfNotSaved(registry::setAppValue(kSourcesSeen, QString::number(devices.size())));
            if (self->m_chooser)
                self->m_chooser->setDevices(devices, self->SourceName(), false);
            emit self->SourcesDiscovered(int(devices.size()));
        });
    }, SaneThread::JobKind::Search);
}

QList<DeviceInfo> ScanControl::knownDevices(bool waitForFull)
{
    if (m_allDevices)
        return *m_allDevices;
    if (m_fullDiscovery.valid() && m_fullDiscovery.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        m_allDevices = m_fullDiscovery.get();
        return *m_allDevices;
    }
    if (!m_localDevices) {
        startLocalListing();
        m_localDevices = awaitAnswer(m_localListing);
    }
    if (!m_localDevices->isEmpty() || !waitForFull)
        return *m_localDevices;
    return allDevices();
}

QList<DeviceInfo> ScanControl::allDevices()
{
    if (!m_allDevices) {
        startFullDiscovery();
        m_allDevices = awaitAnswer(m_fullDiscovery);
    }
    return *m_allDevices;
}

int ScanControl::SourceAvailable()
{
    m_error = {};
    // Behind a session still opening, nothing is waited for at all.
    const auto wait = m_slowStart ? std::chrono::milliseconds(0) : kStartupWait;
    if (!m_sessionOpen) {
        const std::optional<SANE_Status> status =
            SaneThread::instance().callWithin(wait, [] { return scan::ensureSaneSession(); });
        if (status && *status != SANE_STATUS_GOOD) {
            fail(ScanError::fromSaneStatus(*status));
            return 0;
        }
        m_sessionOpen = status.has_value();
    }
    // When an earlier run left its answer (a chosen scanner, or how many it found), the
    // window opens on that answer: the search, which loads every backend (a tenth of a
    // second of work), waits until the window has shown its first picture.
    const bool remembered = !registry::appValue(kChosenSource).isEmpty() || !registry::appValue(kSourcesSeen).isEmpty();
    if (remembered && !m_localDevices) {
        QTimer::singleShot(kSearchDelay, this, [this] {
            startLocalListing();
            startFullDiscovery();
        });
        return !registry::appValue(kChosenSource).isEmpty() || registry::appValue(kSourcesSeen).toInt() > 0 ? 1 : 0;
    }
    // Local devices are listed first: the full discovery queued behind would hold them up.
    // A listing that takes longer than start-up may wait is counted from what the last
    // run found; the full discovery then reports what is there.
    int local = 0;
    if (m_localDevices) {
        local = int(m_localDevices->size());
    } else {
        startLocalListing();
        if (m_localListing.wait_for(wait) == std::future_status::ready) {
            m_localDevices = m_localListing.get();
            local = int(m_localDevices->size());
        }
    }
    startFullDiscovery();
    if (!registry::appValue(kChosenSource).isEmpty())
        return 1;
    if (local > 0)
        return local;
    return registry::appValue(kSourcesSeen).toInt() > 0 ? 1 : 0;
}

QString ScanControl::SourceName()
{
    const QString chosen = registry::appValue(kChosenSource);
    if (!chosen.isEmpty())
        return chosen;
    if (!ensureSession())
        return {};
    const QList<DeviceInfo> devices = knownDevices(true);
    return devices.isEmpty() ? QString() : devices.first().name;
}

Status ScanControl::CheckSource()
{
    m_error = {};
    if (Status s = ensureSession(); !s)
        return s;
    const QString chosen = registry::appValue(kChosenSource);
    if (chosen.isEmpty())
        return SourceName().isEmpty() ? fail(noScanner()) : Status();
    if (lists(knownDevices(false), chosen) || lists(allDevices(), chosen))
        return {};
    // A device the search does not list may still answer to its name.
    const ScanError opened = awaitAnswer(SaneThread::instance().submit([chosen] {
        std::unique_ptr<scan::SaneDevice> device;
        return scan::SaneDevice::open(chosen, device);
    }));
    return opened.isError() ? fail(noScanner()) : Status();
}

Status ScanControl::SelectSource()
{
    m_error = {};
    if (Status s = ensureSession(); !s)
        return s;
    knownDevices(false);
    startFullDiscovery();

    scan::SourceChooserDialog chooser(ownerWidget());
    m_chooser = &chooser;
    auto fill = [this, &chooser] {
        const bool done = m_allDevices || m_fullDiscovery.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        const QString current = registry::appValue(kChosenSource);
        chooser.setDevices(knownDevices(false), current, !done);
    };
    fill();
    connect(&chooser, &scan::SourceChooserDialog::refreshRequested, this, [this, fill] {
        m_allDevices.reset();
        m_localDevices.reset();
        m_localListing = {};
        m_fullDiscovery = {};
        knownDevices(false);
        startFullDiscovery();
        fill();
    });
    const int result = dialogs::provider().showModal(&chooser);
    m_chooser = nullptr;
    const QString chosen = chooser.chosenDevice();
    if (result != QDialog::Accepted || chosen.isEmpty())
        return fail(ScanError::cancelled());

    if (Status s = registry::setAppValue(kChosenSource, chosen); !s)
        return fail(ScanError::failure(s.error()));
    if (m_profile && m_profile->deviceName != chosen)
        m_profile.reset();
    return {};
}

Status ScanControl::ensureProfile(const QString &device)
{
    if (m_profile && m_profile->deviceName == device)
        return {};
    ScanError error;
    std::optional<scan::DeviceProfile> profile;
    const scan::ScanSettings settings = m_settings;
    awaitAnswer(SaneThread::instance().submit([&] {
        std::unique_ptr<scan::SaneDevice> open;
        error = scan::SaneDevice::open(device, open);
        if (!error.isError())
            error = scan::applySettings(*open, settings);
        if (!error.isError())
            profile = scan::readProfile(*open);
    }));
    if (error.isError())
        return fail(error);
    m_profile = profile;
    return {};
}

// --- Scan area ---

Status ScanControl::GetScanArea(double &left, double &top, double &right, double &bottom)
{
    m_error = {};
    scan::ScanArea area;
    if (m_settings.area) {
        area = *m_settings.area;
    } else {
        if (Status s = ensureSession(); !s)
            return s;
        const QString device = SourceName();
        if (device.isEmpty())
            return fail(noScanner());
        if (Status s = ensureProfile(device); !s)
            return s;
        area = m_profile->area;
    }
    left = area.left;
    top = area.top;
    right = area.right;
    bottom = area.bottom;
    return {};
}

Status ScanControl::GetScanArea(float &left, float &top, float &right, float &bottom)
{
    double l = 0, t = 0, r = 0, b = 0;
    const Status s = GetScanArea(l, t, r, b);
    if (s) {
        left = float(l);
        top = float(t);
        right = float(r);
        bottom = float(b);
    }
    return s;
}

Status ScanControl::SetScanArea(double left, double top, double right, double bottom)
{
    m_error = {};
    const bool finite = std::isfinite(left) && std::isfinite(top) && std::isfinite(right) && std::isfinite(bottom);
    if (!finite || left < 0 || top < 0 || right < left || bottom < top)
        return fail(ScanError::fromSaneStatus(SANE_STATUS_INVAL));
    m_settings.area = scan::ScanArea{left, top, right, bottom};
    return {};
}

void ScanControl::SetDeviceOption(const QString &name, const QVariant &value)
{
    m_settings.setDeviceOption(name, value);
}

// --- Acquisition ---

Status ScanControl::Acquire(scan::Feed feed)
{
    m_error = {};
    if (m_run)
        return fail(ScanError::fromSaneStatus(SANE_STATUS_DEVICE_BUSY));
    if (Status s = ensureSession(); !s)
        return s;
    const QString device = SourceName();
    if (device.isEmpty())
        return fail(noScanner());

    if (m_showSourceUI) {
        if (Status s = ensureProfile(device); !s)
            return s;
        scan::ScanSettingsDialog settings(*m_profile, m_settings, ownerWidget());
        if (dialogs::provider().showModal(&settings) != QDialog::Accepted)
            return fail(ScanError::cancelled());
        m_settings = settings.chosenSettings();
    }

    m_run = std::make_shared<scan::ScanRun>();
    m_pendingPages.clear();
    m_runOutcome.reset();
    m_pageNumber = 0;

    const auto run = m_run;
    const auto mailbox = m_mailbox;
    const scan::ScanSettings settings = m_settings;
    ScanControl *self = this;
    SaneThread::instance().post([run, mailbox, settings, device, feed, self] {
        scan::ScanJobEvents events;
        events.profileRead = [&](const scan::DeviceProfile &profile) {
            mailbox->deliver([self, profile] { self->onProfileRead(profile); });
        };
        events.pageScanned = [&](const Raster &page) {
            mailbox->deliver([self, run, page] {
                if (self->m_run == run)
                    self->onPageScanned(page);
            });
        };
        events.finished = [&](const ScanError &error) {
            mailbox->deliver([self, run, error] {
                if (self->m_run == run)
                    self->onRunFinished(error);
            });
        };
        scan::runScan(device, settings, feed, *run, events);
    });
    return {};
}

void ScanControl::Cancel()
{
    if (m_run)
        m_run->cancel();
}

void ScanControl::onProfileRead(const scan::DeviceProfile &profile)
{
    m_profile = profile;
}

void ScanControl::onPageScanned(const Raster &page)
{
    m_pendingPages.push_back(page);
    deliverPages();
}

void ScanControl::onRunFinished(const ScanError &error)
{
    m_runOutcome = error;
    deliverPages();
}

void ScanControl::deliverPages()
{
    // A handler that shows a box runs a nested event loop, in which the next page may
    // arrive; it waits here until that handler has returned.
    if (m_delivering)
        return;
    const QPointer<ScanControl> alive(this);
    m_delivering = true;
    while (!m_pendingPages.empty()) {
        m_page = m_pendingPages.front();
        m_pendingPages.pop_front();
        emit PageScanned(++m_pageNumber);
        if (!alive)
            return;
    }
    m_delivering = false;
    if (!m_runOutcome)
        return;
    const ScanError outcome = *m_runOutcome;
    m_runOutcome.reset();
    m_run.reset();
    m_error = outcome;
    emit finished(outcome.isError() ? Status::failure(outcome.description) : Status());
}
