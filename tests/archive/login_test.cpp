/*
 * Drives the archive login dialog and the password change it can force against the fixture's local
 * test server, and checks what each outcome leaves behind. Each test queues handlers for the modal
 * dialogs and answers for the message boxes, in the order the program shows them. It then opens
 * the dialog through the Archive menu command, which returns only once the dialog has closed. The
 * handlers fill the boxes and press buttons. The test then compares the server's recorded requests
 * and connections, the shared modVars and modTCP, the host's login panel and the settings store;
 * SetUp empties modTCP and the settings and registers JDOE, and TearDown puts the settings back.
 */
#include "ArchiveFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include "archive/ArchiveMessages.h"
#include "archive/PasswordScrambler.h"
#include "archive/frmLogin.h"
#include "archive/frmPassword.h"
#include "platform/Registry.h"
#include "support/FullDisk.h"
#include "support/HungListener.h"

#include <QApplication>
#include <QFileInfo>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>

using namespace archive;
using dialogs::Answer;
using dialogs::Icon;

namespace {

// Sends a focus-out straight to the box, as if the user had tabbed away, so the dialog's leave
// handling (the login trimmed and uppercased, a port box checked) runs without the window having
// to hold real focus.
void leave(QLineEdit *box)
{
    QFocusEvent event(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(box, &event);
}

} // namespace

class Login : public ArchiveFixture {
protected:
    void SetUp() override
    {
        ArchiveFixture::SetUp();
        // Nothing of a login is known until one completes.
        modTCP = ModTCP{};
        // Values remembered by an earlier test would otherwise prefill the dialog, since the
        // dialog reads the login, host and ports from the settings store when it is built.
        clearSettings();
        // JDOE gets both rights; as the tests show, ACHVIEW sets RightRetrieve and ACHUPD sets
        // RightArchive, so VERIDI below, with ACHVIEW alone, may retrieve but not archive.
        server.addUser("JDOE", "secret", {"ACHVIEW", "ACHUPD"});
        // Pairs of label and length: this reply ends as Parm1Label "Case No", Parm1MaxLen "8",
        // Parm2Label "Year" and Parm2MaxLen "4".
        server.setIndexDetails("Case No,8,Year,4");
    }

    void TearDown() override
    {
        // Tests of one process share the settings store; leave it as found.
        restoreSettings();
        ArchiveFixture::TearDown();
    }

    // Fills every box with a working value, the host on the loopback address and both ports of the
    // fixture's server, so a test changes only the box it studies. Setting the text does not leave
    // the box, so no trimming or uppercasing happens here.
    void fill(frmLogin *d, const QString &login, const QString &password)
    {
        d->txtLogin->setText(login);
        d->txtPassword->setText(password);
        d->txtRemoteHost->setText(QStringLiteral("127.0.0.1"));
        d->txtRetPort->setText(QString::number(server.retrievalPort()));
        d->txtAchPort->setText(QString::number(server.archivePort()));
    }

    // Scripts the login dialog to be handed to drive when it is shown.
    void queueLogin(const std::function<int(frmLogin *)> &drive)
    {
        // A modal that is not the login dialog fails the test and is rejected, so the run goes on
        // rather than waiting on a window nobody drives; the value returned becomes the dialog's
        // result.
        script.onModal([drive](QDialog *d) {
            auto *login = qobject_cast<frmLogin *>(d);
            EXPECT_TRUE(login);
            return login ? drive(login) : int(QDialog::Rejected);
        });
    }

    // Shows the login dialog through Archive, Log In and hands it to drive.
    void showLogin(const std::function<int(frmLogin *)> &drive)
    {
        // The handler must be queued before the click: the menu command shows the dialog modally
        // and does not return until a handler has closed it.
        queueLogin(drive);
        commands.mnuArchLogin_Click();
    }

    // Presses OK and waits until the exchange has ended (the dialog may stay open).
    static void pressOK(frmLogin *d)
    {
        d->cmdOK->click();
        // A click returns while the exchange is still running, so events must be processed for the
        // reply to arrive.
        spinUntil([d] { return !d->isExchangeRunning(); });
    }

    // Builds the expected first request: attempt("JDOE", p) is "LOGIN ATTEMPT - JDOE," followed by
    // p, where p is already in the form the program sends, scrambled or as typed.
    static QByteArray attempt(const QByteArray &login, const QByteArray &password)
    {
        return "LOGIN ATTEMPT - " + login + ',' + password;
    }

    QString leaveLockOfEndedRun(const QByteArray &achId, const QByteArray &login);

