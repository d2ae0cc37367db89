// The program started as a file manager starts it: with a picture named on its command line.
// These tests run the real program, not the window inside the test process.
#include "support/OwnXServer.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <vector>

namespace {

const QString kProgram = QStringLiteral(SORVANE_BUILD_DIR "/sorvane");
constexpr int kStartTimeoutMs = 60000;

// Small pictures of the three kinds a file manager hands over most, written by Qt.
QStringList smallPictures()
{
    QImage picture(37, 23, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 7, y * 11, 128));
    QStringList paths;
    for (const char *format : {"PNG", "BMP", "JPEG"}) {
        const QString path = scratchPath(QStringLiteral("small.") + QString::fromLatin1(format).toLower());
        if (!picture.save(path, format))
            return {};
        paths << path;
    }
    return paths;
}

// A start of the program in a home of its own, on the given display (empty: offscreen).
QProcessEnvironment startEnvironment(const QString &home, const QString &display)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *sub : {"c", "d", "k", "r"})
        QDir().mkpath(home + QLatin1Char('/') + QLatin1String(sub));
    QFile::setPermissions(home + QStringLiteral("/r"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/c"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/d"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/k"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/r"));
    if (display.isEmpty()) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.insert(QStringLiteral("DISPLAY"), display);
    }
    return environment;
}

// The program has built its window once it has registered itself (the load step's last),
// which writes its settings keys into its home.
bool windowBuilt(const QString &home)
{
    return QFileInfo::exists(home + QStringLiteral("/c/Sorvane/Sorvane.ini"));
}

// How one start ended: stopped by us once its window was up, or on its own (a crash).
struct StartOutcome {
    bool stoppedByUs = false;
    QString how;
};

// Starts the program `count` times, `atOnce` side by side, on the pictures in turn, and
// stops each one a moment after its window is up.
std::vector<StartOutcome> startMany(const QStringList &pictures, const QString &display, int count, int atOnce)
{
    std::vector<StartOutcome> outcomes;
    for (int first = 0; first < count; first += atOnce) {
        std::vector<std::unique_ptr<QProcess>> running;
        QStringList homes;
        for (int i = first; i < std::min(count, first + atOnce); ++i) {
            const QString home = scratchPath(QStringLiteral("start%1").arg(i));
            homes << home;
            auto process = std::make_unique<QProcess>();
            process->setProcessChannelMode(QProcess::MergedChannels);
            process->setProcessEnvironment(startEnvironment(home, display));
            process->start(kProgram, {pictures.at(i % pictures.size())});
            process->waitForStarted(10000);
            running.push_back(std::move(process));
        }
        QElapsedTimer clock;
        clock.start();
        for (std::size_t i = 0; i < running.size(); ++i) {
            QProcess &process = *running[i];
            while (process.state() == QProcess::Running && !windowBuilt(homes.at(int(i))) && clock.elapsed() < kStartTimeoutMs)
                process.waitForFinished(20);
        }
        // The picture opens at the window's first activation, just after.
        QThread::msleep(300);
        for (std::unique_ptr<QProcess> &process : running) {
            const bool stillRunning = process->state() == QProcess::Running;
            if (stillRunning)
                process->terminate();
            process->waitForFinished(10000);
            StartOutcome outcome;
            // On a crash QProcess gives the signal that ended the program as its exit code.
            outcome.stoppedByUs = stillRunning && process->exitStatus() == QProcess::CrashExit && process->exitCode() == SIGTERM;
            outcome.how = QStringLiteral("%1 %2: %3")
                              .arg(process->exitStatus() == QProcess::CrashExit ? QStringLiteral("signal") : QStringLiteral("exit"))
                              .arg(process->exitCode())
                              .arg(QString::fromLocal8Bit(process->readAll().right(400)));
            outcomes.push_back(outcome);
        }
    }
    return outcomes;
}

void expectNoCrash(const std::vector<StartOutcome> &outcomes)
{
    int crashes = 0;
    for (const StartOutcome &outcome : outcomes) {
        if (!outcome.stoppedByUs) {
            ++crashes;
            ADD_FAILURE() << "the program ended by itself: " << outcome.how.toStdString();
        }
    }
    EXPECT_EQ(crashes, 0) << "of " << outcomes.size() << " starts";
}


// The calls strace sees the program make (one line each, the program's own process id
// first) from its start until enough(calls) holds; the program is then stopped. Empty when
// strace is missing or cannot trace here, with the reason in skip.
QList<QByteArray> tracedStart(const QString &calls, const QStringList &arguments,
                              const std::function<bool(const QList<QByteArray> &)> &enough, QString &skip)
{
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty()) {
        skip = QStringLiteral("strace is not installed");
        return {};
    }
    const QString trace = scratchPath(QStringLiteral("calls.txt"));
    QProcess traced;
    traced.setProcessChannelMode(QProcess::MergedChannels);
    traced.setProcessEnvironment(startEnvironment(scratchPath(QStringLiteral("traced")), {}));
    traced.start(strace, QStringList{QStringLiteral("-f"), QStringLiteral("-e"), QStringLiteral("trace=") + calls,
                                     QStringLiteral("-o"), trace, kProgram} + arguments);
    if (!traced.waitForStarted(10000)) {
        skip = QStringLiteral("strace did not start");
        return {};
    }
    QList<QByteArray> seen;
    auto read = [&] {
        QFile file(trace);
        seen = file.open(QIODevice::ReadOnly) ? file.readAll().split('\n') : QList<QByteArray>();
        return enough(seen);
    };
    QElapsedTimer clock;
    clock.start();
    while (traced.state() == QProcess::Running && !read() && clock.elapsed() < kStartTimeoutMs)
        traced.waitForFinished(50);
    // Stopping strace would only detach it: the program is stopped by its own process id.
    const qint64 program = seen.isEmpty() ? 0 : seen.first().split(' ').first().toLongLong();
    if (program > 0)
        ::kill(pid_t(program), SIGTERM);
    traced.waitForFinished(20000);
    if (traced.state() == QProcess::Running) {
        traced.kill();
        traced.waitForFinished(10000);
    }
    if (seen.size() < 2 || !seen.first().contains("execve")) {
        skip = QStringLiteral("strace cannot trace here: ") + QString::fromLocal8Bit(traced.readAll());
        return {};
    }
    return seen;
}
// Whether a line of `strace -f` output is a thread's start: clone or clone3 named right
// after the process id, where a path holding "clone" (a checkout in "ciclone") is no call.
bool startsAThread(const QByteArray &line)
{
    const QByteArray call = line.mid(line.indexOf(' ') + 1).trimmed();
    return call.startsWith("clone(") || call.startsWith("clone3(") || call.startsWith("<... clone resumed>")
        || call.startsWith("<... clone3 resumed>");
}
} // namespace

