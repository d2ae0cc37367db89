#pragma once

#include "archive/ArchiveProtocol.h"
#include "archive/RecordLookup.h"

#include <QDialog>
#include <QFile>

class ArchiveHost;
namespace archive {
class ExchangeLine;
class RecordLookup;
}
class QLabel;
class QTcpSocket;
class QTimer;

// The socket window "   Network Manager": runs one archive exchange each time it is shown
// and closes itself when the exchange ends. The job comes from modTCP.TcpCommand:
// "RETRIEVE", "UNLOCK", "LOGOUT" and "LOOKUP" on the retrieval port (sckReq, tmrReq),
// "ARCHIVE" (the commit of a retrieved document) on the archive port (sckCmt, tmrCmt).
// Retrieve, unlock and logout report success by setting the host's Tag to "True".
//
// "LOOKUP" asks whether the record LookupAchID exists and who holds it, before a commit
// re-keys the document onto that id: an "INIT - " that asks for no lock, answered and
// closed before anything is downloaded.
//
// The exchange is armed when the window is created and runs once the event loop does, so
// the caller creates it and shows it at once through dialogs::provider().showModal.
class frmTCPIP : public QDialog {
    Q_OBJECT
public:
    // owner: the main window for unlock and logout; nullptr when the retrieve dialog runs it.
    frmTCPIP(ArchiveHost &host, QWidget *owner);
    ~frmTCPIP() override;

    // The steps of both machines; one state number serves the two.
    enum TcpStep : int {
        Idle = 0,
        RetrieveConnect,
        ReqConnectionWait,
        SendInit,
        ReqReplyWait,
        ChoosingRecord,
        SendProceed,
        RetrieveDone,
        LogoutConnect,
        SendLogout,
        LogoutDone,
        UnlockConnect,
        SendUnlock,
        UnlockDone,
        CommitConnect,
        ArchConnectionWait,
        ArchReplyWait,
        SendFile,
        CommitDone,
        LookupConnect,
        EmptyRecordDone,
    };

    // What "LOOKUP" found.
    using Lookup = archive::LookupResult;
    QString LookupAchID;                  // set before the window is shown
    const Lookup &lookup() const { return m_lookup; }

    QLabel *lblProcess = nullptr;
    QTcpSocket *sckReq = nullptr;
    QTcpSocket *sckCmt = nullptr;
    QTimer *tmrReq = nullptr;
    QTimer *tmrCmt = nullptr;

    int TcpState = Idle;
    bool TextMode = true;        // retrieval-port data is a reply (true) or file content (false)
    qint64 ExpectedBytes = 0;    // size announced by "ACK: INDICES, BYTES - "
    qint64 ReceivedBytes = 0;

    // Closing the window while its exchange runs abandons the exchange.
    void done(int result) override;

private:
    void Form_Load();
    void arm(archive::ExchangeLine *line, int state, int ms);
    void finish(int result);
    void fail(archive::ExchangeLine *line, const QString &message);
    void abandonRetrieve();
    // The label under way: what the window does and, for a transfer, how far it is.
    void fnShowProgress(const QString &action, qint64 done, qint64 total);

    // Retrieval port
    void tmrReq_Timer();
    void sckReq_Connect();
    void sckReq_Reply(const QByteArray &reply);
    void sckReq_Content(const QByteArray &bytes);
    void sckReq_Lost();
    void fnPrepareWorkingFile();
    // The working file could not be written, and the system's reason.
    QString fnWorkingFileFailure() const;
    void fnChooseRecord(const QByteArray &reply);
    void fnUnexpectedRequestReply(const QByteArray &reply);
    void fnLookedUp(const archive::LookupResult &result);

    // Archive port
    void tmrCmt_Timer();
    void sckCmt_Connect();
    void sckCmt_Reply(const QByteArray &reply);
    void sckCmt_Lost();
    void sckCmt_Sent(qint64 bytes);

    ArchiveHost &m_host;
    archive::ExchangeLine *m_req = nullptr;
    archive::ExchangeLine *m_cmt = nullptr;
    QString m_job;
    QString m_remoteHost;
    quint16 m_retPort = 0;
    quint16 m_achPort = 0;
    QFile m_workingFile;
    QString m_workingFileError;   // why it could not be made
    QByteArray m_upload;         // the working file as announced in the header
    qint64 m_sentBytes = 0;      // of the file body, so far
    int m_shownPercent = -1;     // the label changes when the figure does
    bool m_contentBeganWithDigit = false;
    // The record the last "INIT - " asked to be locked, until a clear answer came.
    QString m_lockAsked;
    bool m_finished = false;
    Lookup m_lookup;
    archive::RecordLookup *m_lookupRun = nullptr;

    static const QString kRetrieving;
    static const QString kCommitting;
};
