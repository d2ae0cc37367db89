/*
 * Gathers one reply at a time. It counts every byte received but keeps at most kMaxReplyBytes of
 * them. After each piece it judges the bytes against the current rules: wait for more, deliver
 * now, or wait for silence.
 */
#include "archive/ReplyReader.h"

namespace archive {

void ReplyReader::expect(const QList<ReplyRule> &rules)
{
    m_rules = rules;
    m_buffer.clear();
    m_received = 0;
}

ReplyReader::Progress ReplyReader::add(const QByteArray &bytes)
{
    m_received += bytes.size();
    // Once the buffer is full this takes left(0) and adds nothing. m_received still grows, and
    // that is how isCut notices.
    m_buffer.append(bytes.left(kMaxReplyBytes - m_buffer.size()));
    return judge();
}

QByteArray ReplyReader::take()
{
    QByteArray reply;
    reply.swap(m_buffer);
    m_received = 0;
    return reply;
}

ReplyReader::Progress ReplyReader::judge() const
{
    if (isCut())
        return Progress::Quiet;
    bool exact = false;
    bool growing = false;
    for (const ReplyRule &rule : m_rules) {
        // A longer rule that begins with the buffer wins over an exact match. A reply that is also
        // the start of a longer one therefore waits for more rather than being taken at once.
        if (rule.text.size() > m_buffer.size() && rule.text.startsWith(m_buffer))
            growing = true;
        else if (rule.match == ReplyRule::Exact && rule.text == m_buffer)
            exact = true;
    }
    if (growing)
        return Progress::NeedMore;
    return exact ? Progress::Complete : Progress::Quiet;
}

} // namespace archive
