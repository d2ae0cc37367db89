/*
 * Builds the request messages as bytes and reads the server's replies back into fields. Each
 * request is a keyword followed by comma-joined fields: text fields pass through toWire, byte
 * fields such as the password and counts go as they are, and nothing adds a terminator. A reply is
 * first matched against ReplyRules, then restAfter turns the text after the matched prefix back
 * into characters, and each parser walks that text with its own Fields cursor. downloadProgress
 * judges a received byte count against the announced one with a one-byte margin either way.
 */
#include "archive/ArchiveProtocol.h"

#include "archive/WireText.h"

#include <limits>

namespace archive {
namespace {

// Puts a comma between fields but none after the keyword, whose own " - " separates it. For
// example, keyword "PWD CHG - " with fields "AB" and "xy" gives "PWD CHG - AB,xy". An empty field
// list yields the keyword alone.
QByteArray joinFields(const char *keyword, const QList<QByteArray> &fields)
{
    QByteArray message(keyword);
    for (int i = 0; i < fields.size(); ++i) {
        if (i > 0)
            message.append(',');
        message.append(fields[i]);
    }
    return message;
}

// Takes fields off the front of a reply's text from left to right. It walks the text once,
// so a reply of thousands of fields is read in one pass.
class Fields {
public:
    // Keeps a reference, not a copy, so the text must outlive the cursor. Every use below builds
    // it from a parameter or a local that does.
    explicit Fields(const QString &text) : m_text(text) {}

