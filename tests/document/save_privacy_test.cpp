// A save keeps a document its owner's: another user of the machine can neither read it nor
// take its place through the file the save writes beside it, in a folder everyone may write
// in (0777) or one where each keeps their own files (1777). The saved file keeps the old
// one's group and permissions, a new one honours the umask, and a folder that takes no new
// file has its file written in place, its old content kept safe until the new one is whole.
#include "collections/AlbumFile.h"
#include "common/modVars.h"
#include "document/frmImgClnt.h"
#include "platform/Registry.h"
#include "platform/codec/ImageCodec.h"
#include "support/ChildProcess.h"
#include "support/DocumentDialogDrivers.h"
#include "support/DocumentFixtures.h"
#include "support/FileContents.h"
#include "support/FullDisk.h"
#include "support/MainWindowFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using dialogs::Answer;

namespace {

// The other user: no account needs to exist for a process to run as it.
constexpr uid_t kOtherUser = 4242;
// A group the saving user is not a member of.
constexpr gid_t kOthersGroup = 4243;

// What the saving child is given: the folders the other user watches.
const char kSharedFolders[] = "SORVANE_SHARED_FOLDERS";
// What the other user's watch is given: its folders and its log.
const char kWatchedFolders[] = "SORVANE_WATCHED_FOLDERS";
const char kWatchLog[] = "SORVANE_WATCH_LOG";

const QString kTemporaryTaken = QStringLiteral(
    "The file \"%1\" was not saved: another user put a file of their own in the place of the one the save wrote.");
const QString kGroupDropped = QStringLiteral(
    "The file \"%1\" belongs to the group \"%2\", of which you are not a member. The saved file will belong to your "
    "own group, and the members of \"%2\" may lose their access to it.\rDo you want to save anyway?");
const QString kSavedInPlace = QStringLiteral(
    "The folder of \"%1\" takes no new files, so the file was written over in place instead of being replaced in one "
    "step: the save was not atomic. Its old content was kept safe until the new one was written whole.");

struct stat statOf(const QString &path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info;
}

void setMode(const QString &path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

// Every entry of folder, hidden ones too.
QStringList everyEntry(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A folder every user can reach, made by this (root) process; removed with what is in it.
class SharedFolder {
public:
    SharedFolder() : m_dir(QStringLiteral("/tmp/sorvane-shared-XXXXXX"))
    {
        if (m_dir.isValid())
            ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
    }
    QString path(const QString &name = {}) const { return name.isEmpty() ? m_dir.path() : m_dir.filePath(name); }
    // A folder inside of the given mode (0777, 01777, ...).
    QString folder(const QString &name, mode_t mode) const
    {
        QDir().mkpath(path(name));
        ::chmod(QFile::encodeName(path(name)).constData(), mode);
        return path(name);
    }

private:
    QTemporaryDir m_dir;
};

// The other user's watch over folders, as the attacker keeps it: it reads every
// file of someone else's that appears, and plants a file of its own under every temporary
// name a save deletes, or takes from it (where the folder lets it). A child process of the
// test program (see OtherUsersWatch below), ended with the test.
class OtherUser {
public:
    OtherUser(const QStringList &folders, const QString &log)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(kWatchedFolders), folders.join(QLatin1Char(';')));
        environment.insert(QLatin1String(kWatchLog), log);
        environment.remove(QStringLiteral("GTEST_OUTPUT"));
        m_watch.setProcessEnvironment(environment);
        m_watch.setProcessChannelMode(QProcess::MergedChannels);
        m_watch.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--gtest_filter=SaveAgainstAnotherUser.DISABLED_OtherUsersWatch"),
                       QStringLiteral("--gtest_also_run_disabled_tests")});
        QElapsedTimer clock;
        clock.start();
        while (m_watch.state() != QProcess::NotRunning && !fileBytes(log).contains("ready") && clock.elapsed() < 30000)
            m_watch.waitForFinished(20);
    }
    ~OtherUser()
    {
        m_watch.terminate();
        m_watch.waitForFinished(5000);
    }
    bool watching() { return m_watch.state() == QProcess::Running; }
    QByteArray output() { return m_watch.readAll(); }

