/*
 * Runs the login exchange as a timer-driven state machine over an ExchangeLine built on the socket
 * and timer. OK checks the boxes and arms ConnectStep. Each tick then advances LoginState: connect
 * to the retrieval port, send the login message, wait for the reply, then ask for the index
 * details. Socket events arrive as slots that either arm the next step or stop the exchange with a
 * message. Rights and endpoints from a successful login reply are held aside until the index
 * details arrive. fnCompleteLogin then applies them to modVars and modTCP, stores the settings and
 * accepts the dialog.
 */
#include "archive/frmLogin.h"
#include "platform/DialogButtons.h"

#include "common/modVars.h"
#include "archive/ArchiveHost.h"
#include "archive/ArchiveInput.h"
#include "archive/ArchiveMessages.h"
#include "archive/ArchiveTimings.h"
#include "archive/ExchangeLine.h"
#include "archive/PasswordScrambler.h"
#include "archive/WireText.h"
#include "archive/frmPassword.h"
#include "platform/Dialogs.h"
#include "platform/Registry.h"
#include "platform/Screen.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpSocket>
#include <QTimer>
#include <QVBoxLayout>

using namespace archive;

namespace {

// Value names under the application's settings key. The password has no value name, so it is never
// stored.
const QString kLoginValue = QStringLiteral("Login");
const QString kRemoteHostValue = QStringLiteral("RemoteHost");
const QString kRetPortValue = QStringLiteral("RetPort");
const QString kAchPortValue = QStringLiteral("AchPort");

QLineEdit *makeBox(QWidget *parent, const char *name, int maxLength)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setMaxLength(maxLength);
    return box;
}

QLabel *makeLabel(QWidget *parent, const char *name, const char *caption)
{
    auto *label = new QLabel(QLatin1String(caption), parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

// Leaving a box by the user's own move, not by another window taking the focus.
bool isUserLeave(const QFocusEvent *event)
{
    // Focus lost to window activation, a popup or the menu bar is ignored. Switching to another
    // application therefore neither rewrites nor validates the box.
    switch (event->reason()) {
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
    case Qt::MenuBarFocusReason:
        return false;
    default:
        return true;
    }
}

} // namespace

frmLogin::frmLogin(ArchiveHost &host, QWidget *owner)
    : QDialog(owner), m_host(host)
{
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("   Archival Module Login"));
    setModal(true);

    lblLogin = makeLabel(this, "lblLogin", "Login :");
    lblPassword = makeLabel(this, "lblPassword", "Password :");
    lblRemoteHost = makeLabel(this, "lblRemoteHost", "Remote Host :");
    lblRetPort = makeLabel(this, "lblRetPort", "Retrieval Port :");
    lblAchPort = makeLabel(this, "lblAchPort", "Archival Port :");
    txtLogin = makeBox(this, "txtLogin", 10);
    txtPassword = makeBox(this, "txtPassword", 10);
    txtPassword->setEchoMode(QLineEdit::Password);
    txtRemoteHost = makeBox(this, "txtRemoteHost", 25);
    txtRetPort = makeBox(this, "txtRetPort", 5);
    txtAchPort = makeBox(this, "txtAchPort", 5);

    imgLogo = new QLabel(this);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    fraWarning = new QGroupBox(QStringLiteral("Warning"), this);
    fraWarning->setObjectName(QStringLiteral("fraWarning"));
    lblWarning = new QLabel(QString(), fraWarning);
    lblWarning->setObjectName(QStringLiteral("lblWarning"));
    lblWarning->setWordWrap(true);
    (new QVBoxLayout(fraWarning))->addWidget(lblWarning);

    const DialogButtons foot = makeDialogButtons(this);
    cmdOK = foot.confirm;
    // OK starts disabled. fnEnableLoginOK enables it once every box holds non-blank text and no
    // exchange runs.
    cmdOK->setEnabled(false);
    cmdCancel = foot.cancel;

    auto *grid = new QGridLayout;
    const QList<QPair<QLabel *, QLineEdit *>> rows = {{lblLogin, txtLogin},
                                                      {lblPassword, txtPassword},
                                                      {lblRemoteHost, txtRemoteHost},
                                                      {lblRetPort, txtRetPort},
                                                      {lblAchPort, txtAchPort}};
    for (int r = 0; r < rows.size(); ++r) {
        grid->addWidget(rows[r].first, r, 0);
        grid->addWidget(rows[r].second, r, 1);
    }
    auto *buttons = foot.row;
    auto *top = new QHBoxLayout;
    top->addWidget(imgLogo);
    top->addLayout(grid);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(fraWarning);
    layout->addLayout(buttons);
    setTabOrder(txtLogin, txtPassword);
    setTabOrder(txtPassword, txtRemoteHost);
    setTabOrder(txtRemoteHost, txtRetPort);
    setTabOrder(txtRetPort, txtAchPort);

    sckLogin = new QTcpSocket(this);
    sckLogin->setObjectName(QStringLiteral("sckLogin"));
    tmrLogin = new QTimer(this);
    tmrLogin->setObjectName(QStringLiteral("tmrLogin"));
    // The line is built on the socket and timer, and its signals drive the slots below. A reply it
    // cannot use goes straight to fnRefuse with the text the signal carries.
    m_line = new archive::ExchangeLine(sckLogin, tmrLogin, this);
    connect(m_line, &archive::ExchangeLine::ticked, this, &frmLogin::tmrLogin_Timer);
    connect(m_line, &archive::ExchangeLine::connected, this, &frmLogin::sckLogin_Connect);
    connect(m_line, &archive::ExchangeLine::replyReceived, this, &frmLogin::sckLogin_Reply);
    connect(m_line, &archive::ExchangeLine::lost, this, &frmLogin::sckLogin_Lost);
    connect(m_line, &archive::ExchangeLine::replyUnusable, this, &frmLogin::fnRefuse);

    // Every box is watched for focus-out, and every edit re-evaluates OK.
    for (QLineEdit *box : {txtLogin, txtPassword, txtRemoteHost, txtRetPort, txtAchPort}) {
        box->installEventFilter(this);
        connect(box, &QLineEdit::textChanged, this, &frmLogin::fnEnableLoginOK);
    }
    connect(cmdOK, &QPushButton::clicked, this, &frmLogin::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmLogin::cmdCancel_Click);

    // Called last, because it fills boxes that must already exist.
    Form_Load();
}

