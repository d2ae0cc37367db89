/*
 * Opens FILE in the main window and triggers File, Print once, with the print dialog answered by a
 * provider that prints to the PDF path. It times the call and counts the long-work jobs started
 * during it. A PDF must exist afterwards for the run to count, and the result is one JSON line.
 */
#include "bench_print.h"

#include "BenchSupport.h"

#include "document/frmImgClnt.h"
#include "platform/Dialogs.h"
#include "platform/LongWork.h"
#include "platform/base/ProcessMemory.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QPrinter>

#include <cstdio>
#include <memory>

namespace {

int fail(const QString &file, const QString &message)
{
    bench::printJson({{QStringLiteral("mode"), QStringLiteral("print")}, {QStringLiteral("file"), file},
                      {QStringLiteral("error"), message}});
    return 1;
}

} // namespace

int runPrintBench(const QString &file, const QString &pdf)
{
    const std::unique_ptr<QApplication> ownApp = bench::widgetApplication();
    // Any old file is removed first, so that the check for the PDF afterwards shows this run wrote
    // it.
    if (QFile::exists(pdf) && !QFile::remove(pdf))
        return fail(file, QStringLiteral("Cannot remove \"%1\" to print there.").arg(pdf));

    bench::PrintsToPdf answers(pdf, dialogs::Answer::Cancel);
    dialogs::setProvider(&answers);
    frmImgClnt window;
    window.show();
    QCoreApplication::processEvents();
    window.fnOpenImgFile(file);
    if (!answers.lastText.isEmpty()) {
        dialogs::setProvider(nullptr);
        return fail(file, answers.lastText);
    }
    // The page count is handed to the provider for the print dialog and reported in the output.
    answers.pages = window.pageCount();

    // The menu item, as a user picks it.
    const quint64 jobsBefore = longwork::jobsRun();
    QElapsedTimer clock;
    clock.start();
    // The action is triggered as a menu pick, not by calling its handler, so the time includes
    // whatever the action runs.
    window.menuItem(QStringLiteral("mnuFilePrint"))->trigger();
    const double printMs = clock.nsecsElapsed() / 1e6;
    const quint64 jobs = longwork::jobsRun() - jobsBefore;
    window.fnCloseFile(true);
    dialogs::setProvider(nullptr);
    // A box raised during printing fails the run, even when a PDF was written.
    if (!answers.lastText.isEmpty())
        return fail(file, answers.lastText);
    if (!QFile::exists(pdf))
        return fail(file, QStringLiteral("No PDF file was written."));

    bench::printJson({{QStringLiteral("mode"), QStringLiteral("print")},
               {QStringLiteral("file"), file},
               {QStringLiteral("pages"), answers.pages},
               {QStringLiteral("print_ms"), printMs},
               {QStringLiteral("long_work_jobs"), qint64(jobs)},
               {QStringLiteral("pdf_kb"), double(QFile(pdf).size()) / 1024.0},
               {QStringLiteral("peak_mb"), processMemoryMb("VmHWM:")}});
    return 0;
}
