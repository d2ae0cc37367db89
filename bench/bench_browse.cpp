#include "bench_browse.h"

#include "collections/FolderChooser.h"
#include "collections/frmBrowseDir.h"
#include "platform/view/ThumbnailRenderer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>

#include <cstdio>
#include <memory>

namespace {

double peakMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

// Lets the thumbnails that were asked for arrive and be drawn.
void settle()
{
    QElapsedTimer clock;
    clock.start();
    QCoreApplication::processEvents();
    while (ThumbnailRenderer::instance().outstanding() > 0 && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    QCoreApplication::processEvents();
}

} // namespace

int runBrowseBench(const QString &folder)
{
    std::unique_ptr<QApplication> ownApp;
    static int argc = 1;
    static char name[] = "sorvane_bench";
    static char *argv[] = {name, nullptr};
    if (!QApplication::instance())
        ownApp = std::make_unique<QApplication>(argc, argv);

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
    settle();
    browser.grab();
    settle();
    const double firstPageMs = clock.nsecsElapsed() / 1e6;

    const QJsonObject line{{QStringLiteral("mode"), QStringLiteral("browse")},
                           {QStringLiteral("folder"), folder},
                           {QStringLiteral("files"), browser.fleSel()->count()},
                           {QStringLiteral("list_ms"), listMs},
                           {QStringLiteral("first_page_ms"), firstPageMs},
                           {QStringLiteral("cells"), browser.cellCount()},
                           {QStringLiteral("peak_mb"), peakMegabytes()}};
    std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
    return 0;
}