frmLogin::~frmLogin()
{
    // The exchange steps set the hourglass pointer. If the dialog is destroyed mid-exchange, the
    // pointer is reset here.
    if (isExchangeRunning())
        screen::setMousePointer(screen::Default);
}

void frmLogin::Form_Load()
{
    // Without the application key the boxes stay empty. Otherwise the stored values fill them,
    // trimmed. The password box is never filled.
    if (!registry::keyExists(registry::Hive::LocalMachine, registry::kAppKey))
        return;
    txtLogin->setText(registry::appValue(kLoginValue).trimmed());
    txtRemoteHost->setText(registry::appValue(kRemoteHostValue).trimmed());
    txtRetPort->setText(registry::appValue(kRetPortValue).trimmed());
    txtAchPort->setText(registry::appValue(kAchPortValue).trimmed());
}

void frmLogin::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // On every show, the login box gets the focus with its text trimmed and selected, so typing
    // replaces it.
    txtLogin->setFocus();
    txtLogin->setText(txtLogin->text().trimmed());
    txtLogin->selectAll();
}

void frmLogin::fnEnableLoginOK()
{
    bool filled = true;
    // Blank-only text counts as empty: a port of three spaces keeps OK disabled.
    for (const QLineEdit *box : {txtLogin, txtPassword, txtRemoteHost, txtRetPort, txtAchPort})
        filled = filled && !box->text().trimmed().isEmpty();
    // OK stays disabled while LoginState is not Idle, so a second click cannot start a second
    // exchange.
    cmdOK->setEnabled(filled && !isExchangeRunning());
}

