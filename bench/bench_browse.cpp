#include "bench_browse.h"

#include "BenchSupport.h"

#include "platform/FolderChooser.h"
#include "collections/frmBrowseDir.h"
#include "platform/base/ProcessMemory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>

#include <cstdio>
#include <memory>

int runBrowseBench(const QString &folder)
{
    const std::unique_ptr<QApplication> ownApp = bench::widgetApplication();

    frmBrowseDir browser;
    browser.show();
    QCoreApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    browser.dirSel()->setPath(folder);
    const double listMs = clock.nsecsElapsed() / 1e6;

    clock.restart();
    browser.cmdDisplay40_Click();
    browser.repaint();
    bench::waitForThumbnails();
    browser.grab();
    bench::waitForThumbnails();
    const double firstPageMs = clock.nsecsElapsed() / 1e6;

    const int pageCells = browser.cellCount();

    // Every file at once: the press returns once every cell has its file.
    clock.restart();
    browser.cmdDisplayAll_Click();
    const double allMs = clock.nsecsElapsed() / 1e6;

    const QJsonObject line{{QStringLiteral("mode"), QStringLiteral("browse")},
                           {QStringLiteral("folder"), folder},
                           {QStringLiteral("files"), browser.fleSel()->count()},
                           {QStringLiteral("list_ms"), listMs},
                           {QStringLiteral("first_page_ms"), firstPageMs},
                           {QStringLiteral("cells"), pageCells},
                           {QStringLiteral("all_ms"), allMs},
                           {QStringLiteral("all_cells"), browser.cellCount()},
                           {QStringLiteral("peak_mb"), processMemoryMb("VmHWM:")}};
    std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
    return 0;
}
