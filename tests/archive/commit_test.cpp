#include "ArchiveFixture.h"

#include "archive/ArchiveMessages.h"
#include "archive/frmArchRetrieve.h"
#include "archive/frmTCPIP.h"
#include "support/HungListener.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QFileInfo>
#include <QFocusEvent>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

using namespace archive;
using dialogs::Answer;
using dialogs::Icon;

class Commit : public ArchiveFixture {
protected:
    void SetUp() override
    {
        ArchiveFixture::SetUp();
        logIn();
        // The retrieved document, open in the main window from the working file.
        server.addDocument("A1", "P1", "P2", "as retrieved");
        modVars.AchID = QStringLiteral("A1");
        modVars.Parm1 = QStringLiteral("P1");
        modVars.Parm2 = QStringLiteral("P2");
        modVars.CurFileName = workingFilePath();
        modVars.CurFileType = 4;   // a TIFF record, written back as it came
        writeFile(workingFilePath(), "as retrieved");
        // Retrieved with the archive right, so held locked; edited since.
        modTCP.HeldLock = QStringLiteral("A1");
        modVars.ImageModified = true;
        edited = QByteArray(1000, 'e');
        edited[0] = '\0';
        edited[500] = ',';
        host.saveBytes = edited;
    }

    // Archive, Send answered Yes, the commit dialog's boxes edited by edit, OK pressed; the
    // box that ends the exchange answered OK.
    void send(const std::function<void(frmArchRetrieve *)> &edit = {})
    {
        script.answerMessage(Answer::Yes);
        script.answerMessage(Answer::OK);
        script.onModal([this, edit](QDialog *d) {
            auto *dialog = qobject_cast<frmArchRetrieve *>(d);
            EXPECT_EQ(dialog->windowTitle(), "   Archive Image");
            EXPECT_TRUE(dialog->isCommitMode());
            EXPECT_EQ(dialog->txtAchID->text(), "A1");
            EXPECT_EQ(dialog->txtParm1->text(), "P1");
            EXPECT_EQ(dialog->txtParm2->text(), "P2");
            return driveModal(d, [this, dialog, edit] {
                if (edit)
                    edit(dialog);
                // Stored under another id, which is looked up first.
                if (dialog->txtAchID->text().trimmed().toUpper() != QLatin1String("A1"))
                    script.onModal([](QDialog *lookup) { return driveModal(lookup); });
                dialog->cmdOK->click();
            });
        });
        script.onModal([](QDialog *d) { return driveModal(d); });
        commands.mnuArchSend_Click();
    }

    QByteArray archivePortBytes() const
    {
        QByteArray bytes;
        for (const auto &c : server.connections()) {
            if (c.port == ArchiveTestServer::Port::Archive)
                bytes += c.received;
        }
        return bytes;
    }

    QByteArray edited;
};

TEST_F(Commit, SendsTheSavedFileUnderTheOriginalAchID)
{
    host.setTag(QStringLiteral("untouched"));

    send([](frmArchRetrieve *dialog) {
        dialog->txtAchID->setText(QStringLiteral(" a9 "));
        dialog->txtParm2->setText(QStringLiteral("p2b"));
    });

    EXPECT_EQ(host.saveCalls, 1);
    EXPECT_TRUE(host.savingForCommitDuringSave);
    EXPECT_FALSE(modVars.SavingForCommit);
    EXPECT_EQ(modVars.OrigAchID, "A1");
    const QByteArray header = "ARCH: OPS, INDICES, BYTES - REINDEX,A1,A9,P1,P2B,1000";
    EXPECT_EQ(archivePortBytes(), header + edited + QByteArray(1, '\0'))
        << "the header, the file's 1000 bytes and one zero byte, nothing else";
    EXPECT_EQ(server.lastUpload().size(), 1001);
    ASSERT_TRUE(server.document("A9"));
    EXPECT_EQ(server.document("A9")->content, edited);
    EXPECT_EQ(server.document("A9")->parm2, "P2B");
    EXPECT_FALSE(server.document("A1")) << "the record was replaced";

    ASSERT_EQ(script.shownMessages().size(), 2u);
    EXPECT_EQ(script.shownMessages()[0].text, msg::kCommitQuestion);
    EXPECT_EQ(script.shownMessages()[0].buttons, dialogs::Buttons::YesNo);
    EXPECT_EQ(script.shownMessages()[1].text, msg::kArchivedSuccessfully);
    EXPECT_EQ(script.shownMessages()[1].icon, Icon::Information);
    EXPECT_EQ(host.Tag(), "untouched") << "a commit reports only through its boxes";
    EXPECT_TRUE(host.openedFiles.isEmpty());
}

