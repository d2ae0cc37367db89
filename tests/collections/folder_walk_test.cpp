#include "collections/FolderWalk.h"
#include "support/ChildProcess.h"
#include "support/NamedPipe.h"
#include "support/RawNamedFile.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>
#include <unistd.h>


namespace {

void touch(const QString &path)
{
    ASSERT_TRUE(touchFile(path)) << path.toStdString();
}

} // namespace

TEST(FolderWalk, FilesBeforeSubFoldersInNameOrderIgnoringCase)
{
    // Root reads every folder: the locked one is locked only for another user.
    if (ranInChildProcess(Account::Unprivileged))
        return;
    const QString root = scratchPath("tree");
    touch(root + "/b.jpg");
    touch(root + "/A.tif");
    touch(root + "/sub/h.gif");
    touch(root + "/Sub2/z.png");
    touch(root + "/sub/deeper/x.bmp");
    // A link back up makes a loop; a second link to a folder already walked adds nothing.
    ASSERT_EQ(::symlink(QFile::encodeName(root).constData(), QFile::encodeName(root + "/sub/loop").constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(root + "/sub/deeper").constData(),
                        QFile::encodeName(root + "/Sub2/again").constData()), 0);
    // A folder that cannot be listed is passed over with what is below it.
    touch(root + "/locked/secret.tif");
    QFile::setPermissions(root + "/locked", QFileDevice::WriteOwner);

    QStringList seen;
    QStringList folders;
    FolderWalk walker;
    walker.enterFolder = [&](const QString &folder) { folders << QDir(root).relativeFilePath(folder); };
    walker.file = [&](const QString &folder, const QString &name) { seen << QDir(root).relativeFilePath(folder + "/" + name); };
    walker.walk(root);
    QFile::setPermissions(root + "/locked", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(seen, (QStringList{"A.tif", "b.jpg", "sub/h.gif", "sub/deeper/x.bmp", "Sub2/z.png"}));
    EXPECT_EQ(folders, (QStringList{".", "sub", "sub/deeper", "Sub2"}));
}

TEST(FolderWalk, ReportsOnlyFilesThatCanBeOpened)
{
    // Permissions bind every user but the super-user: the walk runs as one without privileges.
    if (ranInChildProcess(Account::Unprivileged))
        return;
    const QString root = scratchPath("walk-special");
    touch(root + "/a.jpg");
    touch(root + "/z.txt");
    ASSERT_EQ(::symlink("nowhere/gone.jpg", QFile::encodeName(root + "/dangling.jpg").constData()), 0);
    ASSERT_EQ(::symlink("a.jpg", QFile::encodeName(root + "/link.jpg").constData()), 0);
    NamedPipe pipe(root + "/pipe.jpg");
    ASSERT_EQ(::symlink("pipe.jpg", QFile::encodeName(root + "/to-pipe.jpg").constData()), 0);
    touch(root + "/secret.jpg");
    QFile::setPermissions(root + "/secret.jpg", QFileDevice::WriteOwner);
    // A folder that can be listed but not entered: its names are seen, its files not opened.
    touch(root + "/closed/inside.jpg");
    QFile::setPermissions(root + "/closed", QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    auto walk = [&] {
        QStringList seen;
        FolderWalk walker;
        walker.wanted = [](const QString &name) { return name.endsWith(".jpg"); };
        walker.file = [&](const QString &folder, const QString &name) { seen << QDir(root).relativeFilePath(folder + "/" + name); };
        walker.walk(root);
        return seen;
    };
    const QStringList seen = walk();
    QFile::setPermissions(root + "/closed", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(pipe.readerWaited());
    EXPECT_EQ(seen, (QStringList{"a.jpg", "link.jpg"}))
        << "no dangling link, pipe, link to a pipe, unreadable file, file in a folder that cannot be entered, or file not wanted";
}

TEST(FolderWalk, CountsWhatItLeavesOut)
{
    // Permissions bind every user but the super-user: the walk runs as one without privileges.
    if (ranInChildProcess(Account::Unprivileged))
        return;
    const QString root = scratchPath("walk-left-out");
    touch(root + "/a.jpg");
    touch(root + "/not-wanted.txt");
    // A Latin-1 name: not valid UTF-8, so no name Qt gives it leads back to the file.
    const RawNamedFile latin1(QFile::encodeName(root) + "/caf\xE9.jpg");
    touch(root + "/secret.jpg");
    QFile::setPermissions(root + "/secret.jpg", QFileDevice::WriteOwner);
    touch(root + "/locked/inside.jpg");
    QFile::setPermissions(root + "/locked", QFileDevice::WriteOwner);

    QStringList seen;
    QStringList left;
    FolderWalk walker;
    walker.wanted = [](const QString &name) { return name.endsWith(".jpg"); };
    walker.file = [&](const QString &folder, const QString &name) { seen << QDir(root).relativeFilePath(folder + "/" + name); };
    walker.leftOut = [&](const QString &path) { left << QDir(root).relativeFilePath(path); };
    walker.walk(root);
    QFile::setPermissions(root + "/locked", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(seen, QStringList{"a.jpg"});
    ASSERT_EQ(left.size(), 3) << left.join(", ").toStdString();
    EXPECT_TRUE(left.contains("secret.jpg"));
    EXPECT_TRUE(left.contains("locked"));
    EXPECT_TRUE(left.contains(QString::fromUtf8("caf\xEF\xBF\xBD.jpg"))) << "the name as far as it can be shown";
}

TEST(FolderWalk, EndsWhenAskedToStop)
{
    const QString root = scratchPath("walk-stopped");
    for (int i = 0; i < 5; ++i)
        touch(root + QStringLiteral("/f%1/a.jpg").arg(i));
    QStringList seen;
    FolderWalk walker;
    walker.file = [&](const QString &folder, const QString &name) { seen << QDir(root).relativeFilePath(folder + "/" + name); };
    walker.stopped = [&seen] { return seen.size() >= 2; };
    walker.walk(root);
    EXPECT_EQ(seen, (QStringList{"f0/a.jpg", "f1/a.jpg"}));
}

TEST(FolderWalk, AFolderReachedAgainThroughAMountIsWalkedOnce)
{
    // A bind mount (as /proc/N/root of a process in a chroot is) is a second way into the
    // same folder without being a link: the folder is known by its device and inode.
    const QString root = scratchPath("bound");
    touch(root + "/a.jpg");
    touch(root + "/sub/b.jpg");
    QDir().mkpath(root + "/sub/again");
    const QByteArray at = QFile::encodeName(root + "/sub/again");
    if (::mount(QFile::encodeName(root).constData(), at.constData(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "a folder cannot be mounted here: " << std::strerror(errno);
    QStringList seen;
    FolderWalk walker;
    walker.file = [&](const QString &folder, const QString &name) { seen << QDir(root).relativeFilePath(folder + "/" + name); };
    walker.walk(root);
    ::umount2(at.constData(), MNT_DETACH);
    EXPECT_EQ(seen, (QStringList{"a.jpg", "sub/b.jpg"}));
}
