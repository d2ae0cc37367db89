#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QString>

// Some checks cannot share the test process: ending the SANE session ends it for the whole
// process, and a folder's permissions mean nothing to root, which CI runs as. Such a test
// starts with
//
//     if (ranInChildProcess(Account::Unprivileged))
//         return;
//
// In the test process this runs the same test again in a child process of the test program
// (as the user "nobody" when asked for and the tests run as root), records its outcome as
// this test's and returns true. In the child, and where no child is needed, it returns
// false and the test goes on.
enum class Account {
    Same,          // the child runs as the test process does
    Unprivileged,  // as "nobody" when the tests run as root; in the test process otherwise
};

// additions are set in the child's environment over the test process's own.
bool ranInChildProcess(Account account = Account::Same, const QProcessEnvironment &additions = {});

// How a child run of a test of this program ended.
struct ChildRun {
    bool started = false;
    int exitCode = -1;
    QByteArray output;   // stdout and stderr together
};

// Runs the named test ("Suite.Name", a disabled one too) in a child process of the test
// program, as the same user, with additions set in its environment, and waits for it (at
// most two minutes). With a wrapper (a program and its arguments, strace say) the test
// program runs under it.
ChildRun runTestInChild(const QString &fullName, const QProcessEnvironment &additions = {},
                        const QStringList &wrapper = {});

// Makes server, not started yet, a server of this process: it ends with this process, even
// one that crashes or is killed, so that no server a test started outlives the test.
void endsWithThisProcess(QProcess &server);
// Ends a server a test started (saned, cupsd): asked first, killed when it does not go.
void endServer(QProcess &server);