TEST_F(Commit, TheServersRefusalIsShownAsItCame)
{
    server.overrideReply("ARCH: OPS", ArchiveTestServer::Reply::text("ARCH: RECORD IN USE BY MSMITH"), 1);
    send();
    ASSERT_EQ(script.shownMessages().size(), 2u);
    const auto box = script.shownMessages()[1];
    EXPECT_EQ(box.text, "ARCH: RECORD IN USE BY MSMITH");
    EXPECT_EQ(box.title, "Error");
    EXPECT_EQ(box.icon, Icon::None);
    EXPECT_FALSE(archivePortBytes().contains(edited)) << "no file follows a refused header";
}

TEST_F(Commit, RepliesOfAnotherStepAreRefusals)
{
    // Completion before the file was asked for is no completion.
    server.overrideReply("ARCH: OPS", ArchiveTestServer::Reply::text("ARCH: TRANSFER COMPLETED"), 1);
    send();
    EXPECT_EQ(messageTexts().last(), "ARCH: TRANSFER COMPLETED");
    EXPECT_EQ(script.shownMessages().back().icon, Icon::None);
}

TEST_F(Commit, TimeOuts)
{
    struct Case {
        const char *what;
        std::function<void()> arrange;
        QString message;
    };
    std::unique_ptr<HungListener> hung;
    const std::vector<Case> cases = {
        {"nothing listens", [] { modTCP.AchPort = QString::number(closedPort()); }, msg::kArchiveServerUnreachable},
        {"connection never completes",
         [&hung] {
             hung = std::make_unique<HungListener>();
             modTCP.AchPort = QString::number(hung->port());
         },
         msg::kArchiveServerUnreachable},
        {"no answer to the header",
         [this] { server.overrideReply("ARCH: OPS", ArchiveTestServer::Reply::silence(), 1); }, msg::kNetworkErrors},
        {"no answer after the file", [this] { server.setSilentAfterUpload(true); }, msg::kNetworkErrors},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        script.clear();
        shortWaits();
        modVars.AchID = QStringLiteral("A1");
        modTCP.AchPort = QString::number(server.archivePort());
        c.arrange();
        send();
        EXPECT_EQ(messageTexts(), (QStringList{msg::kCommitQuestion, c.message}));
        EXPECT_EQ(script.shownMessages().back().icon, Icon::Exclamation);
    }
}

TEST_F(Commit, MissingWorkingFileSendsNothing)
{
    QFile::remove(workingFilePath());
    script.onModal([](QDialog *d) { return driveModal(d); });
    script.answerMessage(Answer::OK);
    EXPECT_FALSE(runSocketWindow(host, QStringLiteral("ARCHIVE"), false));
    EXPECT_EQ(messageTexts(), QStringList{msg::kFileDoesNotExist});
    EXPECT_TRUE(archivePortBytes().isEmpty());
}

// Only the user's saved edit is committed: a save that went anywhere but the working file
// (a Save As elsewhere) leaves the retrieved bytes there, and they are not sent as if edited.
TEST_F(Commit, ASaveThatWentElsewhereCommitsNothing)
{
    const QString elsewhere = scratchPath(QStringLiteral("elsewhere.pcx"));
    host.onSave = [this, elsewhere] {
        writeFile(elsewhere, edited);
        modVars.CurFileName = elsewhere;
        modVars.ImageModified = false;
    };
    script.answerMessage(Answer::Yes);
    script.answerMessage(Answer::OK);
    commands.mnuArchSend_Click();

    EXPECT_EQ(messageTexts(), (QStringList{msg::kCommitQuestion, msg::kSaveBeforeCommitFailed}));
    EXPECT_TRUE(archivePortBytes().isEmpty()) << "the unchanged working file is not committed";
    EXPECT_EQ(server.document("A1")->content, "as retrieved");
    EXPECT_FALSE(messageTexts().contains(msg::kArchivedSuccessfully));
}

