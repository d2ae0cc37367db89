/*
 * Tests the archive menu commands against a fixture that shares a host window, the module
 * variables (modVars, modTCP), a test archive server and a script of dialog answers. Each test
 * first sets state through logIn(), the module variables and the working file. It then queues
 * answers to message boxes in the order the command will show them, and hands any modal socket
 * window to driveModal. After one command call, it checks the boxes shown, the server's requests
 * and connections, the host's calls and the variables left behind.
 */
#include "ArchiveFixture.h"

#include "archive/ArchiveMessages.h"
#include "common/FileTypes.h"
#include "support/HungListener.h"

using namespace archive;
using dialogs::Answer;
using dialogs::Icon;

class ArchiveMenu : public ArchiveFixture {};

TEST_F(ArchiveMenu, RightsAloneDecideTheItems)
{
    struct Case {
        bool loggedIn, retrieve, archiveRight;
    };
    // The cases are: logged out with no rights, logged in with only the retrieve right, logged in
    // with only the archive right, and logged in with both rights.
    for (const Case c : {Case{false, false, false}, Case{true, true, false}, Case{true, false, true},
                         Case{true, true, true}}) {
        SCOPED_TRACE(testing::Message() << c.loggedIn << c.retrieve << c.archiveRight);
        // Login state comes only from the panel text, so a non-empty name counts as logged in and
        // an empty one does not.
        host.setLoginPanelText(c.loggedIn ? QStringLiteral("JDOE") : QString());
        modVars.RightRetrieve = c.retrieve;
        modVars.RightArchive = c.archiveRight;
        // The paste counter is read before the call, so one committed paste per menu click can be
        // checked.
        const int pastes = host.pasteCommits;
        const ArchiveMenuState s = commands.mnuArchive_Click();
        EXPECT_EQ(host.pasteCommits, pastes + 1) << "a pending paste is committed first";
        EXPECT_EQ(s.mnuArchLogin, !c.loggedIn);
        EXPECT_EQ(s.mnuArchLogout, c.loggedIn);
        EXPECT_EQ(s.mnuArchRetrieve, c.retrieve);
        // The six archive-right items all follow RightArchive alone, whatever the retrieve right
        // or login state.
        for (const bool item : {s.mnuArchSend, s.mnuArchIndexDir, s.mnuArchBatchDir, s.mnuArchIndex,
                                s.mnuArchVerify, s.mnuArchBatch})
            EXPECT_EQ(item, c.archiveRight);
    }
}

TEST_F(ArchiveMenu, SendRefusesWithoutTheRetrievedDocumentOrACompleteSave)
{
    struct Case {
        const char *what;
        std::function<void()> arrange;
        QStringList messages;
        bool modifiedAfter = false;
    };
    // Each case breaks one condition of the baseline set at the top of the loop. All cases but the
    // last show a box and then stop.
    const std::vector<Case> cases = {
        {"no AchID", [] { modVars.AchID.clear(); }, {msg::kNoAchID}},
        {"saved elsewhere since", [] { modVars.CurFileName = QStringLiteral("/tmp/elsewhere.tif"); },
         {msg::kNotTheRetrievedDocument}},
        // An edited document whose save fails stays counted unsaved.
        {"save failed",
         [this] {
             modVars.ImageModified = true;
             // A save hook that does nothing leaves ImageModified true, so Send counts the save as
             // failed and the edit as still unsaved (modifiedAfter).
             host.onSave = [] {};
         },
         {msg::kCommitQuestion, msg::kSaveBeforeCommitFailed}, true},
        {"save lost the file",
         [this] {
             modVars.ImageModified = true;
             // The save clears the modified flag but deletes the working file, so the flag alone
             // does not make Send treat the save as complete.
             host.onSave = [] {
                 QFile::remove(workingFilePath());
                 modVars.ImageModified = false;
             };
         },
         {msg::kCommitQuestion, msg::kSaveBeforeCommitFailed}},
        {"answered No", [] {}, {msg::kCommitQuestion}},
    };
    // The baseline is a state Send would accept: logged in, AchID A1 retrieved to the working
    // file, unmodified, and its lock held.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        script.clear();
        host.onSave = nullptr;
        logIn();
        modVars.AchID = QStringLiteral("A1");
        modVars.CurFileName = workingFilePath();
        modVars.CurFileType = 4;
        modVars.ImageModified = false;
        modTCP.HeldLock = QStringLiteral("A1");
        writeFile(workingFilePath(), "retrieved");
        c.arrange();
        // Answers are consumed in the order the boxes appear. For "save failed", Yes goes to the
        // commit question and OK to the failure box. "answered No" queues only No, and single
        // non-question cases queue only OK.
        if (c.messages.size() > 1)
            script.answerMessage(Answer::Yes);
        else if (c.messages.front() == msg::kCommitQuestion)
            script.answerMessage(Answer::No);
        if (c.messages.size() > 1 || c.messages.front() != msg::kCommitQuestion)
            script.answerMessage(Answer::OK);

        commands.mnuArchSend_Click();

        EXPECT_EQ(messageTexts(), c.messages);
        EXPECT_TRUE(server.connections().isEmpty()) << "nothing goes over the archived record";
        // SavingForCommit must be cleared again on every refusal path, including the failed saves.
        EXPECT_FALSE(modVars.SavingForCommit);
        EXPECT_EQ(modVars.ImageModified, c.modifiedAfter);
    }
}

