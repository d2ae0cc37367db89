/*
 * Benchmarks the album manager on a real album file, driving its toolbar commands as a user would
 * and printing the results as one JSON line. Each user-facing step (open, verify, sort) is started
 * from the event loop through timeFromEventLoop, so its timing includes the loop's longest stall;
 * the thumbnail view and the save are timed with a plain clock. The dialog provider is swapped
 * between a No answerer and a Yes answerer around the sort, so that each step receives the answer
 * it needs. The reopen mode loads two albums in turn in one window and records, through
 * stagePeakMb, the memory peak of each load.
 */
#include "bench_album.h"

#include "BenchSupport.h"

#include "collections/AlbumListModel.h"
#include "collections/frmAlbum.h"
#include "platform/Dialogs.h"
#include "platform/base/ProcessMemory.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

int runAlbumBench(const QString &file)
{
    int argc = 1;
    char name[] = "sorvane_bench";
    char *argv[] = {name, nullptr};
    // argc and argv are locals here, but they live as long as app does, because both are in this
    // function's scope.
    QApplication app(argc, argv);
    // Every box is answered without showing it, so a report cannot stop the benchmark.
    dialogs::Unattended quiet(dialogs::Answer::No);
    dialogs::setProvider(&quiet);

    frmAlbum window;
    window.show();
    QCoreApplication::processEvents();
    Status opened;
    // No done predicate is given, so the time ends at the first tick after fnOpenAlbum returns and
    // the window has been repainted.
    const bench::Waited open = bench::timeFromEventLoop([&] {
        opened = window.fnOpenAlbum(file);
        window.repaint();
    });
    if (!opened) {
        std::fprintf(stderr, "%s\n", qPrintable(opened.error()));
        return 1;
    }
    const bench::Waited verify = bench::timeFromEventLoop([&] {
        window.tlbRecButton(QStringLiteral("verify"))->trigger();
        window.repaint();
    });

    QElapsedTimer clock;
    // Timed with a plain clock rather than timeFromEventLoop, because waitForThumbnails turns the
    // loop itself until the renderer has nothing outstanding.
    clock.start();
    window.tlbRecButton(QStringLiteral("thumbs"))->trigger();
    window.repaint();
    QCoreApplication::processEvents();
    bench::waitForThumbnails();
    window.repaint();
    const double firstPageMs = clock.nsecsElapsed() / 1e6;
    const int cells = window.ThumbCount();
    // The window's own peak, before the figures below read the album a second time.
    const double peakMb = processMemoryMb("VmHWM:");

    // Sorted with every record selected, the sort's question answered Yes.
    window.tlbRecButton(QStringLiteral("list"))->trigger();
    window.tlbRecButton(QStringLiteral("all"))->trigger();
    // The Yes answerer is installed only for the sort and swapped back straight afterwards, so any
    // box shown later gets No again.
    dialogs::Unattended yes(dialogs::Answer::Yes);
    dialogs::setProvider(&yes);
    const bench::Waited sort = bench::timeFromEventLoop([&] {
        window.findChild<QCheckBox *>(QStringLiteral("chkSort"))->setChecked(true);
        window.repaint();
    });
    dialogs::setProvider(&quiet);
    const double sortPeakMb = processMemoryMb("VmHWM:");

    // The album saved as the window saves it, into a copy.
    QTemporaryDir folder;
    clock.restart();
    // Without a temporary folder, saved holds a failure, and the line reports why under "save"
    // instead of giving the save figures.
    const Status saved = folder.isValid() ? AlbumFile::write(folder.filePath(QStringLiteral("copy.dvl")), window.records()->records())
                                          : Status::failure(QStringLiteral("No temporary folder."));
    const double saveMs = clock.nsecsElapsed() / 1e6;
    const double savePeakMb = processMemoryMb("VmHWM:");

    // The file alone and the existence check alone, for scale.
    clock.restart();
    double readMs = 0;
    int present = 0;
    {
        const Result<AlbumRecords> records = AlbumFile::read(file);
        // readMs stops before the existence check, so the two figures do not overlap.
        readMs = clock.nsecsElapsed() / 1e6;
        clock.restart();
        if (records) {
            // Each record's path is checked once; present counts the checks that returned true.
            AlbumPathResolver paths;
            for (const PackedRecord &record : *records)
                present += paths.exists(record.path());
        }
    }
    // Taken after the block closes, so checkMs also covers destroying records and paths.
    const double checkMs = clock.nsecsElapsed() / 1e6;

    QJsonObject line;
    line.insert(QStringLiteral("file"), file);
    line.insert(QStringLiteral("records"), window.records()->rowCount());
    line.insert(QStringLiteral("missing_reported"), quiet.messages);
    line.insert(QStringLiteral("cells"), cells);
    line.insert(QStringLiteral("present"), present);
    // Rounded to one decimal: 12.34 ms becomes qRound(123.4) / 10.0 = 12.3.
    line.insert(QStringLiteral("read_ms"), qRound(readMs * 10) / 10.0);
    line.insert(QStringLiteral("check_ms"), qRound(checkMs * 10) / 10.0);
    line.insert(QStringLiteral("open_ms"), qRound(open.ms * 10) / 10.0);
    line.insert(QStringLiteral("open_pause_ms"), qRound(open.longestPauseMs * 10) / 10.0);
    line.insert(QStringLiteral("verify_ms"), qRound(verify.ms * 10) / 10.0);
    line.insert(QStringLiteral("verify_pause_ms"), qRound(verify.longestPauseMs * 10) / 10.0);
    line.insert(QStringLiteral("first_page_ms"), qRound(firstPageMs * 10) / 10.0);
    line.insert(QStringLiteral("peak_mb"), qRound(peakMb * 10) / 10.0);
    line.insert(QStringLiteral("sort_ms"), qRound(sort.ms * 10) / 10.0);
    line.insert(QStringLiteral("sort_pause_ms"), qRound(sort.longestPauseMs * 10) / 10.0);
    line.insert(QStringLiteral("peak_after_sort_mb"), qRound(sortPeakMb * 10) / 10.0);
    if (saved.ok()) {
        line.insert(QStringLiteral("save_ms"), qRound(saveMs * 10) / 10.0);
        line.insert(QStringLiteral("peak_after_save_mb"), qRound(savePeakMb * 10) / 10.0);
    } else {
        line.insert(QStringLiteral("save"), QStringLiteral("not saved: ") + saved.error());
    }
    std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
    dialogs::setProvider(nullptr);
    return 0;
}