// The socket window says how far a large commit has gone.
TEST_F(Commit, TheSocketWindowShowsHowFarTheFileHasGone)
{
    edited = QByteArray(8 << 20, 'x');
    host.saveBytes = edited;
    QStringList labels;
    script.answerMessage(Answer::Yes);
    script.answerMessage(Answer::OK);
    script.onModal([](QDialog *d) {
        return driveModal(d, [d] { qobject_cast<frmArchRetrieve *>(d)->cmdOK->click(); });
    });
    script.onModal([&labels](QDialog *d) { return driveRecordingLabels(d, labels); });
    commands.mnuArchSend_Click();

    EXPECT_EQ(messageTexts().last(), msg::kArchivedSuccessfully);
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels.last(), QStringLiteral("Committing Image To Archive...\n8.0 MB of 8.0 MB (100%)"));
    EXPECT_EQ(labels.first(), "Initializing...");
    for (const QString &label : labels.mid(1))
        EXPECT_TRUE(label.startsWith("Committing Image To Archive...")) << label.toStdString();
}

// An exact reply that came in pieces may be only the start of a longer one: it counts once
// the line has stayed quiet, so "ARCH: PLEASE PROCEED" followed by more is no go-ahead.
TEST_F(Commit, AnExactReplyInPiecesCountsOnlyOnceTheLineIsQuiet)
{
    archiveTimings().replyQuietMs = 300;
    server.overrideReply("ARCH: OPS",
                         ArchiveTestServer::Reply::split({"ARCH: PLEASE PRO", "CEED", " WHEN READY"}, 20), 1);
    send();
    EXPECT_EQ(messageTexts(), (QStringList{msg::kCommitQuestion, "ARCH: PLEASE PROCEED WHEN READY"}));
    EXPECT_TRUE(server.lastUpload().isEmpty()) << "the file did not go";
}

// A commit under another identity that does not go through leaves the document the record
// it was: a later close gives back the record that is locked, not one that never was.
TEST_F(Commit, AFailedCommitUnderAnotherIdentityKeepsTheRecordsOwn)
{
    struct Case {
        const char *what;
        std::function<void()> arrange;
        QString message;
    };
    const std::vector<Case> cases = {
        {"refused", [this] { server.overrideReply("ARCH: OPS", ArchiveTestServer::Reply::text("ARCH: NO"), 1); },
         "ARCH: NO"},
        {"no answer after the file", [this] { server.setSilentAfterUpload(true); }, msg::kNetworkErrors},
        {"no server", [] { modTCP.AchPort = QString::number(closedPort()); }, msg::kArchiveServerUnreachable},
    };
    shortWaits();
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        script.clear();
        c.arrange();
        // An id of its own each time: one an earlier case stored would be another record.
        const QString id = QStringLiteral("B%1").arg(++n);
        send([id](frmArchRetrieve *dialog) {
            dialog->txtAchID->setText(id);
            dialog->txtParm1->setText(QStringLiteral("Q1"));
            dialog->txtParm2->setText(QStringLiteral("Q2"));
        });
        EXPECT_EQ(messageTexts(), (QStringList{msg::kCommitQuestion, c.message}));
        EXPECT_EQ(modVars.AchID, "A1");
        EXPECT_EQ(modVars.Parm1, "P1");
        EXPECT_EQ(modVars.Parm2, "P2");
        EXPECT_EQ(modVars.OrigAchID, "A1");
    }
}

