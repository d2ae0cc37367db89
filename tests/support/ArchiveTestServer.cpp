/*
 * Serves the archive protocol on two TCP ports for tests, keeping users, documents and locks in
 * memory and, after loadFolder, mirrored to a folder. Incoming bytes flow from accept to onData,
 * which either collects an upload body or hands the buffer to frame. frame decides when a request
 * is complete, and handleRequest then applies lock-at-init, scripted overrides and the built-in
 * answer. Every outgoing byte, replies and downloads alike, passes through one queue per session:
 * sendReply fills it and sendNextChunk drains it, so pieces never interleave. The Session timer is
 * shared by request framing and upload completion, which the uploading flag tells apart.
 */
#include "support/ArchiveTestServer.h"

#include "archive/PasswordScrambler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <utility>

namespace {

// How long a request that carries fields must be quiet before the server takes it whole.
constexpr int kRequestQuietMs = 15;
// How long an upload that has reached its announced size waits for the trailing zero.
constexpr int kUploadQuietMs = 40;

// Requests are matched with startsWith or ==, so case and spacing must be exact; only ids and
// parms are compared loosely, through sameText.
const QByteArray kLoginAttempt = "LOGIN ATTEMPT - ";
const QByteArray kReqIndexDetails = "REQ INDEX DETAILS";
const QByteArray kPwdChg = "PWD CHG - ";
const QByteArray kInit = "INIT - ";
const QByteArray kProceed = "ACK: PLEASE PROCEED";
const QByteArray kUnlock = "UNLOCK - ";
const QByteArray kLogout = "LOGOUT - ";
const QByteArray kArchHeader = "ARCH: OPS, INDICES, BYTES - ";
const QByteArray kAdministrator = "VERIDI";

// These requests carry no fields, so a buffer equal to one of them is complete and is answered
// without waiting.
const QList<QByteArray> kExactRequests = {kReqIndexDetails, kProceed};
// A buffer that is a proper prefix of any of these may still be growing into it, so frame holds it
// without starting the quiet timer.
const QList<QByteArray> kKeywords = {kLoginAttempt, kReqIndexDetails, kPwdChg, kInit, kProceed, kUnlock, kLogout, kArchHeader};

// A message for the log: bytes outside printable ASCII (a scrambled password) as \xNN.
QString printable(const QByteArray &bytes)
{
    // Only the first 200 bytes are shown; for example, byte 0x07 becomes the four characters \x07.
    QString text;
    for (const char c : bytes.left(200)) {
        const auto b = static_cast<unsigned char>(c);
        text += b >= 32 && b < 127 ? QString(QChar(b)) : QStringLiteral("\\x%1").arg(b, 2, 16, QLatin1Char('0'));
    }
    return text;
}

// Ids and parms match regardless of surrounding whitespace and letter case, so " a1x" equals
// "A1X".
bool sameText(const QByteArray &a, const QByteArray &b)
{
    return a.trimmed().toUpper() == b.trimmed().toUpper();
}

} // namespace

// Per-connection state. It lives in m_sessions until the server is destroyed, even after its
// socket has gone.
struct ArchiveTestServer::Session {
    // A QPointer, so it becomes null once the socket is deleted after a disconnect; every use
    // checks it first.
    QPointer<QTcpSocket> socket;
    Port port = Port::Retrieval;
    // Stays valid because m_connections is only appended to.
    int connection = 0;           // index into m_connections
    QByteArray buffer;
    // Single-shot timer: in request mode it closes a request after kRequestQuietMs, and in upload
    // mode it ends an upload that reached its size but never got the trailing byte.
    QTimer quiet;
    QByteArray login;
    QByteArray pendingAchId;      // the record announced by "ACK: INDICES, BYTES - "
    // Set from the fifth INIT field and applied only when "ACK: PLEASE PROCEED" arrives.
    bool pendingLock = false;
    QByteArray pendingLogin;      // the login the "INIT - " named: the lock goes to it
    // An upload under way: the header's fields and the bytes so far.
    bool uploading = false;
    qint64 uploadSize = 0;
    QList<QByteArray> header;
    QByteArray upload;
    // Outgoing pieces leave in order, each after its delay, like a server writing one
    // answer after the other: a download never overtakes the rest of its reply.
    struct Piece {
        QByteArray bytes;
        int delayMs = 0;
        bool hangUp = false;
        bool log = true;
    };
    QList<Piece> outgoing;
    // True while a sendNextChunk chain is running, so a new reply only queues behind it instead of
    // starting a second chain.
    bool writing = false;
};

