#include "platform/EndSignals.h"
#include "platform/codec/ImageCodec.h"
#include "support/SaneTestBackend.h"
#include "support/TestIsolation.h"
#include "support/TestScreens.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// Each test process gets a private HOME, XDG folders and TMPDIR, so no test reads or
// writes the user's settings or files, and tests running side by side never meet; within
// the process every test gets folders of its own again (TestIsolation).
int main(int argc, char **argv)
{
    // The windows under test meet closed pipes and sockets as the program does.
    endsignals::keepRunningOnBrokenPipes();
    ::testing::InitGoogleTest(&argc, argv);

    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/sorvane-test-XXXXXX"));
    if (!root.isValid() || !useHomeIn(root.filePath(QStringLiteral("process"))))
        return 2;
    // Offscreen, with the screens of TestScreens.h.
    const char *platform = getenv("QT_QPA_PLATFORM");
    if (!platform || std::string(platform) == "offscreen") {
        const std::string screens = root.filePath(QStringLiteral("screens.json")).toStdString();
        if (!testscreens::writeConfiguration(screens))
            return 2;
        setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens).c_str(), 1);
    }

    // No test reaches a real or network scanner: SANE sees only its test devices. Their
    // configuration lies in the process's folders, which outlive every test.
    useSaneTestBackend();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sorvane"));
    // The codecs set what they need of the environment once (libjpeg's memory limit): that
    // belongs to every test's environment.
    imaging::initialise();
    int result = 0;
    {
        FolderRemover remover;
        ::testing::UnitTest::GetInstance()->listeners().Append(new TestIsolation(root.path(), remover));
        result = RUN_ALL_TESTS();
    }
    waitForProcessesUsing(root.path());
    removeWholeFolder(root.path());
    return result;
}
