/*
 * Builds a modal dialog where a new password is typed twice and, on Save, sent in one exchange to
 * the archive server on the retrieval port. Control runs through a small state machine held in
 * PwdState. cmdSave_Click arms ConnectStep. Each ticked signal from the ExchangeLine then advances
 * the machine: ConnectStep connects and waits, a connection arms SendStep, and SendStep sends the
 * scrambled password with the login name read from the frmLogin passed in. Timeouts, lost
 * connections and unusable replies end the run through fnStopExchange. Any reply closes the
 * dialog, and it closes Accepted only when the server confirms the change.
 */
#include "archive/frmPassword.h"
#include "platform/DialogButtons.h"

#include "common/modVars.h"
#include "archive/ArchiveInput.h"
#include "archive/ArchiveMessages.h"
#include "archive/ArchiveProtocol.h"
#include "archive/ArchiveTimings.h"
#include "archive/ExchangeLine.h"
#include "archive/PasswordScrambler.h"
#include "archive/WireText.h"
#include "archive/frmLogin.h"
#include "platform/Dialogs.h"
#include "platform/Screen.h"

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
// Applied to both password boxes through setMaxLength, so neither box takes more than ten
// characters.
constexpr int kPasswordMaxLength = 10;
}

frmPassword::frmPassword(frmLogin &login, QWidget *owner)
    : QDialog(owner), m_login(login)
{
    setObjectName(QStringLiteral("frmPassword"));
    setWindowTitle(QStringLiteral("   Change Password"));
    setModal(true);

    fraCriteria = new QGroupBox(this);
    fraCriteria->setObjectName(QStringLiteral("fraCriteria"));
    lblCriteria = new QLabel(QStringLiteral("Enter New Password"), fraCriteria);
    lblCriteria->setObjectName(QStringLiteral("lblCriteria"));
    lblPwd = new QLabel(QStringLiteral("Password :"), fraCriteria);
    lblPwd->setObjectName(QStringLiteral("lblPwd"));
    lblPwd1 = new QLabel(QStringLiteral("Confirm Password :"), fraCriteria);
    lblPwd1->setObjectName(QStringLiteral("lblPwd1"));
    txtPwd1 = new QLineEdit(fraCriteria);
    txtPwd1->setObjectName(QStringLiteral("txtPwd1"));
    txtPwd2 = new QLineEdit(fraCriteria);
    txtPwd2->setObjectName(QStringLiteral("txtPwd2"));
    // Both boxes get the same limit, the same hidden echo and the same textChanged hook, so an
    // edit in either one re-evaluates whether Save may be enabled.
    for (QLineEdit *box : {txtPwd1, txtPwd2}) {
        box->setMaxLength(kPasswordMaxLength);
        box->setEchoMode(QLineEdit::Password);
        connect(box, &QLineEdit::textChanged, this, &frmPassword::fnEnableSave);
    }
    setTabOrder(txtPwd1, txtPwd2);

    auto *grid = new QGridLayout(fraCriteria);
    grid->addWidget(lblCriteria, 0, 0, 1, 2);
    grid->addWidget(lblPwd, 1, 0);
    grid->addWidget(txtPwd1, 1, 1);
    grid->addWidget(lblPwd1, 2, 0);
    grid->addWidget(txtPwd2, 2, 1);

    const DialogButtons foot = makeDialogButtons(this, QStringLiteral("&Save"), QStringLiteral("cmdSave"));
    cmdSave = foot.confirm;
    cmdSave->setDefault(false);   // Enter does not save a password by itself
    // Save starts disabled because both boxes start empty; fnEnableSave is the only place that
    // turns it on.
    cmdSave->setEnabled(false);
    cmdCancel = foot.cancel;
    connect(cmdSave, &QPushButton::clicked, this, &frmPassword::cmdSave_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmPassword::cmdCancel_Click);

    auto *buttons = foot.row;
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(fraCriteria);
    layout->addLayout(buttons);

    sckPwd = new QTcpSocket(this);
    sckPwd->setObjectName(QStringLiteral("sckPwd"));
    tmrPwd = new QTimer(this);
    tmrPwd->setObjectName(QStringLiteral("tmrPwd"));
    // The ExchangeLine owns the use of the socket and the timer, so every step of the exchange
    // reaches this dialog through the signals connected below.
    m_line = new archive::ExchangeLine(sckPwd, tmrPwd, this);
    connect(m_line, &archive::ExchangeLine::ticked, this, &frmPassword::tmrPwd_Timer);
    connect(m_line, &archive::ExchangeLine::connected, this, &frmPassword::sckPwd_Connect);
    connect(m_line, &archive::ExchangeLine::replyReceived, this, &frmPassword::sckPwd_Reply);
    connect(m_line, &archive::ExchangeLine::lost, this, &frmPassword::sckPwd_Lost);
    // The exchange is stopped before the error box opens, so the pointer is already reset and Save
    // already re-enabled while the box blocks.
    connect(m_line, &archive::ExchangeLine::replyUnusable, this, [this](const QString &message) {
        fnStopExchange();
        dialogs::showError(message, this);
    });

    // The retrieval port serves this exchange, as it serves the login.
    m_remoteHost = modTCP.RemoteHost.trimmed();
    // Host and port are read once, at construction, so later changes to modTCP do not reach this
    // dialog's exchange.
    m_retPort = portNumber(modTCP.RetPort);
}