    // The text before the next comma, which is passed; empty when there is none.
    std::optional<QString> next()
    {
        // Searching from m_at means each call scans only text not yet consumed, which keeps the
        // whole walk linear.
        const qsizetype comma = m_text.indexOf(QLatin1Char(','), m_at);
        if (comma < 0)
            return std::nullopt;
        QString field = m_text.mid(m_at, comma - m_at);
        m_at = comma + 1;
        return field;
    }
    bool hasComma() const { return m_text.indexOf(QLatin1Char(','), m_at) >= 0; }
    // What is left.
    QString rest() const { return m_text.mid(m_at); }

private:
    const QString &m_text;
    qsizetype m_at = 0;
};

// A count written as plain decimal digits that fits the protocol's 32-bit field.
std::optional<qint64> parseCount(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    // The digit check runs before toLongLong because that call would also take a sign or
    // surrounding spaces. So "+5" and " 5" are refused here, "007" gives 7, and "2147483648", one
    // above the qint32 limit, is refused below.
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    // ok is false when the digits overflow qint64, as a twenty-digit count would.
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return value;
}

} // namespace

QByteArray loginAttemptMessage(const QString &login, const QByteArray &password)
{
    // The password is already bytes and goes on the wire unconverted. Only the login passes
    // through toWire.
    return joinFields("LOGIN ATTEMPT - ", {toWire(login), password});
}

QByteArray indexDetailsRequest()
{
    return QByteArrayLiteral("REQ INDEX DETAILS");
}

QByteArray passwordChangeMessage(const QString &login, const QByteArray &scrambledPassword)
{
    return joinFields("PWD CHG - ", {toWire(login), scrambledPassword});
}

QByteArray initMessage(const QString &login, const QString &achId, const QString &parm1,
                       const QString &parm2, bool lock)
{
    // The lock flag travels as the word TRUE or FALSE after the four text fields.
    return joinFields("INIT - ", {toWire(login), toWire(achId), toWire(parm1), toWire(parm2),
                                  lock ? QByteArrayLiteral("TRUE") : QByteArrayLiteral("FALSE")});
}

QByteArray proceedMessage()
{
    return QByteArrayLiteral("ACK: PLEASE PROCEED");
}

QByteArray unlockMessage(const QString &achId)
{
    // A single field needs no joining, so the keyword and the converted value are simply
    // concatenated.
    return "UNLOCK - " + toWire(achId);
}

QByteArray logoutMessage(const QString &login)
{
    return "LOGOUT - " + toWire(login);
}

QByteArray archiveHeader(const QString &ops, const QString &previousAchId, const QString &achId,
                         const QString &parm1, const QString &parm2, qint64 byteCount)
{
    // The count is written in plain decimal by QByteArray::number and is not range-checked here.
    return joinFields("ARCH: OPS, INDICES, BYTES - ",
                      {toWire(ops), toWire(previousAchId), toWire(achId), toWire(parm1), toWire(parm2),
                       QByteArray::number(byteCount)});
}

QByteArray uploadBody(const QByteArray &fileBytes)
{
    // A 3-byte file yields a 4-byte body, and an empty file yields the single zero byte.
    QByteArray body = fileBytes;
    body.append('\0');
    return body;
}

bool matches(const QByteArray &replyText, const ReplyRule &rule)
{
    // Exact compares the whole reply, so "UNLOCK COMPLETED" with anything after it fails. Prefix
    // accepts any text after the rule's words.
    return rule.match == ReplyRule::Exact ? replyText == rule.text : replyText.startsWith(rule.text);
}

const ReplyRule *recognise(const QByteArray &replyText, const QList<ReplyRule> &rules)
{
    for (const ReplyRule &rule : rules) {
        // Rules are tried in list order and the first match wins. The pointer refers into the
        // caller's list and stays valid only while that list is unchanged.
        if (matches(replyText, rule))
            return &rule;
    }
    return nullptr;
}

bool opensLikeAReply(const QByteArray &text)
{
    // The comparisons are case-sensitive byte prefixes, so a lowercase "ack: " does not count as a
    // reply opening.
    for (const char *opening : {"ACK: ", "ARCH: ", "LOGIN ", "INDEX DETAILS", "PWD CHG", "UNLOCK ", "LOGOUT "}) {
        if (text.startsWith(opening))
            return true;
    }
    return false;
}

QString restAfter(const QByteArray &replyText, const ReplyRule &rule)
{
    // Drops as many bytes as the rule's text holds without checking them, so the reply must
    // already match the rule. For an Exact rule the result is empty.
    return fromWire(replyText.mid(rule.text.size()));
}

GrantedRights parseLoginRights(const QString &rest)
{
    GrantedRights rights;
    // The whole tail is upper-cased before splitting, so "achview, AchUpd" sets both rights.
    // Unknown or repeated words change nothing.
    const QStringList words = rest.trimmed().toUpper().split(QLatin1Char(','));
    for (const QString &word : words) {
        const QString w = word.trimmed();
        if (w == QLatin1String("ACHVIEW"))
            rights.retrieve = true;
        else if (w == QLatin1String("ACHUPD"))
            rights.archive = true;
    }
    return rights;
}

IndexDetails parseIndexDetails(const QString &rest)
{
    // The first three values count only when a comma follows them; once a comma is
    // missing, whatever remains (untrimmed) is the second label.
    IndexDetails details;
    Fields fields(rest);
    // For example, "Name,10" sets parm1Label to "Name" and then finds no second comma. So
    // parm2Label becomes the untrimmed "10", and both maximum lengths stay unset.
    std::optional<QString> *const leading[] = {&details.parm1Label, &details.parm1MaxLen, &details.parm2Label};
    for (std::optional<QString> *value : leading) {
        const std::optional<QString> field = fields.next();
        if (!field) {
            details.parm2Label = fields.rest();
            return details;
        }
        *value = field->trimmed();
    }
    // Once three fields are taken, everything left, commas included, becomes parm2MaxLen after
    // trimming.
    details.parm2MaxLen = fields.rest().trimmed();
    return details;
}

std::optional<RecordAnnouncement> parseIndicesBytes(const QString &rest)
{
    Fields fields(rest);
    RecordAnnouncement announcement;
    // The three identity fields are kept untrimmed and only the count is trimmed. So "A1,P,Q, 512"
    // announces 512 bytes, while "A1,P,Q,-1" is refused.
    for (QString *field : {&announcement.record.achId, &announcement.record.parm1, &announcement.record.parm2}) {
        const std::optional<QString> value = fields.next();
        if (!value)
            return std::nullopt;
        *field = *value;
    }
    const std::optional<qint64> count = parseCount(fields.rest().trimmed());
    if (!count)
        return std::nullopt;
    announcement.byteCount = *count;
    return announcement;
}

std::optional<QList<RecordIdentity>> parseNumPaths(const QString &rest)
{
    // Everything before the first colon, the count, is skipped unread.
    const qsizetype colon = rest.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return std::nullopt;
    const QString list = rest.mid(colon + 1);
    Fields fields(list);
    QList<RecordIdentity> records;
    bool ended = false;
    while (!ended && fields.hasComma()) {
        RecordIdentity record;
        // Dereferencing without a check is sound here because the loop condition has just seen a
        // comma ahead.
        record.achId = *fields.next();
        const std::optional<QString> parm1 = fields.next();
        if (!parm1)
            return std::nullopt;   // a record cut short after its first field
        record.parm1 = *parm1;
        // A third field with no comma after it ends the list. For example, "2:A,P,Q,B,R,S" gives
        // A/P/Q, then B/R/S, with S taken from the trimmed rest.
        if (const std::optional<QString> parm2 = fields.next()) {
            record.parm2 = *parm2;
        } else {
            record.parm2 = fields.rest().trimmed();
            ended = true;
        }
        records.append(record);
    }
    // Text left without a comma is a record missing two fields.
    if (records.isEmpty() || (!ended && !fields.rest().trimmed().isEmpty()))
        return std::nullopt;
    // At this point "1:A,P,Q," has passed, because its trailing text is empty, while "1:A,P,Q,B"
    // left "B" behind and was refused.
    return records;
}

QString parseLockedBy(const QString &rest)
{
    // The holder is passed on untrimmed, with any spaces and commas it holds.
    return rest;
}

std::optional<RecordIdentity> parsePleaseConfirm(const QString &rest)
{
    Fields fields(rest);
    RecordIdentity record;
    const std::optional<QString> achId = fields.next();
    // parm1 is read only when achId was found, so missing either of the two commas is enough to
    // refuse the reply.
    const std::optional<QString> parm1 = achId ? fields.next() : std::nullopt;
    if (!parm1)
        return std::nullopt;
    record.achId = *achId;
    record.parm1 = *parm1;
    // parm2 is the trimmed remainder and may itself contain commas.
    record.parm2 = fields.rest().trimmed();
    return record;
}

DownloadProgress downloadProgress(qint64 expectedBytes, qint64 receivedBytes)
{
    // With 100 expected, 102 received is an overrun, 99 to 101 are complete and 98 is still
    // incomplete. An announced count of 0 is complete as soon as it is checked.
    if (receivedBytes > expectedBytes + 1)
        return DownloadProgress::Overrun;
    if (receivedBytes >= expectedBytes - 1)
        return DownloadProgress::Complete;
    return DownloadProgress::Incomplete;
}

} // namespace archive
