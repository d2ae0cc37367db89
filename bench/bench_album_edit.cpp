/*
 * Benchmarks adding to and deleting from a large album through the album search window and the
 * album manager. It first builds throwaway image files in a temporary folder (empty files, grouped
 * 100 to a folder), and that setup is not timed. The add mode runs the search twice over the same
 * starting album, once with Add All and once with Add on every result. The delete mode writes an
 * album in which part of the files are missing, opens it so the window selects those records, and
 * presses Delete. Each step is checked against the counts it should produce before its time is
 * kept, and the mode prints one JSON line.
 */
#include "bench_album_edit.h"

#include "BenchSupport.h"

#include "collections/AlbumListModel.h"
#include "collections/frmAlbum.h"
#include "collections/frmAlbumSrch.h"
#include "common/modVars.h"
#include "platform/FolderChooser.h"
#include "platform/base/ProcessMemory.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

constexpr int kFilesPerFolder = 100;

QString imagePath(const QString &root, int i)
{
    // With root R and i = 1234, the path is R/F00012/IMG_0001234.JPG: the folder number is i / 100
    // padded to 5 digits, and the file number is i padded to 7 digits.
    return QStringLiteral("%1/F%2/IMG_%3.JPG").arg(root).arg(i / kFilesPerFolder, 5, 10, QLatin1Char('0')).arg(i, 7, 10, QLatin1Char('0'));
}

// Empty files are enough: the search goes by name and asks only whether a file can be read.
bool makeFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

bool makeImages(const QString &root, int count, const std::function<bool(int)> &wanted)
{
    // Steps by 100, so each folder is made exactly once; files i through i+99 share the folder of
    // i.
    for (int i = 0; i < count; i += kFilesPerFolder) {
        if (!QDir().mkpath(QFileInfo(imagePath(root, i)).path()))
            return false;
    }
    for (int i = 0; i < count; ++i) {
        // Folders exist for every index, but wanted decides which files do, so some folders may
        // stay empty.
        if (wanted(i) && !makeFile(imagePath(root, i)))
            return false;
    }
    return true;
}

// Returns milliseconds rounded to one decimal and restarts the clock, so back-to-back calls time
// back-to-back spans.
double since(QElapsedTimer &clock)
{
    const double ms = clock.nsecsElapsed() / 1e6;
    clock.restart();
    return qRound(ms * 10) / 10.0;
}

} // namespace

int runAlbumAddBench(int count)
{
    const std::unique_ptr<QApplication> ownApp = bench::widgetApplication();
    dialogs::Unattended quiet(dialogs::Answer::OK);
    dialogs::setProvider(&quiet);
    QTemporaryDir folder;
    if (count < 2 || !folder.isValid() || !makeImages(folder.path(), count, [](int) { return true; }))
        return bench::printFailure(QStringLiteral("Cannot make %1 files to search.").arg(count));

    // Every other record names one of the files (as the search lists it), the rest others.
    AlbumRecords held;
    held.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        // Even indexes name existing files, so the search adds only the odd ones. With count = 5,
        // records 0, 2 and 4 are already held, so 2 (5 / 2) are added and the album grows to 7
        // rows.
        const QString path = i % 2 == 0 ? imagePath(folder.path(), i).toUpper() : QStringLiteral("/ELSEWHERE/IMG_%1.JPG").arg(i);
        held.push_back(AlbumRecord{path, QStringLiteral("1"), QString()});
    }

    QJsonObject line{{QStringLiteral("mode"), QStringLiteral("album-add")}, {QStringLiteral("records"), count}};
    QElapsedTimer clock;
    // A fresh model each pass, so the second pass starts again from held and not from the first
    // pass's result.
    for (const bool all : {true, false}) {
        AlbumListModel album;
        album.setRecords(held);
        frmAlbumSrch search(album);
        search.show();
        search.dirSel()->setPath(folder.path());
        // Reset before each pass, because the check after the add reads this counter.
        modVars.AlbumAddCount = 0;
        clock.restart();
        search.cmdSearch_Click();
        const double searchMs = since(clock);
        const int results = search.lsvResults()->topLevelItemCount();
        // Every file must be listed, or the add figures would measure a different workload.
        if (results != count)
            return bench::printFailure(QStringLiteral("The search listed %1 of %2 files.").arg(results).arg(count));
        if (all) {
            line.insert(QStringLiteral("search_ms"), searchMs);
            line.insert(QStringLiteral("results"), results);
            clock.restart();
            search.cmdAddAll_Click();
            line.insert(QStringLiteral("add_all_ms"), since(clock));
        } else {
            search.lsvResults()->selectAll();
            clock.restart();
            search.cmdAdd_Click();
            line.insert(QStringLiteral("add_ms"), since(clock));
        }
        // Both the reported count and the rows actually added must match, so an add that counts
        // but does not insert fails.
        if (modVars.AlbumAddCount != count / 2 || album.rowCount() != count + count / 2)
            return bench::printFailure(QStringLiteral("%1 records were added, not %2.").arg(modVars.AlbumAddCount).arg(count / 2));
    }
    line.insert(QStringLiteral("added"), count / 2);
    line.insert(QStringLiteral("peak_mb"), processMemoryMb("VmHWM:"));
    bench::printJson(line);
    dialogs::setProvider(nullptr);
    return 0;
}