TEST_F(ArchiveMenu, LogoutClosesAnArchivedDocumentAndClearsTheRights)
{
    logIn();
    modVars.AchID = QStringLiteral("A1");
    // The only modal expected during logout is the socket window, named frmTCPIP.
    script.onModal([](QDialog *d) {
        EXPECT_EQ(d->objectName(), "frmTCPIP");
        return driveModal(d);
    });
    commands.mnuArchLogout_Click();

    // A single close call with argument false is made because an archived record (AchID set) is
    // open.
    EXPECT_EQ(host.closeCalls, QList<bool>{false});
    EXPECT_EQ(server.requests(), QList<QByteArray>{"LOGOUT - JDOE"});
    // Tag "True" marks a successful exchange; the failure tests expect "False".
    EXPECT_EQ(host.Tag(), "True");
    EXPECT_FALSE(modVars.RightRetrieve);
    EXPECT_FALSE(modVars.RightArchive);
    EXPECT_TRUE(host.loginPanelText().isEmpty());
}

TEST_F(ArchiveMenu, LogoutKeepsAnOrdinaryDocumentAndStopsOnCancel)
{
    logIn();
    modVars.CurFileName = QStringLiteral("/tmp/ordinary.tif");
    script.onModal([](QDialog *d) { return driveModal(d); });
    commands.mnuArchLogout_Click();
    EXPECT_TRUE(host.closeCalls.isEmpty());
    EXPECT_TRUE(host.loginPanelText().isEmpty());

    logIn();
    modVars.AchID = QStringLiteral("A1");
    // closeResult false stands for a cancelled save prompt. Logout then stops before connecting
    // and the user stays logged in.
    host.closeResult = false;
    const auto connections = server.connections().size();
    commands.mnuArchLogout_Click();
    EXPECT_EQ(server.connections().size(), connections) << "a cancelled save prompt sends nothing";
    EXPECT_EQ(host.loginPanelText(), "JDOE");

    host.setLoginPanelText(QString());
    commands.mnuArchLogout_Click();   // nobody logged in: nothing
    EXPECT_EQ(server.connections().size(), connections);
}

TEST_F(ArchiveMenu, FailedLogoutKeepsTheUserLoggedIn)
{
    struct Case {
        const char *what;
        std::function<void()> arrange;
        QString first;
    };
    // The hung listener is held outside the lambda so it keeps listening until the logout call in
    // that case has finished.
    std::unique_ptr<HungListener> hung;
    const std::vector<Case> cases = {
        {"refused", [this] { server.overrideReply("LOGOUT - ", ArchiveTestServer::Reply::text("LOGOUT DENIED"), 1); },
         msg::kUnexpectedMessage + "\nLOGOUT DENIED"},
        {"nothing listens", [] { modTCP.RetPort = QString::number(closedPort()); }, msg::kNetworkErrors},
        // Logout waits for its connection as for a reply, and says so.
        {"connection never completes",
         [&hung] {
             hung = std::make_unique<HungListener>();
             modTCP.RetPort = QString::number(hung->port());
         },
         msg::kNetworkErrors},
        {"no reply", [this] { server.overrideReply("LOGOUT - ", ArchiveTestServer::Reply::silence(), 1); },
         msg::kNetworkErrors},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        script.clear();
        shortWaits();
        logIn();
        // The port is reset on every pass because two of the cases point it elsewhere.
        modTCP.RetPort = QString::number(server.retrievalPort());
        c.arrange();
        script.onModal([](QDialog *d) { return driveModal(d); });
        // Two OKs: one for the case's own error box and one for kLogoutFailed, which follows it in
        // every case.
        script.answerMessage(Answer::OK);
        script.answerMessage(Answer::OK);

        commands.mnuArchLogout_Click();

        EXPECT_EQ(messageTexts(), (QStringList{c.first, msg::kLogoutFailed}));
        EXPECT_EQ(host.Tag(), "False");
        // A failed logout leaves both rights set.
        EXPECT_TRUE(modVars.RightRetrieve && modVars.RightArchive);
        EXPECT_EQ(host.loginPanelText(), "JDOE");
    }
}

