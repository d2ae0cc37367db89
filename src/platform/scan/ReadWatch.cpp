#include "platform/scan/ReadWatch.h"

#include "platform/scan/ScanJob.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <thread>

#include <poll.h>
#include <sys/socket.h>

namespace scan {
namespace {

constexpr std::chrono::milliseconds kDefaultSilence(60000);
// Waits are made in steps of this, so a cancel is seen within one.
constexpr std::chrono::milliseconds kStep(100);
// Without a select descriptor an empty read is retried after a pause that grows to this.
constexpr std::chrono::milliseconds kLongestPause(50);

// The folders SANE reads its configuration from: SANE_CONFIG_DIR's, then (when it is unset
// or ends with a colon) the system's.
QStringList configFolders()
{
    const QString given = qEnvironmentVariable("SANE_CONFIG_DIR");
    QStringList folders = given.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (given.isEmpty() || given.endsWith(QLatin1Char(':')))
        folders << QStringLiteral(".") << QStringLiteral("/etc/sane.d");
    return folders;
}

std::optional<int> netTimeoutSeconds()
{
    bool ok = false;
    const int fromEnvironment = qEnvironmentVariableIntValue("SANE_NET_TIMEOUT", &ok);
    if (ok && fromEnvironment > 0)
        return fromEnvironment;
    static const QRegularExpression setting(QStringLiteral(R"(^\s*connect_timeout\s*=\s*(\d+)\s*$)"));
    for (const QString &folder : configFolders()) {
        QFile conf(QDir(folder).filePath(QStringLiteral("net.conf")));
        if (!conf.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        // Read as the backend reads it: the first file found is the one it takes.
        while (!conf.atEnd()) {
            const QRegularExpressionMatch match = setting.match(QString::fromLocal8Bit(conf.readLine(4096)));
            const int seconds = match.hasMatch() ? match.captured(1).toInt() : 0;
            if (seconds > 0)
                return seconds;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::chrono::milliseconds silenceLimit(const QString &deviceName)
{
    if (deviceName.startsWith(QLatin1String("net:"))) {
        if (const std::optional<int> seconds = netTimeoutSeconds())
            return std::chrono::seconds(*seconds);
    }
    return kDefaultSilence;
}

ReadWatch::ReadWatch(SANE_Handle handle, std::chrono::milliseconds limit)
    : m_limit(limit)
    , m_lastData(std::chrono::steady_clock::now())
{
    SANE_Int fd = -1;
    if (sane_get_select_fd(handle, &fd) == SANE_STATUS_GOOD && fd >= 0)
        m_fd = fd;
}

ReadWatch::Ready ReadWatch::poll(std::chrono::milliseconds atMost) const
{
    pollfd watched{m_fd, POLLIN | POLLRDHUP, 0};
    if (::poll(&watched, 1, int(atMost.count())) <= 0)
        return Ready::Quiet;
    const bool hungUp = watched.revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP);
    if (!hungUp)
        return Ready::Data;
    // The other end has closed; what it sent before may still wait to be read.
    char byte;
    const bool left = (watched.revents & POLLIN) && ::recv(m_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) != 0;
    return left ? Ready::Data : Ready::Closed;
}

std::optional<QString> ReadWatch::awaitData(SANE_Int length, const ScanRun &run)
{
    using namespace std::chrono;
    if (length > 0) {
        m_lastData = steady_clock::now();
        m_emptyReads = 0;
    } else {
        ++m_emptyReads;
    }
    for (;;) {
        const auto silent = duration_cast<milliseconds>(steady_clock::now() - m_lastData);
        if (silent >= m_limit)
            return QStringLiteral("sent nothing for %1 seconds").arg(duration_cast<seconds>(m_limit).count());
        if (run.cancelRequested())
            return std::nullopt;
        if (m_fd < 0) {
            // Pauses that grow while nothing comes: no spinning, little delay.
            if (m_emptyReads > 0)
                std::this_thread::sleep_for(std::min(kLongestPause, milliseconds(1 << std::min(m_emptyReads, 6))));
            return std::nullopt;
        }
        switch (poll(std::min(kStep, m_limit - silent))) {
        case Ready::Data:
            return std::nullopt;
        case Ready::Closed:
            // The backend reads once more after the end, to say whether it was the end.
            if (m_emptyReads == 0)
                return std::nullopt;
            return QStringLiteral("closed its connection during the scan");
        case Ready::Quiet:
            break;
        }
    }
}

} // namespace scan
