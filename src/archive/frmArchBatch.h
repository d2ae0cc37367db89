#pragma once

#include <QByteArray>
#include <QDialog>

namespace archive {
class ExchangeLine;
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
// is in it). Every end of a run says what was sent and what is left.
class frmArchBatch : public QDialog {
    Q_OBJECT
public:
    explicit frmArchBatch(QWidget *owner = nullptr);
    ~frmArchBatch() override;

    enum BatchStep : int {
        Idle = 0,
        SendFileStep = 1,
        DeleteStep = 2,
        NextPassStep = 10,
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

    archive::ExchangeLine *m_line = nullptr;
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
