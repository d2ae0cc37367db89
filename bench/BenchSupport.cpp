/*
 * Helpers the benchmark modes share: an offscreen widget application, waits that turn the event
 * loop until thumbnail work drains, a timer for an action started from the loop that also records
 * the loop's longest stall, a stage peak of resident memory, and compact JSON output lines. The
 * waits poll the loop instead of blocking, so queued work keeps running while they measure.
 */
#include "BenchSupport.h"

#include "document/ThumbnailStrip.h"
#include "document/frmImgClnt.h"
#include "platform/base/ProcessMemory.h"
#include "platform/view/ThumbnailRenderer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QJsonDocument>
#include <QTimer>

#include <algorithm>

#include <cstdio>

namespace bench {

std::unique_ptr<QApplication> widgetApplication()
{
    // Static, because QApplication keeps the argc and argv it is given for its whole life; locals
    // would dangle once this function returns.
    static int argc = 1;
    static char name[] = "sorvane_bench";
    static char *argv[] = {name, nullptr};
    // With an application already running, the caller gets an empty pointer and owns nothing.
    if (QApplication::instance())
        return {};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QApplication>(argc, argv);
}

double stagePeakMb()
{
    // Read before the reset, so the returned figure is the peak of the stage that just ended.
    const double peak = processMemoryMb("VmHWM:");
    // Writing 5 to clear_refs sets the peak back to the resident size.
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (reset.open(QIODevice::WriteOnly))
        reset.write("5");
    return peak;
}

void waitForThumbnails()
{
    QElapsedTimer clock;
    clock.start();
    QCoreApplication::processEvents();
    // Polls in slices of at most 20 ms; after a minute it stops without saying so, and the caller
    // measures whatever state it finds.
    while (ThumbnailRenderer::instance().outstanding() > 0 && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    QCoreApplication::processEvents();
}

void waitForTheStrip(const frmImgClnt &window)
{
    QElapsedTimer clock;
    clock.start();
    QCoreApplication::processEvents();
    while ((ThumbnailRenderer::instance().outstanding() > 0 || window.thumbnailStrip()->model().outstanding() > 0
            || window.thumbnailStrip()->isMoving())
           && clock.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    QCoreApplication::processEvents();
}

Waited timeFromEventLoop(const std::function<void()> &action, const std::function<bool()> &done)
{
    Waited waited;
    QEventLoop loop;
    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    QTimer ticks;
    bool returned = false;
    QObject::connect(&ticks, &QTimer::timeout, &loop, [&] {
        // The timer is meant to fire every 5 ms, so a much longer gap is time the loop was
        // blocked: ticks 305 ms apart record a pause of about 305 ms.
        waited.longestPauseMs = std::max(waited.longestPauseMs, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.start();
        // done is asked only after action has returned, so a predicate that is already true cannot
        // end the wait before the action runs.
        if (returned && (!done || done())) {
            waited.ms = clock.nsecsElapsed() / 1e6;
            loop.quit();
        }
    });
    QTimer::singleShot(0, &loop, [&] {
        clock.start();
        sinceTick.start();
        // Ticking before the action starts: work it waits for in a loop of its own is seen
        // keeping the window alive.
        ticks.start(5);
        action();
        returned = true;
    });
    // If this cap quits the loop first, ms stays 0 while longestPauseMs keeps the pauses seen so
    // far.
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    loop.exec();
    return waited;
}

void printJson(const QJsonObject &object)
{
    std::printf("%s\n", QJsonDocument(object).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

int printFailure(const QString &why)
{
    printJson({{QStringLiteral("error"), why}});
    return 1;
}

} // namespace bench
