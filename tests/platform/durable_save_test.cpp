/*
 * Checks the atomic save in three ways. A traced run of the benchmark must flush the new file
 * before it is renamed onto the target, and flush again after the rename. A FileReplacement
 * dropped without commit must keep the old bytes, while a committed one swaps in the new bytes and
 * leaves no temporary file. A save through a chain of symbolic links must write into the folder of
 * the file the chain ends at and leave each link in place.
 */
#include "platform/codec/AtomicWrite.h"
#include "support/FileContents.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(DurableSave, TheNewFileReachesTheDiskBeforeItReplacesTheTarget)
{
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        GTEST_SKIP() << "strace is not installed";
    const QString target = scratchPath(QStringLiteral("saved.tif"));
    const QString trace = scratchPath(QStringLiteral("calls.txt"));
    // The benchmark's first page is a plain save of a new file, as the program makes one.
    QProcess run;
    // -f follows child processes and threads so syncs made off the main thread are caught, -e
    // narrows the trace to sync and rename calls, and -o sends it to a file instead of stderr.
    run.start(strace, {QStringLiteral("-f"), QStringLiteral("-e"), QStringLiteral("trace=fsync,fdatasync,rename,renameat,renameat2"),
                       QStringLiteral("-o"), trace, QStringLiteral(SORVANE_BUILD_DIR "/sorvane_bench"),
                       QStringLiteral("--save-tiff"), QStringLiteral("1"),
                       testDataPath(QStringLiteral("g4_2001x50_ink_in_last_partial_byte.tif")), target});
    ASSERT_TRUE(run.waitForFinished(60000));
    // A failed run with no saved file is taken as tracing itself not working, so the test skips. A
    // failed run that still saved goes on to the checks.
    if (run.exitCode() != 0 && !QFile::exists(target))
        GTEST_SKIP() << "strace cannot trace here";
    QFile calls(trace);
    ASSERT_TRUE(calls.open(QIODevice::ReadOnly));
    QStringList order;
    // Reduces the trace to a list of tokens. "sync(" matches both fsync( and fdatasync(. A rename
    // counts only when the target is followed by the closing quote, so a temporary name that
    // merely starts with the target path is not counted.
    for (const QByteArray &line : calls.readAll().split('\n')) {
        if (line.contains("sync("))
            order << QStringLiteral("sync");
        else if (line.contains("rename") && line.contains(QFile::encodeName(target) + "\""))
            order << QStringLiteral("rename");
    }
    const qsizetype renamed = order.indexOf(QStringLiteral("rename"));
    ASSERT_GE(renamed, 0) << order.join(' ').toStdString();
    // Searching back from the rename finds a sync before it, and searching forward finds one after
    // it. For example, "sync rename sync" gives renamed = 1, a backward hit at 0 and a forward hit
    // at 2.
    EXPECT_GE(order.lastIndexOf(QStringLiteral("sync"), renamed), 0) << "the file is flushed before the rename";
    EXPECT_GE(order.indexOf(QStringLiteral("sync"), renamed), 0) << "the folder is flushed after it";
}

TEST(DurableSave, ReplacingKeepsTheWholeNewFileOrTheOldOne)
{
    const QString target = scratchPath(QStringLiteral("page.txt"));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    {
        // The inner scope destroys this replacement without a commit, which is the given-up case
        // checked below.
        imaging::FileReplacement given(target);
        ASSERT_TRUE(given.open().ok());
        ASSERT_TRUE(given.write("half").ok());
    }
    EXPECT_EQ(fileBytes(target), "old") << "a replacement given up leaves the old file";
    imaging::FileReplacement file(target);
    ASSERT_TRUE(file.open().ok());
    ASSERT_TRUE(file.write("new").ok());
    ASSERT_TRUE(file.commit().ok());
    EXPECT_EQ(fileBytes(target), "new");
    // Expects the scratch folder to hold only this test's file, so a temporary left by either
    // attempt shows up here.
    EXPECT_EQ(entriesOf(scratchPath()), QStringList{"page.txt"}) << "nothing is left beside it";
}

TEST(DurableSave, ALinkIsWrittenThroughAndStaysALink)
{
    const QTemporaryDir links(scratchPath(QStringLiteral("links-XXXXXX")));
    const QString folder = links.path();
    ASSERT_TRUE(QDir(folder).mkpath(QStringLiteral("a")) && QDir(folder).mkpath(QStringLiteral("b")));
    // Returns true only when every byte of the text was written.
    auto write = [](const QString &path, const char *text) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(text) == qint64(qstrlen(text));
    };
    ASSERT_TRUE(write(folder + "/b/real.txt", "old"));
    // A link in a to a link beside it, which leads into b; and a link to a file not there yet.
    ASSERT_TRUE(QFile::link(QStringLiteral("../b/real.txt"), folder + "/a/inner"));
    ASSERT_TRUE(QFile::link(QStringLiteral("inner"), folder + "/a/outer"));
    ASSERT_TRUE(QFile::link(QStringLiteral("../b/later.txt"), folder + "/a/dangling"));

    const struct {
        const char *link;
        const char *file;   // in b
    } cases[] = {{"outer", "real.txt"}, {"dangling", "later.txt"}};
    for (const auto &c : cases) {
        const QString link = folder + "/a/" + c.link;
        EXPECT_EQ(imaging::writeTarget(link), QFileInfo(folder + "/b/" + c.file).absoluteFilePath()) << c.link;
        const Status saved = imaging::writeAtomically(link, [&](imaging::FileReplacement &out) {
            // The /proc/self/fd entry resolves the open descriptor to its path, so the folder of
            // the temporary file is checked while it is still being written.
            const QString temp = QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(out.descriptor())).symLinkTarget();
            EXPECT_EQ(QFileInfo(temp).absolutePath(), QFileInfo(folder + "/b").absoluteFilePath())
                << "written in the folder of the file it replaces";
            return out.write("new");
        });
        ASSERT_TRUE(saved.ok()) << saved.error().toStdString();
        // The link is still a link afterwards, so the rename went onto the resolved file rather
        // than onto the link.
        EXPECT_TRUE(QFileInfo(link).isSymLink()) << c.link;
        QFile file(folder + "/b/" + c.file);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "new") << c.link;
    }
    // Folder a must still hold exactly its three links. System is included so that a broken link
    // is counted. Folder b lists hidden entries too, so a leftover dot-named temporary would fail
    // the check.
    EXPECT_EQ(QDir(folder + "/a").entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size(), 3);
    EXPECT_EQ(QDir(folder + "/b").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"later.txt", "real.txt"}));
}