    // What a refused, failed or cancelled login must leave: no rights, nothing ever written to the
    // login panel and no remote host recorded. The last check holds only because SetUp empties
    // modTCP first.
    void expectNotLoggedIn()
    {
        EXPECT_FALSE(modVars.RightRetrieve);
        EXPECT_FALSE(modVars.RightArchive);
        EXPECT_TRUE(host.loginPanelText().isEmpty());
        EXPECT_TRUE(host.loginPanelWrites.isEmpty());
        EXPECT_TRUE(modTCP.RemoteHost.isEmpty());
    }
};

TEST_F(Login, RightsIndexDetailsAndTheMarkerArriveTogether)
{
    server.setReplySplit(4, 60);   // every reply cut inside its keyword
    showLogin([this](frmLogin *d) {
        EXPECT_EQ(d->windowTitle(), "   Archival Module Login");
        // OK waits for both a login and a password.
        EXPECT_FALSE(d->cmdOK->isEnabled());
        fill(d, QStringLiteral(" jdoe "), QStringLiteral("secret"));
        // Leaving the box trims and uppercases it, so " jdoe " becomes "JDOE".
        leave(d->txtLogin);
        EXPECT_EQ(d->txtLogin->text(), "JDOE");
        EXPECT_TRUE(d->cmdOK->isEnabled());
        // This time OK completes the login and closes the dialog, which ends the modal run.
        return driveModal(d, [d] { d->cmdOK->click(); });
    });

    // The password goes out scrambled, then the index details are asked for, both on one
    // connection.
    EXPECT_EQ(server.requests(), (QList<QByteArray>{attempt("JDOE", fnEncryptPwd("secret")), "REQ INDEX DETAILS"}));
    EXPECT_EQ(server.connections().size(), 1);
    // The panel is written once, and by then both rights are already set, so no login name is
    // shown before its rights.
    EXPECT_EQ(host.loginPanelWrites, QStringList{"JDOE"});
    EXPECT_EQ(host.rightsWhenPanelSet, (QList<QPair<bool, bool>>{{true, true}}));
    EXPECT_EQ(modVars.Parm1Label, "Case No");
    EXPECT_EQ(modVars.Parm1MaxLen, "8");
    EXPECT_EQ(modVars.Parm2Label, "Year");
    EXPECT_EQ(modVars.Parm2MaxLen, "4");
    EXPECT_EQ(modTCP.RemoteHost, "127.0.0.1");
    EXPECT_EQ(modTCP.RetPort, QString::number(server.retrievalPort()));
    EXPECT_EQ(modTCP.AchPort, QString::number(server.archivePort()));
    // The login, host and both ports are remembered for the next dialog.
    EXPECT_EQ(registry::appValue("Login"), "JDOE");
    EXPECT_EQ(registry::appValue("RemoteHost"), "127.0.0.1");
    EXPECT_EQ(registry::appValue("RetPort"), QString::number(server.retrievalPort()));
    EXPECT_EQ(registry::appValue("AchPort"), QString::number(server.archivePort()));
    // The raw store file is searched for the typed password, whatever key it might sit under.
    QFile store(registry::storePath());
    ASSERT_TRUE(store.open(QIODevice::ReadOnly));
    EXPECT_FALSE(store.readAll().contains("secret")) << "the password is never remembered";
    EXPECT_TRUE(script.shownMessages().empty());
}

TEST_F(Login, NothingCountsUntilTheIndexDetailsHaveCome)
{
    shortWaits();
    // The login is accepted but the index details never come; waiting for them ends in a network
    // error, and the login does not count.
    server.overrideReply("REQ INDEX DETAILS", ArchiveTestServer::Reply::silence());
    script.answerMessage(Answer::OK);
    showLogin([this](frmLogin *d) {
        fill(d, QStringLiteral("JDOE"), QStringLiteral("secret"));
        pressOK(d);
        EXPECT_TRUE(d->cmdOK->isEnabled()) << "the dialog stays open for another try";
        return driveModal(d, [d] { d->cmdCancel->click(); });
    });
    EXPECT_EQ(messageTexts(), QStringList{msg::kNetworkErrors});
    // Neither rights nor panel text nor host survive the half-finished exchange.
    expectNotLoggedIn();
}

TEST_F(Login, RefusalsKeepTheDialogOpen)
{
    struct Case {
        QByteArray reply;
        QString message;
    };
    // Each reply is judged by its start and its case: "LOGIN INVALID FOR JDOE" is still a refusal,
    // while "login ok" in lower case, a greeting or index details in place of the login reply are
    // unexpected and quoted after a line break.
    const std::vector<Case> cases = {
        {"LOGIN INVALID", msg::kInvalidLogin},
        {"LOGIN INVALID FOR JDOE", msg::kInvalidLogin},
        {"LOGIN EXIST", msg::kUserLoggedIn},
        {"WELCOME", msg::kUnexpectedReply + "\nWELCOME"},
        {"INDEX DETAILS - A,1,B,2", msg::kUnexpectedReply + "\nINDEX DETAILS - A,1,B,2"},
        {"login ok - ACHVIEW", msg::kUnexpectedReply + "\nlogin ok - ACHVIEW"},
    };
    for (const Case &c : cases) {
        // Each override serves one attempt, so the six replies are handed out in order, one per
        // press of OK, and each refusal shows one message that needs an answer.
        server.overrideReply("LOGIN ATTEMPT - ", ArchiveTestServer::Reply::text(c.reply), 1);
        script.answerMessage(Answer::OK);
    }
    showLogin([&](frmLogin *d) {
        fill(d, QStringLiteral("JDOE"), QStringLiteral("secret"));
        for (const Case &c : cases) {
            SCOPED_TRACE(c.reply.toStdString());
            pressOK(d);
            // After each refusal the message has an exclamation icon, OK is usable again and the
            // login is selected for retyping.
            EXPECT_EQ(messageTexts().last(), c.message);
            EXPECT_EQ(script.shownMessages().back().icon, Icon::Exclamation);
            EXPECT_TRUE(d->cmdOK->isEnabled());
            EXPECT_EQ(d->txtLogin->selectedText(), "JDOE");
        }
        return driveModal(d, [d] { d->cmdCancel->click(); });
    });
    EXPECT_EQ(server.connections().size(), int(cases.size())) << "every OK starts from the connection";
    expectNotLoggedIn();
}

TEST_F(Login, AdministratorPasswordTravelsAsTyped)
{
    // VERIDI's password is sent as typed, not scrambled like JDOE's.
    server.addUser("VERIDI", "adm1n", {"ACHVIEW"});
    showLogin([this](frmLogin *d) {
        fill(d, QStringLiteral(" veridi "), QStringLiteral(" adm1n "));
        return driveModal(d, [d] { d->cmdOK->click(); });
    });
    // Both fields reach the server trimmed, and the login keeps its lower case on the wire, yet
    // the panel shows it uppercased.
    EXPECT_EQ(server.requests().front(), attempt("veridi", "adm1n"));
    EXPECT_EQ(host.loginPanelText(), "VERIDI");
    EXPECT_TRUE(modVars.RightRetrieve);
    EXPECT_FALSE(modVars.RightArchive);
}

TEST_F(Login, ScrambledPasswordsWithZeroBytesAndCommasTravelWhole)
{
    // "ABA" scrambles to bytes holding a zero, "ABU" to bytes holding a comma.
    for (const QByteArray &password : {QByteArray("ABA"), QByteArray("ABU")}) {
        SCOPED_TRACE(password.toStdString());
        // Each pass starts from empty shared state and an empty panel, so the panel check cannot
        // be met by the pass before.
        resetSharedState();
        host.setLoginPanelText(QString());
        server.addUser("JDOE", password, {"ACHVIEW"});
        showLogin([this, password](frmLogin *d) {
            fill(d, QStringLiteral("JDOE"), QString::fromLatin1(password));
            return driveModal(d, [d] { d->cmdOK->click(); });
        });
        // Requests of earlier passes stay recorded, so the attempt is read as the one before the
        // last.
        EXPECT_EQ(server.requests().last(), "REQ INDEX DETAILS");
        EXPECT_EQ(server.requests()[server.requests().size() - 2], attempt("JDOE", fnEncryptPwd(password)));
        EXPECT_EQ(host.loginPanelText(), "JDOE");
    }
}

// The password is the last field of its message: the server splits at the first comma, so a
// typed comma shifts nothing.
TEST_F(Login, PasswordsMayHoldCommas)
{
    // The placeholder password "~" makes the login open the change dialog first.
    server.addUser("NEWBIE", "~", {"ACHVIEW"});
    queueLogin([this](frmLogin *d) {
        fill(d, QStringLiteral("NEWBIE"), QStringLiteral("~"));
        return driveModal(d, [d] { d->cmdOK->click(); });
    });
    // The second modal is the change dialog, and both boxes get a password holding a comma.
    script.onModal([](QDialog *d) {
        auto *change = qobject_cast<frmPassword *>(d);
        change->txtPwd1->setText(QStringLiteral("a,b"));
        change->txtPwd2->setText(QStringLiteral("a,b"));
        return driveModal(d, [change] { change->cmdSave->click(); });
    });
    script.answerMessage(Answer::OK);
    commands.mnuArchLogin_Click();
    EXPECT_EQ(messageTexts(), QStringList{msg::kPasswordChanged});
    // PWD CHG - NEWBIE, then the scrambled new password; the comma inside it travels in the last
    // field.
    EXPECT_EQ(server.requests().last(), "PWD CHG - NEWBIE," + fnEncryptPwd("a,b"));
    EXPECT_EQ(server.scrambledPasswordOf("NEWBIE"), fnEncryptPwd("a,b"));

    // The next login with the new password is accepted.
    resetSharedState();
    host.setLoginPanelText(QString());
    script.clear();
    showLogin([this](frmLogin *d) {
        fill(d, QStringLiteral("NEWBIE"), QStringLiteral("a,b"));
        return driveModal(d, [d] { d->cmdOK->click(); });
    });
    EXPECT_TRUE(messageTexts().isEmpty());
    EXPECT_EQ(host.loginPanelText(), "NEWBIE");
}

TEST_F(Login, PlaceholderPasswordForcesAChangeFirst)
{
    server.addUser("NEWBIE", "~", {"ACHVIEW"});
    queueLogin([this](frmLogin *d) {
        fill(d, QStringLiteral("NEWBIE"), QStringLiteral("~"));
        return driveModal(d, [d] { d->cmdOK->click(); });
    });
    script.onModal([this](QDialog *d) {
        auto *change = qobject_cast<frmPassword *>(d);
        EXPECT_TRUE(change);
        EXPECT_EQ(change->windowTitle(), "   Change Password");
        EXPECT_EQ(change->parent(), nullptr);
        EXPECT_TRUE(host.loginPanelText().isEmpty()) << "the login completes after the change";
        // Save needs both boxes filled, and the two entries match once trimmed: "newpw " and "
        // newpw" both give "newpw", which is what is scrambled and sent.
        EXPECT_FALSE(change->cmdSave->isEnabled());
        change->txtPwd1->setText(QStringLiteral("newpw "));
        EXPECT_FALSE(change->cmdSave->isEnabled());
        change->txtPwd2->setText(QStringLiteral(" newpw"));
        EXPECT_TRUE(change->cmdSave->isEnabled());
        return driveModal(d, [change] { change->cmdSave->click(); });
    });
    script.answerMessage(Answer::OK);
    commands.mnuArchLogin_Click();

    const QByteArray change = "PWD CHG - NEWBIE," + fnEncryptPwd("newpw");
    // The change follows the login's attempt and index details, and it goes on a connection of its
    // own.
    EXPECT_EQ(server.requests(),
              (QList<QByteArray>{attempt("NEWBIE", fnEncryptPwd("~")), "REQ INDEX DETAILS", change}));
    EXPECT_EQ(server.connections().size(), 2) << "the change makes its own connection";
    EXPECT_EQ(server.scrambledPasswordOf("NEWBIE"), fnEncryptPwd("newpw"));
    ASSERT_EQ(script.shownMessages().size(), 1u);
    EXPECT_EQ(script.shownMessages()[0].text, msg::kPasswordChanged);
    // A successful change is reported with the information icon, the only message of this run.
    EXPECT_EQ(script.shownMessages()[0].icon, Icon::Information);
    EXPECT_EQ(host.loginPanelText(), "NEWBIE");
    EXPECT_EQ(registry::appValue("Login"), "NEWBIE");
}

TEST_F(Login, AFailedOrSkippedChangeDoesNotStopTheLogin)
{
    server.addUser("NEWBIE", "~", {"ACHVIEW"});
    // The first password change is answered with a reply the program does not expect.
    server.overrideReply("PWD CHG - ", ArchiveTestServer::Reply::text("PWD CHG REFUSED"), 1);
    queueLogin([this](frmLogin *d) {
        fill(d, QStringLiteral("NEWBIE"), QStringLiteral("~"));
        return driveModal(d, [d] { d->cmdOK->click(); });
    });
    script.onModal([](QDialog *d) {
        auto *change = qobject_cast<frmPassword *>(d);
        return driveModal(d, [change] {
            change->txtPwd1->setText(QStringLiteral("one"));
            change->txtPwd2->setText(QStringLiteral("two"));
            change->cmdSave->click();   // differ: refused, stays open
            // A mismatch shows the passwords-differ message and sends nothing, so the dialog stays
            // idle.
            EXPECT_EQ(change->PwdState, frmPassword::Idle);
            change->txtPwd1->setText(QStringLiteral("two"));
            change->txtPwd2->setText(QStringLiteral("two"));
            change->cmdSave->click();   // sent; the server's answer closes the window
        });
    });
    // Two messages need an answer: the mismatch and the unexpected reply.
    for (int i = 0; i < 2; ++i)
        script.answerMessage(Answer::OK);
    commands.mnuArchLogin_Click();
    EXPECT_EQ(messageTexts(), (QStringList{msg::kPasswordsDiffer, msg::kUnexpectedReply + "\nPWD CHG REFUSED"}));
    // Even after the refused change, the login completes.
    EXPECT_EQ(host.loginPanelText(), "NEWBIE");
}

TEST_F(Login, PasswordChangeTimeOutsKeepItsWindowOpen)
{
    struct Case {
        const char *what;
        std::function<void()> arrange;
        QString message;
    };
    // A closed port and a server that never answers each end the exchange with a message of their
    // own.
    const std::vector<Case> cases = {
        {"nothing listens", [] { modTCP.RetPort = QString::number(closedPort()); }, msg::kServerUnreachable},
        {"no reply", [this] { server.overrideReply("PWD CHG - ", ArchiveTestServer::Reply::silence(), 1); },
         msg::kNetworkErrors},
    };
    shortWaits();
    // The change dialog is built on a login dialog that is never shown; only its login box is
    // filled.
    frmLogin login(host, nullptr);
    login.txtLogin->setText(QStringLiteral("JDOE"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        script.clear();
        // The change connects through modTCP, and the first case spoils the retrieval port, so
        // both values are set again before every case.
        modTCP.RemoteHost = QStringLiteral("127.0.0.1");
        modTCP.RetPort = QString::number(server.retrievalPort());
        c.arrange();
        script.answerMessage(Answer::OK);
        frmPassword change(login, nullptr);
        change.txtPwd1->setText(QStringLiteral("newpw"));
        change.txtPwd2->setText(QStringLiteral("newpw"));
        change.cmdSave->click();
        EXPECT_FALSE(change.cmdSave->isEnabled()) << "no second press while the exchange runs";
        spinUntil([&change] { return change.PwdState == frmPassword::Idle; });
        EXPECT_EQ(messageTexts(), QStringList{c.message});
        EXPECT_EQ(change.result(), 0) << "still open";
        // Save is usable again, so the user can try once more.
        EXPECT_TRUE(change.cmdSave->isEnabled());
    }
}

TEST_F(Login, EmptyIndexDetailsWarnButComplete)
{
    // Earlier index details are set so the test can see which of them an empty reply keeps.
    modVars.Parm1Label = QStringLiteral("Old first");
    modVars.Parm1MaxLen = QStringLiteral("12");
    modVars.Parm2Label = QStringLiteral("Old second");
    server.setIndexDetails("");
    script.answerMessage(Answer::OK);
    showLogin([this](frmLogin *d) {
        fill(d, QStringLiteral("JDOE"), QStringLiteral("secret"));
        return driveModal(d, [d] { d->cmdOK->click(); });
    });
    // An empty reply warns and leaves the first label and length as they were, but the second
    // label ends empty, and the login still completes.
    EXPECT_EQ(messageTexts(), QStringList{msg::kNoIndexParameters});
    EXPECT_EQ(modVars.Parm1Label, "Old first");
    EXPECT_EQ(modVars.Parm1MaxLen, "12");
    EXPECT_EQ(modVars.Parm2Label, "");
    EXPECT_EQ(host.loginPanelText(), "JDOE");
}

TEST_F(Login, CommasAndBadPortsAreRefusedBeforeAnyConnection)
{
    struct Case {
        const char *what;
        std::function<void(frmLogin *)> spoil;
        QString message;
    };
    // Each case fills all boxes afresh and spoils one. Zero, 70000 and a fraction such as 80.5 are
    // out of range; only a letter makes a port not numeric.
    const std::vector<Case> cases = {
        {"comma in login", [](frmLogin *d) { d->txtLogin->setText("J,DOE"); }, msg::commaRefused("Login")},
        {"port zero", [](frmLogin *d) { d->txtAchPort->setText("0"); }, msg::kPortOutOfRange},
        {"port too large", [](frmLogin *d) { d->txtRetPort->setText("70000"); }, msg::kPortOutOfRange},
        {"port with a fraction", [](frmLogin *d) { d->txtRetPort->setText("80.5"); }, msg::kPortOutOfRange},
        {"port with a letter", [](frmLogin *d) { d->txtRetPort->setText("70x"); }, msg::kPortNotNumeric},
    };
    // One OK answer is queued per refusal.
    for (std::size_t i = 0; i < cases.size(); ++i)
        script.answerMessage(Answer::OK);
    showLogin([&](frmLogin *d) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            fill(d, QStringLiteral("JDOE"), QStringLiteral("secret"));
            c.spoil(d);
            d->cmdOK->click();
            // The refusal comes before any exchange starts, so no wait is needed.
            EXPECT_FALSE(d->isExchangeRunning());
            EXPECT_EQ(messageTexts().last(), c.message);
        }
        return driveModal(d, [d] { d->cmdCancel->click(); });
    });
    // None of the five refusals opened a connection.
    EXPECT_TRUE(server.connections().isEmpty());
    expectNotLoggedIn();
}

