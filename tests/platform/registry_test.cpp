#include "platform/Registry.h"
#include "support/ChildProcess.h"
#include "support/FullDisk.h"
#include "support/NamedPipe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

using registry::Hive;

TEST(Registry, MissingValuesReadEmpty)
{
    ASSERT_TRUE(registry::deleteKey(Hive::LocalMachine, registry::kAppKey).ok()); // the test start's FileAssoc
    EXPECT_EQ(registry::appValue("Login"), "");
    EXPECT_EQ(registry::getValue(Hive::ClassesRoot, ".tif", ""), "");
    EXPECT_FALSE(registry::keyExists(Hive::LocalMachine, registry::kAppKey));
}

TEST(Registry, ValuesPersistInTheUsersConfigFolder)
{
    ASSERT_TRUE(registry::setAppValue("RemoteHost", "archive.example").ok());
    ASSERT_TRUE(registry::setAppValue("RetPort", "5001").ok());
    EXPECT_EQ(registry::appValue("RemoteHost"), "archive.example");
    EXPECT_EQ(registry::getValue(Hive::LocalMachine, "software\\dovrel\\SORVANE", "remotehost"), "archive.example")
        << "names match without regard to case";
    EXPECT_TRUE(registry::storePath().startsWith(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)));
    EXPECT_TRUE(QFileInfo::exists(registry::storePath()));

    ASSERT_TRUE(registry::setAppValue("RemoteHost", "other").ok());
    EXPECT_EQ(registry::appValue("RemoteHost"), "other");
    EXPECT_EQ(registry::appValue("RetPort"), "5001");
    EXPECT_EQ(registry::getValue(Hive::ClassesRoot, registry::kAppKey, "RemoteHost"), "") << "hives are apart";
}

TEST(Registry, ReadBackIsCutTo255CharactersAndTrimmed)
{
    ASSERT_TRUE(registry::setAppValue("IndexDir", "  /data/index  ").ok());
    EXPECT_EQ(registry::appValue("IndexDir"), "/data/index");
    const QString longValue = QString(300, QLatin1Char('a'));
    ASSERT_TRUE(registry::setAppValue("BatchDir", longValue).ok());
    EXPECT_EQ(registry::appValue("BatchDir"), QString(255, QLatin1Char('a')));
}

TEST(Registry, KeysTreeAndDeletion)
{
    ASSERT_TRUE(registry::setValue(Hive::ClassesRoot, "ImageSorvane.Application.1\\shell\\open\\command", "", "sorvane %1").ok());
    ASSERT_TRUE(registry::setValue(Hive::ClassesRoot, ".dvl", "", "ImageSorvane.Application.1").ok());
    EXPECT_TRUE(registry::keyExists(Hive::ClassesRoot, "ImageSorvane.Application.1\\shell"));
    EXPECT_EQ(registry::subKeys(Hive::ClassesRoot, "ImageSorvane.Application.1"), QStringList{"shell"});
    EXPECT_EQ(registry::getValue(Hive::ClassesRoot, "ImageSorvane.Application.1\\shell\\open\\command", ""), "sorvane %1");

    ASSERT_TRUE(registry::deleteKey(Hive::ClassesRoot, "ImageSorvane.Application.1").ok());
    EXPECT_FALSE(registry::keyExists(Hive::ClassesRoot, "ImageSorvane.Application.1"));
    EXPECT_EQ(registry::getValue(Hive::ClassesRoot, ".dvl", ""), "ImageSorvane.Application.1");
    EXPECT_TRUE(registry::deleteKey(Hive::ClassesRoot, "NoSuchKey").ok());
}

TEST(Registry, CorruptStoreReadsAsEmptyAndIsRewritten)
{
    QFile file(registry::storePath());
    ASSERT_TRUE(registry::setAppValue("Login", "JOE").ok());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("{ not json");
    file.close();
    EXPECT_EQ(registry::appValue("Login"), "");
    ASSERT_TRUE(registry::setAppValue("Login", "ANN").ok());
    EXPECT_EQ(registry::appValue("Login"), "ANN");
}

