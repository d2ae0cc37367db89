/*
 * Runs a one-shot, read-only record query over an ExchangeLine. start arms a connection wait and
 * connects, the connected signal arms a short step, and that step's tick sends the request and
 * arms the reply wait. m_step names the wait the running timer belongs to, so a tick or a lost
 * connection in each step means a different failure. Every outcome goes through finish, which
 * closes the line before the result is emitted.
 */
#include "archive/RecordLookup.h"

#include "archive/ArchiveMessages.h"
#include "archive/ArchiveTimings.h"
#include "archive/ExchangeLine.h"
#include "archive/WireText.h"

#include <QTcpSocket>
#include <QTimer>

namespace archive {

bool LookupResult::lockedByAnother(const QString &login) const
{
    // Both names are trimmed and compared without case, so a holder sent padded with spaces or in
    // other case still counts as the asker.
    return outcome == Locked && holder.trimmed().compare(login.trimmed(), Qt::CaseInsensitive) != 0;
}

RecordLookup::RecordLookup(QObject *parent)
    : QObject(parent)
{
    m_socket = new QTcpSocket(this);
    m_timer = new QTimer(this);
    m_line = new ExchangeLine(m_socket, m_timer, this);
    connect(m_line, &ExchangeLine::ticked, this, &RecordLookup::onTick);
    connect(m_line, &ExchangeLine::connected, this, &RecordLookup::onConnected);
    connect(m_line, &ExchangeLine::replyReceived, this, &RecordLookup::onReply);
    connect(m_line, &ExchangeLine::lost, this, &RecordLookup::onLost);
    // The check means a report that comes while no look-up is running produces no result.
    connect(m_line, &ExchangeLine::replyUnusable, this, [this](const QString &message) {
        if (isRunning())
            fail(message);
    });
}

void RecordLookup::start(const QString &host, quint16 port, const QString &login, const QString &achId)
{
    m_login = login;
    m_achId = achId;
    // Armed before connecting, so the connection wait already runs when the socket reports;
    // onConnected ignores a connected signal in any other step.
    arm(ConnectionWait, archiveTimings().waitMs);
    m_line->connectTo(host, port);
}

void RecordLookup::abort()
{
    m_step = Idle;
    m_line->close();
}

void RecordLookup::arm(Step step, int ms)
{
    m_step = step;
    m_line->arm(ms);
}

void RecordLookup::onConnected()
{
    if (m_step == ConnectionWait)
        arm(SendStep, archiveTimings().stepMs);
}

void RecordLookup::onTick()
{
    switch (m_step) {
    case SendStep:
        // The accepted replies are set before the send, so the first bytes that come back are
        // judged against them.
        m_line->expectReply({reply::IndicesBytes, reply::NumPaths, reply::FileLocked, reply::FileNotFound,
                             reply::PathNotFound});
        arm(ReplyWait, archiveTimings().waitMs);
        // Asks for no lock: the record is only looked at.
        m_line->send(initMessage(m_login, m_achId, QString(), QString(), false));
        break;
    case ConnectionWait:
        fail(msg::kRequestServerUnreachable);
        break;
    case ReplyWait:
        fail(msg::kNetworkErrors);
        break;
    case Idle:
        break;
    }
}

void RecordLookup::onLost()
{
    if (m_step == ConnectionWait)
        fail(msg::kRequestServerUnreachable);
    else if (m_step == ReplyWait)
        fail(msg::kNetworkErrors);
}

void RecordLookup::onReply(const QByteArray &replyText)
{
    // A reply that comes outside the reply wait gets no rule, so it is reported as unexpected.
    const ReplyRule *rule = m_step == ReplyWait ? recognise(replyText, m_line->acceptedReplies()) : nullptr;
    const QString rest = rule ? restAfter(replyText, *rule) : QString();
    LookupResult result;
    if (!rule) {
        // Nothing this request can bring.
    } else if (rule->text == reply::FileNotFound.text || rule->text == reply::PathNotFound.text) {
        result.outcome = LookupResult::NotFound;
    } else if (rule->text == reply::FileLocked.text) {
        result.outcome = LookupResult::Locked;
        result.holder = parseLockedBy(rest);
    } else if (rule->text == reply::IndicesBytes.text) {
        // An announcement that fails to parse leaves the outcome Failed, so it is reported below
        // as an unexpected message with the server's text; the same holds for a list of records.
        if (const std::optional<RecordAnnouncement> record = parseIndicesBytes(rest)) {
            result.outcome = LookupResult::Found;
            result.record = record->record;
        }
    } else if (rule->text == reply::NumPaths.text) {
        if (const std::optional<QList<RecordIdentity>> records = parseNumPaths(rest)) {
            result.outcome = LookupResult::Found;
            result.record = records->front();
        }
    }
    if (result.outcome == LookupResult::Failed) {
        fail(msg::twoLines(msg::kUnexpectedMessage, serverText(replyText)));
        return;
    }
    finish(result);
}

void RecordLookup::fail(const QString &message)
{
    LookupResult result;
    result.failure = message;
    finish(result);
}

void RecordLookup::finish(const LookupResult &result)
{
    // Closed before "ACK: PLEASE PROCEED": nothing is downloaded.
    abort();
    emit finished(result);
}

} // namespace archive

// The meta-object code is built with this file, so linking the class pulls in nothing else.
#include "moc_RecordLookup.cpp"