TEST_F(Commit, ALongRefusalIsShownInAFewLines)
{
    const QByteArray reply = "ARCH: REFUSED " + QByteArray(2 << 20, 'x');
    server.overrideReply("ARCH: OPS", ArchiveTestServer::Reply::text(reply), 1);
    send();
    ASSERT_EQ(script.shownMessages().size(), 2u);
    expectShortServerText(script.shownMessages()[1].text, "ARCH: REFUSED xxx");
}

// ---- What goes back, under which id, and the lock

// Retrieve then Send with no edit: the working file goes as it stands, never coded again.
TEST_F(Commit, AnUneditedDocumentIsSentAsItStands)
{
    modVars.ImageModified = false;
    send();
    EXPECT_EQ(host.saveCalls, 0) << "nothing was written";
    EXPECT_EQ(server.lastUpload(), QByteArray("as retrieved") + QByteArray(1, '\0'));
    EXPECT_EQ(server.document("A1")->content, "as retrieved");
}

// The server frees a record when it stores it: after the commit the document holds no lock,
// so closing it unlocks nothing (another user may hold the record by then), the working
// file is gone, and a second Send is refused until the record is retrieved again.
TEST_F(Commit, AfterACommitTheRecordIsNoLongerHeld)
{
    send();
    ASSERT_EQ(script.shownMessages().back().text, msg::kArchivedSuccessfully);
    EXPECT_FALSE(isDocumentLocked());
    EXPECT_FALSE(QFileInfo::exists(workingFilePath())) << "the working file goes with the commit";

    // Another user retrieves it meanwhile.
    server.setLockedBy("A1", "U2");
    const auto requests = server.requests().size();
    EXPECT_TRUE(fnUnlockAchID(host));
    EXPECT_EQ(server.requests().size(), requests) << "no UNLOCK of a record this user no longer holds";
    EXPECT_EQ(server.document("A1")->lockedBy, "U2");

    script.clear();
    script.answerMessage(Answer::OK);
    modVars.ImageModified = true;
    commands.mnuArchSend_Click();
    EXPECT_EQ(messageTexts(), QStringList{msg::lockNotHeld("A1")});
    EXPECT_EQ(server.requests().size(), requests) << "nothing was sent";
}

// A record the server named in lower or mixed case goes back exactly so when the user leaves
// the values alone: no re-key of "a1x" into "A1X".
TEST_F(Commit, UnchangedFieldsGoBackExactlyAsRetrieved)
{
    server.addDocument("a1x", "McDonald", " two", "old");
    modVars.AchID = QStringLiteral("a1x");
    modVars.Parm1 = QStringLiteral("McDonald");
    modVars.Parm2 = QStringLiteral(" two");
    modTCP.HeldLock = QStringLiteral("a1x");
    script.answerMessage(Answer::Yes);
    script.answerMessage(Answer::OK);
    script.onModal([](QDialog *d) {
        auto *dialog = qobject_cast<frmArchRetrieve *>(d);
        EXPECT_EQ(dialog->txtAchID->text(), "a1x");
        EXPECT_EQ(dialog->txtParm1->text(), "McDonald");
        return driveModal(d, [dialog] {
            for (QLineEdit *box : {dialog->txtAchID, dialog->txtParm1, dialog->txtParm2}) {
                QFocusEvent event(QEvent::FocusOut, Qt::TabFocusReason);
                QApplication::sendEvent(box, &event);
            }
            EXPECT_EQ(dialog->txtParm1->text(), "McDonald") << "leaving a box changes nothing left as it was";
            dialog->cmdOK->click();
        });
    });
    script.onModal([](QDialog *d) { return driveModal(d); });
    commands.mnuArchSend_Click();
    ASSERT_FALSE(server.requests().isEmpty());
    EXPECT_EQ(server.requests().front(), "ARCH: OPS, INDICES, BYTES - REINDEX,a1x,a1x,McDonald, two,1000");
    EXPECT_EQ(server.requests().size(), 1) << "no look-up: the id did not change";
}