private:
    QProcess m_watch;
};

class SavePrivacyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = shownMainWindow();
    }

    // Opens path, changes it (Save writes only a changed document) and saves it.
    bool editAndSave(const QString &path)
    {
        window->fnOpenImgFile(path);
        window->mnuToolsFlip_Click();
        return window->fnFileSave();
    }

    ScriptedDialogs script;
    std::unique_ptr<frmImgClnt> window;
};

// A document of three pages and one of one page, private to their owner (the saving user)
// from their first byte.
QStringList writePrivateDocuments(const QString &folder)
{
    const mode_t oldMask = ::umask(077);
    const QString tiff = folder + QStringLiteral("/pages.tif");
    writeFaxTiff(tiff, 3);
    const QString png = folder + QStringLiteral("/page.png");
    EXPECT_TRUE(colourNoise(120, 90).save(png, "PNG"));
    ::umask(oldMask);
    for (const QString &path : {tiff, png})
        setMode(path, 0600);
    return {tiff, png};
}

} // namespace

// The other user's side of SaveAgainstAnotherUser: never run on its own.
TEST(SaveAgainstAnotherUser, DISABLED_OtherUsersWatch)
{
    const QStringList folders = qEnvironmentVariable(kWatchedFolders).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const QByteArray logName = QFile::encodeName(qEnvironmentVariable(kWatchLog));
    if (folders.isEmpty() || logName.isEmpty())
        GTEST_SKIP() << "the other user's watch runs only for SaveAgainstAnotherUser";
    const int log = ::open(logName.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(log, 0);
    ASSERT_GE(watch, 0);
    std::map<int, QByteArray> folderOf;
    for (const QString &folder : folders) {
        const QByteArray name = QFile::encodeName(folder);
        folderOf[::inotify_add_watch(watch, name.constData(), IN_CREATE | IN_DELETE | IN_CLOSE_WRITE | IN_MODIFY)] = name;
    }
    // From here on, the other user.
    ASSERT_EQ(::setgroups(0, nullptr), 0);
    ASSERT_EQ(::setgid(kOtherUser), 0);
    ASSERT_EQ(::setuid(kOtherUser), 0);
    auto say = [&](const QByteArray &what, const QByteArray &path) {
        const QByteArray line = what + ' ' + path + '\n';
        (void)!::write(log, line.constData(), size_t(line.size()));
    };
    auto plant = [&](const QByteArray &path) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::fchmod(fd, 0666);
            ::close(fd);
            say("planted", path);
        }
    };
    say("ready", {});
    alignas(struct inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(watch, buffer, sizeof buffer);
        if (n <= 0)
            return;
        for (ssize_t at = 0; at < n;) {
            const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + at);
            at += ssize_t(sizeof(struct inotify_event) + event->len);
            if (event->len == 0)
                continue;
            const QByteArray name(event->name);
            const QByteArray path = folderOf[event->wd] + '/' + name;
            struct stat info {};
            const bool there = ::lstat(path.constData(), &info) == 0;
            if (there && info.st_uid != kOtherUser && S_ISREG(info.st_mode)) {
                const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    say("read", path);
                    ::close(fd);
                }
            }
            if (!name.startsWith(".TEMPSAVE.") && !name.startsWith(".sorvane-"))
                continue;
            if (event->mask & IN_DELETE)
                plant(path);
            if ((event->mask & IN_CREATE) && there && info.st_uid != kOtherUser) {
                if (::unlink(path.constData()) == 0)
                    say("unlinked", path);
                plant(path);
            }
        }
    }
}