// The picture named on the command line is read only once the application object is built:
// no thread starts, and the picture is not opened, before Qt has loaded its platform plugin
// (Qt's library paths and plugin loader are not safe before). Seen with strace.
TEST(ProgramStart, NothingRunsBesideTheApplicationBeingBuilt)
{
    const QStringList pictures = smallPictures();
    ASSERT_EQ(pictures.size(), 3);
    const QByteArray picture = "\"" + QFile::encodeName(pictures.first()) + "\"";
    QString skip;
    const QList<QByteArray> calls = tracedStart(QStringLiteral("execve,openat,clone,clone3"), {pictures.first()},
                                                [&](const QList<QByteArray> &seen) {
        return std::any_of(seen.begin(), seen.end(), [&](const QByteArray &call) {
            return call.contains("openat(") && call.contains(picture) && call.contains(") = ");
        });
    }, skip);
    if (calls.isEmpty())
        GTEST_SKIP() << skip.toStdString();

    qsizetype platformLoaded = -1, firstThread = -1, firstRead = -1;
    for (qsizetype i = 0; i < calls.size(); ++i) {
        const QByteArray &call = calls.at(i);
        if (platformLoaded < 0 && call.contains("openat(") && call.contains("/platforms/"))
            platformLoaded = i;
        if (firstThread < 0 && startsAThread(call))
            firstThread = i;
        if (firstRead < 0 && call.contains("openat(") && call.contains(picture))
            firstRead = i;
    }
    ASSERT_GE(platformLoaded, 0) << "Qt's platform plugin was never loaded";
    ASSERT_GE(firstRead, 0) << "the picture was never read";
    EXPECT_GT(firstRead, platformLoaded) << "the picture was read while the application was being built";
    if (firstThread >= 0) {
        EXPECT_GT(firstThread, platformLoaded) << "a thread ran while the application was being built";
    }
}

// Started many times over on small pictures, offscreen and on an X server (72 starts in
// all, six at a time), the program never dies on its own.
TEST(ProgramStart, StartsOnSmallPicturesNeverCrash)
{
    const QStringList pictures = smallPictures();
    ASSERT_EQ(pictures.size(), 3);
    expectNoCrash(startMany(pictures, {}, 36, 6));

    const OwnXServer server;
    if (server.display().isEmpty())
        GTEST_SKIP() << "no X server could be started (Xvfb is not installed)";
    std::vector<StartOutcome> outcomes = startMany(pictures, server.display(), 36, 6);
    // A start the busy X server turned away never reached our code: it is made once more.
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        if (outcomes[i].how.contains(QStringLiteral("could not connect to display")))
            outcomes[i] = startMany({pictures.at(int(i) % pictures.size())}, server.display(), 1, 1).front();
    }
    expectNoCrash(outcomes);
}

// A write to a pipe or socket whose reader has gone (a network scanner's server killed, a
// print queue dropping its connection) fails with EPIPE; it does not end the program with
// the document unsaved. SIGPIPE is taken over before any thread exists, so that no library
// writing from a thread of its own can meet the default. Seen with strace.
TEST(ProgramStart, BrokenPipeIsTakenOverBeforeAnyThreadRuns)
{
    QString skip;
    const QList<QByteArray> calls = tracedStart(QStringLiteral("execve,rt_sigaction,clone,clone3"), {},
                                                [](const QList<QByteArray> &seen) {
        return std::any_of(seen.begin(), seen.end(),
                           [](const QByteArray &call) { return startsAThread(call) && call.contains(") = "); });
    }, skip);
    if (calls.isEmpty())
        GTEST_SKIP() << skip.toStdString();

    qsizetype pipeTakenOver = -1, firstThread = -1;
    for (qsizetype i = 0; i < calls.size(); ++i) {
        const QByteArray &call = calls.at(i);
        if (pipeTakenOver < 0 && call.contains("rt_sigaction(SIGPIPE, {sa_handler=") && !call.contains("SIG_DFL"))
            pipeTakenOver = i;
        if (firstThread < 0 && startsAThread(call))
            firstThread = i;
    }
    ASSERT_GE(pipeTakenOver, 0) << "SIGPIPE keeps its default, which ends the program";
    ASSERT_GE(firstThread, 0) << "no thread was seen";
    EXPECT_LT(pipeTakenOver, firstThread) << "a thread ran before SIGPIPE was taken over";
}
