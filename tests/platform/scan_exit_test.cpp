// The program ends while a search for scanners is still inside a backend (a network host
// that does not answer). It must not wait for the search, and the libraries the search is
// using must not be torn down under it by the process's exit (a crash on the way out).
#include "platform/scan/ScanControl.h"
#include "support/ChildProcess.h"
#include "support/ModalDriver.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

const char kMarkerVariable[] = "SORVANE_EXIT_MARKER";

// A host on SANE's network port (6566, the only one its network backend uses) that takes
// connections and never answers, on a loopback address of this process's own.
class SilentScannerHost {
public:
    SilentScannerHost()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                m_held.push_back(socket);
        });
        for (int attempt = 0; attempt < 20 && m_address.isEmpty(); ++attempt) {
            const int n = (int(::getpid()) + attempt * 7919 + 31) % (250 * 250);
            const QString address = QStringLiteral("127.53.%1.%2").arg(1 + n / 250).arg(1 + n % 250);
            if (m_server.listen(QHostAddress(address), 6566))
                m_address = address;
        }
    }
    QString address() const { return m_address; }
    bool reached() const { return !m_held.empty(); }

private:
    QTcpServer m_server;
    std::vector<QTcpSocket *> m_held;   // owned by the server
    QString m_address;
};

void leaveMark()
{
    const QByteArray path = qgetenv(kMarkerVariable);
    if (path.isEmpty())
        return;
    QFile mark(QString::fromLocal8Bit(path));
    (void)mark.open(QIODevice::WriteOnly);
}

} // namespace

// Run only in a child process by the test below: starts the background search for
// scanners, waits until it is inside the network backend, talking to a host that never
// answers, and ends. A handler registered with atexit now stands for the exit-time
// clean-up of the libraries the search uses: it leaves a mark when it runs.
TEST(ScanExit, DISABLED_EndsWhileASearchWaitsOnASilentHost)
{
    // Kept to the end of the process: the search must still be waiting on it then.
    const SilentScannerHost &host = *new SilentScannerHost;
    ASSERT_FALSE(host.address().isEmpty()) << "no loopback address could be listened on";
    const QString config = scratchPath(QStringLiteral("sane-net"));
    QDir().mkpath(config);
    QFile dll(config + QStringLiteral("/dll.conf"));
    QFile net(config + QStringLiteral("/net.conf"));
    ASSERT_TRUE(dll.open(QIODevice::WriteOnly) && dll.write("net\n") > 0);
    ASSERT_TRUE(net.open(QIODevice::WriteOnly) && net.write(host.address().toLatin1() + '\n') > 0);
    dll.close();
    net.close();
    qputenv("SANE_CONFIG_DIR", config.toLocal8Bit());

    ScanControl control;
    ASSERT_TRUE(control.OpenSession().ok());
    control.SourceAvailable();
    ASSERT_TRUE(spinUntil([&] { return host.reached(); }, 20000)) << "the search never reached the host";
    spinUntil([] { return false; }, 300);
    std::atexit(leaveMark);
}

// The child ends at once, though its search never would, and its exit does not run the
// clean-up registered before its end while the search is still inside the backend.
TEST(ScanExit, ASearchStillRunningNeitherHoldsTheEndNorMeetsTheExitCleanUp)
{
    const QString marker = scratchPath(QStringLiteral("clean-up-ran"));
    QProcessEnvironment additions;
    additions.insert(QLatin1String(kMarkerVariable), marker);
    QElapsedTimer clock;
    clock.start();
    const ChildRun child = runTestInChild(QStringLiteral("ScanExit.DISABLED_EndsWhileASearchWaitsOnASilentHost"), additions);
    const std::string output = child.output.toStdString();
    ASSERT_TRUE(child.started) << output;
    EXPECT_EQ(child.exitCode, 0) << output;
    EXPECT_TRUE(child.output.contains("[  PASSED  ] 1 test.")) << output;
    EXPECT_LT(clock.elapsed(), 60000) << "the end waited for the search";
    EXPECT_FALSE(QFile::exists(marker)) << "the exit-time clean-up ran while the search was inside the backend";
}
