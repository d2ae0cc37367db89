// A file written beside its target replaces it only once every byte is on the disk: a full
// disk leaves the target as it was, says why, and leaves nothing behind.
#include "platform/codec/AtomicWrite.h"
#include "support/FileContents.h"
#include "support/FullDisk.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>


TEST(FileReplacement, AFullDiskKeepsTheOldFileAndSaysWhy)
{
    // Small writes that a buffer would hold until the end, and one larger than the room.
    const struct {
        const char *what;
        QList<QByteArray> pieces;
    } cases[] = {
        {"a few small pieces", {"0123456789", "abcdefghij", QByteArray(300, 'x')}},
        {"one large piece", {QByteArray(100000, 'y')}},
    };
    const QString folder = scratchPath(QStringLiteral("full"));
    QDir().mkpath(folder);
    const QString target = folder + QStringLiteral("/list.txt");
    const QByteArray old(400, 'o');
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(target, old);
        Status written;
        {
            const FileSizeLimit full(200);
            imaging::FileReplacement file(target);
            written = file.open();
            for (const QByteArray &piece : c.pieces) {
                if (written)
                    written = file.write(piece);
            }
            if (written)
                written = file.commit();
        }
        ASSERT_FALSE(written.ok());
        EXPECT_EQ(written.error(), QStringLiteral("The file \"%1\" could not be written: File too large.").arg(target));
        EXPECT_EQ(fileBytes(target), old) << "the old file is byte for byte as it was";
        EXPECT_EQ(entriesOf(folder), QStringList{"list.txt"}) << "nothing is left beside it";
    }
}

TEST(FileReplacement, ReplacesWholeKeepingPermissionsAndLinks)
{
    const QString folder = scratchPath(QStringLiteral("whole"));
    QDir().mkpath(folder);
    const QString real = folder + QStringLiteral("/real.txt");
    writeBytes(real, "old");
    QFile::setPermissions(real, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString link = folder + QStringLiteral("/link.txt");
    ASSERT_TRUE(QFile::link(real, link));

    ASSERT_TRUE(imaging::replaceFileContents(link, "new text").ok());
    EXPECT_EQ(fileBytes(real), "new text");
    EXPECT_TRUE(QFileInfo(link).isSymLink()) << "the link stays a link";
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(real).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the permissions it had";

    // A file of nothing, and a name as long as a name may be.
    const QString longName = folder + QLatin1Char('/') + QString(251, QLatin1Char('n')) + QStringLiteral(".txt");
    ASSERT_TRUE(imaging::replaceFileContents(longName, "long").ok());
    EXPECT_EQ(fileBytes(longName), "long");
    ASSERT_TRUE(imaging::replaceFileContents(real, QByteArray()).ok());
    EXPECT_TRUE(QFileInfo::exists(real));
    EXPECT_EQ(QFileInfo(real).size(), 0);
    EXPECT_EQ(entriesOf(folder).size(), 3) << entriesOf(folder).join(' ').toStdString();

    const Status noFolder = imaging::replaceFileContents(folder + QStringLiteral("/gone/x.txt"), "x");
    EXPECT_EQ(noFolder.error(), QStringLiteral("The file \"%1/gone/x.txt\" could not be written: No such file or directory.").arg(folder));
}

// On a real file system that fills up the reason is the system's own.
TEST(FileReplacement, AFullFileSystemSaysSo)
{
    const QString folder = scratchPath(QStringLiteral("small"));
    const SmallFileSystem disk(folder, "64k", 4096);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    const QString target = folder + QStringLiteral("/list.txt");
    const Status written = imaging::replaceFileContents(target, QByteArray(20000, 'z'));
    EXPECT_EQ(written.error(), QStringLiteral("The file \"%1\" could not be written: No space left on device.").arg(target));
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(entriesOf(folder), QStringList{"filler"});
}
