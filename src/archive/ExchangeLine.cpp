#include "archive/ExchangeLine.h"

#include "archive/ArchiveProtocol.h"
#include "archive/ArchiveTimings.h"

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
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
        // While a reply is settling its bytes decide, not the progress of a send.
        if (m_open && !m_quieting)
            emit bytesSent();
    });
}

void ExchangeLine::extendUploadWait()
{
    const QList<ReplyRule> &awaited = acceptedReplies();
    if (awaited.size() == 1 && awaited.front().text == reply::ArchCompleted.text)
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
    m_open = true;
    m_reader.expect({});
    m_contentMode = false;
    m_socket->abort();
    m_socket->connectToHost(host, port);
}

void ExchangeLine::send(const QByteArray &bytes)
{
    m_socket->write(bytes);
}

void ExchangeLine::close()
{
    m_open = false;
    m_quieting = false;
    m_timer->stop();
    m_reader.expect({});
    m_socket->abort();
}

void ExchangeLine::expectReply(const QList<ReplyRule> &rules)
{
    m_contentMode = false;
    m_reader.expect(rules);
}

void ExchangeLine::expectContent()
{
    m_contentMode = true;
    m_reader.expect({});
}

qint64 ExchangeLine::bytesToWrite() const
{
    return m_socket->bytesToWrite();
}

void ExchangeLine::onTimeout()
{
    m_timer->stop();
    if (m_quieting) {
        deliverReply();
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
    m_timer->stop();
    if (m_contentMode) {
        emit contentReceived(bytes);
        return;
    }
    if (m_reader.isEmpty()) {
        m_replyBudgetMs = m_armedMs;
        m_replyClock.start();
    }
    // The rest of a reply is awaited within the wait armed for it, however it trickles.
    const int remaining = int(qMax<qint64>(0, m_replyBudgetMs - m_replyClock.elapsed()));
    switch (m_reader.add(bytes)) {
    case ReplyReader::Progress::Complete:
        deliverReply();
        break;
    case ReplyReader::Progress::NeedMore:
        // Part of a keyword: more must come before the wait is over.
        m_timer->start(remaining);
        break;
    case ReplyReader::Progress::Quiet:
        m_quieting = true;
        m_timer->start(qMin(archiveTimings().replyQuietMs, remaining));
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
        deliverReply();
        return;
    }
    // The timer keeps running: a step already armed (the end of a download) still runs.
    emit lost();
}

void ExchangeLine::deliverReply()
{
    m_quieting = false;
    m_timer->stop();
    emit replyReceived(m_reader.take());
}

} // namespace archive

// The meta-object code is built with this file, so linking the class pulls in nothing else.
#include "moc_ExchangeLine.cpp"
