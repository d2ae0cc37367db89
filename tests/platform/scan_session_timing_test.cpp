// SANE's start-up and shutdown never keep the window waiting on a slow backend.
#include "platform/scan/SaneThread.h"
#include "platform/Registry.h"
#include "platform/scan/ScanControl.h"
#include "support/ChildProcess.h"
#include "support/ModalDriver.h"
#include "support/SaneTestBackend.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <chrono>
#include <thread>

namespace {

// A backend call that takes its time, as a network search does.
void postSlowCall(std::chrono::milliseconds duration, scan::SaneThread::JobKind kind = scan::SaneThread::JobKind::Device)
{
    scan::SaneThread::instance().post([duration] { std::this_thread::sleep_for(duration); }, kind);
}

// A session open on the test backend, its two devices found.
void openSessionWithItsDevices(ScanControl &control)
{
    useSaneTestBackend();
    ASSERT_TRUE(control.OpenSession().ok());
    EXPECT_EQ(control.SourceAvailable(), 2);
    ASSERT_TRUE(spinUntil([&] { return !control.SourceName().isEmpty(); }));
}

} // namespace

TEST(ScanSessionTiming, ClosingWithASessionOpenTakesAFewTenthsAtMost)
{
    // SANE ends, or is held up, for the whole process.
    if (ranInChildProcess())
        return;
    useSaneTestBackend();
    ScanControl control;
    ASSERT_TRUE(control.OpenSession().ok());
    EXPECT_EQ(control.SourceAvailable(), 2);

    postSlowCall(std::chrono::milliseconds(4000));
    auto queuedRan = std::make_shared<std::atomic<bool>>(false);
    scan::SaneThread::instance().post([queuedRan] { *queuedRan = true; });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));   // the slow call is under way

    QElapsedTimer clock;
    clock.start();
    scan::SaneThread::shutdown();
    // At most the 0.3 s it waits, and never the slow call's 4 s (margin for a busy machine).
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_FALSE(*queuedRan) << "a job queued behind is dropped, not run at exit";
}

TEST(ScanSessionTiming, ClosingAnIdleSessionEndsItAtOnce)
{
    // SANE ends, or is held up, for the whole process.
    if (ranInChildProcess())
        return;
    ScanControl control;
    openSessionWithItsDevices(control);

    QElapsedTimer clock;
    clock.start();
    scan::SaneThread::shutdown();
    EXPECT_LT(clock.elapsed(), 1000);
    // Once ended, SANE is not used again: a call runs on the caller's thread at once.
    EXPECT_EQ(scan::SaneThread::instance().call([] { return 7; }), 7);
}

TEST(ScanSessionTiming, StartUpDoesNotWaitForASlowBackend)
{
    // SANE ends, or is held up, for the whole process.
    if (ranInChildProcess())
        return;
    useSaneTestBackend();
    ScanControl control;
    std::optional<int> discovered;
    QObject::connect(&control, &ScanControl::SourcesDiscovered, [&](int count) { discovered = count; });
    postSlowCall(std::chrono::milliseconds(3000));

    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(control.OpenSession().ok());
    control.SourceAvailable();
    EXPECT_LT(clock.elapsed(), 1000) << "the first paint waits for neither the session nor the device list";

    // The devices are reported once the backend has answered.
    ASSERT_TRUE(spinUntil([&] { return discovered.has_value(); }, 10000));
    EXPECT_EQ(*discovered, 2);
    EXPECT_EQ(control.SourceName(), "test:0");
}

// A search for devices that nobody waits on any more (the one start-up leaves running)
// holds nothing open on a device: closing the program does not wait for it at all, and
// the search ending later, or the process ending under it, harms nothing.
TEST(ScanSessionTiming, ClosingDuringADeviceSearchDoesNotWaitForIt)
{
    // SANE ends, or is held up, for the whole process.
    if (ranInChildProcess())
        return;
    ScanControl control;
    openSessionWithItsDevices(control);

    auto searchEnded = std::make_shared<std::atomic<bool>>(false);
    auto searching = std::make_shared<std::atomic<bool>>(false);
    scan::SaneThread::instance().post([searchEnded, searching] {
        *searching = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        *searchEnded = true;
    }, scan::SaneThread::JobKind::Search);
    ASSERT_TRUE(spinUntil([&] { return searching->load(); }));

    QElapsedTimer clock;
    clock.start();
    scan::SaneThread::shutdown();
    EXPECT_LT(clock.elapsed(), 150) << "closing waited for the search";
    EXPECT_FALSE(*searchEnded);
    // The search ends on its own later; nothing it touches is gone.
    EXPECT_TRUE(spinUntil([&] { return searchEnded->load(); }, 5000));
    spinUntil([] { return false; }, 100);
}

// The program ends while the search is still under way: the process ends under it at once.
TEST(ScanSessionTiming, TheProgramEndsUnderASearchStillUnderWay)
{
    QElapsedTimer clock;
    clock.start();
    if (ranInChildProcess()) {
        EXPECT_LT(clock.elapsed(), 8000) << "the test process waited for the search";
        return;
    }
    useSaneTestBackend();
    ScanControl control;
    ASSERT_TRUE(control.OpenSession().ok());
    auto searching = std::make_shared<std::atomic<bool>>(false);
    scan::SaneThread::instance().post([searching] {
        *searching = true;
        std::this_thread::sleep_for(std::chrono::seconds(10));
    }, scan::SaneThread::JobKind::Search);
    ASSERT_TRUE(spinUntil([&] { return searching->load(); }));
    scan::SaneThread::shutdown();
}

// Listing the local scanners loads every backend. A start-up that knows what the last run
// found (a chosen scanner, or how many there were) opens the window on that answer at once;
// only a first start waits a moment for the listing.
TEST(ScanSessionTiming, StartUpWithALastAnswerDoesNotWaitForTheListing)
{
    // SANE ends, or is held up, for the whole process.
    if (ranInChildProcess())
        return;
    useSaneTestBackend();
    ASSERT_TRUE(registry::setAppValue(QStringLiteral("ScanSourcesSeen"), QStringLiteral("0")).ok());
    ScanControl control;
    ASSERT_TRUE(control.OpenSession().ok());
    // The backends are busy: a listing would not answer in time.
    auto release = std::make_shared<std::promise<void>>();
    scan::SaneThread::instance().post([held = release->get_future().share()] { held.wait(); });
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(control.SourceAvailable(), 0);
    EXPECT_LT(clock.elapsed(), 100) << "start-up waited for the listing";
    release->set_value();
    // The search then reports what is there.
    std::optional<int> discovered;
    QObject::connect(&control, &ScanControl::SourcesDiscovered, [&](int count) { discovered = count; });
    ASSERT_TRUE(spinUntil([&] { return discovered.has_value(); }, 10000));
    EXPECT_EQ(*discovered, 2);
}