ArchiveTestServer::ArchiveTestServer(QObject *parent)
    : QObject(parent)
{
    m_retrieval = new QTcpServer(this);
    m_archive = new QTcpServer(this);
    connect(m_retrieval, &QTcpServer::newConnection, this, [this] { accept(Port::Retrieval); });
    connect(m_archive, &QTcpServer::newConnection, this, [this] { accept(Port::Archive); });
}

ArchiveTestServer::~ArchiveTestServer()
{
    // Sessions are plain heap objects owned by this list, freed only here.
    qDeleteAll(m_sessions);
}

bool ArchiveTestServer::listen(const QHostAddress &address, quint16 retrievalPort, quint16 archivePort)
{
    // The archive port is tried only if the retrieval port succeeds. Port 0 lets the system
    // choose, which is why retrievalPort() and archivePort() query the servers.
    return m_retrieval->listen(address, retrievalPort) && m_archive->listen(address, archivePort);
}

quint16 ArchiveTestServer::retrievalPort() const
{
    return m_retrieval->serverPort();
}

quint16 ArchiveTestServer::archivePort() const
{
    return m_archive->serverPort();
}

void ArchiveTestServer::addUser(const QByteArray &login, const QByteArray &password, const QStringList &rights)
{
    // Logins are keyed upper-cased, and the password is kept already scrambled, matching what a
    // client sends at login.
    m_users.insert(login.toUpper(), {fnEncryptPwd(password), rights});
}

QByteArray ArchiveTestServer::scrambledPasswordOf(const QByteArray &login) const
{
    return m_users.value(login.toUpper()).first;
}

void ArchiveTestServer::addDocument(const QByteArray &achId, const QByteArray &parm1, const QByteArray &parm2,
                                    const QByteArray &content)
{
    m_documents.append(Document{achId, parm1, parm2, content, {}, {}});
}

// Each non-.idx file becomes one document. Its id is completeBaseName, so "a.b.pdf" gives "a.b",
// or "A.B" without keepCase. Parm1 and parm2 come from the sibling .idx file and stay empty when
// it cannot be read. m_folder is set even if nothing loads, so later commits are written there.
int ArchiveTestServer::loadFolder(const QString &folder, bool keepCase)
{
    m_folder = folder;
    const QDir dir(folder);
    int loaded = 0;
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files, QDir::Name)) {
        if (info.suffix().compare(QLatin1String("idx"), Qt::CaseInsensitive) == 0)
            continue;
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        Document doc;
        doc.achId = (keepCase ? info.completeBaseName() : info.completeBaseName().toUpper()).toLatin1();
        doc.content = file.readAll();
        doc.fileName = info.fileName();
        QFile index(dir.filePath(info.completeBaseName() + QStringLiteral(".idx")));
        if (index.open(QIODevice::ReadOnly | QIODevice::Text)) {
            doc.parm1 = index.readLine().trimmed();
            doc.parm2 = index.readLine().trimmed();
        }
        m_documents.append(doc);
        ++loaded;
    }
    return loaded;
}

// Returns the first match only, as a pointer into m_documents, which later appends or removals can
// invalidate.
const ArchiveTestServer::Document *ArchiveTestServer::document(const QByteArray &achId) const
{
    for (const Document &doc : m_documents) {
        if (sameText(doc.achId, achId))
            return &doc;
    }
    return nullptr;
}

// Unlike document(), this sets the lock on every case-insensitive match.
void ArchiveTestServer::setLockedBy(const QByteArray &achId, const QByteArray &login)
{
    for (Document &doc : m_documents) {
        if (sameText(doc.achId, achId))
            doc.lockedBy = login;
    }
}

