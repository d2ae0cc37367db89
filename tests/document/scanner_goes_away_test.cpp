// A network scanner that goes away in the middle of a scan: its saned is killed. The scan
// ends with an "Error" box naming the device and the reason; the program goes on, the
// document as it was.
#include "common/modVars.h"
#include "document/frmImgClnt.h"
#include "platform/Registry.h"
#include "platform/scan/ScanControl.h"
#include "support/ChildProcess.h"
#include "support/DocumentFixtures.h"
#include "support/MainWindowFixture.h"
#include "support/ModalDriver.h"
#include "support/NetworkScanner.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

#include <unistd.h>

namespace {

// A scan of some seconds: a 300 dpi page, each piece of it a fifth of a second apart.
const QStringList kSlowScanner = {QStringLiteral("mode Gray"), QStringLiteral("resolution 300"),
                                  QStringLiteral("read-limit true"), QStringLiteral("read-limit-size 4096"),
                                  QStringLiteral("read-delay true"), QStringLiteral("read-delay-duration 200000")};

// The CPU time of one thread of this process, in clock ticks.
long threadTicks(const QString &thread)
{
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(thread));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields.at(11).toLong() + fields.at(12).toLong() : 0;
}

// The CPU ticks every thread of this process but the calling one used over `ms`.
long otherThreadsBusy(int ms)
{
    auto total = [] {
        long sum = 0;
        const QString self = QString::number(gettid());
        for (const QString &thread : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            sum += thread == self ? 0 : threadTicks(thread);
        return sum;
    };
    const long before = total();
    QThread::msleep(ms);
    return total() - before;
}

class ScannerGoesAway : public ::testing::Test {
protected:
    // How many boxes the end of the scan may bring.
    enum class Boxes { OneError, AnyNumber };

    // In the child process that runs the test: serves the slow test scanner on the network,
    // opens a two-page document, starts Scan Append from it, and once pages are on their way
    // sends the saned serving it `signal`. False when the test is over already: this is the
    // test process (the child ran it), no saned could be started, or it failed.
    bool scanFromAServerThatGoes(Boxes boxes, int signal = SIGKILL, int backendTimeoutSeconds = 5)
    {
        if (ranInChildProcess())
            return false;
        if (boxes == Boxes::OneError)
            script.answerMessage(dialogs::Answer::OK);
        else
            script.answerEveryOtherMessage(dialogs::Answer::OK);
        startTheScanAndLetTheServerGo(signal, backendTimeoutSeconds);
        return !IsSkipped() && !HasFatalFailure();
    }

    void startTheScanAndLetTheServerGo(int signal, int backendTimeoutSeconds)
    {
        scanner = std::make_unique<NetworkScanner>(kSlowScanner, backendTimeoutSeconds);
        if (!scanner->running())
            GTEST_SKIP() << scanner->why().toStdString();
        qputenv("SANE_CONFIG_DIR", scanner->clientConfig().toLocal8Bit());
        ASSERT_TRUE(registry::setAppValue(QStringLiteral("ScanSource"), scanner->deviceName()).ok());
        window = shownMainWindow();
        document = scratchPath(QStringLiteral("two.tif"));
        writeFaxTiff(document, 2);
        window->fnOpenImgFile(document);
        ASSERT_EQ(window->pageCount(), 2);
        window->mnuScanAppend_Click();
        ASSERT_TRUE(window->isScanning());
        spinUntil([] { return false; }, 1500);
        ASSERT_TRUE(window->isScanning()) << "the scan ended before its server went";
        servingChild = scanner->servingChild();
        ASSERT_GT(servingChild, 0);
        ASSERT_EQ(::kill(pid_t(servingChild), signal), 0);
    }

    void expectTheDocumentAsItWas()
    {
        EXPECT_EQ(window->pageCount(), 2);
        EXPECT_FALSE(modVars.ImageModified);
        EXPECT_EQ(modVars.CurFileName, document);
    }

    ScriptedDialogs script;
    std::unique_ptr<NetworkScanner> scanner;
    std::unique_ptr<frmImgClnt> window;
    QString document;
    qint64 servingChild = 0;
};

} // namespace

// The scan ends at once with the device and the reason; nothing keeps reading.
TEST_F(ScannerGoesAway, KilledServerEndsTheScanWithAnErrorNamingTheDevice)
{
    if (!scanFromAServerThatGoes(Boxes::OneError))
        return;

    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(spinUntil([&] { return !window->isScanning(); }, 20000)) << "\"Scanning...\" stays up";
    EXPECT_LT(clock.elapsed(), 5000) << "a closed connection is seen at once, not after a timeout";
    const std::vector<ScriptedDialogs::Shown> messages = script.shownMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "Error");
    EXPECT_EQ(messages[0].text, QStringLiteral("Error 9: Error during device I/O: the scanner \"%1\" closed its connection "
                                               "during the scan.").arg(scanner->deviceName()));
    expectTheDocumentAsItWas();
    EXPECT_LT(otherThreadsBusy(1000), 20) << "a thread still spins after the scan";
}

// A server that stops answering without closing its connection (stopped, or its machine
// gone) ends the scan once it has sent nothing for the network backend's timeout.
TEST_F(ScannerGoesAway, SilentServerEndsTheScanAfterTheBackendsTimeout)
{
    if (!scanFromAServerThatGoes(Boxes::OneError, SIGSTOP, 2))
        return;
    QElapsedTimer clock;
    clock.start();
    const bool ended = spinUntil([&] { return !window->isScanning(); }, 20000);
    const qint64 waited = clock.elapsed();
    // The device's close waits on the stopped server: it is let go now.
    ::kill(pid_t(servingChild), SIGKILL);
    ASSERT_TRUE(ended) << "\"Scanning...\" stays up";
    EXPECT_GE(waited, 1500);
    EXPECT_LT(waited, 6000);
    ASSERT_EQ(script.shownMessages().size(), 1u);
    EXPECT_EQ(script.shownMessages()[0].text,
              QStringLiteral("Error 9: Error during device I/O: the scanner \"%1\" sent nothing for 2 seconds.")
                  .arg(scanner->deviceName()));
    expectTheDocumentAsItWas();
}

// Cancel pressed after the server died: the device's cancel writes to a closed socket,
// which must fail, not end the program.
TEST_F(ScannerGoesAway, CancelAfterTheServerDiedEndsTheScanQuietly)
{
    // The cancel may come before the scan has seen the closed connection, or after.
    if (!scanFromAServerThatGoes(Boxes::AnyNumber))
        return;
    window->twnMain()->Cancel();

    ASSERT_TRUE(spinUntil([&] { return !window->isScanning(); }, 20000)) << "\"Scanning...\" stays up";
    for (const ScriptedDialogs::Shown &message : script.shownMessages())
        EXPECT_TRUE(message.text.contains(scanner->deviceName())) << message.text.toStdString();
    expectTheDocumentAsItWas();
}

// Once its server is back (saned starts a new child for a new connection), the same
// scanner scans again: the backend connects afresh.
TEST_F(ScannerGoesAway, TheScannerScansAgainAfterItsServerDied)
{
    if (!scanFromAServerThatGoes(Boxes::OneError))
        return;
    ASSERT_TRUE(spinUntil([&] { return !window->isScanning(); }, 20000));
    ASSERT_EQ(script.shownMessages().size(), 1u);

    window->mnuScanAppend_Click();
    ASSERT_TRUE(spinUntil([&] { return !window->isScanning(); }, 60000));
    EXPECT_EQ(script.shownMessages().size(), 1u) << script.shownMessages().back().text.toStdString();
    EXPECT_EQ(window->pageCount(), 3);
}
