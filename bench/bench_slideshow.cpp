/*
 * Drives the album manager offscreen through an automatic slide show and prints its timings as one
 * JSON line. The dialog provider answers message boxes with OK but really runs modal windows, so
 * pressing Play blocks inside the show's own event loop. A 5 ms timer ticking in that loop records
 * the longest gap between ticks, notes when the show first appears, and rejects the show once
 * SECONDS have passed. A message counted during Play is taken as the show ending by itself.
 */
#include "bench_slideshow.h"

#include "BenchSupport.h"

#include "collections/AlbumListModel.h"
#include "collections/frmAlbum.h"
#include "collections/frmSlideShow.h"
#include "platform/Dialogs.h"
#include "platform/base/ProcessMemory.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonObject>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>

namespace {

// Answers every box without showing it, but runs modal windows (the show) as they run.
class RunsModalWindows final : public dialogs::Unattended {
public:
    RunsModalWindows() : Unattended(dialogs::Answer::OK) {}
    // exec blocks until the show closes, so triggering Play below returns only once the show has
    // ended or been rejected.
    int showModal(QDialog *dialog) override { return dialog->exec(); }
};

frmSlideShow *shownSlideShow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *show = qobject_cast<frmSlideShow *>(widget); show && show->isVisible())
            return show;
    }
    return nullptr;
}

double tenths(double value)
{
    // Rounds to one decimal place, e.g. 12.34 becomes 123.4, then 123, then 12.3.
    return qRound(value * 10) / 10.0;
}

} // namespace

int runSlideShowBench(const QString &file, int seconds)
{
    const std::unique_ptr<QApplication> ownApp = bench::widgetApplication();
    RunsModalWindows answers;
    dialogs::setProvider(&answers);

    frmAlbum window;
    window.show();
    QCoreApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    const Status opened = window.fnOpenAlbum(file);
    // The repaint is inside the timed span, so open_ms includes drawing the opened album.
    window.repaint();
    const double openMs = clock.nsecsElapsed() / 1e6;
    if (!opened)
        return bench::printFailure(opened.error());
    const double openPeakMb = processMemoryMb("VmHWM:");
    // Any message the provider counts after this point is read as the show ending on its own.
    const int messagesBefore = answers.messages;

    window.findChild<QRadioButton *>(QStringLiteral("optAuto"))->click();
    window.findChild<QLineEdit *>(QStringLiteral("txtInt"))->setText(QStringLiteral("1"));

    double startMs = -1, endedMs = -1, longestPauseMs = 0;
    bool played = false;
    QEventLoop loop;
    QElapsedTimer sinceTick;
    QTimer ticks;
    // The ticks go on inside the show's own event loop: each measures the window's pause.
    QObject::connect(&ticks, &QTimer::timeout, &loop, [&] {
        // Ticks come every 5 ms while the window is free, so a longer gap is time its event loop
        // was blocked.
        longestPauseMs = std::max(longestPauseMs, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.start();
        frmSlideShow *show = shownSlideShow();
        // Only the first tick that sees the show sets startMs; it stays -1 if no tick saw the
        // show.
        if (show && startMs < 0)
            startMs = clock.nsecsElapsed() / 1e6;
        // With seconds at 10, the first tick at or after 10000 ms from Play rejects the show,
        // which ends its exec and lets the trigger return.
        if (show && clock.elapsed() >= qint64(seconds) * 1000)
            show->reject();
    });
    QTimer::singleShot(0, &loop, [&] {
        // Restarting here makes start_ms, ended_ms and the deadline count from Play rather than
        // from opening the album.
        clock.restart();
        sinceTick.start();
        ticks.start(5);
        window.tlbSSButton(QStringLiteral("run"))->trigger();
        // This line runs only after the trigger returns, that is, after the show's modal loop has
        // finished.
        played = true;
        if (answers.messages > messagesBefore)
            endedMs = clock.nsecsElapsed() / 1e6;
        loop.quit();
    });
    loop.exec();
    ticks.stop();

    QJsonObject line{{QStringLiteral("mode"), QStringLiteral("slide-show")},
                     {QStringLiteral("file"), file},
                     {QStringLiteral("records"), window.records()->rowCount()},
                     {QStringLiteral("open_ms"), tenths(openMs)},
                     {QStringLiteral("open_peak_mb"), tenths(openPeakMb)},
                     {QStringLiteral("start_ms"), tenths(startMs)},
                     {QStringLiteral("pause_ms"), tenths(longestPauseMs)},
                     {QStringLiteral("peak_mb"), tenths(processMemoryMb("VmHWM:"))}};
    if (!played)
        line.insert(QStringLiteral("error"), QStringLiteral("Play did not return"));
    if (endedMs >= 0) {
        line.insert(QStringLiteral("ended_ms"), tenths(endedMs));
        line.insert(QStringLiteral("message"), answers.lastText);
    } else {
        line.insert(QStringLiteral("ended"), QStringLiteral("running"));
    }
    bench::printJson(line);
    dialogs::setProvider(nullptr);
    return 0;
}