void ArchiveTestServer::overrideReply(const QByteArray &requestPrefix, const Reply &reply, int times)
{
    m_overrides.append(Override{requestPrefix, reply, times});
}

void ArchiveTestServer::accept(Port port)
{
    QTcpServer *server = port == Port::Retrieval ? m_retrieval : m_archive;
    // Drains all pending connections, since one newConnection signal can stand for several.
    while (QTcpSocket *socket = server->nextPendingConnection()) {
        auto *session = new Session;
        session->socket = socket;
        session->port = port;
        session->connection = int(m_connections.size());
        m_connections.append(Connection{port, {}});
        session->quiet.setSingleShot(true);
        // The timeout does one of two jobs depending on mode: it finishes an upload, or it takes
        // the buffered bytes as one request and empties the buffer.
        connect(&session->quiet, &QTimer::timeout, this, [this, session] {
            if (session->uploading)
                finishUpload(session);
            else if (!session->buffer.isEmpty())
                handleRequest(session, std::exchange(session->buffer, {}));
        });
        connect(socket, &QTcpSocket::readyRead, this, [this, session] { onData(session); });
        // Only the socket is deleted, and the Session stays. The QPointer then reads null, which
        // stops further reads and writes.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        m_sessions.append(session);
        emit logLine(QStringLiteral("connection %1 on the %2 port").arg(session->connection)
                         .arg(port == Port::Retrieval ? QStringLiteral("retrieval") : QStringLiteral("archive")));
    }
}

void ArchiveTestServer::onData(Session *session)
{
    if (!session->socket)
        return;
    const QByteArray bytes = session->socket->readAll();
    // Recorded before the deaf check, so a deaf server still reports every byte it received.
    m_connections[session->connection].received.append(bytes);
    if (m_deaf)
        return;
    if (session->uploading) {
        session->upload.append(bytes);
        // The body is uploadSize bytes plus one trailing byte. For example, with uploadSize 100,
        // byte 101 ends the upload at once; at exactly 100 bytes the server waits kUploadQuietMs
        // for it, then finishes anyway.
        if (session->upload.size() >= session->uploadSize + 1)
            finishUpload(session);
        else if (session->upload.size() >= session->uploadSize)
            session->quiet.start(kUploadQuietMs);
        return;
    }
    session->buffer.append(bytes);
    frame(session);
}

void ArchiveTestServer::frame(Session *session)
{
    // Requests have no terminator either: an exact one is taken at once, the beginning of a
    // keyword waits for more, and one that carries fields is taken after a quiet moment.
    const QByteArray &b = session->buffer;
    // b refers to session->buffer itself, so std::exchange hands over the bytes and empties the
    // buffer in one step.
    if (kExactRequests.contains(b)) {
        session->quiet.stop();
        handleRequest(session, std::exchange(session->buffer, {}));
        return;
    }
    for (const QByteArray &keyword : kKeywords) {
        // For example, a buffer holding "LOGIN" returns here with no timer, because it could
        // become "LOGIN ATTEMPT - ". "LOGIN ATTEMPT - BOB" is no longer a proper prefix, so it
        // falls through and waits 15 ms of quiet.
        if (keyword.size() > b.size() && keyword.startsWith(b))
            return;
    }
    session->quiet.start(kRequestQuietMs);
}

void ArchiveTestServer::handleRequest(Session *session, const QByteArray &request)
{
    m_requests.append(request);
    emit requestReceived(request);
    emit logLine(QStringLiteral("<- %1").arg(printable(request)));
    // Runs before overrides are checked, so the lock is taken even when the INIT reply is
    // scripted.
    if (m_lockAtInit && session->port == Port::Retrieval && request.startsWith(kInit))
        lockAtInit(request);
    for (int i = 0; i < m_overrides.size(); ++i) {
        Override &o = m_overrides[i];
        if (!request.startsWith(o.prefix))
            continue;
        const Reply reply = o.reply;
        // times -1 is never decremented, so the override stays forever. A count of 2 answers twice
        // and is removed on the second use.
        if (o.times > 0 && --o.times == 0)
            m_overrides.removeAt(i);
        sendReply(session, reply);
        return;
    }
    // An empty answer means the answer already queued its own output (a download) and nothing else
    // is sent.
    const QByteArray text = answer(session, request);
    if (text.isEmpty())
        return;
    // Drip and split shape only the server's own answers. Overrides returned above are sent
    // exactly as scripted.
    if (m_dripDelayMs > 0) {
        QList<QByteArray> bytes;
        for (const char c : text)
            bytes.append(QByteArray(1, c));
        sendReply(session, Reply::split(bytes, m_dripDelayMs));
    } else if (m_splitAt > 0 && m_splitAt < text.size())
        sendReply(session, Reply::split({text.left(m_splitAt), text.mid(m_splitAt)}, m_splitDelayMs));
    else
        sendReply(session, Reply::text(text));
}

