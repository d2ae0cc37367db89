#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A scanner on the network, as an office has one: SANE's saned serving its "test" backend,
// reached through SANE's "net" backend. The net backend reaches saned only on its fixed
// port (6566), so each server listens on a loopback address of its own (127.52.x.y) and
// several can run side by side.
//
// The process that scans must point SANE at clientConfig() before it first opens its
// SANE session (SANE reads its configuration once): tests run in a child process of their
// own (support/ChildProcess.h).
class NetworkScanner {
public:
    // testOptions are lines of the test backend's test.conf (its options' start values:
    // "read-delay true", "resolution 300" ...).
    explicit NetworkScanner(const QStringList &testOptions, int connectTimeoutSeconds = 5);
    ~NetworkScanner();

    // Empty when saned is not installed or could not listen; why() says which.
    bool running() const { return !m_address.isEmpty(); }
    QString why() const { return m_why; }

    QString clientConfig() const;
    // "net:127.52.x.y:test:0"
    QString deviceName() const;

    // The saned process serving a connection (one per client), 0 when none; waits up to
    // timeoutMs for one to appear.
    qint64 servingChild(int timeoutMs = 10000) const;

private:
    QTemporaryDir m_folder;
    QProcess m_server;
    QString m_address;
    QString m_why;
};
