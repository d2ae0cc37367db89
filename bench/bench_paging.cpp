/*
 * Measures how the main window keeps up when Next Page presses arrive faster than it can draw. An
 * evince run sets the pace when one is possible. A second thread queues the presses onto the
 * window's thread, and a paint filter on the main view records which page was drawn last and when.
 * The main thread turns its event loop until the presses are done and the view has drawn the
 * target page. It then waits for the thumbnail strip and reports CPU, decode and memory figures
 * with the peer's numbers or the reason there are none.
 */
#include "bench_paging.h"

#include "BenchSupport.h"
#include "bench_peer_viewer.h"

#include "common/modVars.h"
#include "document/ThumbnailStrip.h"
#include "document/frmImgClnt.h"
#include "document/model/Document.h"
#include "platform/base/ProcessCpuTime.h"
#include "platform/base/ProcessMemory.h"
#include "platform/Dialogs.h"
#include "platform/codec/ImageCodec.h"
#include "platform/view/ImageView.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QJsonObject>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Without a peer to keep pace with, a press every 1.9 ms: xdotool's pace for keys sent a
// millisecond apart.
constexpr double kPressEveryMs = 1.9;

int fail(const QString &file, const QString &message)
{
    bench::printJson({{QStringLiteral("mode"), QStringLiteral("page-through")}, {QStringLiteral("file"), file},
                      {QStringLiteral("error"), message}});
    return 1;
}

// Notes when the main view has drawn which page.
class DrawnPages final : public QObject {
public:
    // Only a reference to the clock is kept, so the clock must outlive this filter. In
    // runPagingBench it is declared first and so is destroyed after.
    explicit DrawnPages(const QElapsedTimer &clock) : m_clock(clock) {}
    // Starts at -1 so that the first page painted counts as drawn.
    int lastPage = -1;
    qint64 lastDrawnNs = 0;
    // Counts changes of page between paints, not paints: repainting the same page adds nothing.
    int drawn = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        // Drawn here, so that the moment taken is the moment the drawing ended.
        auto *view = static_cast<QWidget *>(watched);
        // The filter is taken off before the event is sent again so that it does not catch its own
        // resend, then put back for the next paint.
        view->removeEventFilter(this);
        QCoreApplication::sendEvent(view, event);
        view->installEventFilter(this);
        if (modVars.CurPage != lastPage)
            ++drawn;
        lastPage = modVars.CurPage;
        lastDrawnNs = m_clock.nsecsElapsed();
        // True stops Qt from delivering the paint a second time, since the view has already
        // handled it above.
        return true;
    }

private:
    const QElapsedTimer &m_clock;
};

} // namespace

int runPagingBench(const QString &file, int steps)
{
    QString noPeer;
    const std::optional<PeerPaging> peer = pageThroughWithEvince(file, steps, &noPeer);
    // The pace is the peer's total press time shared over the presses: 500 presses sent in 950 ms
    // give 1.9 ms. The steps > 0 check keeps the division from being by zero.
    const double pressEveryMs = peer && steps > 0 ? peer->pressesMs / steps : kPressEveryMs;

    const std::unique_ptr<QApplication> ownApp = bench::widgetApplication();
    dialogs::Unattended silent(dialogs::Answer::Cancel);
    dialogs::setProvider(&silent);
    frmImgClnt window;
    window.resize(1330, 960);
    window.show();
    QCoreApplication::processEvents();
    window.fnOpenImgFile(file);
    if (!silent.lastText.isEmpty())
        return fail(file, silent.lastText);
    if (window.pageCount() < 2)
        return fail(file, QStringLiteral("The document has one page: there is nothing to page through."));
    // Waiting here keeps the thumbnail work left over from opening out of the timed span.
    bench::waitForTheStrip(window);
    // The QPointer lets each queued press skip the trigger if the action has been deleted by then.
    QPointer<QAction> next = window.toolButton(QStringLiteral("next"));
    // The target is zero-based and capped at the last page: 50 steps on a 20-page document give
    // target 19, and the presses past it are still sent.
    const int target = std::min(steps, window.pageCount() - 1);

    QElapsedTimer clock;
    DrawnPages drawn(clock);
    window.ixMain()->installEventFilter(&drawn);
    const quint64 decodedBefore = imaging::pagesDecoded();
    const double cpuBefore = processCpuMs();
    // Atomic because the presser thread writes it while the main thread's loop reads it.
    std::atomic<bool> pressing = true;
    clock.start();
    // Each press is the toolbar button's action triggered, queued for the window's thread.
    std::thread presser([&] {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < steps; ++i) {
            // With qApp as the context and a queued connection, the lambda runs on the
            // application's thread when its event loop reaches it, not on the presser thread.
            QMetaObject::invokeMethod(qApp, [next] {
                if (next)
                    next->trigger();
            }, Qt::QueuedConnection);
            // Each deadline is measured from the start rather than from the last sleep, so
            // lateness does not add up. At 1.9 ms the third press waits until 5.7 ms.
            std::this_thread::sleep_until(start + std::chrono::microseconds(qint64((i + 1) * pressEveryMs * 1000)));
        }
        pressing = false;
    });
    // The loop needs the presses finished and both the current page and the last drawn page at the
    // target. It stops anyway after 600000 ms, which is ten minutes.
    while ((pressing || modVars.CurPage != target || drawn.lastPage != target) && clock.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    // The thread is joined before returning because its lambda captures locals by reference.
    presser.join();
    if (modVars.CurPage != target || drawn.lastPage != target)
        return fail(file, QStringLiteral("The presses did not come to page %1.").arg(target + 1));
    // The paging time is the end of the last paint, not the moment the loop noticed it.
    const double pagingMs = drawn.lastDrawnNs / 1e6;
    bench::waitForTheStrip(window);
    // The settled time runs from the first press until the strip has caught up as well.
    const double settledMs = clock.nsecsElapsed() / 1e6;
    const double cpu = processCpuMs() - cpuBefore;
    const quint64 decodes = imaging::pagesDecoded() - decodedBefore;
    window.ixMain()->removeEventFilter(&drawn);
    dialogs::setProvider(nullptr);
    if (!silent.lastText.isEmpty())
        return fail(file, silent.lastText);

    QJsonObject line{{QStringLiteral("mode"), QStringLiteral("page-through")},
                     {QStringLiteral("file"), file},
                     {QStringLiteral("presses"), steps},
                     {QStringLiteral("press_every_ms"), pressEveryMs},
                     {QStringLiteral("paging_ms"), pagingMs},
                     {QStringLiteral("settled_ms"), settledMs},
                     {QStringLiteral("cpu_ms"), cpu},
                     {QStringLiteral("decodes"), qint64(decodes)},
                     {QStringLiteral("pages_drawn"), drawn.drawn},
                     {QStringLiteral("strip_pictures"), window.thumbnailStrip()->model().renditionsHeld()},
                     {QStringLiteral("rss_mb"), processMemoryMb("VmRSS:")},
                     {QStringLiteral("peak_mb"), processMemoryMb("VmHWM:")}};
    // With a peer, its figures go in; without one, the reason it could not run does.
    if (peer) {
        line.insert(QStringLiteral("evince_ms"), peer->pagingMs);
        line.insert(QStringLiteral("evince_presses_ms"), peer->pressesMs);
        line.insert(QStringLiteral("evince_cpu_ms"), peer->cpuMs);
    } else {
        line.insert(QStringLiteral("evince"), noPeer);
    }
    bench::printJson(line);
    return 0;
}
