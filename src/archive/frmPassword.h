#pragma once

#include <QDialog>

namespace archive {
class ExchangeLine;
}
class frmLogin;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTcpSocket;
class QTimer;

// The password change "   Change Password", shown by the login dialog in the middle of a
// login made with the initial-password placeholder. It takes the login name from the login
// dialog underneath and makes one exchange on the retrieval port. The login goes on
// whatever happens here.
class frmPassword : public QDialog {
    Q_OBJECT
public:
    frmPassword(frmLogin &login, QWidget *owner);
    ~frmPassword() override;

    // PwdState values.
    enum PwdStep : int {
        Idle = 0,
        ConnectStep = 100,
        SendStep = 101,
        ConnectionWait = 198,
        ReplyWait = 199,
    };

    QGroupBox *fraCriteria = nullptr;
    QLabel *lblCriteria = nullptr;
    QLabel *lblPwd = nullptr;
    QLabel *lblPwd1 = nullptr;
    QLineEdit *txtPwd1 = nullptr;
    QLineEdit *txtPwd2 = nullptr;
    QPushButton *cmdSave = nullptr;
    QPushButton *cmdCancel = nullptr;
    QTcpSocket *sckPwd = nullptr;
    QTimer *tmrPwd = nullptr;

    int PwdState = Idle;

public slots:
    void cmdSave_Click();
    void cmdCancel_Click();
    void fnEnableSave();

private:
    void arm(int state, int ms);
    void fnStopExchange();
    void tmrPwd_Timer();
    void sckPwd_Connect();
    void sckPwd_Reply(const QByteArray &reply);
    void sckPwd_Lost();

    frmLogin &m_login;
    archive::ExchangeLine *m_line = nullptr;
    QString m_remoteHost;
    quint16 m_retPort = 0;
};
