/*
 * Starts a private saned that serves SANE's test backend on a loopback address derived from the
 * process id, then writes a client configuration that points SANE's net backend at it. The
 * constructor writes the server and client files into a temporary folder, starts saned with its
 * log in a file and probes the fixed port until it answers. On any failure m_address stays empty
 * and m_why records the reason. The destructor ends the server, and servingChild reads the
 * kernel's child list for saned.
 */
#include "support/NetworkScanner.h"

#include "support/ChildProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QThread>

#include <unistd.h>

namespace {

// Every server shares this port and differs from the others only by address.
constexpr quint16 kSanePort = 6566;

bool writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    // A short write counts as a failure, just as failing to open does.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// Probes about every quarter second (up to 200 ms to connect, then a 50 ms pause) until a
// connection succeeds or timeoutMs has passed.
bool listening(const QString &address, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        QTcpSocket probe;
        probe.connectToHost(address, kSanePort);
        if (probe.waitForConnected(200))
            return true;
        QThread::msleep(50);
    }
    return false;
}

} // namespace

NetworkScanner::NetworkScanner(const QStringList &testOptions, int connectTimeoutSeconds)
{
    const QString saned = QStandardPaths::findExecutable(QStringLiteral("saned"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin")});
    if (saned.isEmpty()) {
        m_why = QStringLiteral("saned is not installed (sane-utils)");
        return;
    }
    const QString server = m_folder.filePath(QStringLiteral("server"));
    const QString client = clientConfig();
    QDir().mkpath(server);
    QDir().mkpath(client);
    // Options are joined one per line with a closing newline, so {"a", "b"} becomes "a\nb\n" after
    // "number_of_devices 1".
    const QByteArray options = testOptions.join(QLatin1Char('\n')).toUtf8() + '\n';
    if (!writeFile(server + QStringLiteral("/dll.conf"), "test\n")
        || !writeFile(server + QStringLiteral("/test.conf"), "number_of_devices 1\n" + options)
        || !writeFile(client + QStringLiteral("/dll.conf"), "net\n")) {
        m_why = QStringLiteral("cannot write the configuration");
        return;
    }
    const QString log = m_folder.filePath(QStringLiteral("saned.log"));
    // An address of this process's own, and the next ones should another server hold it.
    const int start = int(::getpid());
    for (int attempt = 0; attempt < 20 && m_address.isEmpty(); ++attempt) {
        // Steps by a prime through 62 500 slots, so both octets stay between 1 and 250; for
        // example, pid 1000 on attempt 1 gives n = 8919 and the address 127.52.36.170.
        const int n = (start + attempt * 7919) % (250 * 250);
        const QString address = QStringLiteral("127.52.%1.%2").arg(1 + n / 250).arg(1 + n % 250);
        // Rewritten before each start, so the list of allowed hosts names the address being tried.
        writeFile(server + QStringLiteral("/saned.conf"), "127.0.0.1\nlocalhost\n" + address.toLatin1() + '\n');
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SANE_CONFIG_DIR"), server);
        m_server.setProcessEnvironment(environment);
        // Its messages go to a file: saned's children log as they end, and one whose log
        // is a pipe to a process already gone spins for ever on the broken pipe.
        m_server.setStandardOutputFile(log);
        m_server.setStandardErrorFile(log, QIODevice::Append);
        endsWithThisProcess(m_server);
        m_server.start(saned, {QStringLiteral("-l"), QStringLiteral("-e"), QStringLiteral("-b"), address});
        if (!m_server.waitForStarted(5000)) {
            m_why = QStringLiteral("saned did not start");
            return;
        }
        // Both checks are needed: another server holding the address can answer the probe while
        // this saned has already exited.
        if (listening(address, 5000) && m_server.state() == QProcess::Running) {
            m_address = address;
            break;
        }
        // The failed server is ended and the last 300 bytes of its log are kept as the reason
        // before the next address is tried. A saned that cannot be started at all ends the search
        // at once.
        m_server.kill();
        m_server.waitForFinished(5000);
        QFile said(log);
        m_why = said.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(said.readAll().right(300)) : QString();
    }
    // After 20 failed addresses, running() is false and m_why holds the last log tail.
    if (m_address.isEmpty())
        return;
    writeFile(client + QStringLiteral("/net.conf"), "connect_timeout = " + QByteArray::number(connectTimeoutSeconds)
                                                        + '\n' + m_address.toLatin1() + '\n');
}

NetworkScanner::~NetworkScanner()
{
    endServer(m_server);
}

QString NetworkScanner::clientConfig() const
{
    return m_folder.filePath(QStringLiteral("client"));
}

QString NetworkScanner::deviceName() const
{
    return QStringLiteral("net:%1:test:0").arg(m_address);
}

qint64 NetworkScanner::servingChild(int timeoutMs) const
{
    const qint64 server = m_server.processId();
    QElapsedTimer clock;
    clock.start();
    do {
        // The main thread's task id equals the pid, so one number fills both places; the first
        // child listed is taken.
        QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(server));
        if (children.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> pids = children.readAll().simplified().split(' ');
            if (!pids.isEmpty() && pids.first().toLongLong() > 0)
                return pids.first().toLongLong();
        }
        // Qt events on this thread keep being delivered during the wait.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    } while (clock.elapsed() < timeoutMs);
    // This is also the result when the server never started, since there is then no /proc entry to
    // read.
    return 0;
}
