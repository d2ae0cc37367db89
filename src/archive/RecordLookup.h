#pragma once

#include "archive/ArchiveProtocol.h"

#include <QObject>
#include <QString>

class QTcpSocket;
class QTimer;

namespace archive {

class ExchangeLine;

// What the server says of a record asked for without a lock.
struct LookupResult {
    enum Outcome { Failed, NotFound, Found, Locked };
    Outcome outcome = Failed;
    RecordIdentity record;   // Found: the record (the first, when several)
    QString holder;          // Locked: the user holding it, as sent
    QString failure;         // Failed: what the user is told

    // Locked by a user other than login (a server may name the asker's own lock as well).
    bool lockedByAnother(const QString &login) const;
};

// Asks the retrieval port about one record with an "INIT - " that asks for no lock, and
// closes the connection on the answer, before anything is downloaded: how every path that
// would overwrite or give back a record learns first whether another user holds it. The
// exchange keeps the timer discipline of the others: a connection wait, a step, a reply wait.
class RecordLookup : public QObject {
    Q_OBJECT
public:
    explicit RecordLookup(QObject *parent = nullptr);

    // Asks the server at host and port, for login, about achId; finished() tells the outcome.
    void start(const QString &host, quint16 port, const QString &login, const QString &achId);
    // Stops a look-up under way; finished() is not emitted.
    void abort();
    bool isRunning() const { return m_step != Idle; }

signals:
    void finished(const archive::LookupResult &result);

private:
    enum Step { Idle, ConnectionWait, SendStep, ReplyWait };
    void arm(Step step, int ms);
    void onTick();
    void onConnected();
    void onReply(const QByteArray &replyText);
    void onLost();
    void fail(const QString &message);
    void finish(const LookupResult &result);

    QTcpSocket *m_socket = nullptr;
    QTimer *m_timer = nullptr;
    ExchangeLine *m_line = nullptr;
    Step m_step = Idle;
    QString m_login;
    QString m_achId;
};

} // namespace archive