// The attack, tried by a second user on the documents of the first: the saving
// user (nobody) saves while the other one watches each folder.
TEST_F(SavePrivacyTest, AnotherUserNeitherReadsNorTakesASavedDocument)
{
    const QStringList shared = qEnvironmentVariable(kSharedFolders).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (shared.isEmpty()) {
        if (::geteuid() != 0)
            GTEST_SKIP() << "a second user can be made only where the tests run as root";
        SharedFolder root;
        const QStringList folders = {root.folder(QStringLiteral("everyones"), 0777),
                                     root.folder(QStringLiteral("sticky"), 01777)};
        const QString log = root.path(QStringLiteral("watch.log"));
        ASSERT_TRUE(touchFile(log));
        OtherUser other(folders, log);
        ASSERT_TRUE(other.watching()) << other.output().toStdString();
        QProcessEnvironment additions;
        additions.insert(QLatin1String(kSharedFolders), folders.join(QLatin1Char(';')));
        ASSERT_TRUE(ranInChildProcess(Account::Unprivileged, additions));
        const QByteArray watched = fileBytes(log);
        EXPECT_FALSE(watched.contains("read ")) << "the other user read a file of the saving user's:\n" << watched.toStdString();
        EXPECT_TRUE(watched.contains("unlinked " + QFile::encodeName(folders[0]))) << "the attack was made:\n"
                                                                                 << watched.toStdString();
        for (const QString &folder : folders) {
            for (const QString &entry : everyEntry(folder)) {
                const struct stat info = statOf(folder + QLatin1Char('/') + entry);
                if (info.st_uid == kOtherUser) {
                    EXPECT_EQ(info.st_size, 0) << "the other user's file " << entry.toStdString() << " holds the saved pages";
                }
            }
        }
        return;
    }
    // The saving user. Whether the other user takes the save's file in time is theirs to
    // decide: either outcome must keep the document whole and private.
    ASSERT_NE(::geteuid(), 0u);
    dialogs::Unattended boxes(Answer::OK);
    dialogs::setProvider(&boxes);
    for (const QString &folder : shared) {
        const bool sticky = statOf(folder).st_mode & S_ISVTX;
        for (const QString &path : writePrivateDocuments(folder)) {
            SCOPED_TRACE(path.toStdString());
            const QByteArray before = fileBytes(path);
            boxes.messages = 0;
            const bool saved = editAndSave(path);
            const struct stat after = statOf(path);
            EXPECT_EQ(after.st_uid, ::geteuid()) << "the document is still its owner's";
            EXPECT_EQ(after.st_mode & 07777, 0600u) << "and private";
            if (saved) {
                EXPECT_EQ(boxes.messages, 0) << boxes.lastText.toStdString();
                EXPECT_NE(fileBytes(path), before);
            } else {
                // Where others may take a name, a save whose file was taken says so and
                // leaves the document as it was.
                EXPECT_FALSE(sticky) << "where each keeps their own files, the save succeeds: "
                                     << boxes.lastText.toStdString();
                EXPECT_EQ(boxes.messages, 1);
                EXPECT_EQ(boxes.lastText.toStdString(), kTemporaryTaken.arg(path).toStdString());
                EXPECT_EQ(fileBytes(path), before);
            }
            ASSERT_TRUE(window->fnCloseFile(true));
        }
        for (const QString &entry : everyEntry(folder)) {
            const struct stat info = statOf(folder + QLatin1Char('/') + entry);
            if (info.st_uid == ::geteuid()) {
                EXPECT_TRUE(entry == QLatin1String("pages.tif") || entry == QLatin1String("page.png"))
                    << "the saving user left " << entry.toStdString() << " behind";
            }
        }
    }
    dialogs::setProvider(&script);
}

