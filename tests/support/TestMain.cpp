#include "platform/codec/ImageCodec.h"
#include "support/SaneTestBackend.h"
#include "support/TestIsolation.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

// Each test process gets a private HOME, XDG folders and TMPDIR, so no test reads or
// writes the user's settings or files, and tests running side by side never meet; within
// the process every test gets folders of its own again (TestIsolation).
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/sorvane-test-XXXXXX"));
    if (!root.isValid() || !useHomeIn(root.filePath(QStringLiteral("process"))))
        return 2;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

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
