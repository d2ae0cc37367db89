#include "bench_open.h"

#include "BenchSupport.h"

#include "document/frmImgClnt.h"
#include "document/model/Document.h"
#include "platform/base/ProcessMemory.h"
#include "platform/Dialogs.h"
#include "platform/codec/ImageCodec.h"
#include "platform/view/ImageView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

int fail(const QString &file, const QString &message)
{
    bench::printJson({{QStringLiteral("mode"), QStringLiteral("open")}, {QStringLiteral("file"), file},
                      {QStringLiteral("error"), message}});
    return 1;
}

} // namespace

int runOpenBench(const QString &file)
{
    const std::unique_ptr<QApplication> ownApp = bench::widgetApplication();

    QElapsedTimer clock;
    clock.start();
    // The page decoded here is let go at once: the memory figures below are the window's.
    imaging::LoadRequest first;
    first.page = 1;
    double pageMb = 0;
    if (const Result<imaging::DecodedPage> plain = imaging::loadPage(file, first); !plain)
        return fail(file, plain.error());
    else
        pageMb = double(plain->raster.image.sizeInBytes()) / (1024.0 * 1024.0);
    const double decodeMs = clock.nsecsElapsed() / 1e6;
    // The peak of each stage below, in MiB and in copies of page 1 (page_mb).
    QJsonObject stagePeaks;
    const auto endStage = [&](const QString &stage) { stagePeaks.insert(stage, bench::stagePeakMb()); };
    endStage(QStringLiteral("decode"));

    // --- Open through the main window: page 1 drawn in the main view ---
    // Every box is answered without showing it, so a failure cannot stop the benchmark.
    dialogs::Unattended silent(dialogs::Answer::Cancel);
    dialogs::setProvider(&silent);
    frmImgClnt window;
    window.resize(1330, 960);
    window.show();
    QCoreApplication::processEvents();
    clock.restart();
    window.fnOpenImgFile(file);
    if (!silent.lastText.isEmpty())
        return fail(file, silent.lastText);
    ImageView *mainView = window.ixMain();
    mainView->repaint();
    const QImage drawn = mainView->grab().toImage();
    const double openMs = clock.nsecsElapsed() / 1e6;
    const double openPeakMb = processMemoryMb("VmHWM:");
    endStage(QStringLiteral("open"));
    if (drawn.isNull())
        return fail(file, QStringLiteral("The main view did not draw."));
    const int pages = window.pageCount();

    // --- The visible thumbnails fill in the background ---
    clock.restart();
    bench::waitForTheStrip(window);
    const double thumbsMs = clock.nsecsElapsed() / 1e6;
    endStage(QStringLiteral("thumbs"));

    // --- The middle page shown, as a click on its thumbnail shows it ---
    const int middle = pages / 2;
    clock.restart();
    window.ixTmb_Click(middle);
    mainView->repaint();
    const double pageMs = clock.nsecsElapsed() / 1e6;
    endStage(QStringLiteral("page"));

    // --- Page 1 fitted into the main view (Zoom To Page) ---
    window.ixTmb_Click(0);
    mainView->ZoomToFactor(1.0);
    mainView->repaint();
    clock.restart();
    window.mnuZoomPage_Click();
    mainView->repaint();
    const double zoomMs = clock.nsecsElapsed() / 1e6;
    endStage(QStringLiteral("zoom"));

    // --- One page edited and the document saved (into a copy, never FILE itself) ---
    // A file the program does not write in its own form makes Save ask for a new name, which
    // is cancelled here: a time is given only when the edit was saved.
    QJsonValue save = QStringLiteral("not saved");
    double heldBeforeSaveMb = -1;
    QTemporaryDir scratch;
    const QString copy = scratch.filePath(QFileInfo(file).fileName());
    if (scratch.isValid() && QFile::copy(file, copy)) {
        window.fnCloseFile(true);
        window.fnOpenImgFile(copy);
        endStage(QStringLiteral("reopen"));
        window.mnuToolsFlip_Click();
        endStage(QStringLiteral("flip"));
        const bool edited = window.document().ImageModified();
        // What the window held when Save was pressed (the page and the edit's undo step).
        heldBeforeSaveMb = processMemoryMb("VmRSS:");
        clock.restart();
        window.mnuFileSave_Click();
        const double saveMs = clock.nsecsElapsed() / 1e6;
        endStage(QStringLiteral("save"));
        if (!silent.lastText.isEmpty())
            return fail(file, silent.lastText);
        if (edited && !window.document().ImageModified())
            save = saveMs;
    }

    // The peak of the whole run is the largest of its stages' (each stage began the peak anew).
    double peakMb = processMemoryMb("VmHWM:");
    for (const QJsonValue &stage : std::as_const(stagePeaks))
        peakMb = std::max(peakMb, stage.toDouble());
    int fullPages = 0;
    for (int i = 0; i < pages; ++i)
        fullPages += window.document().page(i).isStored() ? 0 : 1;
    dialogs::setProvider(nullptr);

    bench::printJson({{QStringLiteral("mode"), QStringLiteral("open")},
                      {QStringLiteral("file"), file},
                      {QStringLiteral("pages"), pages},
                      {QStringLiteral("decode_ms"), decodeMs},
                      {QStringLiteral("open_ms"), openMs},
                      {QStringLiteral("thumbs_ms"), thumbsMs},
                      {QStringLiteral("page_ms"), pageMs},
                      {QStringLiteral("zoom_ms"), zoomMs},
                      {QStringLiteral("save_ms"), save},
                      {QStringLiteral("full_pages_held"), fullPages},
                      {QStringLiteral("open_peak_mb"), openPeakMb},
                      {QStringLiteral("page_mb"), pageMb},
                      {QStringLiteral("stage_peak_mb"), stagePeaks},
                      {QStringLiteral("held_before_save_mb"), heldBeforeSaveMb},
                      {QStringLiteral("rss_mb"), processMemoryMb("VmRSS:")},
                      {QStringLiteral("peak_mb"), peakMb}});
    return 0;
}
