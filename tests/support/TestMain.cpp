#include "platform/Registry.h"
#include "support/SaneTestBackend.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

// Each test process gets a private HOME, XDG folders and TMPDIR, so no test reads or
// writes the user's settings or files, and tests running side by side never meet.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/sorvane-test-XXXXXX"));
    if (!root.isValid())
        return 2;
    const QByteArray base = root.path().toLocal8Bit();
    for (const char *sub : {"home", "config", "data", "cache", "tmp", "runtime"})
        QDir(root.path()).mkpath(QString::fromLatin1(sub));
    setenv("HOME", (base + "/home").constData(), 1);
    setenv("XDG_CONFIG_HOME", (base + "/config").constData(), 1);
    setenv("XDG_DATA_HOME", (base + "/data").constData(), 1);
    setenv("XDG_CACHE_HOME", (base + "/cache").constData(), 1);
    setenv("XDG_RUNTIME_DIR", (base + "/runtime").constData(), 1);
    setenv("TMPDIR", (base + "/tmp").constData(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QFile::setPermissions(QString::fromLocal8Bit(base + "/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // No test reaches a real or network scanner: SANE sees only its test devices.
    useSaneTestBackend();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sorvane"));
    // The association offer belongs to a first start; the tests of the offer clear this.
    registry::setAppValue(QStringLiteral("FileAssoc"), QStringLiteral("1"));
    return RUN_ALL_TESTS();
}