bool frmLogin::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut && isUserLeave(static_cast<QFocusEvent *>(event))) {
        if (watched == txtLogin || watched == txtRemoteHost) {
            auto *box = static_cast<QLineEdit *>(watched);
            // Login and host are rewritten in the same normalised form that fnRememberSettings
            // stores.
            box->setText(normalisedEntry(box->text()));
        } else if (watched == txtRetPort || watched == txtAchPort) {
            // Checked once the focus has settled: a box shown inside a focus change would
            // fight it, and the text must stay selected afterwards. Going to Cancel checks
            // nothing.
            auto *box = static_cast<QLineEdit *>(watched);
            // Queued, so the check runs after the focus change has finished. At that point
            // focusWidget tells where the user went.
            QMetaObject::invokeMethod(this, [this, box] {
                if (QApplication::focusWidget() != cmdCancel)
                    fnValidatePort(box);
            }, Qt::QueuedConnection);
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool frmLogin::fnValidatePort(QLineEdit *box)
{
    box->setText(box->text().trimmed());
    const PortCheck check = checkPort(box->text());
    // An empty box passes here. fnEnableLoginOK already keeps OK disabled until the box has text.
    if (check == PortCheck::Valid || check == PortCheck::Empty)
        return true;
    // The message depends on the kind of fault. The box is then selected and focused so the user
    // can correct it.
    dialogs::showError(check == PortCheck::NotNumeric ? msg::kPortNotNumeric : msg::kPortOutOfRange, this);
    box->selectAll();
    box->setFocus();
    return false;
}

bool frmLogin::fnRefuseComma(QLineEdit *box, const QString &what)
{
    // Tested on the trimmed text, the same text that is sent.
    if (!hasComma(box->text().trimmed()))
        return false;
    dialogs::showError(msg::commaRefused(what), this);
    box->selectAll();
    box->setFocus();
    return true;
}

bool frmLogin::fnRefuseForWire(QLineEdit *box, const QString &what)
{
    const QString refusal = wireRefusal(what, box->text().trimmed());
    // An empty refusal means the text can go on the wire. Any other text is shown as the error.
    if (refusal.isEmpty())
        return false;
    dialogs::showError(refusal, this);
    box->selectAll();
    box->setFocus();
    return true;
}

void frmLogin::cmdOK_Click()
{
    // A public slot, so it guards itself: a call during an exchange or with OK disabled does
    // nothing.
    if (isExchangeRunning() || !cmdOK->isEnabled())
        return;
    // The password is the message's last field, so the server splits at the first comma and a
    // comma in it (as in any scrambled password) shifts nothing; one in the login would.
    if (fnRefuseComma(txtLogin, QStringLiteral("Login")))
        return;
    // Both go on the wire one byte a character; the password is scrambled from its bytes.
    if (fnRefuseForWire(txtLogin, QStringLiteral("Login")) || fnRefuseForWire(txtPassword, QStringLiteral("Password")))
        return;
    // Both ports are checked again, because a box may never have been left. The first bad port
    // stops the click with the focus on it.
    if (!fnValidatePort(txtRetPort) || !fnValidatePort(txtAchPort))
        return;

    screen::setMousePointer(screen::Hourglass);
    // LoginState changes before fnEnableLoginOK runs, which is why that call now disables OK.
    arm(ConnectStep, archiveTimings().stepMs);
    fnEnableLoginOK();
}

void frmLogin::cmdCancel_Click()
{
    // Stopping first closes the line and returns to Idle before the dialog is rejected.
    fnStopExchange();
    reject();
}

void frmLogin::arm(int state, int ms)
{
    // The state is set before arming, so the tick that follows runs this step.
    LoginState = state;
    m_line->arm(ms);
}

void frmLogin::fnStopExchange()
{
    m_line->close();
    LoginState = Idle;
    screen::setMousePointer(screen::Default);
    fnEnableLoginOK();
}

void frmLogin::tmrLogin_Timer()
{
    const ArchiveTimings &t = archiveTimings();
    // Each tick runs the step armed last. A tick that finds a wait state means the wait ran out.
    switch (LoginState) {
    case ConnectStep:
        // ConnectionWait is armed before connecting, so the wait runs during the attempt. If the
        // connection comes first, sckLogin_Connect re-arms to SendLoginStep.
        arm(ConnectionWait, t.waitMs);
        m_line->connectTo(txtRemoteHost->text().trimmed(), portNumber(txtRetPort->text()));
        break;
    case ConnectionWait:
        fnStopExchange();
        dialogs::showError(msg::kRequestServerUnreachable, this);
        break;
    case SendLoginStep: {
        screen::setMousePointer(screen::Hourglass);
        const QString login = txtLogin->text().trimmed();
        const QByteArray password = toWire(txtPassword->text().trimmed());
        // The login is normalised only for the administrator comparison. The message carries the
        // trimmed login as typed. Only the administrator's password goes unscrambled; every other
        // password passes through fnEncryptPwd.
        const bool administrator = normalisedEntry(login) == reservedAdministratorLogin();
        // The accepted replies are set and ReplyWait is armed before sending, so a reply is
        // matched however soon it comes.
        m_line->expectReply({reply::LoginOk, reply::LoginInvalid, reply::LoginExist});
        arm(ReplyWait, t.waitMs);
        m_line->send(loginAttemptMessage(login, administrator ? password : fnEncryptPwd(password)));
        break;
    }
    case ReplyWait:
        fnStopExchange();
        dialogs::showError(msg::kNetworkErrors, this);
        break;
    // Reached after LoginOk. The index details are asked for on the same connection.
    case IndexDetailsStep:
        screen::setMousePointer(screen::Hourglass);
        m_line->expectReply({reply::IndexDetails});
        arm(ReplyWait, t.waitMs);
        m_line->send(indexDetailsRequest());
        break;
    default:
        break;
    }
}

void frmLogin::sckLogin_Connect()
{
    // A connection reported in any other state is ignored.
    if (LoginState == ConnectionWait)
        arm(SendLoginStep, archiveTimings().stepMs);
}

void frmLogin::sckLogin_Lost()
{
    // A loss while waiting is reported by stage. In any other state it is ignored.
    if (LoginState == ConnectionWait) {
        fnStopExchange();
        dialogs::showError(msg::kRequestServerUnreachable, this);
    } else if (LoginState == ReplyWait) {
        fnStopExchange();
        dialogs::showError(msg::kNetworkErrors, this);
    }
}

void frmLogin::sckLogin_Reply(const QByteArray &replyText)
{
    // Outside ReplyWait no rule is looked up. Any reply then falls to the last branch and is
    // refused as unexpected.
    const ReplyRule *rule = LoginState == ReplyWait ? recognise(replyText, m_line->acceptedReplies()) : nullptr;
    if (rule && rule->text == reply::LoginOk.text) {
        // Kept aside: nothing of the login counts until the index details have come too.
        m_granted = parseLoginRights(restAfter(replyText, *rule));
        // Captured here and copied into modTCP only by fnCompleteLogin.
        m_pendingHost = txtRemoteHost->text().trimmed();
        m_pendingRetPort = txtRetPort->text().trimmed();
        m_pendingAchPort = txtAchPort->text().trimmed();
        arm(IndexDetailsStep, archiveTimings().stepMs);
    } else if (rule && rule->text == reply::IndexDetails.text) {
        fnCompleteLogin(replyText);
    } else if (rule && rule->text == reply::LoginInvalid.text) {
        fnRefuse(msg::kInvalidLogin);
    } else if (rule && rule->text == reply::LoginExist.text) {
        fnRefuse(msg::kUserLoggedIn);
    } else {
        // The server's own text is shown on a second line under the generic message.
        fnRefuse(msg::twoLines(msg::kUnexpectedReply, serverText(replyText)));
    }
}

void frmLogin::fnRefuse(const QString &message)
{
    // The focus is put on the login box first, so the user can retry straight after the message.
    txtLogin->setFocus();
    txtLogin->selectAll();
    fnStopExchange();
    dialogs::showError(message, this);
}

void frmLogin::fnCompleteLogin(const QByteArray &replyText)
{
    const QString rest = restAfter(replyText, reply::IndexDetails);
    const IndexDetails details = parseIndexDetails(rest);
    // An index field absent from the reply leaves the current modVars value unchanged.
    if (details.parm1Label)
        modVars.Parm1Label = *details.parm1Label;
    if (details.parm1MaxLen)
        modVars.Parm1MaxLen = *details.parm1MaxLen;
    if (details.parm2Label)
        modVars.Parm2Label = *details.parm2Label;
    if (details.parm2MaxLen)
        modVars.Parm2MaxLen = *details.parm2MaxLen;
    modTCP.RemoteHost = m_pendingHost;
    modTCP.RetPort = m_pendingRetPort;
    modTCP.AchPort = m_pendingAchPort;

    // The exchange is over; the password change opens a connection of its own.
    m_line->close();
    // Completing is not Idle, so OK stays disabled while the password window may be open.
    LoginState = Completing;
    if (txtPassword->text().trimmed() == initialPasswordPlaceholder()) {
        screen::setMousePointer(screen::Default);
        frmPassword passwordWindow(*this, nullptr);
        dialogs::provider().showModal(&passwordWindow);
        screen::setMousePointer(screen::Hourglass);
    }

    // The settings are stored before the exchange stops. Both warnings come after fnStopExchange,
    // with the default pointer, and neither stops the login.
    const Status remembered = fnRememberSettings();
    fnStopExchange();
    if (rest.isEmpty())
        dialogs::showError(msg::kNoIndexParameters, this);
    if (!remembered)
        dialogs::showError(msg::twoLines(msg::kLoginNotRemembered, remembered.error()), this);

    // The user is logged in: rights and the marker appear together.
    modVars.RightRetrieve = modVars.RightRetrieve || m_granted.retrieve;
    modVars.RightArchive = modVars.RightArchive || m_granted.archive;
    // The panel shows the login in its normalised form, the form just stored.
    m_host.setLoginPanelText(normalisedEntry(txtLogin->text()));
    accept();
}

Status frmLogin::fnRememberSettings()
{
    const QList<QPair<QLineEdit *, QString>> values = {{txtLogin, kLoginValue},
                                                       {txtRemoteHost, kRemoteHostValue},
                                                       {txtRetPort, kRetPortValue},
                                                       {txtAchPort, kAchPortValue}};
    // Each box is normalised on screen as well as in the store. The order is login, host, then
    // ports, so a failed write leaves the later values unwritten.
    for (const auto &[box, name] : values) {
        box->setText(normalisedEntry(box->text()));
        // A store that cannot be written leaves the rest unwritten; the login still completes.
        if (Status stored = registry::setAppValue(name, box->text()); !stored)
            return stored;
    }
    // A default Status is the success value that fnCompleteLogin tests for.
    return {};
}

// The meta-object code is built with this file, so linking the class pulls in nothing else.
#include "moc_frmLogin.cpp"