TEST(Registry, UnwritableStoreIsReported)
{
    // A folder where the store's folder should be makes every write fail.
    const QString dir = QFileInfo(registry::storePath()).absolutePath();
    QDir(dir).removeRecursively();   // earlier tests in the same process may have made it
    QFile blocker(dir);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const Status s = registry::setAppValue("Login", "JOE");
    EXPECT_FALSE(s.ok());
    EXPECT_FALSE(s.error().isEmpty());
    QFile::remove(dir);
}

// A settings file that is no regular file (a named pipe put there by hand) is never opened,
// where the program would wait for a writer for ever: it reads as no settings at all, a
// change says why and leaves it as it is.
TEST(Registry, ASettingsFileThatIsNoRegularFileIsNeitherReadNorReplaced)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(registry::storePath()).absolutePath()));
    QFile::remove(registry::storePath());
    const NamedPipe pipe(registry::storePath());
    EXPECT_EQ(registry::appValue("FileAssoc"), "");
    EXPECT_FALSE(registry::keyExists(Hive::LocalMachine, registry::kAppKey));
    EXPECT_TRUE(registry::subKeys(Hive::ClassesRoot, "").isEmpty());
    const Status set = registry::setAppValue("Login", "JOE");
    EXPECT_EQ(set.error().toStdString(), "The settings file " + registry::storePath().toStdString()
                                             + " is a named pipe, not a regular file: Image Sorvane starts with its "
                                               "default settings, and neither reads nor changes that file.");
    EXPECT_FALSE(registry::deleteKey(Hive::LocalMachine, registry::kAppKey).ok());
    EXPECT_EQ(registry::storeProblem().error(), set.error());
    EXPECT_FALSE(pipe.readerWaited()) << "the settings file was opened";
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(registry::storePath()).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "it is left as it was";
}

// A store that cannot be written says why in the system's words, as every other file the
// program cannot write does: the user is told it.
TEST(Registry, AStoreThatCannotBeWrittenSaysWhy)
{
    // Root writes into read-only folders.
    if (ranInChildProcess(Account::Unprivileged))
        return;
    const QString store = registry::storePath();
    const QString folder = QFileInfo(store).absolutePath();
    const QString config = QFileInfo(folder).absolutePath();
    const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner;
    const QString denied = QString::fromLocal8Bit(std::strerror(EACCES));
    struct Case {
        const char *name;
        QString locked;   // made read-only
        QString said;
    };
    const Case cases[] = {
        {"the store's folder cannot be made", config,
         "Cannot write the settings file " + store + ": " + denied + "."},
        {"the store's folder is read-only", folder,
         "The file \"" + store + "\" could not be written: " + denied + "."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(c.locked));
        ASSERT_TRUE(QFile::setPermissions(c.locked, readOnly));
        const Status s = registry::setAppValue("Login", "JOE");
        EXPECT_EQ(s.error().toStdString(), c.said.toStdString());
        EXPECT_EQ(registry::appValue("Login"), "");
        ASSERT_TRUE(QFile::setPermissions(c.locked, readOnly | QFileDevice::WriteOwner));
    }
}

TEST(Registry, DefaultValueUnderTheEmptyNameReadsBack)
{
    ASSERT_TRUE(registry::setValue(Hive::ClassesRoot, ".dvl", "", "ImageSorvane.Application.1").ok());
    EXPECT_EQ(registry::getValue(Hive::ClassesRoot, ".dvl", ""), "ImageSorvane.Application.1");
    EXPECT_EQ(registry::getValue(Hive::ClassesRoot, ".dvl", "Content Type"), "") << "a missing name is not the default value";
    EXPECT_TRUE(registry::keyExists(Hive::ClassesRoot, ".DVL"));

    // Names that are blank but not empty are names of their own.
    ASSERT_TRUE(registry::setValue(Hive::ClassesRoot, ".dvl", "  ", "blank").ok());
    EXPECT_EQ(registry::getValue(Hive::ClassesRoot, ".dvl", "  "), "blank");
    EXPECT_EQ(registry::getValue(Hive::ClassesRoot, ".dvl", ""), "ImageSorvane.Application.1");
}