frmPassword::~frmPassword()
{
    // A dialog destroyed in the middle of an exchange would otherwise leave the hourglass that
    // cmdSave_Click set.
    if (PwdState != Idle)
        screen::setMousePointer(screen::Default);
}

void frmPassword::fnEnableSave()
{
    // The text is trimmed, so boxes holding only spaces count as empty. Any state other than Idle
    // also keeps Save disabled, so a second exchange cannot start while one runs.
    cmdSave->setEnabled(PwdState == Idle && !txtPwd1->text().trimmed().isEmpty()
                        && !txtPwd2->text().trimmed().isEmpty());
}

void frmPassword::cmdSave_Click()
{
    // This slot is public, so the guard also stops calls that do not come from the button: nothing
    // happens while a run is under way or while Save is disabled.
    if (PwdState != Idle || !cmdSave->isEnabled())
        return;
    // Only trimmed text is compared, so "abc " and "abc" match; the trimmed form is also the one
    // that is sent.
    if (txtPwd1->text().trimmed() != txtPwd2->text().trimmed()) {
        dialogs::showError(msg::kPasswordsDiffer, this);
        return;
    }
    // The scrambler works on the password's bytes: one the wire cannot carry would become
    // "?", and another password with a "?" there would then be the same.
    if (const QString refusal = wireRefusal(QStringLiteral("Password"), txtPwd1->text().trimmed()); !refusal.isEmpty()) {
        dialogs::showError(refusal, this);
        txtPwd1->setFocus();
        txtPwd1->selectAll();
        return;
    }
    screen::setMousePointer(screen::Hourglass);
    // No connection is made here. arm only sets the state and starts the timer; the connect
    // happens on the first tick, in tmrPwd_Timer.
    arm(ConnectStep, archiveTimings().stepMs);
    // This call comes after arm, so the new non-Idle state disables Save.
    fnEnableSave();
}

void frmPassword::cmdCancel_Click()
{
    fnStopExchange();
    reject();
}

void frmPassword::arm(int state, int ms)
{
    PwdState = state;
    m_line->arm(ms);
}

void frmPassword::fnStopExchange()
{
    m_line->close();
    // Back at Idle, any connect, reply or lost signal that arrives later fails the state checks in
    // the slots below.
    PwdState = Idle;
    screen::setMousePointer(screen::Default);
    fnEnableSave();
}

void frmPassword::tmrPwd_Timer()
{
    const ArchiveTimings &t = archiveTimings();
    switch (PwdState) {
    case ConnectStep:
        // The wait is armed before the connect call, so a connection that never comes lands on the
        // ConnectionWait case below when the timer fires.
        arm(ConnectionWait, t.waitMs);
        m_line->connectTo(m_remoteHost, m_retPort);
        break;
    case SendStep: {
        // The new password always travels scrambled, whatever the login name.
        const QString login = m_login.txtLogin->text().trimmed();
        // The expected reply is set before sending, so sckPwd_Reply checks whatever arrives
        // against PwdChgCompleted.
        m_line->expectReply({reply::PwdChgCompleted});
        arm(ReplyWait, t.waitMs);
        // The trimmed password is turned into wire bytes and scrambled, and only then placed in
        // the message beside the trimmed login name.
        m_line->send(passwordChangeMessage(login, fnEncryptPwd(toWire(txtPwd1->text().trimmed()))));
        break;
    }
    // A tick in either wait state means the timeout ran out before the connection or the reply
    // came.
    case ConnectionWait:
        fnStopExchange();
        dialogs::showError(msg::kServerUnreachable, this);
        break;
    case ReplyWait:
        fnStopExchange();
        dialogs::showError(msg::kNetworkErrors, this);
        break;
    default:
        break;
    }
}

void frmPassword::sckPwd_Connect()
{
    // A connection reported in any other state is ignored, for example one that arrives after a
    // timeout has already stopped the exchange.
    if (PwdState == ConnectionWait)
        arm(SendStep, archiveTimings().stepMs);
}

void frmPassword::sckPwd_Lost()
{
    // A connection lost while Idle, or between steps, shows nothing.
    if (PwdState == ConnectionWait) {
        fnStopExchange();
        dialogs::showError(msg::kServerUnreachable, this);
    } else if (PwdState == ReplyWait) {
        fnStopExchange();
        dialogs::showError(msg::kNetworkErrors, this);
    }
}

void frmPassword::sckPwd_Reply(const QByteArray &replyText)
{
    // A reply that arrives outside ReplyWait counts as a failure even when its text matches.
    const bool changed = PwdState == ReplyWait && recognise(replyText, m_line->acceptedReplies());
    fnStopExchange();
    if (changed)
        dialogs::showInformation(msg::kPasswordChanged, this);
    else
        dialogs::showError(msg::twoLines(msg::kUnexpectedReply, serverText(replyText)), this);
    // The error path closes the dialog too, Rejected, instead of leaving it open for another try.
    done(changed ? QDialog::Accepted : QDialog::Rejected);
}

// The meta-object code is built with this file, so linking the class pulls in nothing else.
#include "moc_frmPassword.cpp"