TEST_F(Login, LeavingAPortBoxChecksIt)
{
    frmLogin d(host, nullptr);
    struct Case {
        QString text;
        QString message;   // empty: accepted
    };
    // Empty and space-padded ports pass the check on leaving; "7a" is not numeric, while "99999"
    // and "-1" are out of range.
    const std::vector<Case> cases = {{"7001", {}}, {"", {}}, {" 80 ", {}}, {"7a", msg::kPortNotNumeric},
                                     {"99999", msg::kPortOutOfRange}, {"-1", msg::kPortOutOfRange}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        script.clear();
        // Only a refusal shows a message that needs an answer.
        if (!c.message.isEmpty())
            script.answerMessage(Answer::OK);
        d.txtAchPort->setText(c.text);
        leave(d.txtAchPort);
        QCoreApplication::processEvents();   // the check runs once the focus has moved
        EXPECT_EQ(messageTexts(), c.message.isEmpty() ? QStringList{} : QStringList{c.message});
        if (!c.message.isEmpty()) {
            // A refused port is left selected, trimmed, for retyping.
            EXPECT_EQ(d.txtAchPort->selectedText(), c.text.trimmed());
        }
    }
}

TEST_F(Login, OKIsDisabledWhileTheExchangeRuns)
{
    shortWaits();
    // The login attempt gets no answer, so the exchange stays running until it times out.
    server.overrideReply("LOGIN ATTEMPT - ", ArchiveTestServer::Reply::silence(), 1);
    script.answerMessage(Answer::OK);
    showLogin([this](frmLogin *d) {
        fill(d, QStringLiteral("JDOE"), QStringLiteral("secret"));
        d->cmdOK->click();
        EXPECT_TRUE(d->isExchangeRunning());
        EXPECT_FALSE(d->cmdOK->isEnabled());
        d->cmdOK_Click();   // even called directly, a second press starts nothing
        spinUntil([d] { return !d->isExchangeRunning(); });
        EXPECT_TRUE(d->cmdOK->isEnabled());
        return driveModal(d, [d] { d->cmdCancel->click(); });
    });
    // One connection in all shows the direct call started nothing.
    EXPECT_EQ(server.connections().size(), 1);
    EXPECT_EQ(messageTexts(), QStringList{msg::kNetworkErrors});
}