int runAlbumReopenBench(const QString &file, const QString &copy)
{
    const std::unique_ptr<QApplication> ownApp = bench::widgetApplication();
    dialogs::Unattended quiet(dialogs::Answer::No);
    dialogs::setProvider(&quiet);
    frmAlbum window;
    window.show();
    QCoreApplication::processEvents();
    QJsonArray peaks;
    QJsonArray resident;
    // The first call throws away the peak reached since the process started, so the first entry
    // covers only the first open.
    bench::stagePeakMb();
    // Four opens, alternating between the two files, so each array ends up with four entries in
    // that order.
    for (const QString &album : {file, copy, file, copy}) {
        Status opened;
        bench::timeFromEventLoop([&] {
            opened = window.fnOpenAlbum(album);
            window.repaint();
        });
        // On a failed open, only the error line is printed, and the exit code is 1.
        if (!opened)
            return bench::printFailure(opened.error());
        peaks.append(qRound(bench::stagePeakMb() * 10) / 10.0);
        resident.append(qRound(processMemoryMb("VmRSS:") * 10) / 10.0);
    }
    bench::printJson({{QStringLiteral("mode"), QStringLiteral("album-reopen")},
                      {QStringLiteral("records"), window.records()->rowCount()},
                      {QStringLiteral("open_peaks_mb"), peaks},
                      {QStringLiteral("rss_mb"), resident}});
    dialogs::setProvider(nullptr);
    return 0;
}
