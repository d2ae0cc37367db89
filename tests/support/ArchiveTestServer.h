#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class QTcpServer;
class QTcpSocket;

// A small archive server for tests and manual runs: a real TCP server on two ports (the
// retrieval port and the archive port) that keeps users, documents and locks and answers
// the archive protocol. A test shapes it per scenario (replies replaced, split into delayed
// chunks, stalled; downloads cut, padded or stalled) and reads back every byte it received.
// Requests are told apart with no help from the client's code.
class ArchiveTestServer : public QObject {
    Q_OBJECT
public:
    enum class Port { Retrieval, Archive };

    struct Document {
        QByteArray achId;
        QByteArray parm1;
        QByteArray parm2;
        QByteArray content;
        QByteArray lockedBy;      // login holding the lock, empty when free
        QString fileName;         // where a folder-backed server keeps it
    };

    // A scripted answer: the chunks are sent in order, each after delayMs.
    struct Reply {
        QList<QByteArray> chunks;
        int delayMs = 0;
        bool stall = false;        // answer nothing
        bool closeAfter = false;   // close the connection after the last chunk
        static Reply text(const QByteArray &t) { return Reply{{t}}; }
        static Reply split(const QList<QByteArray> &chunks, int delayMs) { return Reply{chunks, delayMs}; }
        static Reply silence() { Reply r; r.stall = true; return r; }
        static Reply hangUp() { Reply r; r.closeAfter = true; return r; }
    };

    // How a download's bytes leave after "ACK: PLEASE PROCEED".
    struct ContentShape {
        int chunkSize = 0;         // 0: all in one write
        int delayMs = 0;           // before every chunk
        int extraBytes = 0;        // bytes added (zeros) or, negative, dropped at the end
        qint64 stallAfter = -1;    // send only this many bytes, then nothing
    };

    explicit ArchiveTestServer(QObject *parent = nullptr);
    ~ArchiveTestServer() override;

    bool listen(const QHostAddress &address = QHostAddress::LocalHost, quint16 retrievalPort = 0,
                quint16 archivePort = 0);
    quint16 retrievalPort() const;
    quint16 archivePort() const;

    // ---- What the server holds ----
    void addUser(const QByteArray &login, const QByteArray &password, const QStringList &rights);
    void addDocument(const QByteArray &achId, const QByteArray &parm1, const QByteArray &parm2,
                     const QByteArray &content);
    // Documents are the files <AchID>.<ext> of folder, with "<AchID>.idx" holding Parm1 and
    // Parm2 on two lines when present; committed documents are written back there. The ids
    // are upper-cased unless keepCase (a server that keeps "a1x" as it was stored).
    int loadFolder(const QString &folder, bool keepCase = false);
    // The text after "INDEX DETAILS - ".
    void setIndexDetails(const QByteArray &details) { m_indexDetails = details; }
    const Document *document(const QByteArray &achId) const;
    // The record achId as locked by login (empty: free).
    void setLockedBy(const QByteArray &achId, const QByteArray &login);
    // The password as the server keeps it: scrambled.
    QByteArray scrambledPasswordOf(const QByteArray &login) const;

    // ---- Scenario ----
    // Requests beginning with requestPrefix get reply instead of the server's own answer,
    // times times (-1: always).
    void overrideReply(const QByteArray &requestPrefix, const Reply &reply, int times = -1);
    // The archive header of the record achId (a batch folder's, say) is answered with
    // reply, every time: the server refuses that one record and takes the others.
    void refuseArchiveOf(const QByteArray &achId, const QByteArray &reply)
    {
        overrideReply("ARCH: OPS, INDICES, BYTES - REINDEX," + achId + ',', Reply::text(reply));
        overrideReply("ARCH: OPS, INDICES, BYTES - ARCHIVE," + achId + ',', Reply::text(reply));
    }
    void setContentShape(const ContentShape &shape) { m_shape = shape; }
    // The server's own replies leave in two pieces: the first splitAt bytes, then the rest
    // delayMs later (0: whole).
    void setReplySplit(int splitAt, int delayMs)
    {
        m_splitAt = splitAt;
        m_splitDelayMs = delayMs;
    }
    // The server's own replies leave one byte at a time, delayMs apart, so every offset of
    // every reply is a place where the client sees a pause (0: off).
    void setReplyDrip(int delayMs) { m_dripDelayMs = delayMs; }
    // Accept connections but never answer on them (a hung server).
    void setDeaf(bool deaf) { m_deaf = deaf; }
    // Store uploaded files but never confirm them.
    void setSilentAfterUpload(bool silent) { m_silentAfterUpload = silent; }
    // Lock the one record an "INIT - " names (with "TRUE") as soon as the request arrives,
    // whatever is answered, as a server does that locks before it looks any further.
    void setLockAtInit(bool lock) { m_lockAtInit = lock; }

    // ---- Records ----
    struct Connection {
        Port port = Port::Retrieval;
        QByteArray received;      // every byte, in order
    };
    const QList<Connection> &connections() const { return m_connections; }
    // Every request as the server framed it, in order (file bodies excluded).
    const QList<QByteArray> &requests() const { return m_requests; }
    // The last file body received after "ARCH: PLEASE PROCEED", as it arrived.
    const QByteArray &lastUpload() const { return m_lastUpload; }
    // The bytes last sent as a download.
    const QByteArray &lastServedContent() const { return m_lastServed; }

signals:
    void logLine(const QString &line);
    void requestReceived(const QByteArray &request);

private:
    struct Session;
    struct Override {
        QByteArray prefix;
        Reply reply;
        int times = -1;
    };

    void accept(Port port);
    void onData(Session *session);
    void frame(Session *session);
    void handleRequest(Session *session, const QByteArray &request);
    QByteArray answer(Session *session, const QByteArray &request);
    void finishUpload(Session *session);
    void sendReply(Session *session, const Reply &reply, bool logChunks = true);
    void sendNextChunk(Session *session);
    void sendContent(Session *session, const QByteArray &content);
    void storeDocument(const Document &document, const QByteArray &previousAchId);
    void lockAtInit(const QByteArray &request);
    QList<Document *> findDocuments(const QByteArray &achId, const QByteArray &parm1, const QByteArray &parm2);

    QTcpServer *m_retrieval = nullptr;
    QTcpServer *m_archive = nullptr;
    QHash<QByteArray, QPair<QByteArray, QStringList>> m_users;   // login -> scrambled password, rights
    QList<Document> m_documents;
    QByteArray m_indexDetails = "Parm 1,,Parm 2,";
    QString m_folder;
    QList<Override> m_overrides;
    ContentShape m_shape;
    int m_splitAt = 0;
    int m_splitDelayMs = 0;
    int m_dripDelayMs = 0;
    bool m_deaf = false;
    bool m_silentAfterUpload = false;
    bool m_lockAtInit = false;
    QList<Connection> m_connections;
    QList<QByteArray> m_requests;
    QByteArray m_lastUpload;
    QByteArray m_lastServed;
    QList<Session *> m_sessions;
};