int runAlbumDeleteBench(int count)
{
    const std::unique_ptr<QApplication> ownApp = bench::widgetApplication();
    // Every question answered Yes: the report of missing files, then Delete's own.
    dialogs::Unattended quiet(dialogs::Answer::Yes);
    dialogs::setProvider(&quiet);
    if (count < 2)
        return bench::printFailure(QStringLiteral("An album of at least 2 records is needed."));

    QJsonObject line{{QStringLiteral("mode"), QStringLiteral("album-delete")}, {QStringLiteral("records"), count}};
    // present decides which files exist; the records that have no file are the ones the window
    // selects when it opens the album.
    const std::pair<const char *, std::function<bool(int)>> cases[] = {
        {"delete_ms", [count](int i) { return i >= count / 2; }},   // the first half gone
        {"scattered_delete_ms", [](int i) { return i % 2 == 1; }},  // every other one gone
    };
    for (const auto &[name, present] : cases) {
        QTemporaryDir folder;
        if (!folder.isValid() || !makeImages(folder.path(), count, present))
            return bench::printFailure(QStringLiteral("Cannot make the files of an album of %1 records.").arg(count));
        AlbumRecords records;
        records.reserve(size_t(count));
        for (int i = 0; i < count; ++i)
            records.push_back(AlbumRecord{imagePath(folder.path(), i).toUpper(), QStringLiteral("1"), QString()});
        const QString albumPath = folder.filePath(QStringLiteral("album.dvl"));
        if (!AlbumFile::write(albumPath, records))
            return bench::printFailure(QStringLiteral("Cannot write %1.").arg(albumPath));
        records.clear();

        frmAlbum window;
        window.show();
        if (!window.fnOpenAlbum(albumPath))
            return bench::printFailure(QStringLiteral("Cannot open %1.").arg(albumPath));
        // The rows the window selected while opening, which Delete then removes.
        const int chosen = int(window.selectedRows().size());
        QElapsedTimer clock;
        clock.start();
        window.tlbRecButton(QStringLiteral("delete"))->trigger();
        const double ms = since(clock);
        // Both the rows left and the rows chosen are checked, so a Delete that removed the wrong
        // set fails.
        if (window.records()->rowCount() != count - chosen || chosen != count / 2)
            return bench::printFailure(QStringLiteral("Delete left %1 of %2 records.").arg(window.records()->rowCount()).arg(count));
        // The case's name becomes the JSON key of its time.
        line.insert(QString::fromLatin1(name), ms);
    }
    line.insert(QStringLiteral("deleted"), count / 2);
    line.insert(QStringLiteral("peak_mb"), processMemoryMb("VmHWM:"));
    bench::printJson(line);
    dialogs::setProvider(nullptr);
    return 0;
}
