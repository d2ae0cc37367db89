#pragma once

#include "archive/ArchiveProtocol.h"

#include <QByteArray>
#include <QList>

namespace archive {

// Gathers the bytes of one reply. Replies have no terminator and TCP may cut a reply into
// several pieces, so the reader judges what it holds against the replies the current step
// accepts:
//  - Complete: it equals one of the exact replies, and is the start of no longer one;
//  - NeedMore: it is the beginning of an accepted reply's keyword, more must follow;
//  - Quiet:    it carries fields (or is no accepted reply at all): take it once the line
//              has been quiet for a moment, since only silence tells where it ends.
class ReplyReader {
public:
    enum class Progress { Complete, NeedMore, Quiet };

    // Starts a new reply that may be any of rules; earlier bytes are dropped.
    void expect(const QList<ReplyRule> &rules);
    const QList<ReplyRule> &rules() const { return m_rules; }

    Progress add(const QByteArray &bytes);

    bool isEmpty() const { return m_received == 0; }
    // More came than a reply may hold: only the first kMaxReplyBytes were kept.
    bool isCut() const { return m_received > m_buffer.size(); }
    // Every byte of this reply so far, kept or not.
    qint64 receivedBytes() const { return m_received; }
    // The reply gathered so far (at most kMaxReplyBytes of it), emptying the reader.
    QByteArray take();

    // What is kept of one reply. The longest the server sends is a list of records; this
    // holds thousands of them, and no more is kept of a server that does not stop.
    static constexpr qsizetype kMaxReplyBytes = 256 << 10;

private:
    Progress judge() const;

    QList<ReplyRule> m_rules;
    QByteArray m_buffer;
    qint64 m_received = 0;
};

} // namespace archive
