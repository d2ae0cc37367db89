#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The archive server's wire protocol: plain-text messages without terminators, fields
// after " - " separated by bare commas (nothing is escaped), and raw file bytes after a
// header that announces their count. Everything here is pure; the windows own the sockets.
namespace archive {

// ---- Requests --------------------------------------------------------------------------

QByteArray loginAttemptMessage(const QString &login, const QByteArray &password);
QByteArray indexDetailsRequest();
QByteArray passwordChangeMessage(const QString &login, const QByteArray &scrambledPassword);
QByteArray initMessage(const QString &login, const QString &achId, const QString &parm1,
                       const QString &parm2, bool lock);
QByteArray proceedMessage();
QByteArray unlockMessage(const QString &achId);
QByteArray logoutMessage(const QString &login);

inline const QString kOpsArchive = QStringLiteral("ARCHIVE");
inline const QString kOpsReindex = QStringLiteral("REINDEX");
QByteArray archiveHeader(const QString &ops, const QString &previousAchId, const QString &achId,
                         const QString &parm1, const QString &parm2, qint64 byteCount);

// What follows "ARCH: PLEASE PROCEED": the file and one zero byte the server has always
// received after it (the header announces the file's own size).
QByteArray uploadBody(const QByteArray &fileBytes);

// ---- Replies ---------------------------------------------------------------------------

struct ReplyRule {
    enum Match { Exact, Prefix };
    QByteArray text;
    Match match = Exact;
};

namespace reply {
inline const ReplyRule LoginOk{"LOGIN OK - ", ReplyRule::Prefix};
inline const ReplyRule LoginInvalid{"LOGIN INVALID", ReplyRule::Prefix};
inline const ReplyRule LoginExist{"LOGIN EXIST", ReplyRule::Prefix};
inline const ReplyRule IndexDetails{"INDEX DETAILS - ", ReplyRule::Prefix};
inline const ReplyRule PwdChgCompleted{"PWD CHG COMPLETED", ReplyRule::Prefix};
inline const ReplyRule IndicesBytes{"ACK: INDICES, BYTES - ", ReplyRule::Prefix};
inline const ReplyRule NumPaths{"ACK: NUM PATHS - ", ReplyRule::Prefix};
inline const ReplyRule FileLocked{"ACK: FILE LOCKED - ", ReplyRule::Prefix};
inline const ReplyRule FileNotFound{"ACK: FILE NOT FOUND", ReplyRule::Exact};
inline const ReplyRule PathNotFound{"ACK: PATH NOT FOUND", ReplyRule::Exact};
inline const ReplyRule UnlockCompleted{"UNLOCK COMPLETED", ReplyRule::Exact};
inline const ReplyRule LogoutCompleted{"LOGOUT COMPLETED", ReplyRule::Exact};
inline const ReplyRule ArchProceed{"ARCH: PLEASE PROCEED", ReplyRule::Exact};
inline const ReplyRule ArchCompleted{"ARCH: TRANSFER COMPLETED", ReplyRule::Exact};
inline const ReplyRule ArchConfirm{"ARCH: PLEASE CONFIRM - ", ReplyRule::Prefix};
} // namespace reply

// Whether a whole reply satisfies a rule (case-sensitive).
bool matches(const QByteArray &replyText, const ReplyRule &rule);

// The first of rules the reply satisfies, or nullptr.
const ReplyRule *recognise(const QByteArray &replyText, const QList<ReplyRule> &rules);

// Whether text opens with one of the words every reply of the server begins with ("ACK: ",
// "ARCH: ", "LOGIN ", ...): what follows a pause inside a reply does not.
bool opensLikeAReply(const QByteArray &text);

// The text after a prefix rule, as characters.
QString restAfter(const QByteArray &replyText, const ReplyRule &rule);

// "LOGIN OK - ": the rights named. Words are trimmed and upper-cased; others are ignored.
struct GrantedRights {
    bool retrieve = false;   // "ACHVIEW"
    bool archive = false;    // "ACHUPD"
};
GrantedRights parseLoginRights(const QString &rest);

// "INDEX DETAILS - ": a value the reply does not give stays unset and keeps its old content.
struct IndexDetails {
    std::optional<QString> parm1Label;
    std::optional<QString> parm1MaxLen;
    std::optional<QString> parm2Label;
    std::optional<QString> parm2MaxLen;
};
IndexDetails parseIndexDetails(const QString &rest);

struct RecordIdentity {
    QString achId;
    QString parm1;
    QString parm2;
    bool operator==(const RecordIdentity &) const = default;
};

// "ACK: INDICES, BYTES - ": the record and its size. Empty when malformed: fewer than
// four fields, or a count that is not a whole number from 0 to 2147483647.
struct RecordAnnouncement {
    RecordIdentity record;
    qint64 byteCount = 0;
};
std::optional<RecordAnnouncement> parseIndicesBytes(const QString &rest);

// "ACK: NUM PATHS - ": count ":" then records of three fields, all joined by commas. The
// count is not used. Empty when malformed: no colon, no record, or an incomplete record.
std::optional<QList<RecordIdentity>> parseNumPaths(const QString &rest);

// "ACK: FILE LOCKED - ": the locking user, as sent.
QString parseLockedBy(const QString &rest);

// "ARCH: PLEASE CONFIRM - ": the existing record. Empty when fewer than three fields.
std::optional<RecordIdentity> parsePleaseConfirm(const QString &rest);

// ---- Download --------------------------------------------------------------------------

// The server's count has always been accepted one byte short or one byte over.
enum class DownloadProgress { Incomplete, Complete, Overrun };
DownloadProgress downloadProgress(qint64 expectedBytes, qint64 receivedBytes);

} // namespace archive