QByteArray ArchiveTestServer::answer(Session *session, const QByteArray &request)
{
    const bool retrieval = session->port == Port::Retrieval;
    if (retrieval && request.startsWith(kLoginAttempt)) {
        const QByteArray rest = request.mid(kLoginAttempt.size());
        const qsizetype comma = rest.indexOf(',');
        // "LOGIN ATTEMPT - bob,xyz" gives login "BOB" and sent "xyz". With no comma, left(-1)
        // takes all the text as the login and sent stays empty.
        const QByteArray login = rest.left(comma).trimmed().toUpper();
        const QByteArray sent = comma < 0 ? QByteArray() : rest.mid(comma + 1);
        if (!m_users.contains(login))
            return "LOGIN INVALID";
        const auto &[scrambled, rights] = m_users[login];
        // The administrator's password arrives as typed; everyone else's scrambled.
        const bool good = login == kAdministrator ? fnEncryptPwd(sent) == scrambled : sent == scrambled;
        if (!good)
            return "LOGIN INVALID";
        session->login = login;
        return "LOGIN OK - " + rights.join(QLatin1Char(',')).toLatin1();
    }
    if (retrieval && request == kReqIndexDetails)
        return "INDEX DETAILS - " + m_indexDetails;
    if (retrieval && request.startsWith(kPwdChg)) {
        const QByteArray rest = request.mid(kPwdChg.size());
        const qsizetype comma = rest.indexOf(',');
        const QByteArray login = rest.left(comma).trimmed().toUpper();
        if (comma < 0 || !m_users.contains(login))
            return "PWD CHG FAILED";
        // The server keeps what the client scrambled; a later login sends the same bytes.
        m_users[login].first = rest.mid(comma + 1);
        return "PWD CHG COMPLETED";
    }
    if (retrieval && request.startsWith(kInit)) {
        // Fields are login, id, parm1, parm2 and lock flag. An empty id or parm acts as a wildcard
        // in findDocuments.
        const QList<QByteArray> f = request.mid(kInit.size()).split(',');
        if (f.size() != 5)
            return "ACK: PATH NOT FOUND";
        const QList<Document *> found = findDocuments(f[1], f[2], f[3]);
        if (found.isEmpty())
            return "ACK: FILE NOT FOUND";
        if (found.size() > 1) {
            // With two matches this gives "ACK: NUM PATHS - 2:" followed by id, parm1, parm2 for
            // each match, all comma-joined.
            QByteArray list = "ACK: NUM PATHS - " + QByteArray::number(found.size()) + ":";
            QList<QByteArray> values;
            for (const Document *doc : found)
                values << doc->achId << doc->parm1 << doc->parm2;
            return list + values.join(',');
        }
        Document *doc = found.front();
        const QByteArray login = f[0].trimmed().toUpper();
        // A lock held by the same login does not block its holder.
        if (!doc->lockedBy.isEmpty() && doc->lockedBy != login)
            return "ACK: FILE LOCKED - " + doc->lockedBy;
        session->pendingAchId = doc->achId;
        session->pendingLock = f[4] == "TRUE";
        session->pendingLogin = login;
        return "ACK: INDICES, BYTES - " + doc->achId + ',' + doc->parm1 + ',' + doc->parm2 + ','
               + QByteArray::number(doc->content.size());
    }
    if (retrieval && request == kProceed) {
        Document *doc = nullptr;
        for (Document &d : m_documents) {
            // Exact comparison is enough here because pendingAchId was copied from a stored
            // document. If the last match wins, nothing is locked at INIT time; the lock is taken
            // only at proceed.
            if (d.achId == session->pendingAchId)
                doc = &d;
        }
        if (!doc)
            return "ACK: FILE NOT FOUND";
        if (session->pendingLock)
            doc->lockedBy = session->pendingLogin.isEmpty() ? QByteArray("?") : session->pendingLogin;
        sendContent(session, doc->content);
        return {};
    }
    if (retrieval && request.startsWith(kUnlock)) {
        // Clears the lock whoever holds it; the reply is the same even when no id matches.
        for (Document &d : m_documents) {
            if (sameText(d.achId, request.mid(kUnlock.size())))
                d.lockedBy.clear();
        }
        return "UNLOCK COMPLETED";
    }
    if (retrieval && request.startsWith(kLogout))
        return "LOGOUT COMPLETED";
    if (!retrieval && request.startsWith(kArchHeader)) {
        const QList<QByteArray> f = request.mid(kArchHeader.size()).split(',');
        bool numeric = false;
        // Six fields are needed: operation, previous id, id, parm1, parm2, size. Any other count
        // leaves numeric false, which makes the header invalid.
        const qint64 size = f.size() == 6 ? f[5].toLongLong(&numeric) : 0;
        if (!numeric || size < 0)
            return "ARCH: INVALID HEADER";
        // Only the ARCHIVE operation needs confirming over an existing id. Other operations,
        // REINDEX for one, go straight to the upload.
        if (f[0] == "ARCHIVE" && document(f[2]))
            return "ARCH: PLEASE CONFIRM - " + f[2] + ',' + f[3] + ',' + f[4];
        session->uploading = true;
        session->uploadSize = size;
        session->header = f;
        session->upload.clear();
        return "ARCH: PLEASE PROCEED";
    }
    return "UNKNOWN REQUEST";
}

