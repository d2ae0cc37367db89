#include "collections/FolderWalk.h"
#include "support/ChildProcess.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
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
