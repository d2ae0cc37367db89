// A file written beside its target replaces it only once every byte is on the disk: a full
// disk leaves the target as it was, says why, and leaves nothing behind.
#include "platform/codec/AtomicWrite.h"
#include "support/ChildProcess.h"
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

namespace {

// Where the file a replacement writes lies now, found as the other user found it.
QString temporaryOf(const imaging::FileReplacement &file)
{
    return QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(file.descriptor()));
}

} // namespace

// Another user who moves the file a save writes out of the way (in a folder everyone may write
// in) gets neither the target's place for it nor the document: the file is removed where it
// went when it can be, and otherwise emptied, and the user is told where it is.
TEST(FileReplacement, AFileMovedAwayBeforeItTookItsPlaceIsRemovedOrSaidWhere)
{
    // A folder that keeps a file from being removed keeps root from nothing.
    if (ranInChildProcess(Account::Unprivileged))
        return;
    const QString folder = scratchPath(QStringLiteral("shared"));
    const QString elsewhere = scratchPath(QStringLiteral("elsewhere"));
    const QString locked = scratchPath(QStringLiteral("locked"));
    for (const QString &f : {folder, elsewhere, locked})
        ASSERT_TRUE(QDir().mkpath(f));
    const QString target = folder + QStringLiteral("/doc.txt");
    writeBytes(target, "old");
    struct Case {
        const char *name;
        QString movedTo;
        bool removable;
    };
    const Case cases[] = {{"moved where it can be removed", elsewhere + QStringLiteral("/stolen"), true},
                          {"moved where it cannot be removed", locked + QStringLiteral("/stolen"), false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile::remove(c.movedTo);
        imaging::FileReplacement file(target);
        ASSERT_TRUE(file.open().ok());
        ASSERT_TRUE(file.write("the document").ok());
        ASSERT_TRUE(QFile::rename(temporaryOf(file), c.movedTo));
        if (!c.removable) {
            ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        const Status committed = file.commit();
        EXPECT_EQ(committed.error().toStdString(),
                  (c.removable ? QStringLiteral("The file \"%1\" was not saved: another user moved the file the save wrote to "
                                                "\"%2\". It was removed from there.")
                               : QStringLiteral("The file \"%1\" was not saved: another user moved the file the save wrote to "
                                                "\"%2\", where it cannot be removed. It was emptied: nothing of the document "
                                                "is left in it."))
                      .arg(target, c.movedTo)
                      .toStdString());
        EXPECT_EQ(fileBytes(target), "old");
        EXPECT_EQ(entriesOf(folder), QStringList{"doc.txt"});
        if (c.removable) {
            EXPECT_FALSE(QFileInfo::exists(c.movedTo));
        } else {
            EXPECT_EQ(QFileInfo(c.movedTo).size(), 0) << "nothing of the document is left in it";
        }
    }
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A replacement that is told what the name led to, and what file the user opened, takes the
// name only while it still leads there, and gives the new file the opened file's permissions
// and group, whatever stands under the name.
TEST(FileReplacement, TakesThePlaceOnlyOfWhatTheNameLedToWithTheOpenedFilesPermissions)
{
    const QString folder = scratchPath(QStringLiteral("guarded"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = folder + QStringLiteral("/doc.txt");
    writeBytes(target, "as opened");
    ::chmod(QFile::encodeName(target).constData(), 0600);
    QFile opened(target);
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    const std::optional<imaging::FileAsOpened> asOpened = imaging::asOpened(opened.handle());
    ASSERT_TRUE(asOpened);
    // Another program puts a file open to everyone in its place; the user agrees to replace it.
    writeBytes(folder + QStringLiteral("/other"), "another file");
    ::chmod(QFile::encodeName(folder + QStringLiteral("/other")).constData(), 0666);
    ASSERT_TRUE(QFile::remove(target));
    ASSERT_TRUE(QFile::rename(folder + QStringLiteral("/other"), target));
    imaging::ReplacementRules rules;
    rules.replaced = imaging::ReplacedFile{asOpened, imaging::stampOf(target)};

    ASSERT_TRUE(imaging::writeAtomically(target, [](imaging::FileReplacement &out) { return out.write("saved"); }, rules).ok());
    EXPECT_EQ(fileBytes(target), "saved");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u) << "the opened file's permissions, not the other file's";

    // Changed again while the save writes: nothing is replaced.
    rules.replaced = imaging::ReplacedFile{asOpened, imaging::stampOf(target)};
    const Status changedMeanwhile = imaging::writeAtomically(target, [&](imaging::FileReplacement &out) {
        writeBytes(target, "written meanwhile");
        return out.write("saved again");
    }, rules);
    EXPECT_EQ(changedMeanwhile.error(), QStringLiteral("The file \"%1\" was not saved: another program changed, moved or "
                                                       "replaced it while it was being saved. Save again to choose what to do.")
                                            .arg(target));
    EXPECT_EQ(fileBytes(target), "written meanwhile");
    EXPECT_EQ(entriesOf(folder), QStringList{"doc.txt"});

    // Permissions the user took away from the file since it was opened are not given back.
    QFile reopened(target);
    ASSERT_TRUE(reopened.open(QIODevice::ReadOnly));
    ::chmod(QFile::encodeName(target).constData(), 0644);
    rules.replaced = imaging::ReplacedFile{imaging::asOpened(reopened.handle()), imaging::stampOf(target)};
    ::chmod(QFile::encodeName(target).constData(), 0640);
    ASSERT_TRUE(imaging::writeAtomically(target, [](imaging::FileReplacement &out) { return out.write("kept private"); }, rules).ok());
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}
