/*
 * Reruns the current gtest test in a child copy of the test program and records the child's
 * outcome as the parent test's. ranInChildProcess compares the child variable with the running
 * test's name to tell the child from the parent. The parent builds the child's environment and
 * gtest arguments, then runs the program either directly or, for an unprivileged run under root,
 * through setpriv as nobody/nogroup with a folder that user owns as TMPDIR. run starts the
 * process, merges its output and bounds each wait. endsWithThisProcess and endServer tie the
 * servers that tests start to this process.
 */
#include "support/ChildProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Set in a child to the test it runs.
const char kChildVariable[] = "SORVANE_TEST_CHILD";
constexpr int kChildTimeoutMs = 120000;

QString currentTestName()
{
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Outside a running test the name is empty, which equals an unset child variable, so
    // ranInChildProcess then runs the body in place.
    return info ? QStringLiteral("%1.%2").arg(QLatin1String(info->test_suite_name()), QLatin1String(info->name()))
                : QString();
}

QProcessEnvironment childEnvironment(const QString &fullName, const QProcessEnvironment &additions)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(additions);
    // Inserted after the additions so that they cannot replace the test name.
    environment.insert(QLatin1String(kChildVariable), fullName);
    // The child must not write over the test program's own report, nor run its test twice.
    environment.remove(QStringLiteral("GTEST_OUTPUT"));
    environment.remove(QStringLiteral("GTEST_REPEAT"));
    environment.remove(QStringLiteral("GTEST_SHUFFLE"));
    return environment;
}

QStringList childArguments(const QString &fullName)
{
    // Only these arguments reach the child, none of the parent's command line; the disabled flag
    // lets a DISABLED_ test named here run.
    return {QStringLiteral("--gtest_filter=") + fullName, QStringLiteral("--gtest_also_run_disabled_tests"),
            QStringLiteral("--gtest_repeat=1")};
}

ChildRun run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setProcessEnvironment(environment);
    child.start(program, arguments);
    ChildRun result;
    result.started = child.waitForStarted(10000);
    // When the child does not start within 10 s, the result keeps exitCode -1 and empty output.
    if (!result.started)
        return result;
    if (!child.waitForFinished(kChildTimeoutMs))
        child.kill();
    // After a kill this second wait reaps the child, so its exit status and output are final.
    child.waitForFinished(5000);
    // A crash or kill becomes -1, which fails the parent's check for exit code 0.
    result.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    result.output = child.readAll();
    return result;
}

// Lets other users pass through path (not list it), as they must to reach a folder inside.
void letOthersThrough(const QString &path)
{
    struct stat info;
    const QByteArray name = QFile::encodeName(path);
    if (::stat(name.constData(), &info) == 0)
        ::chmod(name.constData(), (info.st_mode & 07777) | S_IXOTH);
}

bool othersCanReach(const QString &folder)
{
    // Walks from folder up to the root and fails at the first folder others cannot pass or stat
    // cannot read, for example /root with mode 0700.
    for (QDir dir(folder);; ) {
        struct stat info;
        if (::stat(QFile::encodeName(dir.absolutePath()).constData(), &info) != 0 || !(info.st_mode & S_IXOTH))
            return false;
        if (dir.isRoot() || !dir.cdUp())
            return true;
    }
}

// A folder the unprivileged user owns, reachable by it: inside the test's own folder, whose
// folders (the test program's) are opened for passing through; under /tmp when the folders
// above them cannot be passed.
std::unique_ptr<QTemporaryDir> folderFor(uid_t uid, gid_t gid)
{
    const QString tests = QDir(qEnvironmentVariable("TMPDIR")).absolutePath();
    // TMPDIR is <process root>/t<N>/tmp: those three are the test program's own.
    const QStringList own = {tests, QFileInfo(tests).absolutePath(), QFileInfo(QFileInfo(tests).absolutePath()).absolutePath()};
    // With TMPDIR /work/p/t3/tmp, own is /work/p/t3/tmp, /work/p/t3 and /work/p, and above is
    // /work.
    const QString above = QFileInfo(own.last()).absolutePath();
    const QString base = othersCanReach(above) ? tests : QStringLiteral("/tmp");
    if (base == tests) {
        for (const QString &folder : own)
            letOthersThrough(folder);
    }
    auto folder = std::make_unique<QTemporaryDir>(base + QStringLiteral("/unprivileged-XXXXXX"));
    // The folder is handed to nobody/nogroup so the child can write in it; on failure the
    // QTemporaryDir is destroyed and removes it.
    if (!folder->isValid() || ::chown(QFile::encodeName(folder->path()).constData(), uid, gid) != 0)
        return nullptr;
    return folder;
}