TEST_F(ArchiveMenu, LogoutAtExit)
{
    fnLogoutAtExit(host);   // nobody logged in: no window
    EXPECT_TRUE(script.shown().empty());

    logIn();
    // A closed port makes the logout at exit fail, and both boxes are still shown.
    modTCP.RetPort = QString::number(closedPort());
    script.onModal([](QDialog *d) {
        EXPECT_EQ(d->parent(), nullptr) << "owned by the host's window (none here)";
        return driveModal(d);
    });
    script.answerMessage(Answer::OK);
    script.answerMessage(Answer::OK);
    fnLogoutAtExit(host);
    EXPECT_EQ(messageTexts(), (QStringList{msg::kNetworkErrors, msg::kLogoutFailed}));

    // Second attempt against the live server: it succeeds without any box and clears the panel.
    script.clear();
    modTCP.RetPort = QString::number(server.retrievalPort());
    script.onModal([](QDialog *d) { return driveModal(d); });
    fnLogoutAtExit(host);
    EXPECT_TRUE(script.shownMessages().empty());
    EXPECT_TRUE(host.loginPanelText().isEmpty());
}

TEST_F(ArchiveMenu, UnlockTheOpenDocument)
{
    logIn();
    server.addDocument("A1", "P1", "P2", "x");
    modVars.AchID = QStringLiteral("A1");
    modTCP.HeldLock = QStringLiteral("A1");   // as a retrieve with the archive right leaves it
    // The document counts as locked here because the held lock matches AchID and logIn() has
    // granted the archive right.
    EXPECT_TRUE(isDocumentLocked());

    script.onModal([](QDialog *d) {
        // The socket window first shows "Initializing..." in lblProcess.
        EXPECT_EQ(d->findChild<QObject *>("lblProcess")->property("text").toString(), "Initializing...");
        return driveModal(d);
    });
    EXPECT_TRUE(fnUnlockAchID(host));
    EXPECT_EQ(server.requests(), QList<QByteArray>{"UNLOCK - A1"});
    EXPECT_EQ(host.Tag(), "True");
    EXPECT_TRUE(script.shownMessages().empty());

    // Failures: the socket window's own box, then the unlock's lines, naming the record.
    script.clear();
    // The override applies to one UNLOCK request. Its reply text differs from what unlock accepts,
    // so it is reported as unexpected.
    server.overrideReply("UNLOCK - ", ArchiveTestServer::Reply::text("UNLOCK COMPLETED!"), 1);
    // The lock is set again before the second unlock attempt.
    modTCP.HeldLock = QStringLiteral("A1");
    script.onModal([](QDialog *d) { return driveModal(d); });
    script.answerMessage(Answer::OK);
    script.answerMessage(Answer::OK);
    EXPECT_FALSE(fnUnlockAchID(host));
    // The unlock's own box joins its lines with carriage returns and names the AchID.
    EXPECT_EQ(messageTexts(), (QStringList{msg::kUnexpectedMessage + "\nUNLOCK COMPLETED!",
                                           "Error encountered trying to unlock this AchID.\r"
                                           "AchID: A1\r"
                                           "Please inform the administrator."}));
    EXPECT_EQ(host.Tag(), "False");

    EXPECT_FALSE(isDocumentLocked()) << "the lock is not held once it was given back";
    // Without the archive right the document is reported unlocked even though HeldLock may match.
    modVars.RightArchive = false;
    EXPECT_FALSE(isDocumentLocked()) << "only a user with the archive right locks what he retrieves";
}

// A record the program reads but cannot write back in its own format: Send says so before
// anything is saved or sent, and leaves the record, the working file and the edits alone.
TEST_F(ArchiveMenu, SendRefusesARecordThatCannotBeWrittenBackBeforeAnything)
{
    // Each type code is one the command must refuse. SCOPED_TRACE labels each pass with the format
    // description.
    for (const int type : {34, 20, 35, 7, 12}) {
        SCOPED_TRACE(fnGetFormatDesc(type).toStdString());
        script.clear();
        logIn();
        modVars.AchID = QStringLiteral("A1");
        modVars.CurFileName = workingFilePath();
        modVars.CurFileType = type;
        modVars.ImageModified = true;   // edited
        modTCP.HeldLock = QStringLiteral("A1");
        writeFile(workingFilePath(), "retrieved");
        // One OK answers the single exclamation box. Nothing else may be shown.
        script.answerMessage(Answer::OK);

        commands.mnuArchSend_Click();

        EXPECT_EQ(messageTexts(), QStringList{msg::kCannotWriteBack.arg(fnGetFormatDesc(type))});
        EXPECT_EQ(script.shownMessages()[0].icon, Icon::Exclamation);
        // saveCalls staying at zero shows the refusal comes before any save is tried.
        EXPECT_EQ(host.saveCalls, 0) << "no save, so no Save As";
        EXPECT_TRUE(server.connections().isEmpty()) << "nothing is sent";
        EXPECT_EQ(fileBytes(workingFilePath()), "retrieved");
        EXPECT_EQ(modVars.CurFileName, workingFilePath());
        EXPECT_TRUE(modVars.ImageModified);
    }
}