void ArchiveTestServer::lockAtInit(const QByteArray &request)
{
    // Parsed the same way as the INIT branch in answer. It locks only a single unambiguous match
    // that is currently free.
    const QList<QByteArray> f = request.mid(kInit.size()).split(',');
    if (f.size() != 5 || f[4] != "TRUE")
        return;
    const QList<Document *> found = findDocuments(f[1], f[2], f[3]);
    const QByteArray login = f[0].trimmed().toUpper();
    if (found.size() == 1 && found.front()->lockedBy.isEmpty())
        found.front()->lockedBy = login;
}

void ArchiveTestServer::finishUpload(Session *session)
{
    session->quiet.stop();
    session->uploading = false;
    // m_lastUpload keeps the raw bytes including the trailing byte, while the stored content is
    // cut back to the announced size.
    m_lastUpload = session->upload;
    emit logLine(QStringLiteral("<- %1 bytes of file").arg(session->upload.size()));
    const QList<QByteArray> &f = session->header;
    Document doc{f[2], f[3], f[4], session->upload.left(session->uploadSize), {}, {}};
    // f[1] is the id the record had before, so a renamed record replaces its old entry.
    storeDocument(doc, f[1]);
    if (!m_silentAfterUpload)
        sendReply(session, Reply::text("ARCH: TRANSFER COMPLETED"));
}

