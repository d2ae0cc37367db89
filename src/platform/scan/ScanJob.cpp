#include "platform/scan/ScanJob.h"

#include "platform/scan/PageAssembler.h"
#include "platform/scan/ReadWatch.h"
#include "platform/scan/SaneDevice.h"
#include "platform/scan/SaneThread.h"

#include <QByteArray>

#include <sane/saneopts.h>

#include <algorithm>
#include <memory>

namespace scan {
namespace {

constexpr SANE_Int kReadChunk = 64 * 1024;
// A frame larger than this is refused instead of filling memory (a 1200 dpi A3 colour
// page is about 0.6 GiB).
constexpr qint64 kMaxFrameBytes = qint64(1) << 31;

ScanError noMemory()
{
    return ScanError::fromSaneStatus(SANE_STATUS_NO_MEM);
}

// A failure of the device in the middle of a scan, with the device named: "Error 9: Error
// during device I/O: the scanner "net:host:test:0" closed its connection during the scan".
ScanError deviceStopped(const QString &device, int status, const QString &what)
{
    ScanError e = ScanError::fromSaneStatus(status);
    if (e.number != ScanError::kDeviceError)
        return e;
    e.errorString = QStringLiteral("%1: the scanner \"%2\" %3.").arg(e.errorString, device, what);
    e.description = e.userMessage();
    return e;
}

ScanError readFailed(const QString &device, int status)
{
    return deviceStopped(device, status, QStringLiteral("stopped the scan"));
}

// Reads one started frame to its end. A device that stops sending (its connection closed,
// or silent for longer than its timeout) ends the frame with an error.
ScanError readFrame(SANE_Handle handle, const QString &device, ScanRun &run, SANE_Parameters &params, QByteArray &data)
{
    if (SANE_Status s = sane_get_parameters(handle, &params); s != SANE_STATUS_GOOD)
        return ScanError::fromSaneStatus(s);
    data.clear();
    if (params.lines > 0 && params.bytes_per_line > 0) {
        const qint64 expected = qint64(params.lines) * params.bytes_per_line;
        if (expected > kMaxFrameBytes)
            return noMemory();
        data.reserve(qsizetype(expected));
    }
    QByteArray chunk(kReadChunk, Qt::Uninitialized);
    ReadWatch watch(handle, silenceLimit(device));
    for (;;) {
        SANE_Int length = 0;
        const SANE_Status s = sane_read(handle, reinterpret_cast<SANE_Byte *>(chunk.data()), kReadChunk, &length);
        if (s == SANE_STATUS_EOF)
            return {};
        if (s != SANE_STATUS_GOOD)
            return readFailed(device, s);
        if (data.size() + length > kMaxFrameBytes)
            return noMemory();
        data.append(chunk.constData(), std::max<SANE_Int>(length, 0));
        const std::optional<QString> gone = watch.awaitData(length, run);
        // Asked after a read rather than before: some backends start a reader thread in
        // sane_start and do not survive being cancelled before it has delivered anything.
        if (run.cancelRequested())
            return ScanError::cancelled();
        if (gone)
            return deviceStopped(device, SANE_STATUS_IO_ERROR, *gone);
    }
}

// Reads one page: its frames until the last. startStatus is the status of the first
// sane_start, so the caller can tell an empty feeder from a failure.
ScanError readPage(SANE_Handle handle, const QString &device, ScanRun &run, double dpiX, double dpiY,
                   SANE_Status &startStatus, Raster &page)
{
    PageAssembler assembler;
    bool first = true;
    for (;;) {
        if (run.cancelRequested())
            return ScanError::cancelled();
        const SANE_Status s = sane_start(handle);
        if (first)
            startStatus = s;
        first = false;
        if (s != SANE_STATUS_GOOD)
            return ScanError::fromSaneStatus(s);
        SANE_Parameters params{};
        QByteArray data;
        if (ScanError e = readFrame(handle, device, run, params, data); e.isError())
            return e;
        if (ScanError e = assembler.addFrame(params, data); e.isError())
            return e;
        if (params.last_frame)
            break;
    }
    if (!assembler.complete())
        return ScanError::fromSaneStatus(SANE_STATUS_IO_ERROR);
    page = assembler.page(dpiX, dpiY);
    return {};
}

} // namespace

void runScan(const QString &deviceName, const ScanSettings &settings, Feed feed, ScanRun &run,
             const ScanJobEvents &events)
{
    auto finish = [&](const ScanError &error) {
        if (events.finished)
            events.finished(error);
    };
    if (SANE_Status s = ensureSaneSession(); s != SANE_STATUS_GOOD)
        return finish(ScanError::fromSaneStatus(s));
    if (run.cancelRequested())
        return finish(ScanError::cancelled());

    std::unique_ptr<SaneDevice> device;
    if (ScanError e = SaneDevice::open(deviceName, device); e.isError()) {
        // A device whose connection broke in an earlier scan answers again after a new session.
        if (e.errorCode != SANE_STATUS_IO_ERROR || restartSaneSession() != SANE_STATUS_GOOD
            || (e = SaneDevice::open(deviceName, device)).isError())
            return finish(e);
    }
    if (ScanError e = applySettings(*device, settings); e.isError())
        return finish(e);
    if (events.profileRead)
        events.profileRead(readProfile(*device));

    const double dpiX = resolutionX(*device);
    const double dpiY = resolutionY(*device);
    const std::optional<QVariant> source = device->value(QStringLiteral(SANE_NAME_SCAN_SOURCE));
    const bool feeder = source && isFeederSource(source->toString());

    ScanError outcome;
    int pages = 0;
    for (;;) {
        Raster page;
        SANE_Status startStatus = SANE_STATUS_GOOD;
        ScanError e = readPage(device->handle(), deviceName, run, dpiX, dpiY, startStatus, page);
        if (e.isError()) {
            // An empty feeder after the last sheet is the normal end of a feeder scan.
            if (!(startStatus == SANE_STATUS_NO_DOCS && pages > 0))
                outcome = e;
            break;
        }
        ++pages;
        if (events.pageScanned)
            events.pageScanned(page);
        if (!feeder || feed == Feed::OnePage)
            break;
    }
    if (outcome.errorCode == SANE_STATUS_IO_ERROR) {
        // The device has stopped answering: the window hears of it before the device is
        // closed, which may wait on a server that no longer answers. The backend reconnects
        // to it only in a new session.
        finish(outcome);
        device.reset();
        restartSaneSession();
        return;
    }
    device.reset();   // sane_cancel ends the scan session, then sane_close
    finish(outcome);
}

} // namespace scan