TEST(Registry, ValuesRoundTripWhateverTheyHold)
{
    const QStringList values = {
        "a, b, c",  "\"quoted\"", "C:\\path\\file.tif", "semi;colon", "@Variant(x)",
        "äöü ÿ",    "=equals=",   "#hash",              "[group]",    "",
    };
    for (int i = 0; i < values.size(); ++i) {
        const QString name = QStringLiteral("Value%1").arg(i);
        ASSERT_TRUE(registry::setAppValue(name, values[i]).ok());
        EXPECT_EQ(registry::appValue(name), values[i]) << values[i].toStdString();
    }
}

TEST(Registry, StoreIsAnIniFileOtherToolsCanRead)
{
    ASSERT_TRUE(registry::setAppValue("Login", "JOE").ok());
    EXPECT_TRUE(registry::storePath().endsWith(".ini"));
    QSettings reader(registry::storePath(), QSettings::IniFormat);
    EXPECT_EQ(reader.value("HKEY_LOCAL_MACHINE/SOFTWARE/Dovrel/Sorvane/Login").toString(), "JOE");
}

// The program sets its own keys at every start: a value the store already holds is not
// written again (every write is flushed to disk), while a changed one is.
TEST(Registry, AValueTheStoreHoldsIsNotWrittenAgain)
{
    ASSERT_TRUE(registry::setValue(Hive::ClassesRoot, ".dvl", "", "ImageSorvane.Application.1").ok());
    // The store is replaced whole when it is written: a new file.
    const auto identity = [] {
        struct stat info {};
        ::stat(QFile::encodeName(registry::storePath()).constData(), &info);
        return std::make_pair(quint64(info.st_ino), qint64(info.st_mtim.tv_nsec) + qint64(info.st_mtim.tv_sec) * 1000000000);
    };
    const auto before = identity();
    ASSERT_TRUE(registry::setValue(Hive::ClassesRoot, ".DVL", "", "ImageSorvane.Application.1").ok());
    EXPECT_EQ(identity(), before) << "the store was written again";
    ASSERT_TRUE(registry::setValue(Hive::ClassesRoot, ".dvl", "", "Other.Application").ok());
    EXPECT_NE(identity(), before);
    EXPECT_EQ(registry::getValue(Hive::ClassesRoot, ".dvl", ""), "Other.Application");
}

// A disk that fills up while the settings are written leaves the store as it was, and the
// change says why it failed (Qt's own writer reported success and left a cut file).
TEST(Registry, AFullDiskKeepsTheStoreAndSaysWhy)
{
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(registry::setAppValue(QStringLiteral("Value%1").arg(i), QString(40, QLatin1Char('v'))).ok());
    QFile store(registry::storePath());
    ASSERT_TRUE(store.open(QIODevice::ReadOnly));
    const QByteArray before = store.readAll();
    store.close();

    Status changed;
    {
        const FileSizeLimit full(before.size() + 10);
        changed = registry::setAppValue(QStringLiteral("BatchDir"), QString(100, QLatin1Char('b')));
    }
    EXPECT_EQ(changed.error(),
              QStringLiteral("The file \"%1\" could not be written: File too large.").arg(registry::storePath()));
    ASSERT_TRUE(store.open(QIODevice::ReadOnly));
    EXPECT_EQ(store.readAll(), before) << "the store is byte for byte as it was";
    EXPECT_EQ(registry::appValue(QStringLiteral("Value7")), QString(40, QLatin1Char('v')));
    EXPECT_EQ(registry::appValue(QStringLiteral("BatchDir")), "");
    EXPECT_EQ(QDir(QFileInfo(registry::storePath()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QFileInfo(registry::storePath()).fileName()})
        << "nothing is left beside it";
}

// Changes that follow each other within a moment, each of the same size, all read back.
TEST(Registry, QuickChangesOfTheSameSizeReadBack)
{
    for (int i = 0; i < 50; ++i) {
        const QString value = QString::number(i % 10);
        ASSERT_TRUE(registry::setAppValue(QStringLiteral("Digit"), value).ok());
        ASSERT_EQ(registry::appValue(QStringLiteral("Digit")), value) << "change " << i;
    }
}
