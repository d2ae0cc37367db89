#pragma once

#include <QByteArray>
#include <QDialog>

class ArchiveHost;
namespace archive {
class ExchangeLine;
struct RecordIdentity;
}
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTcpSocket;
class QTimer;

// The index window "   Index Data" (modeless): the user picks an image file of the index
// directory, which opens in the main window, types its archive id and index values, and
// either archives it at once over the archive port (Archive Now) or files it into the
// batch directory with its index file (Save Batch).
//
// The file chosen is kept when it is opened; the exchange and the batch filing work on
// that file only, and the list and the buttons are locked while an exchange runs, so the
// file uploaded is the file deleted.
class frmArchIndex : public QDialog {
    Q_OBJECT
public:
    frmArchIndex(ArchiveHost &host, QWidget *owner);
    ~frmArchIndex() override;

    enum IndexStep : int {
        Idle = 0,
        SendFileStep = 1,
        FinishStep = 2,
        ConnectionWait = 99,
        ReplyWait = 100,
    };

    QGroupBox *fraIndex = nullptr;
    QLabel *lblInputFiles = nullptr;
    QListWidget *flbInput = nullptr;
    QLabel *lblAchID = nullptr;
    QLabel *lblParm1 = nullptr;
    QLabel *lblParm2 = nullptr;
    QLineEdit *txtAchID = nullptr;
    QLineEdit *txtParm1 = nullptr;
    QLineEdit *txtParm2 = nullptr;
    QCheckBox *chkReindex = nullptr;
    QPushButton *cmdArchNow = nullptr;
    QPushButton *cmdArchToBatch = nullptr;
    QTcpSocket *sckIndex = nullptr;
    QTimer *tmrIndex = nullptr;

    int IndexState = Idle;
    bool ReindexConfirmed = false;

    // The extensions the file list admits, in their order.
    static QStringList inputPatterns();

    // The folder the list shows and the file chosen (opened in the main window).
    QString listedPath() const { return m_listedPath; }
    QString chosenFile() const { return m_chosenFile; }
    bool isExchangeRunning() const { return IndexState != Idle; }

    // Lists the index directory again.
    void refreshFileList();

public slots:
    void flbInput_Click();
    void cmdArchNow_Click();
    void cmdArchToBatch_Click();
    void fnEnableArchButtons();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void Form_Load();
    void arm(int state, int ms);
    void tmrIndex_Timer();
    void sckIndex_Connect();
    void sckIndex_Reply(const QByteArray &reply);
    void sckIndex_Lost();
    void fnAskOverwrite(const archive::RecordIdentity &reported);
    // Looks at the lock of the record achId before it is overwritten: false, and said why,
    // when another user holds it or the server could not be asked. current becomes the
    // record as the server holds it, when the server told.
    bool fnMayOverwrite(const QString &achId, archive::RecordIdentity *current = nullptr);
    void fnEndExchange();
    void fnStopExchange(const QString &message);
    bool fnRefuseWithoutRight();
    void fnFinishArchived();
    void fnClearEntry();
    bool fnRefuseCommas();
    void fnLockWhileRunning(bool running);
    void fnCloseShownFile();
    bool fnSaveShownFile();

    ArchiveHost &m_host;
    archive::ExchangeLine *m_line = nullptr;
    QString m_listedPath;
    QString m_chosenFile;
    QString m_exchangeFile;     // the file of the exchange under way
    QByteArray m_upload;        // its bytes as announced in the header
};
