#pragma once

#include "archive/ReplyReader.h"

#include <QElapsedTimer>
#include <QObject>

class QTcpSocket;
class QTimer;

namespace archive {

// One archive connection of a window: its socket and the timer that steps its exchange.
// The window keeps the state number; the line keeps the timer discipline (every tick and
// every socket event stops the timer before the window hears of it) and frames replies,
// so the window sees whole replies, raw file content or an expired timer.
class ExchangeLine : public QObject {
    Q_OBJECT
public:
    ExchangeLine(QTcpSocket *socket, QTimer *timer, QObject *parent = nullptr);

    // Sets the interval and starts the timer; the window has set its state first.
    void arm(int ms);
    void stop();

    void connectTo(const QString &host, quint16 port);
    // One send call: a text message or a file body.
    void send(const QByteArray &bytes);
    void close();

    // From now on data is a reply that may be one of rules.
    void expectReply(const QList<ReplyRule> &rules);
    const QList<ReplyRule> &acceptedReplies() const { return m_reader.rules(); }
    // From now on data is file content, handed over as it arrives.
    void expectContent();

    // Bytes still waiting in the socket to go out.
    qint64 bytesToWrite() const;
    // Everything sent so far has left the program (the last send included).
    bool allSent() const { return bytesToWrite() == 0; }

    // The last reply was taken because the line went quiet, not because it was complete:
    // a reply that carries fields, or one that came in pieces.
    bool lastReplyTakenAtPause() const { return m_lastTakenAtPause; }

    // A file body has been sent and the server's confirmation is what is awaited.
    bool isAwaitingTransferConfirmation() const;

    // Called as part of an upload leaves: while the only reply awaited is the server's
    // confirmation of the transfer, the upload wait counts again from now, so a large file
    // that keeps moving is never cut off.
    void extendUploadWait();

signals:
    void ticked();                                // the armed timer expired
    void connected();
    void replyReceived(const QByteArray &reply);  // one whole reply
    void contentReceived(const QByteArray &bytes);
    void bytesSent(qint64 bytes);                 // part of a send has left
    // A reply that cannot be taken as one, and message says why for the user: bytes came
    // after it had been taken and before anything else was awaited (the server paused
    // inside it for longer than the quiet moment, so it was read before it was complete),
    // or it was longer than any reply (only its start was kept). The exchange cannot go on.
    void replyUnusable(const QString &message);
    // The connection failed or the server closed it. The window treats this as the
    // expiry of the wait it is in, without waiting for the timer.
    void lost();

private:
    void onTimeout();
    void onReadyRead();
    void onError();
    void deliverReply(bool atPause);
    void cutShort(const QByteArray &late);
    void takeLeftovers();

    QTcpSocket *m_socket;
    QTimer *m_timer;
    ReplyReader m_reader;
    bool m_contentMode = false;
    bool m_quieting = false;   // the timer runs the quiet period of a reply, not the window's step
    bool m_open = false;
    // A reply has been handed over and nothing has been awaited since.
    bool m_replyTaken = false;
    bool m_lastTakenAtPause = false;
    QByteArray m_lastReply;
    int m_connection = 0;      // counts connections, so a late call finds its own
    // A reply in pieces may take no longer than the wait that was armed when it began.
    int m_armedMs = 0;
    int m_replyBudgetMs = 0;
    QElapsedTimer m_replyClock;
};

} // namespace archive
