/*
 * Times the main window's long commands on a copy of the file. For each it records the duration
 * and the longest stretch the event loop went without running a 5 ms timer, and collects both into
 * one JSON line. The commands run in a fixed order: rotate, blur, draw and burn in a line, save,
 * print. Burn In needs the line drawn just before it, and the save is reported only when it
 * cleared the modified flag.
 */
#include "bench_pauses.h"

#include "BenchSupport.h"

#include "document/frmImgClnt.h"
#include "document/model/Document.h"
#include "platform/Dialogs.h"
#include "platform/annotation/AnnotationControl.h"
#include "platform/view/ImageView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// One command's duration and its longest gap between ticks, both in milliseconds.
struct Timed {
    double ms = 0;
    double longestPauseMs = 0;
};

// Runs command while a 5 ms timer ticks; how long it took and the longest gap between ticks
// (the start and the end counted as ticks).
Timed timeWithPauses(const std::function<void()> &command)
{
    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    qint64 longest = 0;
    QTimer ticker;
    // A precise timer keeps the 5 ms ticks close to time, so that coarse timer slack is not read
    // as a pause.
    ticker.setTimerType(Qt::PreciseTimer);
    // A tick can only fire while the command lets the event loop run. A command that works for 200
    // ms without doing so leaves a gap of about 200 ms.
    QObject::connect(&ticker, &QTimer::timeout, [&] { longest = std::max(longest, sinceTick.nsecsElapsed()); sinceTick.start(); });
    ticker.start(5);
    clock.start();
    sinceTick.start();
    command();
    // The stretch from the last tick to the command's end is counted too, so a command that never
    // yields reports its whole length.
    longest = std::max(longest, sinceTick.nsecsElapsed());
    ticker.stop();
    return {clock.nsecsElapsed() / 1e6, longest / 1e6};
}

// A line drawn on the main view with the annotation line tool, as the mouse draws it.
void drawLine(frmImgClnt &window)
{
    ImageView *view = window.ixMain();
    // The line tool is chosen first so that the mouse events below draw a line.
    window.nxMain()->setCurrentTool(AnnoToolLine);
    const QPointF from(30, 30);
    const QPointF to(view->width() / 2.0, view->height() / 2.0);
    auto send = [view](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        // The button that changes is always Left. The held buttons are Left for the press and the
        // move and none for the release, as a real drag reports them.
        QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
}

int fail(const QString &file, const QString &message)
{
    bench::printJson({{QStringLiteral("mode"), QStringLiteral("pauses")}, {QStringLiteral("file"), file},
                      {QStringLiteral("error"), message}});
    return 1;
}

} // namespace

int runPausesBench(const QString &file)
{
    const std::unique_ptr<QApplication> ownApp = bench::widgetApplication();
    QTemporaryDir scratch;
    const QString copy = scratch.filePath(QFileInfo(file).fileName());
    if (!scratch.isValid() || !QFile::copy(file, copy))
        return fail(file, QStringLiteral("Cannot copy the file to work on it."));
    // The print dialog goes to a PDF inside the scratch folder, and boxes are answered Yes.
    bench::PrintsToPdf answers(scratch.filePath(QStringLiteral("printed.pdf")), dialogs::Answer::Yes);
    dialogs::setProvider(&answers);
    frmImgClnt window;
    window.resize(1330, 960);
    window.show();
    QCoreApplication::processEvents();
    window.fnOpenImgFile(copy);
    // No pages means the open failed, and the text of the last box explains why.
    if (window.pageCount() < 1) {
        dialogs::setProvider(nullptr);
        return fail(file, answers.lastText);
    }
    answers.pages = window.pageCount();
    bench::waitForTheStrip(window);

    QJsonObject line{{QStringLiteral("mode"), QStringLiteral("pauses")}, {QStringLiteral("file"), file}};
    auto note = [&](const char *name, const Timed &timed) {
        line.insert(QStringLiteral("%1_ms").arg(QLatin1String(name)), timed.ms);
        line.insert(QStringLiteral("%1_pause_ms").arg(QLatin1String(name)), timed.longestPauseMs);
    };
    note("rotate", timeWithPauses([&] { window.mnuToolsRight_Click(); }));
    note("effect", timeWithPauses([&] { window.ixMain()->Blur(); }));
    drawLine(window);
    // Checked so that Burn In is never timed with nothing on the page to burn in.
    if (window.nxMain()->AnnotationCount(window.nxMain()->CurrentLayer()) == 0) {
        dialogs::setProvider(nullptr);
        return fail(file, QStringLiteral("No line could be drawn on the page."));
    }
    note("burn_in", timeWithPauses([&] { window.mnuAnnBurnIn_Click(); }));
    const bool edited = window.document().ImageModified();
    const Timed save = timeWithPauses([&] { window.mnuFileSave_Click(); });
    // The time counts only when there was an edit before Save and none after it, meaning Save
    // wrote the document.
    if (edited && !window.document().ImageModified())
        note("save", save);
    else
        line.insert(QStringLiteral("save_ms"), QStringLiteral("not saved"));
    note("print", timeWithPauses([&] { window.mnuFilePrint_Click(); }));
    window.fnCloseFile(true);
    dialogs::setProvider(nullptr);
    bench::printJson(line);
    return 0;
}
