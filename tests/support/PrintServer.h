#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A CUPS print server of the test's own: cupsd with its configuration, spool and logs in a
// temporary folder, listening only on a socket there, with queues that print into
// /dev/null. Libraries find it through CUPS_SERVER, which a process reads when it first
// asks a print server anything: a test using it runs in a child process of its own
// (support/ChildProcess.h) and calls useIt() before any print.
class PrintServer {
public:
    PrintServer();
    ~PrintServer();

    // Empty when cupsd is not installed or did not start; why() says which.
    bool running() const { return m_running; }
    QString why() const { return m_why; }

    // Points this process's print clients (Qt's printers, libcups) at the server.
    void useIt() const;

    // Runs one of CUPS's administration commands on this server ("lpadmin", "cupsreject",
    // "cupsaccept", "lpstat") and gives its output; false when it failed.
    bool admin(const QString &command, const QStringList &arguments, QString *output = nullptr) const;
    // A queue of that name, accepting jobs.
    bool addQueue(const QString &name) const;
    // The jobs the queue has taken, printed or not yet ("lpstat -W all").
    int jobs(const QString &queue) const;

private:
    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_socket;
    bool m_running = false;
    QString m_why;
};
