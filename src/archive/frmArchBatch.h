#pragma once

#include <QByteArray>
#include <QDialog>

class ArchiveHost;
namespace archive {
class ExchangeLine;
class RecordLookup;
struct LookupResult;
}
class QGroupBox;
class QProgressBar;
class QPushButton;
class QTcpSocket;
class QTimer;

// The batch sender "   Archive Verified Batches": Start sends, one after the other, every
// folder of the batch directory that the verifier marked and that still holds exactly
// what it verified, over the archive port with the values of its index file, and once the
// server has stored it removes the files it verified (and the folder, when nothing else
// is in it). Before a header replaces a record, the record's lock is looked at on the
// retrieval port: one another user holds is left in its folder. Every end of a run says
// what was sent and what is left.
class frmArchBatch : public QDialog {
    Q_OBJECT
public:
    // host: whose login asks about the records' locks.
    explicit frmArchBatch(QWidget *owner = nullptr, ArchiveHost *host = nullptr);
    ~frmArchBatch() override;

    enum BatchStep : int {
        Idle = 0,
        SendFileStep = 1,
        DeleteStep = 2,
        NextPassStep = 10,
        LockCheck = 98,
        ConnectionWait = 99,
        ReplyWait = 100,
    };

    QPushButton *cmdStart = nullptr;
    QGroupBox *fraProgress = nullptr;
    QProgressBar *pbrBatch = nullptr;   // its "Tag" property is "ASSIGNED" once set up
    QTcpSocket *sckBatch = nullptr;
    QTimer *tmrBatch = nullptr;

    int BatchState = Idle;
    QString BatchOps;
    QString BatchAchID;
    QString BatchParm1;
    QString BatchParm2;
    QString BatchAchFile;
    QString BatchFolder;

    // Names of the folders this run sent, and of those among them left for other files.
    const QStringList &sentFolders() const { return m_sent; }

    bool isRunning() const { return m_running; }

public slots:
    void cmdStart_Click();

    // Closing the window abandons the folder under way; it stays, marked, for the next run.
    void done(int result) override;

private:
    void fnPass();
    bool fnChooseFolder();
    void arm(int state, int ms);
    void tmrBatch_Timer();
    void sckBatch_Connect();
    void fnLookedUp(const archive::LookupResult &result);
    void fnSendHeader();
    QString fnLogin() const;
    void sckBatch_Reply(const QByteArray &reply);
    void sckBatch_Lost();
    void fnStopRun(const QString &message, bool exclamation = true);
    // The same for a failure of the exchange of the chosen folder: it is named.
    void fnStopFolder(const QString &message, bool exclamation = true);
    void fnEndRun(const QString &information);
    QString fnRunSummary() const;
    void fnRemoveSentFolder();
    // The chosen folder cannot be sent (its document cannot be read, a value cannot go on
    // the wire, the server refused it): noted with why, and the run goes on with the others.
    void fnPassOverFolder(QString why = QString());

    ArchiveHost *m_host = nullptr;
    archive::ExchangeLine *m_line = nullptr;
    archive::RecordLookup *m_lookup = nullptr;
    QByteArray m_upload;
    bool m_running = false;
    QString m_indexFile;    // the chosen folder's index file and marker, by name
    QString m_markerFile;
    QStringList m_sent;
    QStringList m_kept;
    // Folders of this run whose document could not be sent: passed over, so that one of
    // them does not stop every run at the same place; and the same names, each with why.
    QStringList m_passedOver;
    QStringList m_notSent;
};