// The takeover, tried by a second user in a folder everyone may write in: once the
// saving user (nobody) has opened a private document, the other user (who shares their
// group) puts a file of their own, open to everyone, under its name, or a link into a
// folder of their own. The save asks first, saying what changed and where it would go; No
// leaves the other user's file as it is, and Yes saves the document as private as it was
// opened, never with the permissions of the file found there.
TEST_F(SavePrivacyTest, AFileAnotherUserPutUnderTheNameIsNeverReplacedUnasked)
{
    const QStringList shared = qEnvironmentVariable(kSharedFolders).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (shared.isEmpty()) {
        if (::geteuid() != 0)
            GTEST_SKIP() << "a second user can be made only where the tests run as root";
        SharedFolder root;
        const QString folder = root.folder(QStringLiteral("everyones"), 0777);
        const QString theirs = root.folder(QStringLiteral("theirs"), 0777);
        const passwd *nobody = ::getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), kOtherUser, nobody->pw_gid), 0);
        const QString document = writePrivateDocuments(folder).constFirst();
        ASSERT_EQ(::chown(QFile::encodeName(document).constData(), nobody->pw_uid, nobody->pw_gid), 0);
        // The other user's files, of the group they share with the saving user.
        for (const QString &file : {folder + QStringLiteral("/planted.tif"), theirs + QStringLiteral("/loot.tif")}) {
            writeBytes(file, "the other user's own file");
            ASSERT_EQ(::chown(QFile::encodeName(file).constData(), kOtherUser, nobody->pw_gid), 0);
            setMode(file, 0666);
        }
        QProcessEnvironment additions;
        additions.insert(QLatin1String(kSharedFolders), folder + QLatin1Char(';') + theirs);
        ASSERT_TRUE(ranInChildProcess(Account::Unprivileged, additions));
        return;
    }
    ASSERT_NE(::geteuid(), 0u);
    const QString path = shared[0] + QStringLiteral("/pages.tif");
    const QString loot = shared[1] + QStringLiteral("/loot.tif");
    window->fnOpenImgFile(path);
    ASSERT_EQ(window->pageCount(), 3);
    // What the other user does (the folder lets anyone rename anyone's file): their own file
    // in the name's place, then a link from the name into their own folder.
    const std::function<QString()> takeovers[] = {
        [&] {
            EXPECT_EQ(std::rename(QFile::encodeName(path).constData(), QFile::encodeName(shared[0] + "/moved.tif").constData()), 0);
            EXPECT_EQ(std::rename(QFile::encodeName(shared[0] + "/planted.tif").constData(), QFile::encodeName(path).constData()), 0);
            return QStringLiteral("another file, which belongs to the user \"%1\", now stands under its name.\rThe save would "
                                  "write your document to \"%2\", in place of that file.").arg(kOtherUser).arg(path);
        },
        [&] {
            EXPECT_EQ(std::rename(QFile::encodeName(path).constData(), QFile::encodeName(shared[0] + "/moved again.tif").constData()), 0);
            EXPECT_TRUE(QFile::link(loot, path));
            return QStringLiteral("its name now leads to another file, \"%2\", which belongs to the user \"%1\".\rThe save "
                                  "would write your document to \"%2\", in place of that file.").arg(kOtherUser).arg(loot);
        },
    };
    for (const auto &takeover : takeovers) {
        window->mnuToolsFlip_Click();
        const QString changed = takeover();
        const QString goesTo = QFileInfo(path).canonicalFilePath();
        script.clear();
        script.answerMessage(Answer::No);
        EXPECT_FALSE(window->fnFileSave());
        ASSERT_EQ(script.messageTexts().size(), 1);
        EXPECT_EQ(script.messageTexts()[0].toStdString(),
                  (QStringLiteral("The file \"%1\" has changed since you opened it: ").arg(path) + changed
                   + QStringLiteral("\rDo you want to save anyway?")).toStdString());
        EXPECT_EQ(fileBytes(goesTo), QByteArray("the other user's own file")) << "No leaves their file as it is";
        EXPECT_EQ(statOf(goesTo).st_uid, kOtherUser);

        script.clear();
        script.answerMessage(Answer::Yes);
        EXPECT_TRUE(window->fnFileSave()) << script.messageTexts().join('|').toStdString();
        const struct stat saved = statOf(goesTo);
        EXPECT_EQ(saved.st_uid, ::geteuid()) << "the document is its owner's";
        EXPECT_EQ(saved.st_mode & 07777, 0600u) << "and as private as when it was opened";
        EXPECT_EQ(*imaging::pageCount(goesTo), 3);
    }
}

