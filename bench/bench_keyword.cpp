/*
 * Builds a temporary tree of album files with a known number of keyword matches, runs the search
 * window's search over it once, and prints the time and counts as one JSON line. The window is
 * driven through its own widgets: the folder chooser gets the temporary root, the keyword box gets
 * HOLIDAY, and the search is the same call its button makes.
 */
#include "bench_keyword.h"

#include "BenchSupport.h"

#include "collections/frmSearch.h"
#include "platform/FolderChooser.h"
#include "platform/base/ProcessMemory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

// The albums go round the folders in turn (album % kFolders), so each folder F0 to F19 holds five
// albums.
constexpr int kAlbums = 100;
constexpr int kFolders = 20;

} // namespace

int runKeywordBench(int count)
{
    const std::unique_ptr<QApplication> ownApp = bench::widgetApplication();
    // Every box raised while the benchmark runs is answered OK by this provider instead of being
    // shown; it is unset again at the end.
    dialogs::Unattended quiet(dialogs::Answer::OK);
    dialogs::setProvider(&quiet);
    QTemporaryDir root;
    // A count below 1 is refused because nothing could then be checked against the results.
    if (count < 1 || !root.isValid())
        return bench::printFailure(QStringLiteral("No temporary folder, or no lines to find."));
    // Each album holds its share of matching lines, each naming an image of its own, between
    // as many lines that do not match.
    for (int album = 0; album < kAlbums; ++album) {
        const QString folder = root.filePath(QStringLiteral("F%1").arg(album % kFolders));
        QDir().mkpath(folder);
        QFile file(QStringLiteral("%1/A%2.DVL").arg(folder).arg(album));
        if (!file.open(QIODevice::WriteOnly))
            return bench::printFailure(QStringLiteral("Cannot write %1.").arg(file.fileName()));
        QByteArray lines;
        // Line i goes to album i % kAlbums, so every i below count is written exactly once. With
        // count 250, album 3 gets i = 3, 103 and 203, which is three matching lines.
        for (int i = album; i < count; i += kAlbums) {
            // Only this line holds HOLIDAY. The WINTER line beside it must not be listed, which
            // gives 2 * count lines in all and count results.
            lines += QStringLiteral("/PICS/Y%1/IMG_%2.JPG, 1, SUMMER HOLIDAY %2\r\n").arg(album).arg(i).toUtf8();
            lines += QStringLiteral("/PICS/Y%1/OTHER_%2.JPG, 1, WINTER %2\r\n").arg(album).arg(i).toUtf8();
        }
        // A short write is treated as a failure, so the search never runs over albums that hold
        // fewer lines than the count expects.
        if (file.write(lines) != lines.size())
            return bench::printFailure(QStringLiteral("Cannot write %1.").arg(file.fileName()));
    }

    frmSearch search;
    search.show();
    search.dirSel()->setPath(root.path());
    search.txtKeyWord()->setText(QStringLiteral("HOLIDAY"));
    QElapsedTimer clock;
    clock.start();
    // The clock covers just this call, and the list is read as soon as it returns.
    search.cmdSearch_Click();
    const double ms = clock.nsecsElapsed() / 1e6;
    const int results = search.lsvResults()->topLevelItemCount();
    // Any number other than count means matches were missed or non-matching lines were listed.
    if (results != count)
        return bench::printFailure(QStringLiteral("The search listed %1 of %2 matching lines.").arg(results).arg(count));
    bench::printJson({{QStringLiteral("mode"), QStringLiteral("keyword")},
                      {QStringLiteral("lines"), 2 * count},
                      {QStringLiteral("albums"), search.AlbumFiles().size()},
                      {QStringLiteral("results"), results},
                      {QStringLiteral("search_ms"), qRound(ms * 10) / 10.0},
                      {QStringLiteral("peak_mb"), processMemoryMb("VmHWM:")}});
    dialogs::setProvider(nullptr);
    return 0;
}