// Send under another id that names a record of its own: asked first, as the index window
// asks; a record another user holds is refused with the holder's name. Nothing is sent
// unless the user agrees.
TEST_F(Commit, ReKeyingOntoAnotherRecordAsksFirstAndNeverTakesALockedOne)
{
    server.addDocument("A2", "Q1", "Q2", "the other record");
    struct Case {
        const char *what;
        QByteArray lockedBy;
        std::optional<Answer> answer;
        QString message;
        bool sent;
    };
    const std::vector<Case> cases = {
        {"locked by another user", "U2", std::nullopt, msg::recordLockedBy("A2", "U2"), false},
        {"answered No", {}, Answer::No, msg::overwriteQuestion("A2", "Q1", "Q2"), false},
        {"answered Yes", {}, Answer::Yes, msg::overwriteQuestion("A2", "Q1", "Q2"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        script.clear();
        server.setLockedBy("A2", c.lockedBy);
        script.answerMessage(Answer::Yes);              // Commit the image back to Archive?
        script.answerMessage(c.answer.value_or(Answer::OK));
        if (c.sent)
            script.answerMessage(Answer::OK);           // Document archived successfully
        script.onModal([this, &c](QDialog *d) {
            auto *dialog = qobject_cast<frmArchRetrieve *>(d);
            return driveModal(d, [this, dialog, &c] {
                dialog->txtAchID->setText(QStringLiteral("A2"));
                script.onModal([](QDialog *lookup) { return driveModal(lookup); });
                if (c.sent)
                    script.onModal([](QDialog *commit) { return driveModal(commit); });
                dialog->cmdOK->click();
                if (!c.sent) {
                    EXPECT_EQ(dialog->result(), 0) << "the dialog stays open for another id";
                    dialog->cmdCancel->click();
                }
            });
        });
        commands.mnuArchSend_Click();
        ASSERT_GE(script.shownMessages().size(), 2u);
        EXPECT_EQ(script.shownMessages()[1].text, c.message);
        EXPECT_EQ(archivePortBytes().startsWith("ARCH: OPS, INDICES, BYTES - REINDEX,A1,A2,"), c.sent);
        if (!c.sent) {
            EXPECT_TRUE(archivePortBytes().isEmpty()) << "nothing was sent";
            EXPECT_EQ(server.document("A2")->content, "the other record");
            EXPECT_EQ(server.document("A2")->lockedBy, c.lockedBy) << "the other user keeps the lock";
        }
    }
    EXPECT_EQ(server.document("A2")->content, edited);
    for (const QByteArray &request : server.requests()) {
        if (request.startsWith("INIT - ")) {
            EXPECT_EQ(request, "INIT - JDOE,A2,,,FALSE") << "the look-up asks for no lock";
        }
    }
}

// A server that closes the connection between two steps (right after "ARCH: PLEASE
// PROCEED") is noticed when the file would go, not once the upload wait has run out.
TEST_F(Commit, AConnectionClosedBetweenStepsFailsAtOnce)
{
    ArchiveTestServer::Reply hangUp = ArchiveTestServer::Reply::text("ARCH: PLEASE PROCEED");
    hangUp.closeAfter = true;
    server.overrideReply("ARCH: OPS", hangUp, 1);
    QElapsedTimer clock;
    clock.start();
    send();
    EXPECT_EQ(messageTexts().last(), msg::kNetworkErrors);
    EXPECT_LT(clock.elapsed(), archiveTimings().uploadWaitMs / 2) << "the close was reacted to at once";
    EXPECT_EQ(modVars.AchID, "A1");
}

// A second reply that follows the first 20 ms later is said to be what it is, not a pause of
// more than a second inside one reply.
TEST_F(Commit, ASecondReplyIsSaidToBeOne)
{
    server.overrideReply("ARCH: OPS", ArchiveTestServer::Reply::split({"ARCH: PLEASE PROCEED", "ARCH: PLEASE PROCEED"}, 20), 1);
    archiveTimings().stepMs = 200;   // the second reply comes before the file would go
    send();
    EXPECT_EQ(messageTexts().last(), msg::twoLines(msg::kMoreAfterReply, "ARCH: PLEASE PROCEED"));
    EXPECT_TRUE(server.lastUpload().isEmpty()) << "nothing more was sent";
}
