/*
 * Runs evince with a throwaway home on the X display, finds its window with xdotool, focuses it
 * and sends a burst of Next Page presses. All timing is taken from outside by sampling the
 * process's CPU time in /proc. lastBusyMoment is used twice: once to let the first page settle
 * before the presses, and once after xdotool returns to find when the viewer stopped working. A
 * failure at any step returns nothing, with the reason put in whyNot.
 */
#include "bench_peer_viewer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

namespace {

// The CPU time of process pid so far (all its threads), in milliseconds; -1 once it is gone.
double cpuMsOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The fields after the command's name, which may hold blanks, closed by the last ')'.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const double ticks = fields.at(11).toDouble() + fields.at(12).toDouble();   // utime, stime
    // Converts clock ticks to milliseconds: 250 ticks at 100 ticks a second give 2500 ms.
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// Runs xdotool with args to its end; its output, or nothing when it failed.
std::optional<QByteArray> xdotool(const QStringList &args, int timeoutMs = 20000)
{
    QProcess run;
    run.start(QStringLiteral("xdotool"), args);
    // On timeout the process is killed and waited for, so it does not outlive the call.
    if (!run.waitForFinished(timeoutMs)) {
        run.kill();
        run.waitForFinished();
        return std::nullopt;
    }
    // A crash or a nonzero exit is treated as failure, even if some output was written.
    if (run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0)
        return std::nullopt;
    return run.readAllStandardOutput();
}

// Waits until process pid has taken no CPU time for quietMs; the moment it last took some,
// on clock. At most limitMs.
qint64 lastBusyMoment(qint64 pid, const QElapsedTimer &clock, int quietMs, int limitMs, qint64 notBefore = 0)
{
    double last = cpuMsOf(pid);
    qint64 lastChange = clock.elapsed();
    const qint64 end = clock.elapsed() + limitMs;
    // Quiet time is counted from the later of the last change and notBefore. With notBefore 900, a
    // last change at 850 and quietMs 800, the loop runs until at least 1700. It also ends at
    // limitMs or once the process is gone.
    while (clock.elapsed() < end && clock.elapsed() - std::max(lastChange, notBefore) < quietMs) {
        QThread::msleep(2);
        const double now = cpuMsOf(pid);
        if (now < 0)
            break;
        if (now != last) {
            last = now;
            lastChange = clock.elapsed();
        }
    }
    return lastChange;
}

} // namespace

std::optional<PeerPaging> pageThroughWithEvince(const QString &file, int presses, QString *whyNot)
{
    auto fail = [whyNot](const QString &why) -> std::optional<PeerPaging> {
        if (whyNot)
            *whyNot = why;
        return std::nullopt;
    };
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return fail(QStringLiteral("no X display"));
    if (QStandardPaths::findExecutable(QStringLiteral("evince")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        return fail(QStringLiteral("evince or xdotool is not installed"));

    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        environment.insert(QString::fromLatin1(name), home.path());
    // The running session's bus address is not passed on, so the viewer starts with only the
    // throwaway home.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    QProcess viewer;
    viewer.setProcessEnvironment(environment);
    viewer.setStandardOutputFile(QProcess::nullDevice());
    viewer.setStandardErrorFile(QProcess::nullDevice());
    viewer.start(QStringLiteral("evince"), {file});
    if (!viewer.waitForStarted())
        return fail(QStringLiteral("evince did not start"));
    const qint64 pid = viewer.processId();
    auto stop = [&viewer] {
        viewer.kill();
        viewer.waitForFinished();
    };

    // --sync makes xdotool wait until a visible window of that pid exists, and the last window
    // listed is used.
    const std::optional<QByteArray> windows =
        xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                 QString::number(pid)});
    const QList<QByteArray> found = windows ? windows->trimmed().split('\n') : QList<QByteArray>();
    if (found.isEmpty() || found.last().isEmpty()) {
        stop();
        return fail(QStringLiteral("evince showed no window"));
    }
    const QString window = QString::fromLatin1(found.last());
    QElapsedTimer clock;
    clock.start();
    // The first page drawn, and nothing more to do.
    lastBusyMoment(pid, clock, 1000, 60000);
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("100"), QStringLiteral("100")});
    // The pointer is moved over the window and the window is focused so that the key presses reach
    // it.
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});

    const double cpuBefore = cpuMsOf(pid);
    clock.restart();
    const std::optional<QByteArray> sent =
        xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("1"), QStringLiteral("--repeat"),
                 QString::number(presses), QStringLiteral("n")},
                600000);
    const qint64 sentAt = clock.elapsed();
    // The quiet count cannot begin before the last key was sent, and 800 ms without CPU use marks
    // the end.
    const qint64 quietFrom = lastBusyMoment(pid, clock, 800, 600000, sentAt);
    const double cpuAfter = cpuMsOf(pid);
    // The viewer is stopped before the send result is checked, so it is ended on both paths.
    stop();
    if (!sent)
        return fail(QStringLiteral("xdotool could not press the keys"));
    PeerPaging result;
    result.pressesMs = double(sentAt);
    // If the viewer went quiet before the last key left, the paging time is still at least the
    // sending time.
    result.pagingMs = double(std::max(quietFrom, sentAt));
    result.cpuMs = cpuAfter - cpuBefore;
    return result;
}