void ArchiveTestServer::storeDocument(const Document &document, const QByteArray &previousAchId)
{
    Document stored = document;
    // Walks backwards so removeAt does not skip the next element. Entries under both the previous
    // id and the new id are removed.
    for (int i = int(m_documents.size()) - 1; i >= 0; --i) {
        if (sameText(m_documents[i].achId, previousAchId) || sameText(m_documents[i].achId, document.achId)) {
            // The replacement inherits the old file name only to keep its extension. For example,
            // "A1.pdf" renamed to B2 is written as "B2.pdf" plus "B2.idx".
            if (stored.fileName.isEmpty())
                stored.fileName = m_documents[i].fileName;
            if (!m_folder.isEmpty() && !m_documents[i].fileName.isEmpty())
                QFile::remove(QDir(m_folder).filePath(m_documents[i].fileName));
            m_documents.removeAt(i);
        }
    }
    if (!m_folder.isEmpty()) {
        const QString suffix = stored.fileName.isEmpty() ? QString() : QLatin1Char('.') + QFileInfo(stored.fileName).suffix();
        stored.fileName = QString::fromLatin1(stored.achId) + suffix;
        const QDir dir(m_folder);
        QFile file(dir.filePath(stored.fileName));
        if (file.open(QIODevice::WriteOnly))
            file.write(stored.content);
        QFile index(dir.filePath(QString::fromLatin1(stored.achId) + QStringLiteral(".idx")));
        if (index.open(QIODevice::WriteOnly | QIODevice::Text))
            index.write(stored.parm1 + '\n' + stored.parm2 + '\n');
    }
    m_documents.append(stored);
}

QList<ArchiveTestServer::Document *> ArchiveTestServer::findDocuments(const QByteArray &achId, const QByteArray &parm1,
                                                                      const QByteArray &parm2)
{
    QList<Document *> found;
    for (Document &doc : m_documents) {
        if ((achId.isEmpty() || sameText(doc.achId, achId)) && (parm1.isEmpty() || sameText(doc.parm1, parm1))
            && (parm2.isEmpty() || sameText(doc.parm2, parm2)))
            found.append(&doc);
    }
    return found;
}

void ArchiveTestServer::sendReply(Session *session, const Reply &reply, bool logChunks)
{
    if (reply.stall || !session->socket)
        return;
    for (const QByteArray &chunk : reply.chunks)
        session->outgoing.append(Session::Piece{chunk, reply.delayMs, false, logChunks});
    if (reply.closeAfter)
        session->outgoing.append(Session::Piece{{}, 0, true, false});
    if (!session->writing)
        sendNextChunk(session);
}

void ArchiveTestServer::sendNextChunk(Session *session)
{
    if (session->outgoing.isEmpty() || !session->socket) {
        session->writing = false;
        return;
    }
    session->writing = true;
    const Session::Piece piece = session->outgoing.takeFirst();
    // Each piece's delay counts from the moment the piece before it was written, so delays add up.
    // For example, three chunks at 10 ms finish about 30 ms after the first is queued.
    QTimer::singleShot(piece.delayMs, this, [this, session, piece] {
        // The session or its socket may be gone by the time the timer fires. Checking membership
        // first avoids touching a freed Session.
        if (!m_sessions.contains(session) || !session->socket) {
            return;
        }
        if (piece.hangUp) {
            session->socket->disconnectFromHost();
        } else {
            session->socket->write(piece.bytes);
            if (piece.log)
                emit logLine(QStringLiteral("-> %1").arg(printable(piece.bytes)));
        }
        sendNextChunk(session);
    });
}

void ArchiveTestServer::sendContent(Session *session, const QByteArray &content)
{
    QByteArray bytes = content;
    // Padding or trimming happens before the stall cut. For example, a 10-byte file with
    // extraBytes -3 and stallAfter 5 sends 5 bytes.
    if (m_shape.extraBytes > 0)
        bytes.append(QByteArray(m_shape.extraBytes, '\0'));
    else if (m_shape.extraBytes < 0)
        bytes.chop(-m_shape.extraBytes);
    if (m_shape.stallAfter >= 0)
        bytes.truncate(m_shape.stallAfter);
    m_lastServed = bytes;
    emit logLine(QStringLiteral("-> %1 bytes of file").arg(bytes.size()));

    // With chunkSize 0 the whole download leaves as one chunk. qMax keeps the step at least 1, and
    // empty content yields no chunks, so nothing is written.
    const int chunkSize = m_shape.chunkSize > 0 ? m_shape.chunkSize : int(qMax<qsizetype>(bytes.size(), 1));
    QList<QByteArray> chunks;
    for (qsizetype at = 0; at < bytes.size(); at += chunkSize)
        chunks.append(bytes.mid(at, chunkSize));
    // Chunks are not logged one by one, because the byte count was already logged above.
    sendReply(session, Reply::split(chunks, m_shape.delayMs), false);
}
