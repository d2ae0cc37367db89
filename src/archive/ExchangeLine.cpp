#include "archive/ExchangeLine.h"

#include "archive/ArchiveMessages.h"
#include "archive/ArchiveProtocol.h"
#include "archive/ArchiveTimings.h"
#include "archive/WireText.h"

#include <QTcpSocket>
#include <QTimer>

namespace archive {

ExchangeLine::ExchangeLine(QTcpSocket *socket, QTimer *timer, QObject *parent)
    : QObject(parent), m_socket(socket), m_timer(timer)
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &ExchangeLine::onTimeout);
    connect(m_socket, &QTcpSocket::connected, this, [this] {
        m_timer->stop();
        emit connected();
    });
    connect(m_socket, &QTcpSocket::readyRead, this, &ExchangeLine::onReadyRead);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &ExchangeLine::onError);
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this](qint64 bytes) {
        // While a reply is settling its bytes decide, not the progress of a send.
        if (m_open && !m_quieting)
            emit bytesSent(bytes);
    });
}

bool ExchangeLine::isAwaitingTransferConfirmation() const
{
    const QList<ReplyRule> &awaited = acceptedReplies();
    return awaited.size() == 1 && awaited.front().text == reply::ArchCompleted.text;
}

void ExchangeLine::extendUploadWait()
{
    if (isAwaitingTransferConfirmation())
        arm(archiveTimings().uploadWaitMs);
}

void ExchangeLine::arm(int ms)
{
    m_quieting = false;
    m_armedMs = ms;
    m_timer->setInterval(ms);
    m_timer->start();
}

void ExchangeLine::stop()
{
    m_timer->stop();
}

void ExchangeLine::connectTo(const QString &host, quint16 port)
{
    ++m_connection;
    m_open = true;
    m_replyTaken = false;
    m_lastTakenAtPause = false;
    m_reader.expect({});
    m_contentMode = false;
    m_socket->abort();
    m_socket->connectToHost(host, port);
}

void ExchangeLine::send(const QByteArray &bytes)
{
    // A connection that went between two steps (or while the user chose a record) is lost
    // now, once the window waits for what this send would bring: not when that wait ends.
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        const int connection = m_connection;
        QMetaObject::invokeMethod(this, [this, connection] {
            if (m_open && connection == m_connection)
                emit lost();
        }, Qt::QueuedConnection);
        return;
    }
    m_socket->write(bytes);
}

void ExchangeLine::close()
{
    ++m_connection;
    m_open = false;
    m_replyTaken = false;
    m_quieting = false;
    m_timer->stop();
    m_reader.expect({});
    m_socket->abort();
}

void ExchangeLine::expectReply(const QList<ReplyRule> &rules)
{
    takeLeftovers();
    m_contentMode = false;
    m_reader.expect(rules);
}

void ExchangeLine::expectContent()
{
    takeLeftovers();
    m_contentMode = true;
    m_reader.expect({});
}

void ExchangeLine::takeLeftovers()
{
    // Bytes that came while the window did not listen (a record being chosen) belong to
    // the reply taken before: they are no part of what comes next. The window is in the
    // middle of a step; it hears of them once that step is done.
    const bool late = m_replyTaken && m_socket->bytesAvailable() > 0;
    m_replyTaken = false;
    if (!late)
        return;
    const QByteArray bytes = m_socket->readAll();
    const int connection = m_connection;
    QMetaObject::invokeMethod(this, [this, bytes, connection] {
        if (m_open && connection == m_connection)
            cutShort(bytes);
    }, Qt::QueuedConnection);
}

qint64 ExchangeLine::bytesToWrite() const
{
    return m_socket->bytesToWrite();
}

void ExchangeLine::onTimeout()
{
    m_timer->stop();
    if (m_quieting) {
        deliverReply(true);
        return;
    }
    emit ticked();
}

void ExchangeLine::onReadyRead()
{
    if (!m_open) {
        m_socket->readAll();
        return;
    }
    const QByteArray bytes = m_socket->readAll();
    if (bytes.isEmpty())
        return;
    if (m_replyTaken) {
        // Nothing is awaited: these bytes go on the reply just taken.
        cutShort(bytes);
        return;
    }
    m_timer->stop();
    if (m_contentMode) {
        emit contentReceived(bytes);
        return;
    }
    const bool continuing = !m_reader.isEmpty();
    if (!continuing) {
        m_replyBudgetMs = m_armedMs;
        m_replyClock.start();
    }
    // The rest of a reply is awaited within the wait armed for it, however it trickles.
    const int remaining = int(qMax<qint64>(0, m_replyBudgetMs - m_replyClock.elapsed()));
    switch (m_reader.add(bytes)) {
    case ReplyReader::Progress::Complete:
        // Whole in one piece, it is the reply. One that came in pieces may be the start
        // of a longer text whose writer paused: it too must stay quiet a moment.
        if (!continuing) {
            deliverReply(false);
            break;
        }
        [[fallthrough]];
    case ReplyReader::Progress::Quiet:
        m_quieting = true;
        m_timer->start(qMin(archiveTimings().replyQuietMs, remaining));
        break;
    case ReplyReader::Progress::NeedMore:
        // Part of a keyword: more must come before the wait is over.
        m_timer->start(remaining);
        break;
    }
}

void ExchangeLine::onError()
{
    if (!m_open)
        return;
    // What arrived before the connection went is handled first: a server that closes
    // right after its reply or its last file bytes has not failed.
    if (m_socket->bytesAvailable() > 0)
        onReadyRead();
    if (!m_open)
        return;
    if (m_quieting) {
        deliverReply(false);   // the server ended it by closing
        return;
    }
    // The timer keeps running: a step already armed (the end of a download) still runs.
    emit lost();
}

void ExchangeLine::deliverReply(bool atPause)
{
    m_quieting = false;
    m_timer->stop();
    const qint64 received = m_reader.receivedBytes();
    const bool tooLong = m_reader.isCut();
    const QByteArray reply = m_reader.take();
    if (tooLong) {
        m_replyTaken = false;
        emit replyUnusable(msg::twoLines(msg::kReplyTooLong, serverText(reply, received)));
        return;
    }
    // After a reply taken at a pause, text that is no reply of this step and does not open
    // like any reply is the rest of that one, come after the next request went out.
    if (m_lastTakenAtPause && !recognise(reply, m_reader.rules()) && !opensLikeAReply(reply)) {
        m_replyTaken = true;
        cutShort(reply);
        return;
    }
    m_lastReply = reply;
    m_lastTakenAtPause = atPause;
    m_replyTaken = true;
    emit replyReceived(m_lastReply);
}

void ExchangeLine::cutShort(const QByteArray &late)
{
    m_timer->stop();
    m_replyTaken = false;
    // A reply taken at a pause was only its start; one that came whole was followed by more.
    emit replyUnusable(m_lastTakenAtPause ? msg::twoLines(msg::kReplyCutShort, serverText(m_lastReply + late))
                                          : msg::twoLines(msg::kMoreAfterReply, serverText(late)));
}

} // namespace archive

// The meta-object code is built with this file, so linking the class pulls in nothing else.
#include "moc_ExchangeLine.cpp"
