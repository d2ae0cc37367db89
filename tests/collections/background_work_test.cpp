/*
 * Checks that BackgroundWork::run keeps the window's events turning while its work blocks, that
 * stop() ends a run and makes it return false, and that work ending by itself returns true. The
 * report callback runs at least once, after the work's last write.
 */
#include "collections/BackgroundWork.h"

#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

TEST(BackgroundWork, TheWindowsEventsGoOnWhileTheWorkBlocksAndStopEndsIt)
{
    QWidget window;
    BackgroundWork work;
    int ticks = 0;
    QTimer timer;
    // The window's own timer fires while the work is stuck; its third tick stops the work.
    QObject::connect(&timer, &QTimer::timeout, &window, [&] {
        if (++ticks == 3)
            work.stop();
    });
    timer.start(10);
    int reports = 0;
    // run returns only once the work has ended, so each tick counted here was handled inside run
    // while the work looped.
    const bool completed = work.run(
        &window,
        [](const std::atomic_bool &stop) {
            while (!stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        },
        [&reports] { ++reports; });
    // False because stop() ended the loop, not the work itself.
    EXPECT_FALSE(completed);
    EXPECT_GE(ticks, 3);
    EXPECT_GE(reports, 1) << "what the work came to is shown at its end at least";
    EXPECT_FALSE(work.isRunning());
    EXPECT_EQ(window.cursor().shape(), Qt::ArrowCursor) << "the busy pointer goes with the work";
}

TEST(BackgroundWork, WorkThatEndsOnItsOwnCompletesAndIsReportedLast)
{
    BackgroundWork work;
    std::atomic_int done = 0;
    int seenAtLastReport = -1;
    // A null window is accepted; the report sees 42, so it ran after the work's write.
    EXPECT_TRUE(work.run(
        nullptr, [&done](const std::atomic_bool &) { done = 42; }, [&] { seenAtLastReport = done; }));
    EXPECT_EQ(seenAtLastReport, 42);
}