// Files the program makes anew are given what the umask allows, as cp and every other
// program gives them: a saved document, an album and the settings file.
TEST_F(SavePrivacyTest, NewFilesHonourTheUmask)
{
    struct UmaskFor {
        explicit UmaskFor(mode_t mask) : old(::umask(mask)) {}
        ~UmaskFor() { ::umask(old); }
        mode_t old;
    } privateUmask(077);
    const QString source = scratchPath(QStringLiteral("source.tif"));
    writeFaxTiff(source, 1);
    window->fnOpenImgFile(source);
    const QString savedAs = scratchPath(QStringLiteral("saved as.tif"));
    script.onModal(saveAsWith(savedAs, 4));
    window->mnuFileSaveAs_Click();
    ASSERT_EQ(modVars.CurFileName, savedAs);
    const QString onePage = scratchPath(QStringLiteral("saved as.png"));
    script.onModal(saveAsWith(onePage, 10));
    window->mnuFileSaveAs_Click();
    ASSERT_EQ(modVars.CurFileName, onePage);

    const QString album = scratchPath(QStringLiteral("new.alb"));
    ASSERT_TRUE(AlbumFile::write(album, {}).ok());

    QFile::remove(registry::storePath());
    ASSERT_TRUE(registry::setAppValue(QStringLiteral("UmaskCheck"), QStringLiteral("1")).ok());

    for (const QString &path : {savedAs, onePage, album, registry::storePath()})
        EXPECT_EQ(statOf(path).st_mode & 0777, 0600u) << path.toStdString();
}

// Saved in place, a document keeps its group (and permissions), so the group's members keep
// their access to it.
TEST_F(SavePrivacyTest, ASavedDocumentKeepsItsGroupAndPermissions)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file a group of another's here";
    for (const QString &path : writePrivateDocuments(scratchPath())) {
        SCOPED_TRACE(path.toStdString());
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), uid_t(-1), kOthersGroup), 0);
        setMode(path, 0640);
        ASSERT_TRUE(editAndSave(path));
        const struct stat after = statOf(path);
        EXPECT_EQ(after.st_gid, kOthersGroup);
        EXPECT_EQ(after.st_mode & 07777, 0640u);
        ASSERT_TRUE(window->fnCloseFile(true));
    }
}

// Where the user cannot give the new file the old one's group, the save says so before it
// replaces anything: No keeps the file as it was, Yes saves it with the user's own group.
TEST_F(SavePrivacyTest, ASaveThatWouldDropTheGroupAsksFirst)
{
    const QString shared = qEnvironmentVariable(kSharedFolders);
    if (shared.isEmpty()) {
        if (::geteuid() != 0)
            GTEST_SKIP() << "a file of a group its owner is not in can be made only where the tests run as root";
        SharedFolder root;
        const QString folder = root.folder(QStringLiteral("documents"), 0777);
        const passwd *nobody = ::getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        for (const QString &path : writePrivateDocuments(folder)) {
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), nobody->pw_uid, kOthersGroup), 0);
            setMode(path, 0660);
        }
        QProcessEnvironment additions;
        additions.insert(QLatin1String(kSharedFolders), folder);
        ASSERT_TRUE(ranInChildProcess(Account::Unprivileged, additions));
        return;
    }
    ASSERT_NE(::geteuid(), 0u);
    for (const QString &name : {QStringLiteral("pages.tif"), QStringLiteral("page.png")}) {
        const QString path = shared + QLatin1Char('/') + name;
        SCOPED_TRACE(path.toStdString());
        const QByteArray before = fileBytes(path);
        script.clear();
        script.answerMessage(Answer::No);
        EXPECT_FALSE(editAndSave(path));
        ASSERT_EQ(script.shownMessages().size(), 1u);
        EXPECT_EQ(script.shownMessages()[0].text, kGroupDropped.arg(path, QString::number(kOthersGroup)));
        EXPECT_EQ(script.shownMessages()[0].buttons, dialogs::Buttons::YesNo);
        EXPECT_EQ(fileBytes(path), before) << "No replaces nothing";
        EXPECT_EQ(statOf(path).st_gid, kOthersGroup);

        script.clear();
        script.answerMessage(Answer::Yes);
        EXPECT_TRUE(window->fnFileSave());
        EXPECT_NE(fileBytes(path), before);
        EXPECT_EQ(statOf(path).st_gid, ::getegid()) << "the user's own group";
        EXPECT_EQ(statOf(path).st_mode & 07777, 0660u);
        ASSERT_TRUE(window->fnCloseFile(true));
    }
    EXPECT_EQ(everyEntry(shared), (QStringList{"page.png", "pages.tif"}));
}