ChildRun runTestUnprivileged(const QString &fullName, const QProcessEnvironment &additions)
{
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    const passwd *user = ::getpwnam("nobody");
    const group *users = ::getgrnam("nogroup");
    if (setpriv.isEmpty() || !user || !users) {
        ChildRun none;
        // Reported with started false, so the parent's expectations fail with this text.
        none.output = "setpriv, the user nobody or the group nogroup is missing";
        return none;
    }
    std::unique_ptr<QTemporaryDir> home = folderFor(user->pw_uid, users->gr_gid);
    if (!home) {
        ChildRun none;
        none.output = "no folder for the user nobody could be made";
        return none;
    }
    // The test program may lie where nobody can reach (a clone under /root): the child runs
    // it through a descriptor this process holds open for it.
    const int program = ::open(QFile::encodeName(QCoreApplication::applicationFilePath()).constData(), O_RDONLY);
    QProcessEnvironment environment = childEnvironment(fullName, additions);
    // home outlives run, so the folder stays until the child has ended.
    environment.insert(QStringLiteral("TMPDIR"), home->path());
    QStringList arguments = {QStringLiteral("--reuid=%1").arg(user->pw_uid), QStringLiteral("--regid=%1").arg(users->gr_gid),
                             QStringLiteral("--clear-groups"), QStringLiteral("--"),
                             QStringLiteral("/proc/self/fd/%1").arg(program)};
    arguments += childArguments(fullName);
    ChildRun result = run(setpriv, arguments, environment);
    ::close(program);
    return result;
}

} // namespace

ChildRun runTestInChild(const QString &fullName, const QProcessEnvironment &additions, const QStringList &wrapper)
{
    // The test program comes first so that with an empty wrapper command.front() is the program
    // itself.
    const QStringList arguments = QStringList{QCoreApplication::applicationFilePath()} + childArguments(fullName);
    const QStringList command = wrapper + arguments;
    return run(command.front(), command.mid(1), childEnvironment(fullName, additions));
}

bool ranInChildProcess(Account account, const QProcessEnvironment &additions)
{
    const QString name = currentTestName();
    if (qEnvironmentVariable(kChildVariable) == name) {
        if (account == Account::Unprivileged) {
            // In the child the variable matches, so the body runs here, checked to be running as
            // someone other than root.
            EXPECT_NE(::geteuid(), 0u) << "the child was to run unprivileged";
        }
        return false;
    }
    // Not root: rights need not be dropped, so the body runs in this process.
    if (account == Account::Unprivileged && ::geteuid() != 0)
        return false;
    const ChildRun child = account == Account::Unprivileged ? runTestUnprivileged(name, additions)
                                                                : runTestInChild(name, additions);
    const std::string output = child.output.toStdString();
    EXPECT_TRUE(child.started) << "the child process did not start: " << output;
    EXPECT_EQ(child.exitCode, 0) << output;
    // A filter matching no test still exits 0, but prints no "1 test." line, so this fails.
    EXPECT_TRUE(child.output.contains("[  PASSED  ] 1 test.")) << "the child did not pass the test:\n" << output;
    return true;
}

void endsWithThisProcess(QProcess &server)
{
    // The modifier runs in the server between fork and exec, so the kernel sends it SIGTERM when
    // this process ends.
    server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

void endServer(QProcess &server)
{
    if (server.state() == QProcess::NotRunning)
        return;
    server.terminate();
    // Allows 10 s after SIGTERM, then kills and waits up to 5 s more.
    if (!server.waitForFinished(10000)) {
        server.kill();
        server.waitForFinished(5000);
    }
}
