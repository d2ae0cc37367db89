#pragma once

#include <QDialog>

#include "archive/ArchiveProtocol.h"
#include "platform/base/Result.h"

class ArchiveHost;
namespace archive {
class ExchangeLine;
}
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTcpSocket;
class QTimer;

// The login dialog "   Archival Module Login": runs the login exchange on the retrieval
// port. Only when the whole login has completed (rights and index details received) does
// it set the rights, the server endpoints and the index labels, remember the login, host
// and ports in the settings store (never the password) and write the login name into the
// host's "LOGIN" panel. On any failure it stays open for another try.
class frmLogin : public QDialog {
    Q_OBJECT
public:
    frmLogin(ArchiveHost &host, QWidget *owner);
    ~frmLogin() override;

    enum LoginStep : int {
        Idle = 0,
        ConnectStep,
        ConnectionWait,
        SendLoginStep,
        ReplyWait,
        IndexDetailsStep,
        Completing,   // the reply is in; the password change may be under way
    };

    // The administrator's login sends its password as typed.
    static QString reservedAdministratorLogin() { return QStringLiteral("VERIDI"); }
    // A password of this one character forces a password change after the login.
    static QString initialPasswordPlaceholder() { return QStringLiteral("~"); }

    QLabel *lblLogin = nullptr;
    QLabel *lblPassword = nullptr;
    QLabel *lblRemoteHost = nullptr;
    QLabel *lblRetPort = nullptr;
    QLabel *lblAchPort = nullptr;
    QLineEdit *txtLogin = nullptr;
    QLineEdit *txtPassword = nullptr;
    QLineEdit *txtRemoteHost = nullptr;
    QLineEdit *txtRetPort = nullptr;
    QLineEdit *txtAchPort = nullptr;
    QLabel *imgLogo = nullptr;
    QGroupBox *fraWarning = nullptr;
    QLabel *lblWarning = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;
    QTcpSocket *sckLogin = nullptr;
    QTimer *tmrLogin = nullptr;

    int LoginState = Idle;

    bool isExchangeRunning() const { return LoginState != Idle; }

public slots:
    void cmdOK_Click();
    void cmdCancel_Click();
    void fnEnableLoginOK();
    // The check run when a port box is left: false (after the message) when it may not be.
    bool fnValidatePort(QLineEdit *box);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void Form_Load();
    void arm(int state, int ms);
    void tmrLogin_Timer();
    void sckLogin_Connect();
    void sckLogin_Reply(const QByteArray &reply);
    void sckLogin_Lost();
    void fnCompleteLogin(const QByteArray &reply);
    void fnRefuse(const QString &message);
    void fnStopExchange();
    // Stores the login name, server and ports for the next start.
    Status fnRememberSettings();
    bool fnRefuseComma(QLineEdit *box, const QString &what);
    bool fnRefuseForWire(QLineEdit *box, const QString &what);

    ArchiveHost &m_host;
    archive::ExchangeLine *m_line = nullptr;
    // What the login reply granted and where the server is: applied when the login completes.
    archive::GrantedRights m_granted;
    QString m_pendingHost;
    QString m_pendingRetPort;
    QString m_pendingAchPort;
};