TEST_F(Login, ConnectionFailures)
{
    HungListener hung;
    ASSERT_TRUE(hung.ready());
    shortWaits();
    // A closed port and the listener's port are tried in turn as the retrieval port, and both end
    // with the same unreachable-server message.
    for (const quint16 port : {closedPort(), hung.port()}) {
        SCOPED_TRACE(port);
        // Each pass starts with an empty script and one answer for its message.
        script.clear();
        script.answerMessage(Answer::OK);
        showLogin([this, port](frmLogin *d) {
            fill(d, QStringLiteral("JDOE"), QStringLiteral("secret"));
            d->txtRetPort->setText(QString::number(port));
            pressOK(d);
            return driveModal(d, [d] { d->cmdCancel->click(); });
        });
        EXPECT_EQ(messageTexts(), QStringList{msg::kRequestServerUnreachable});
    }
    expectNotLoggedIn();
}

TEST_F(Login, RemembersEverythingButThePassword)
{
    // With nothing stored, the dialog opens blank and OK stays disabled.
    clearSettings();
    {
        frmLogin empty(host, nullptr);
        EXPECT_TRUE(empty.txtLogin->text().isEmpty());
        EXPECT_FALSE(empty.cmdOK->isEnabled());
    }
    // Stored values prefill every box but the password.
    registry::setAppValue("Login", "JDOE");
    registry::setAppValue("RemoteHost", "ARCHIVE.EXAMPLE");
    registry::setAppValue("RetPort", "7001");
    registry::setAppValue("AchPort", "7002");
    frmLogin d(host, nullptr);
    EXPECT_EQ(d.txtLogin->text(), "JDOE");
    EXPECT_EQ(d.txtRemoteHost->text(), "ARCHIVE.EXAMPLE");
    EXPECT_EQ(d.txtRetPort->text(), "7001");
    EXPECT_EQ(d.txtAchPort->text(), "7002");
    EXPECT_TRUE(d.txtPassword->text().isEmpty());
    EXPECT_FALSE(d.cmdOK->isEnabled()) << "a password is still wanted";
    d.txtPassword->setText(QStringLiteral("x"));
    EXPECT_TRUE(d.cmdOK->isEnabled());
    // The password is masked and the boxes limit their lengths: 10 for the login, 25 for the host
    // and 5 for a port.
    EXPECT_EQ(d.txtPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(d.txtLogin->maxLength(), 10);
    EXPECT_EQ(d.txtRemoteHost->maxLength(), 25);
    EXPECT_EQ(d.txtRetPort->maxLength(), 5);
}

// A login whose details cannot be remembered (a full disk) completes, and says so.
TEST_F(Login, DetailsThatCannotBeRememberedAreSaidSo)
{
    clearSettings();
    // A long entry gives the store content that a failed rewrite could lose.
    registry::setAppValue(QStringLiteral("IndexDir"), QString(100, QLatin1Char('i')));
    // The limit is set five bytes above the present store size, so the store cannot grow by the
    // login details; the limit holds until the end of the block.
    const qint64 storeSize = QFileInfo(registry::storePath()).size();
    script.answerMessage(Answer::OK);
    {
        const FileSizeLimit full(storeSize + 5);
        showLogin([this](frmLogin *d) {
            fill(d, QStringLiteral("JDOE"), QStringLiteral("secret"));
            return driveModal(d, [d] { d->cmdOK->click(); });
        });
    }
    // The message names the store's path and the system's reason.
    EXPECT_EQ(messageTexts(), QStringList{msg::twoLines(msg::kLoginNotRemembered,
                                                        "The file \"" + registry::storePath()
                                                            + "\" could not be written: File too large.")});
    EXPECT_EQ(host.loginPanelText(), "JDOE") << "logged in all the same";
    // The failed write leaves the old store whole: the long entry survives and no login is kept.
    EXPECT_EQ(registry::appValue(QStringLiteral("IndexDir")), QString(100, QLatin1Char('i'))) << "the store is whole";
    EXPECT_TRUE(registry::appValue(QStringLiteral("Login")).isEmpty());
}

// The rights of a login reply that paused past the quiet moment: what came later is the
// rest of them, not the next reply. The login fails saying so, and grants nothing.
TEST_F(Login, ARightsListThatPausedPastTheQuietMomentFailsTheLogin)
{
    // The reply is cut right after "LOGIN OK - ACHVIEW", and the rest, ",ACHUPD", comes later.
    server.setReplySplit(int(qstrlen("LOGIN OK - ACHVIEW")), 200);
    script.answerMessage(Answer::OK);
    showLogin([this](frmLogin *d) {
        fill(d, QStringLiteral("JDOE"), QStringLiteral("secret"));
        pressOK(d);
        return driveModal(d, [d] { d->cmdCancel->click(); });
    });
    ASSERT_EQ(script.shownMessages().size(), 1u);
    // The message quotes the whole reply as it came in the end.
    EXPECT_TRUE(script.shownMessages()[0].text.startsWith(msg::kReplyCutShort + "\nLOGIN OK - ACHVIEW,ACHUPD"))
        << script.shownMessages()[0].text.toStdString();
    // A reply cut short grants neither right.
    expectNotLoggedIn();
}

TEST_F(Login, ALongReplyIsShownInAFewLines)
{
    // 2 << 20 gives 2,097,152 characters after the first line.
    const QByteArray reply = "LOGIN REFUSED:\n" + QByteArray(2 << 20, 'x');
    server.overrideReply("LOGIN ATTEMPT", ArchiveTestServer::Reply::text(reply), 1);
    script.answerMessage(Answer::OK);
    showLogin([this](frmLogin *d) {
        fill(d, QStringLiteral("JDOE"), QStringLiteral("secret"));
        pressOK(d);
        // The dialog stays open after the refusal, so the handler closes it itself.
        d->reject();
        return int(QDialog::Rejected);
    });
    ASSERT_EQ(script.shownMessages().size(), 1u);
    // Only a shortened form of the reply reaches the message, starting with its first line.
    expectShortServerText(script.shownMessages()[0].text, "LOGIN REFUSED:");
}

// The login and the password go on the wire one byte a character: a character the wire
// cannot carry (it would arrive as "?", so that another password would match) and a control
// character (a second request could ride on it) are refused, naming the field and the
// character, before any connection.
TEST_F(Login, TextTheWireCannotCarryIsRefusedBeforeAnyConnection)
{
    // The password as it would have arrived: six "?".
    server.addUser("IVAN", "??????", {"ACHVIEW"});
    struct Case {
        const char *what;
        QString login;
        QString password;
        QString message;
    };
    // Each refusal names the field, the character and its code point; the character beyond the
    // basic plane counts as one character, U+1F600, not as two halves.
    const std::vector<Case> cases = {
        {"Cyrillic password", "IVAN", QStringLiteral("ЖЖЖЖЖЖ"), msg::wireCharacterRefused("Password", "Ж", "U+0416")},
        {"line break in the login", QStringLiteral("J\nDOE"), "secret", msg::wireControlRefused("Login", "U+000A")},
        {"zero in the password", "JDOE", QStringLiteral("se") + QChar(0) + QStringLiteral("cret"),
         msg::wireControlRefused("Password", "U+0000")},
        {"character beyond the basic plane", "JDOE", QString::fromUtf8("s\xF0\x9F\x98\x80"),
         msg::wireCharacterRefused("Password", QString::fromUtf8("\xF0\x9F\x98\x80"), "U+1F600")},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        script.answerMessage(Answer::OK);
    showLogin([&](frmLogin *d) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            fill(d, c.login, c.password);
            d->cmdOK->click();
            EXPECT_FALSE(d->isExchangeRunning());
            EXPECT_EQ(messageTexts().last(), c.message);
        }
        return driveModal(d, [d] { d->cmdCancel->click(); });
    });
    EXPECT_TRUE(server.connections().isEmpty()) << "nothing was sent";
    expectNotLoggedIn();
}

