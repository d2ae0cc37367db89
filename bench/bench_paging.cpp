#include "bench_paging.h"

#include "BenchSupport.h"

#include "document/ThumbnailStrip.h"
#include "document/frmImgClnt.h"
#include "document/model/Document.h"
#include "platform/base/ProcessCpuTime.h"
#include "platform/base/ProcessMemory.h"
#include "platform/Dialogs.h"
#include "platform/codec/ImageCodec.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonObject>

namespace {

int fail(const QString &file, const QString &message)
{
    bench::printJson({{QStringLiteral("mode"), QStringLiteral("page-through")}, {QStringLiteral("file"), file},
                      {QStringLiteral("error"), message}});
    return 1;
}

} // namespace

int runPagingBench(const QString &file, int steps)
{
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
    bench::waitForTheStrip(window);

    const quint64 decodedBefore = imaging::pagesDecoded();
    const double cpuBefore = processCpuMs();
    QElapsedTimer clock;
    clock.start();
    int shown = 0;
    for (int i = 0; i < steps && window.document().CurPage() + 1 < window.pageCount(); ++i) {
        window.mnuViewNext_Click();
        // The window paints what changed, as it does after a click.
        QCoreApplication::processEvents();
        ++shown;
    }
    const double pagingMs = clock.nsecsElapsed() / 1e6;
    bench::waitForTheStrip(window);
    const double settledMs = clock.nsecsElapsed() / 1e6;
    const double cpu = processCpuMs() - cpuBefore;
    const quint64 decodes = imaging::pagesDecoded() - decodedBefore;
    dialogs::setProvider(nullptr);
    if (!silent.lastText.isEmpty())
        return fail(file, silent.lastText);

    bench::printJson({{QStringLiteral("mode"), QStringLiteral("page-through")},
                      {QStringLiteral("file"), file},
                      {QStringLiteral("pages_shown"), shown},
                      {QStringLiteral("paging_ms"), pagingMs},
                      {QStringLiteral("settled_ms"), settledMs},
                      {QStringLiteral("cpu_ms"), cpu},
                      {QStringLiteral("decodes"), qint64(decodes)},
                      {QStringLiteral("decodes_per_page"), shown > 0 ? double(decodes) / shown : 0.0},
                      {QStringLiteral("strip_pictures"), window.thumbnailStrip()->model().renditionsHeld()},
                      {QStringLiteral("rss_mb"), processMemoryMb("VmRSS:")},
                      {QStringLiteral("peak_mb"), processMemoryMb("VmHWM:")}});
    return 0;
}