// A file the user may write, in a folder where they may not make one, is written in place:
// the user is told the save was not atomic, and the old content is put back when the new
// one cannot be written whole.
TEST_F(SavePrivacyTest, AFileInAFolderThatTakesNoNewFileIsWrittenInPlace)
{
    const QStringList shared = qEnvironmentVariable(kSharedFolders).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (shared.isEmpty()) {
        if (::geteuid() != 0)
            GTEST_SKIP() << "root writes in every folder: the save is tried as another user, made only by root";
        SharedFolder root;
        const QString roomy = root.folder(QStringLiteral("roomy"), 0777);
        // The second folder lies on a file system with room for the file as it is, but not
        // for the longer one the save writes.
        const QString small = root.folder(QStringLiteral("small"), 0777);
        SmallFileSystem disk(small, "256k", 48 * 1024);
        if (!disk.mounted())
            GTEST_SKIP() << disk.why();
        const passwd *nobody = ::getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        for (const QString &folder : {roomy, small}) {
            const QString path = folder + QStringLiteral("/pages.tif");
            writeFaxTiff(path, 2, 1600, 2000);
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), nobody->pw_uid, nobody->pw_gid), 0);
            setMode(path, 0640);
            setMode(folder, 0755);
        }
        QProcessEnvironment additions;
        additions.insert(QLatin1String(kSharedFolders), roomy + QLatin1Char(';') + small);
        ASSERT_TRUE(ranInChildProcess(Account::Unprivileged, additions));
        return;
    }
    ASSERT_NE(::geteuid(), 0u);
    const QString working = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Sorvane");
    {
        const QString path = shared[0] + QStringLiteral("/pages.tif");
        const ino_t inode = statOf(path).st_ino;
        script.clear();
        script.answerMessage(Answer::OK);
        ASSERT_TRUE(editAndSave(path)) << script.messageTexts().join('\n').toStdString();
        EXPECT_EQ(script.messageTexts(), QStringList{kSavedInPlace.arg(path)});
        EXPECT_EQ(statOf(path).st_ino, inode) << "the very file, written over";
        EXPECT_EQ(statOf(path).st_mode & 07777, 0640u);
        EXPECT_EQ(*imaging::pageCount(path), 2);
        EXPECT_EQ(window->pageCount(), 2);
        EXPECT_FALSE(modVars.ImageModified);
        ASSERT_TRUE(window->fnCloseFile(true));
    }
    {
        const QString path = shared[1] + QStringLiteral("/pages.tif");
        const QByteArray before = fileBytes(path);
        window->fnOpenImgFile(path);
        // Pages of noise code long in Group 4: the file no longer fits.
        const QString noise = scratchPath(QStringLiteral("noise.png"));
        ASSERT_TRUE(colourNoise(1600, 2000).convertToFormat(QImage::Format_Mono).save(noise));
        ASSERT_TRUE(window->fnImportPages(noise, {1}, 2));
        script.clear();
        script.answerMessage(Answer::OK);
        EXPECT_FALSE(window->fnFileSave());
        ASSERT_EQ(script.messageTexts().size(), 1);
        EXPECT_EQ(script.messageTexts()[0], QStringLiteral("The file \"%1\" could not be written: %2. Its old content was put back.")
                                                 .arg(path, QString::fromLocal8Bit(std::strerror(ENOSPC))));
        EXPECT_EQ(fileBytes(path), before);
        EXPECT_TRUE(modVars.ImageModified);
        ASSERT_TRUE(window->fnCloseFile(true));
    }
    EXPECT_TRUE(everyEntry(working).filter(QStringLiteral(".TEMPSAVE.")).isEmpty()) << everyEntry(working).join(' ').toStdString();
    EXPECT_TRUE(everyEntry(working).filter(QStringLiteral(".KEPT.")).isEmpty()) << everyEntry(working).join(' ').toStdString();
}