TEST_F(Login, ANewPasswordTheWireCannotCarryIsRefused)
{
    server.addUser("NEWBIE", "~", {"ACHVIEW"});
    // The login uses the placeholder password so that the change dialog opens.
    queueLogin([this](frmLogin *d) {
        fill(d, QStringLiteral("NEWBIE"), QStringLiteral("~"));
        return driveModal(d, [d] { d->cmdOK->click(); });
    });
    // One answer is queued, for the refused character.
    script.answerMessage(Answer::OK);
    script.onModal([](QDialog *d) {
        auto *change = qobject_cast<frmPassword *>(d);
        change->txtPwd1->setText(QStringLiteral("ЖЖ12"));
        change->txtPwd2->setText(QStringLiteral("ЖЖ12"));
        // Save refuses the Cyrillic password without starting an exchange, then Cancel closes the
        // change dialog.
        return driveModal(d, [change] {
            change->cmdSave->click();
            EXPECT_EQ(change->PwdState, frmPassword::Idle) << "no exchange starts";
            change->cmdCancel->click();
        });
    });
    commands.mnuArchLogin_Click();
    EXPECT_EQ(messageTexts(), QStringList{msg::wireCharacterRefused("Password", "Ж", "U+0416")});
    for (const QByteArray &request : server.requests())
        EXPECT_FALSE(request.startsWith("PWD CHG")) << "the password is not changed to \"??12\"";
    // The placeholder is still the account's password.
    EXPECT_EQ(server.scrambledPasswordOf("NEWBIE"), fnEncryptPwd("~"));
}

