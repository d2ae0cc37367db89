#include "bench_browse.h"

#include "BenchSupport.h"

#include "collections/frmBrowseDir.h"
#include "platform/FolderChooser.h"
#include "platform/base/ProcessMemory.h"
#include "platform/view/ThumbnailRenderer.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QJsonObject>
#include <QListWidget>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Whether the pane is drawn with every picture in sight: the files are all checked (the
// browser says so while it checks them), no decode is waiting, and drawing the pane once
// more asks for none.
bool drawnWithPictures(frmBrowseDir &browser)
{
    if (browser.property("filling").toBool() || ThumbnailRenderer::instance().outstanding() > 0)
        return false;
    browser.repaint();
    return ThumbnailRenderer::instance().outstanding() == 0;
}

bench::Waited pressAndWait(frmBrowseDir &browser, const std::function<void()> &press)
{
    return bench::timeFromEventLoop(press, [&browser] { return drawnWithPictures(browser); });
}

} // namespace

int runBrowseBench(const QString &folder)
{
    const std::unique_ptr<QApplication> ownApp = bench::widgetApplication();

    frmBrowseDir browser;
    browser.show();
    QCoreApplication::processEvents();
    // The folder chosen: listed once the file list holds it.
    const bench::Waited list = pressAndWait(browser, [&] { browser.dirSel()->setPath(folder); });

    const bench::Waited firstPage = pressAndWait(browser, [&] { browser.cmdDisplay40_Click(); });
    const int pageCells = browser.cellCount();
    const bench::Waited all = pressAndWait(browser, [&] { browser.cmdDisplayAll_Click(); });

    bench::printJson({{QStringLiteral("mode"), QStringLiteral("browse")},
                      {QStringLiteral("folder"), folder},
                      {QStringLiteral("files"), browser.fleSel()->count()},
                      {QStringLiteral("list_ms"), qRound(list.ms * 10) / 10.0},
                      {QStringLiteral("list_pause_ms"), qRound(list.longestPauseMs * 10) / 10.0},
                      {QStringLiteral("first_page_ms"), qRound(firstPage.ms * 10) / 10.0},
                      {QStringLiteral("first_page_pause_ms"), qRound(firstPage.longestPauseMs * 10) / 10.0},
                      {QStringLiteral("cells"), pageCells},
                      {QStringLiteral("all_ms"), qRound(all.ms * 10) / 10.0},
                      {QStringLiteral("all_pause_ms"), qRound(all.longestPauseMs * 10) / 10.0},
                      {QStringLiteral("all_cells"), browser.cellCount()},
                      {QStringLiteral("peak_mb"), qRound(processMemoryMb("VmHWM:") * 10) / 10.0}});
    return 0;
}