// The note a run that has ended left beside the working file: it held achId locked for login
// on this server, and left the retrieved document on disk.
QString Login::leaveLockOfEndedRun(const QByteArray &achId, const QByteArray &login)
{
    // A process that has already ended gives a process id that no running instance holds.
    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    EXPECT_TRUE(ended.waitForStarted());
    const qint64 deadPid = ended.processId();
    EXPECT_TRUE(ended.waitForFinished());
    QString error;
    // The note and the working file sit in the working folder, which must exist first.
    EXPECT_TRUE(prepareWorkingFolder(&error)) << error.toStdString();
    writeFile(workingFilePath(), "a record left on disk");
    const QString note = QFileInfo(workingFilePath()).dir().filePath(QStringLiteral("DVL_WORKING.RUN"));
    // The note holds, one per line, the process id, the record id, the login, the server host and
    // its retrieval port.
    writeFile(note, QByteArray::number(deadPid) + '\n' + achId + '\n' + login + "\n127.0.0.1\n"
                        + QByteArray::number(server.retrievalPort()));
    return note;
}

// A run that was killed while it held a record locked left the record locked on the server
// and the retrieved document on disk. The next start removes the document; the next login
// offers to give the record back and, on Yes, asks the server who holds it first: the lock
// is given back only while it is still this login's. One another user holds now is named
// and left alone, and nothing is sent.
TEST_F(Login, ALockLeftByAKilledRunIsReleasedOnlyWhileItIsStillThisLogins)
{
    // BOB is the other user who may hold the lock.
    server.addUser("BOB", "pw", {"ACHVIEW", "ACHUPD"});
    server.addDocument("A1", "P1", "P2", "x");
    struct Case {
        const char *what;
        QByteArray holder;
        bool released;
    };
    // Two passes: in one the server still records JDOE as the holder, in the other BOB holds the
    // record now.
    for (const Case &c : {Case{"still this login's", "JDOE", true}, Case{"another user's now", "BOB", false}}) {
        SCOPED_TRACE(c.what);
        script.clear();
        server.setLockedBy("A1", c.holder);
        const QString note = leaveLockOfEndedRun("A1", "JDOE");
        removeWorkingFileOfEndedRun();   // as the program does when it starts
        EXPECT_FALSE(QFileInfo::exists(workingFilePath())) << "the retrieved document does not stay on disk";

        // Requests are counted before this pass, as the server keeps those of the pass before.
        const auto requestsBefore = server.requests().size();
        // Yes answers the offer to give the record back; a lock held by someone else adds a
        // message naming them.
        script.answerMessage(Answer::Yes);
        if (!c.released)
            script.answerMessage(Answer::OK);
        queueLogin([this](frmLogin *d) {
            fill(d, QStringLiteral("JDOE"), QStringLiteral("secret"));
            return driveModal(d, [d] { d->cmdOK->click(); });
        });
        // The look-up of the holder runs in its own modal window, and the unlock in another.
        script.onModal([](QDialog *d) { return driveModal(d); });   // the look-up
        if (c.released)
            script.onModal([](QDialog *d) { return driveModal(d); });   // the unlock
        commands.mnuArchLogin_Click();

        EXPECT_EQ(host.loginPanelText(), "JDOE");
        // The login's attempt and index details come first; what follows is the lock handling.
        const QList<QByteArray> sent = server.requests().mid(requestsBefore + 2);   // after the login's two
        if (c.released) {
            EXPECT_EQ(messageTexts(), QStringList{msg::leftLockQuestion("A1", "JDOE")});
            // INIT - JDOE,A1,,,FALSE asks the server about A1 before UNLOCK gives it back.
            EXPECT_EQ(sent, (QList<QByteArray>{"INIT - JDOE,A1,,,FALSE", "UNLOCK - A1"}));
            EXPECT_TRUE(server.document("A1")->lockedBy.isEmpty()) << "the record is free again";
        } else {
            EXPECT_EQ(messageTexts(), (QStringList{msg::leftLockQuestion("A1", "JDOE"), msg::leftLockTakenBy("A1", "BOB")}));
            EXPECT_EQ(sent, QList<QByteArray>{"INIT - JDOE,A1,,,FALSE"}) << "no unlock is sent";
            EXPECT_EQ(server.document("A1")->lockedBy, "BOB") << "the other user keeps the lock";
        }
        EXPECT_FALSE(QFileInfo::exists(note)) << "offered once";
        // The panel is emptied so the next pass's login check starts clean.
        host.setLoginPanelText(QString());
    }
}

// The lock a run left is offered to the login that held it only: another user who logs in
// on the same account is asked nothing, and the note waits for that login.
TEST_F(Login, ALockLeftByAKilledRunIsOfferedOnlyToItsOwnLogin)
{
    // The lock and the note are the same as in the test above, but BOB logs in.
    server.addUser("BOB", "pw", {"ACHVIEW", "ACHUPD"});
    server.addDocument("A1", "P1", "P2", "x");
    server.setLockedBy("A1", "JDOE");
    const QString note = leaveLockOfEndedRun("A1", "JDOE");
    queueLogin([this](frmLogin *d) {
        fill(d, QStringLiteral("BOB"), QStringLiteral("pw"));
        return driveModal(d, [d] { d->cmdOK->click(); });
    });
    commands.mnuArchLogin_Click();
    EXPECT_EQ(host.loginPanelText(), "BOB");
    EXPECT_TRUE(script.shownMessages().empty());
    EXPECT_EQ(server.requests().size(), 2) << "the login and its index details, nothing else";
    EXPECT_EQ(server.document("A1")->lockedBy, "JDOE");
    EXPECT_TRUE(QFileInfo::exists(note)) << "kept for JDOE";
}
