#include "ArchiveFixture.h"

#include "archive/ArchiveMessages.h"
#include "archive/frmArchIndex.h"
#include "archive/frmTCPIP.h"
#include "support/ChildProcess.h"
#include "support/FullDisk.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFocusEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace archive;
using dialogs::Answer;
using dialogs::Icon;

namespace {

void leave(QLineEdit *box)
{
    QFocusEvent event(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(box, &event);
}

QStringList listed(const QListWidget *list)
{
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    return names;
}

} // namespace

class IndexWindow : public ArchiveFixture {
protected:
    void SetUp() override
    {
        ArchiveFixture::SetUp();
        logIn();
        modVars.IndexDir = scratchPath(QStringLiteral("index"));
        modVars.BatchDir = scratchPath(QStringLiteral("batch"));
        QDir(modVars.IndexDir).removeRecursively();
        QDir(modVars.BatchDir).removeRecursively();
        QDir().mkpath(modVars.IndexDir);
        QDir().mkpath(modVars.BatchDir);
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(indexFile(QStringLiteral("a.png"))));
        ASSERT_TRUE(image.save(indexFile(QStringLiteral("b.Tif")), "TIFF"));
        writeFile(indexFile(QStringLiteral("notes.txt")), "not an image");
    }

    void TearDown() override
    {
        ArchiveFixture::TearDown();
    }

    static QString indexFile(const QString &name) { return QDir(modVars.IndexDir).filePath(name); }
    static QString batchPath(const QString &name) { return QDir(modVars.BatchDir).filePath(name); }

    frmArchIndex *open()
    {
        commands.mnuArchIndex_Click();
        frmArchIndex *w = commands.indexWindow();
        EXPECT_TRUE(w);
        return w;
    }

    // Clicks the file in the list: it opens in the main window, where the user edits it
    // (so it is saved before it goes) unless edited is false.
    static void choose(frmArchIndex *w, const QString &name, bool edited = true)
    {
        const QList<QListWidgetItem *> items = w->flbInput->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        w->flbInput->setCurrentItem(items.front());
        w->flbInput_Click();
        if (!w->chosenFile().isEmpty())
            modVars.ImageModified = edited;
    }

    static void type(frmArchIndex *w, const QString &achId, const QString &parm1 = {}, const QString &parm2 = {})
    {
        w->txtAchID->setText(achId);
        w->txtParm1->setText(parm1);
        w->txtParm2->setText(parm2);
        for (QLineEdit *box : {w->txtAchID, w->txtParm1, w->txtParm2})
            leave(box);
    }

    static void archiveNow(frmArchIndex *w)
    {
        w->cmdArchNow->click();
        EXPECT_TRUE(spinUntil([w] { return !w->isExchangeRunning(); }));
    }

    // The socket windows that look at a record's lock before it is overwritten, n of them.
    void expectLookUps(int n)
    {
        for (int i = 0; i < n; ++i) {
            script.onModal([](QDialog *d) {
                const int result = driveModal(d);
                EXPECT_EQ(qobject_cast<frmTCPIP *>(d)->lblProcess->text(), "Looking up Archive ID...");
                return result;
            });
        }
    }

    static QByteArray header(const char *ops, const QByteArray &id, const QByteArray &p1, const QByteArray &p2,
                             qsizetype size)
    {
        return "ARCH: OPS, INDICES, BYTES - " + QByteArray(ops) + ',' + id + ',' + id + ',' + p1 + ',' + p2 + ','
               + QByteArray::number(size);
    }
};

TEST_F(IndexWindow, OpensBesideTheMainWindowListingTheImagesOfTheIndexDirectory)
{
    modVars.Parm1Label = QStringLiteral("Case No");
    modVars.Parm1MaxLen = QStringLiteral("8");
    frmArchIndex *w = open();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->isModal());
    EXPECT_EQ(w->windowTitle(), "   Index Data");
    EXPECT_EQ(listed(w->flbInput), (QStringList{"a.png", "b.Tif"})) << "images only, extensions in any case";
    EXPECT_EQ(w->lblParm1->text(), "Case No :");
    EXPECT_EQ(w->lblParm2->text(), "Parm 2 :");
    EXPECT_EQ(w->txtParm1->maxLength(), 8);
    EXPECT_EQ(w->txtParm2->maxLength(), 50);
    EXPECT_EQ(w->txtAchID->maxLength(), 20);
    // Before a file is chosen nothing can be typed and neither button works.
    EXPECT_FALSE(w->txtAchID->isEnabled());
    EXPECT_FALSE(w->cmdArchNow->isEnabled());
    EXPECT_FALSE(w->cmdArchToBatch->isEnabled());

    // Index again brings the same window forward.
    commands.mnuArchIndex_Click();
    EXPECT_EQ(commands.indexWindow(), w);
}

TEST_F(IndexWindow, ButtonsFollowTheArchiveIdAndTheReIndexBox)
{
    frmArchIndex *w = open();
    choose(w, QStringLiteral("a.png"));
    EXPECT_EQ(host.closeCalls, QList<bool>{false}) << "the open document is closed first, with its question";
    EXPECT_EQ(host.openedFiles, QStringList{indexFile("a.png")});
    EXPECT_TRUE(w->txtAchID->isEnabled());
    w->txtAchID->setText(QStringLiteral("   "));
    EXPECT_FALSE(w->cmdArchNow->isEnabled());
    w->txtAchID->setText(QStringLiteral(" ab12 "));
    leave(w->txtAchID);
    EXPECT_EQ(w->txtAchID->text(), "AB12");
    EXPECT_TRUE(w->cmdArchNow->isEnabled());
    EXPECT_FALSE(w->cmdArchToBatch->isEnabled()) << "filing needs ReIndex ticked";
    w->chkReindex->click();
    EXPECT_TRUE(w->cmdArchToBatch->isEnabled());

    // A cancelled close question opens nothing.
    host.closeResult = false;
    choose(w, QStringLiteral("b.Tif"));
    EXPECT_EQ(host.openedFiles, QStringList{indexFile("a.png")});
    EXPECT_EQ(w->chosenFile(), indexFile("a.png"));
}

TEST_F(IndexWindow, ArchiveNowSavesUploadsAndDeletesTheChosenFile)
{
    frmArchIndex *w = open();
    choose(w, QStringLiteral("a.png"));
    type(w, QStringLiteral("ab12"), QStringLiteral(" x "));
    script.answerMessage(Answer::OK);
    archiveNow(w);

    EXPECT_EQ(host.saveCalls, 1) << "the document is saved in place first";
    EXPECT_EQ(server.requests(), QList<QByteArray>{header("ARCHIVE", "AB12", "X", "", host.saveBytes.size())});
    EXPECT_EQ(server.lastUpload(), host.saveBytes + QByteArray(1, '\0'));
    ASSERT_EQ(script.shownMessages().size(), 1u);
    EXPECT_EQ(script.shownMessages()[0].text, msg::kArchivedSuccessfully);
    EXPECT_EQ(script.shownMessages()[0].icon, Icon::Information);
    EXPECT_FALSE(QFileInfo::exists(indexFile("a.png")));
    EXPECT_EQ(listed(w->flbInput), QStringList{"b.Tif"});
    EXPECT_TRUE(w->txtAchID->text().isEmpty());
    EXPECT_FALSE(w->txtAchID->isEnabled());
    EXPECT_EQ(host.closeCalls.last(), true) << "closed without a question";
    EXPECT_EQ(server.document("AB12")->content, host.saveBytes);
}

// ReIndex replaces the record at once: its lock is looked at first, without taking it.
TEST_F(IndexWindow, ReIndexTickedSendsReindex)
{
    frmArchIndex *w = open();
    choose(w, QStringLiteral("b.Tif"));
    type(w, QStringLiteral("T9"));
    w->chkReindex->click();
    script.answerMessage(Answer::OK);
    expectLookUps(1);
    archiveNow(w);
    EXPECT_EQ(server.requests(), (QList<QByteArray>{"INIT - JDOE,T9,,,FALSE", header("REINDEX", "T9", "", "", host.saveBytes.size())}));
}

// The question names the record as the server holds it, not the values typed; it is asked
// once the record's lock has been looked at, and looked at again on Yes, just before the
// record is replaced.
TEST_F(IndexWindow, AnExistingRecordIsOverwrittenOnlyWhenTheUserSaysYes)
{
    server.addDocument("AB12", "OLD", "2019", "old");
    const QString question = QStringLiteral("An existing record was found with the following details:\nAchID: AB12\n"
                                            "Parm 1: OLD\nParm 2: 2019\nDo you want to overwrite?");
    frmArchIndex *w = open();

    // No: the connection is closed; file and values stay.
    choose(w, QStringLiteral("a.png"));
    type(w, QStringLiteral("AB12"), QStringLiteral("X"), QStringLiteral("Y"));
    script.answerMessage(Answer::No);
    expectLookUps(1);
    archiveNow(w);
    ASSERT_EQ(script.shownMessages().size(), 1u);
    EXPECT_EQ(script.shownMessages()[0].text, question);
    EXPECT_EQ(script.shownMessages()[0].title, "Confirmation");
    EXPECT_EQ(script.shownMessages()[0].icon, Icon::Question);
    EXPECT_EQ(script.shownMessages()[0].buttons, dialogs::Buttons::YesNo);
    EXPECT_TRUE(QFileInfo::exists(indexFile("a.png")));
    EXPECT_EQ(w->txtAchID->text(), "AB12");
    EXPECT_EQ(server.document("AB12")->content, "old");
    EXPECT_TRUE(server.lastUpload().isEmpty());

    // Yes: the header goes again with REINDEX on the same connection.
    script.clear();
    const int connectionsBefore = int(server.connections().size());
    script.answerMessage(Answer::Yes);
    script.answerMessage(Answer::OK);
    expectLookUps(2);
    archiveNow(w);
    EXPECT_EQ(messageTexts(), (QStringList{question, msg::kArchivedSuccessfully}));
    EXPECT_EQ(server.connections().size(), connectionsBefore + 3) << "one archive connection and two look-ups";
    EXPECT_EQ(server.requests().mid(server.requests().size() - 4),
              (QList<QByteArray>{header("ARCHIVE", "AB12", "X", "Y", host.saveBytes.size()), "INIT - JDOE,AB12,,,FALSE",
                                 "INIT - JDOE,AB12,,,FALSE", header("REINDEX", "AB12", "X", "Y", host.saveBytes.size())}));
    EXPECT_EQ(server.document("AB12")->content, host.saveBytes);
    EXPECT_FALSE(QFileInfo::exists(indexFile("a.png")));
}

// A record another user holds locked is never overwritten from here: with ReIndex ticked its
// lock is looked at before the header goes, else once the server reports the record. The
// refusal names the holder and the Archive ID; the record, its lock, the file and the values
// stay as they were.
TEST_F(IndexWindow, ARecordAnotherUserHoldsLockedIsNeverOverwritten)
{
    server.addDocument("A1", "P", "Q", "the other user's record");
    server.setLockedBy("A1", "MSMITH");
    frmArchIndex *w = open();
    for (const bool reindex : {true, false}) {
        SCOPED_TRACE(reindex ? "ReIndex ticked" : "ReIndex not ticked");
        script.clear();
        const auto requestsBefore = server.requests().size();
        choose(w, QStringLiteral("a.png"));
        type(w, QStringLiteral("A1"), QStringLiteral("NEWNAME"), QStringLiteral("D"));
        if (w->chkReindex->isChecked() != reindex)
            w->chkReindex->click();
        script.answerMessage(Answer::OK);
        expectLookUps(1);
        archiveNow(w);
        EXPECT_EQ(messageTexts(), QStringList{msg::recordLockedForOverwrite("A1", "MSMITH")});
        const QList<QByteArray> sent = server.requests().mid(requestsBefore);
        const QList<QByteArray> expected = reindex ? QList<QByteArray>{"INIT - JDOE,A1,,,FALSE"}
                                                   : QList<QByteArray>{header("ARCHIVE", "A1", "NEWNAME", "D",
                                                                              host.saveBytes.size()),
                                                                       "INIT - JDOE,A1,,,FALSE"};
        EXPECT_EQ(sent, expected);
        EXPECT_TRUE(server.lastUpload().isEmpty()) << "the file was not sent";
        EXPECT_EQ(server.document("A1")->content, "the other user's record");
        EXPECT_EQ(server.document("A1")->lockedBy, "MSMITH") << "the other user keeps the lock";
        EXPECT_TRUE(QFileInfo::exists(indexFile("a.png")));
        EXPECT_EQ(w->txtAchID->text(), "A1");
        EXPECT_FALSE(w->isExchangeRunning());
    }
}

TEST_F(IndexWindow, TheFileUploadedIsTheFileDeletedWhateverIsClickedMeanwhile)
{
    // The server takes its time to answer the header.
    server.setReplySplit(13, 150);
    frmArchIndex *w = open();
    choose(w, QStringLiteral("a.png"));
    type(w, QStringLiteral("A1"));
    script.answerMessage(Answer::OK);
    w->cmdArchNow->click();
    ASSERT_TRUE(w->isExchangeRunning());
    EXPECT_FALSE(w->flbInput->isEnabled());
    EXPECT_FALSE(w->cmdArchNow->isEnabled());
    EXPECT_FALSE(w->cmdArchToBatch->isEnabled());
    // Another file clicked while the exchange runs is ignored.
    choose(w, QStringLiteral("b.Tif"));
    w->cmdArchNow->click();
    EXPECT_TRUE(spinUntil([w] { return !w->isExchangeRunning(); }));

    EXPECT_EQ(host.openedFiles, QStringList{indexFile("a.png")});
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_FALSE(QFileInfo::exists(indexFile("a.png")));
    EXPECT_TRUE(QFileInfo::exists(indexFile("b.Tif")));
    EXPECT_TRUE(w->flbInput->isEnabled());
}

TEST_F(IndexWindow, FailuresKeepTheFileTheValuesAndTheDocument)
{
    struct Case {
        const char *what;
        std::function<void()> arrange;
        QString message;
        Icon icon;
    };
    const std::vector<Case> cases = {
        {"no server", [] { modTCP.AchPort = QString::number(closedPort()); }, msg::kArchiveServerUnreachable,
         Icon::Exclamation},
        {"no reply", [this] { server.overrideReply("ARCH: OPS", ArchiveTestServer::Reply::silence(), 1); },
         msg::kNetworkErrors, Icon::Exclamation},
        {"refused", [this] { server.overrideReply("ARCH: OPS", ArchiveTestServer::Reply::text("ARCH: NO ROOM"), 1); },
         "ARCH: NO ROOM", Icon::None},
        {"confirmation cut short",
         [this] { server.overrideReply("ARCH: OPS", ArchiveTestServer::Reply::text("ARCH: PLEASE CONFIRM - A1"), 1); },
         "ARCH: PLEASE CONFIRM - A1", Icon::None},
        {"file gone", [] { QFile::remove(indexFile("a.png")); }, msg::kFileDoesNotExist, Icon::Exclamation},
    };
    frmArchIndex *w = open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        script.clear();
        shortWaits();
        modTCP.AchPort = QString::number(server.archivePort());
        writeFile(indexFile("a.png"), "x");
        w->refreshFileList();
        choose(w, QStringLiteral("a.png"));
        type(w, QStringLiteral("A1"), QStringLiteral("P"));
        host.onSave = [] { modVars.ImageModified = false; };   // saved, the file as it was
        c.arrange();
        script.answerMessage(Answer::OK);
        const int closes = int(host.closeCalls.size());
        archiveNow(w);
        ASSERT_EQ(script.shownMessages().size(), 1u);
        EXPECT_EQ(script.shownMessages()[0].text, c.message);
        EXPECT_EQ(script.shownMessages()[0].title, "Error");
        EXPECT_EQ(script.shownMessages()[0].icon, c.icon);
        if (QString(c.what) != "file gone") {
            EXPECT_TRUE(QFileInfo::exists(indexFile("a.png")));
        }
        EXPECT_EQ(w->txtAchID->text(), "A1");
        EXPECT_EQ(w->txtParm1->text(), "P");
        EXPECT_EQ(host.closeCalls.size(), closes) << "the document stays open";
        EXPECT_TRUE(w->flbInput->isEnabled());
    }
}

TEST_F(IndexWindow, SaveBatchFilesTheDocumentWithItsIndexFile)
{
    frmArchIndex *w = open();
    choose(w, QStringLiteral("a.png"));
    type(w, QStringLiteral(" ab1 "), QStringLiteral("x"), QString());
    w->chkReindex->click();
    w->cmdArchToBatch->click();

    EXPECT_TRUE(script.shownMessages().empty());
    EXPECT_TRUE(server.connections().isEmpty()) << "no exchange with the server";
    EXPECT_EQ(host.saveCalls, 1);
    EXPECT_EQ(QDir(batchPath("AB1")).entryList(QDir::Files, QDir::Name), (QStringList{"AB1.ACH", "AB1.TXT"}));
    EXPECT_EQ(fileBytes(batchPath("AB1/AB1.ACH")), host.saveBytes);
    EXPECT_EQ(fileBytes(batchPath("AB1/AB1.TXT")), "REINDEX\r\nAB1\r\nX\r\n\r\n");
    EXPECT_FALSE(QFileInfo::exists(indexFile("a.png")));
    EXPECT_EQ(listed(w->flbInput), QStringList{"b.Tif"});
    EXPECT_FALSE(w->txtAchID->isEnabled());
    EXPECT_EQ(host.closeCalls.last(), true);
}

TEST_F(IndexWindow, SaveBatchRefusesUnsafeIdsAndExistingFolders)
{
    QDir().mkpath(batchPath("TAKEN"));
    writeFile(batchPath("TAKEN/old.ACH"), "old");
    struct Case {
        QString id;
        QString message;
    };
    const std::vector<Case> cases = {
        {"../OUT", msg::kUnsafeAchID},
        {"A/B", msg::kUnsafeAchID},
        {"A\\B", msg::kUnsafeAchID},
        {".", msg::kUnsafeAchID},
        {"A" + QString(QChar(1)) + "B", msg::wireControlRefused("Archive ID", "U+0001")},
        {"A,B", msg::commaRefused("Archive ID")},
        {"taken", msg::twoLines(msg::kBatchFolderExists, batchPath("TAKEN"))},
    };
    frmArchIndex *w = open();
    choose(w, QStringLiteral("a.png"));
    w->chkReindex->click();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        script.clear();
        w->txtAchID->setText(c.id);
        script.answerMessage(Answer::OK);
        w->cmdArchToBatch->click();
        EXPECT_EQ(messageTexts(), QStringList{c.message});
    }
    EXPECT_TRUE(QFileInfo::exists(indexFile("a.png"))) << "nothing moved";
    EXPECT_EQ(QDir(modVars.BatchDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"TAKEN"});
    EXPECT_EQ(QDir(batchPath("TAKEN")).entryList(QDir::Files), QStringList{"old.ACH"});
    EXPECT_FALSE(QFileInfo::exists(scratchPath("OUT")));
}

TEST_F(IndexWindow, DirectoriesMustBeKnownFirst)
{
    const QString index = modVars.IndexDir;
    const QString batchDir = modVars.BatchDir;
    modVars.IndexDir.clear();
    modVars.BatchDir.clear();
    script.answerMessage(Answer::OK);
    commands.mnuArchIndex_Click();
    modVars.IndexDir = index;
    script.answerMessage(Answer::OK);
    commands.mnuArchIndex_Click();
    EXPECT_EQ(messageTexts(), (QStringList{msg::kIndexDirNotSpecified, msg::kBatchDirNotSpecified}));
    EXPECT_EQ(script.shownMessages()[0].title, "Error");
    EXPECT_EQ(script.shownMessages()[0].icon, Icon::Exclamation);
    EXPECT_EQ(commands.indexWindow(), nullptr);
    modVars.BatchDir = batchDir;
    commands.mnuArchIndex_Click();
    EXPECT_NE(commands.indexWindow(), nullptr);
}

// The index file is written only once the document has moved into the folder.
TEST_F(IndexWindow, SaveBatchOfAFileThatVanishedLeavesNoFolder)
{
    frmArchIndex *w = open();
    choose(w, QStringLiteral("a.png"));
    type(w, QStringLiteral("V1"));
    w->chkReindex->click();
    host.onSave = [] { modVars.ImageModified = false; };
    QFile::remove(indexFile("a.png"));
    script.answerMessage(Answer::OK);
    w->cmdArchToBatch->click();
    EXPECT_EQ(messageTexts(), QStringList{msg::twoLines(msg::twoLines(msg::kBatchFileNotMoved, indexFile("a.png")),
                                                        indexFile("a.png") + ": No such file or directory")});
    EXPECT_FALSE(QFileInfo::exists(batchPath("V1")));
    EXPECT_EQ(w->txtAchID->text(), "V1") << "the values stay for another try";
}

// ---- Nothing leaves without a user who may archive, nothing is deleted that was not sent

TEST_F(IndexWindow, ArchiveNowAndSaveBatchNeedTheRightWhenPressed)
{
    struct Case {
        const char *what;
        std::function<void()> arrange;
    };
    const std::vector<Case> cases = {
        {"nobody logged in", [this] { host.setLoginPanelText(QString()); }},
        {"logged in without the archive right", [] { modVars.RightArchive = false; }},
    };
    frmArchIndex *w = open();
    choose(w, QStringLiteral("a.png"));
    type(w, QStringLiteral("A1"));
    w->chkReindex->click();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        script.clear();
        logIn();
        c.arrange();
        script.answerMessage(Answer::OK);
        script.answerMessage(Answer::OK);
        w->cmdArchNow->click();
        EXPECT_FALSE(w->isExchangeRunning());
        w->cmdArchToBatch->click();
        EXPECT_EQ(messageTexts(), (QStringList{msg::kArchiveRightNeeded, msg::kArchiveRightNeeded}));
        EXPECT_TRUE(server.connections().isEmpty()) << "nothing is sent";
        EXPECT_TRUE(QFileInfo::exists(indexFile("a.png")));
        EXPECT_TRUE(QDir(modVars.BatchDir).isEmpty()) << "nothing is filed";
    }
}

// The right is checked again at the moment the file would go: after the header, before
// the file itself.
TEST_F(IndexWindow, ARightLostDuringTheExchangeStopsItBeforeTheFileGoes)
{
    server.setReplySplit(13, 200);   // the header's answer takes a while
    frmArchIndex *w = open();
    choose(w, QStringLiteral("a.png"));
    type(w, QStringLiteral("A1"));
    script.answerMessage(Answer::OK);
    w->cmdArchNow->click();
    ASSERT_TRUE(spinUntil([this] { return server.requests().size() == 1; }));
    modVars.RightArchive = false;   // as another login leaves it
    EXPECT_TRUE(spinUntil([w] { return !w->isExchangeRunning(); }));
    EXPECT_EQ(messageTexts(), QStringList{msg::kArchiveRightNeeded});
    EXPECT_TRUE(server.lastUpload().isEmpty()) << "the file was not sent";
    EXPECT_FALSE(server.document("A1"));
    EXPECT_TRUE(QFileInfo::exists(indexFile("a.png")));
}

TEST_F(IndexWindow, LoggingOutOrInWithoutTheRightClosesTheWindow)
{
    auto isClosed = [](const QPointer<frmArchIndex> &w) { return !w || !w->isVisible(); };

    // Log Out closes it.
    QPointer<frmArchIndex> w = open();
    script.onModal([](QDialog *d) { return driveModal(d); });   // the logout exchange
    commands.mnuArchLogout_Click();
    ASSERT_TRUE(host.loginPanelText().isEmpty());
    EXPECT_TRUE(isClosed(w));

    // A login without the archive right closes one that is open; a login with it keeps it.
    struct Case {
        const char *what;
        bool archiveRight;
    };
    for (const Case c : {Case{"without the right", false}, Case{"with the right", true}}) {
        SCOPED_TRACE(c.what);
        logIn();
        w = open();
        ASSERT_TRUE(w && w->isVisible());
        host.setLoginPanelText(QString());   // logged out by the program's end of a session
        script.onModal([this, c](QDialog *d) {
            EXPECT_EQ(d->objectName(), "frmLogin");
            // What a completed login leaves behind.
            host.setLoginPanelText(QStringLiteral("OTHER"));
            modVars.RightArchive = c.archiveRight;
            return int(QDialog::Accepted);
        });
        commands.mnuArchLogin_Click();
        EXPECT_EQ(isClosed(w), !c.archiveRight);
        if (w)
            w->close();
    }
}

// A file that the main window could not open (a 0-byte file is "empty") is no document to
// index: its boxes stay shut, and the file chosen before it is no longer the one to send.
TEST_F(IndexWindow, AFileThatDidNotOpenCannotBeIndexed)
{
    writeFile(indexFile("empty.png"), QByteArray());
    frmArchIndex *w = open();
    choose(w, QStringLiteral("a.png"));
    type(w, QStringLiteral("A1"));
    ASSERT_TRUE(w->cmdArchNow->isEnabled());

    host.openSucceeds = false;
    choose(w, QStringLiteral("empty.png"));
    EXPECT_EQ(host.openedFiles.last(), indexFile("empty.png"));
    EXPECT_FALSE(w->txtAchID->isEnabled());
    EXPECT_FALSE(w->cmdArchNow->isEnabled());
    EXPECT_FALSE(w->cmdArchToBatch->isEnabled());
    EXPECT_TRUE(w->chosenFile().isEmpty());
    w->cmdArchNow_Click();
    EXPECT_TRUE(server.connections().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(indexFile("empty.png")));
    EXPECT_TRUE(QFileInfo::exists(indexFile("a.png")));
}

// A file that is empty when it would be sent goes nowhere: no header of size 0, no delete.
TEST_F(IndexWindow, AnEmptyFileIsNeverSent)
{
    frmArchIndex *w = open();
    choose(w, QStringLiteral("a.png"));
    type(w, QStringLiteral("E1"));
    host.onSave = [] {
        QFile file(indexFile(QStringLiteral("a.png")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        modVars.ImageModified = false;
    };
    script.answerMessage(Answer::OK);
    archiveNow(w);
    EXPECT_EQ(messageTexts(), QStringList{msg::twoLines(msg::kFileEmpty, indexFile("a.png"))});
    EXPECT_TRUE(server.requests().isEmpty()) << "no header went out";
    EXPECT_TRUE(QFileInfo::exists(indexFile("a.png")));
    EXPECT_EQ(w->txtAchID->text(), "E1");
}

// Only the server's confirmation of the whole file lets the file go.
TEST_F(IndexWindow, AConfirmationBeforeTheFileWasSentDeletesNothing)
{
    server.overrideReply("ARCH: OPS", ArchiveTestServer::Reply::text("ARCH: TRANSFER COMPLETED"), 1);
    frmArchIndex *w = open();
    choose(w, QStringLiteral("a.png"));
    type(w, QStringLiteral("C1"));
    script.answerMessage(Answer::OK);
    archiveNow(w);
    ASSERT_EQ(script.shownMessages().size(), 1u);
    EXPECT_EQ(script.shownMessages()[0].text, "ARCH: TRANSFER COMPLETED") << "no success: the file never went";
    EXPECT_EQ(script.shownMessages()[0].title, "Error");
    EXPECT_TRUE(server.lastUpload().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(indexFile("a.png")));
    EXPECT_EQ(host.closeCalls.size(), 1) << "the document stays open";
}

// The file was saved again while the server stored the earlier bytes: the newer file stays.
TEST_F(IndexWindow, AFileChangedWhileItWasArchivedIsKept)
{
    server.setReplySplit(13, 200);
    frmArchIndex *w = open();
    choose(w, QStringLiteral("a.png"));
    type(w, QStringLiteral("K1"));
    script.answerMessage(Answer::OK);
    w->cmdArchNow->click();
    ASSERT_TRUE(spinUntil([this] { return server.requests().size() == 1; }));
    writeFile(indexFile("a.png"), "edited again");
    EXPECT_TRUE(spinUntil([w] { return !w->isExchangeRunning(); }));
    EXPECT_EQ(messageTexts(), QStringList{msg::kArchivedSuccessfully + "\n"
                                          + msg::twoLines(msg::kFileChangedMeanwhile, indexFile("a.png"))});
    EXPECT_EQ(server.document("K1")->content, host.saveBytes);
    EXPECT_EQ(fileBytes(indexFile("a.png")), "edited again");
}

// Long answers to the header, a refusal or a record's details: messages show a few lines.
TEST_F(IndexWindow, LongRepliesAreShownInAFewLines)
{
    const QByteArray longField(50000, 'y');
    struct Case {
        QByteArray reply;
        QByteArray shownStart;
        Answer answer;
    };
    const std::vector<Case> cases = {
        {"ARCH: REFUSED " + QByteArray(2 << 20, 'x'), "ARCH: REFUSED xxx", Answer::OK},
        {"ARCH: PLEASE CONFIRM - " + longField + ',' + longField + ',' + longField, "AchID: yyy", Answer::No},
    };
    frmArchIndex *w = open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shownStart.toStdString());
        script.clear();
        choose(w, QStringLiteral("a.png"));
        type(w, QStringLiteral("A1"));
        server.overrideReply("ARCH: OPS", ArchiveTestServer::Reply::text(c.reply), 1);
        script.answerMessage(c.answer);
        if (c.reply.startsWith("ARCH: PLEASE CONFIRM"))
            expectLookUps(1);
        archiveNow(w);
        ASSERT_EQ(script.shownMessages().size(), 1u);
        expectShortServerText(script.shownMessages()[0].text, c.shownStart);
        EXPECT_TRUE(QFileInfo::exists(indexFile("a.png")));
    }
}

// An index file that cannot be written whole (a full disk) files nothing: the system's
// reason is given and the document goes back where it was.
TEST_F(IndexWindow, AnIndexFileThatCannotBeWrittenFilesNothing)
{
    frmArchIndex *w = open();
    choose(w, QStringLiteral("a.png"));
    type(w, QStringLiteral("F1"), QStringLiteral("SOME VALUE"), QStringLiteral("MORE"));
    w->chkReindex->click();
    const QByteArray saved = fileBytes(indexFile("a.png"));
    host.onSave = [] { modVars.ImageModified = false; };
    script.answerMessage(Answer::OK);
    {
        const FileSizeLimit fullDisk(10);
        w->cmdArchToBatch->click();
    }
    EXPECT_EQ(messageTexts(), QStringList{msg::twoLines(msg::kIndexFileNotWritten,
                                                        "The file \"" + batchPath("F1/F1.TXT")
                                                            + "\" could not be written: File too large.")});
    EXPECT_FALSE(QFileInfo::exists(batchPath("F1")));
    EXPECT_EQ(fileBytes(indexFile("a.png")), saved);
    EXPECT_EQ(w->txtAchID->text(), "F1");
}

// ---- The wire's code page, unedited files, a batch disk of its own

// Archive ID "ДОК" with the value "Łódź" would go as "???" and "?ÓD?": a record of another
// name, and the local file deleted. Refused, naming the field and the character, before
// anything is saved, sent, filed or deleted; the same for a control character.
TEST_F(IndexWindow, TextTheWireCannotCarryIsRefusedBeforeAnythingIsSavedSentOrDeleted)
{
    struct Case {
        const char *what;
        QString achId;
        QString parm1;
        bool batch;
        QString message;
    };
    const std::vector<Case> cases = {
        {"Cyrillic id", QStringLiteral("ДОК"), QStringLiteral("x"), false, msg::wireCharacterRefused("Archive ID", "Д", "U+0414")},
        {"Polish value", QStringLiteral("D1"), QStringLiteral("Łódź"), false, msg::wireCharacterRefused("Parm 1", "Ł", "U+0141")},
        {"a second request", QStringLiteral("NL1\nUNLOCK - A1"), {}, false, msg::wireControlRefused("Archive ID", "U+000A")},
        {"filed with a zero", QStringLiteral("D2"), QStringLiteral("X") + QChar(0), true, msg::wireControlRefused("Parm 1", "U+0000")},
        {"filed in Cyrillic", QStringLiteral("ЖУК"), {}, true, msg::wireCharacterRefused("Archive ID", "Ж", "U+0416")},
    };
    frmArchIndex *w = open();
    choose(w, QStringLiteral("a.png"));
    w->chkReindex->click();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        script.clear();
        w->txtAchID->setText(c.achId);
        w->txtParm1->setText(c.parm1);
        script.answerMessage(Answer::OK);
        (c.batch ? w->cmdArchToBatch : w->cmdArchNow)->click();
        EXPECT_FALSE(w->isExchangeRunning());
        EXPECT_EQ(messageTexts(), QStringList{c.message});
    }
    EXPECT_EQ(host.saveCalls, 0) << "nothing saved";
    EXPECT_TRUE(server.connections().isEmpty()) << "nothing sent";
    EXPECT_TRUE(QFileInfo::exists(indexFile("a.png"))) << "nothing deleted or moved";
    EXPECT_TRUE(QDir(modVars.BatchDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty()) << "nothing filed";
}

// The batch index file is written in the wire's code page, as Archive Now sends: "€URO" is
// the byte 0x80 in both, never "?URO".
TEST_F(IndexWindow, TheBatchIndexFileAndTheWireShareOneCodePage)
{
    frmArchIndex *w = open();
    choose(w, QStringLiteral("a.png"));
    type(w, QStringLiteral("E1"), QStringLiteral("€uro"), QStringLiteral("Žal"));
    w->chkReindex->click();
    w->cmdArchToBatch->click();
    EXPECT_TRUE(script.shownMessages().empty());
    EXPECT_EQ(fileBytes(batchPath("E1/E1.TXT")), "REINDEX\r\nE1\r\n\x80URO\r\n\x8E" "AL\r\n");

    choose(w, QStringLiteral("b.Tif"));
    type(w, QStringLiteral("E2"), QStringLiteral("€uro"), QStringLiteral("Žal"));
    w->chkReindex->click();   // unticked again: Archive Now sends "ARCHIVE"
    script.answerMessage(Answer::OK);
    archiveNow(w);
    ASSERT_FALSE(server.requests().isEmpty());
    EXPECT_TRUE(server.requests().front().startsWith("ARCH: OPS, INDICES, BYTES - ARCHIVE,E2,E2,\x80URO,\x8E" "AL,"));
    EXPECT_EQ(server.document("E2")->parm1, "\x80URO");
}

// A file the user did not change is its own best copy: Archive Now sends it and Save Batch
// files it byte for byte, never coded again (a JPEG would lose at every pass).
TEST_F(IndexWindow, AnUneditedFileGoesAsItStands)
{
    const QByteArray png = fileBytes(indexFile("a.png"));
    const QByteArray tiff = fileBytes(indexFile("b.Tif"));
    frmArchIndex *w = open();
    choose(w, QStringLiteral("a.png"), false);
    type(w, QStringLiteral("U1"));
    script.answerMessage(Answer::OK);
    archiveNow(w);
    EXPECT_EQ(messageTexts(), QStringList{msg::kArchivedSuccessfully});
    EXPECT_EQ(host.saveCalls, 0) << "nothing was written";
    EXPECT_EQ(server.lastUpload(), png + QByteArray(1, '\0'));
    EXPECT_EQ(server.document("U1")->content, png);

    choose(w, QStringLiteral("b.Tif"), false);
    type(w, QStringLiteral("U2"));
    w->chkReindex->click();
    w->cmdArchToBatch->click();
    EXPECT_EQ(host.saveCalls, 0);
    EXPECT_EQ(fileBytes(batchPath("U2/U2.ACH")), tiff);
}

// A batch directory on another file system that fills up: nothing half-copied is left, the
// reason is given, the file stays where it was, and a retry is not refused as "already
// exists".
TEST_F(IndexWindow, SaveBatchOntoAFullDiskLeavesNothingAndSaysWhy)
{
    const QString full = scratchPath(QStringLiteral("fullbatch"));
    SmallFileSystem disk(full, "64k", 2048);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    modVars.BatchDir = full;
    {
        QImage big(400, 400, QImage::Format_RGB32);
        for (int y = 0; y < big.height(); ++y)
            for (int x = 0; x < big.width(); ++x)
                big.setPixel(x, y, qRgb((x * 37 + y) & 255, (y * 91) & 255, (x * y) & 255));
        ASSERT_TRUE(big.save(indexFile(QStringLiteral("big.png"))));
    }
    const QByteArray original = fileBytes(indexFile("big.png"));
    ASSERT_GT(original.size(), 8192);
    frmArchIndex *w = open();
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        script.clear();
        choose(w, QStringLiteral("big.png"), false);
        type(w, QStringLiteral("F1"));
        if (!w->chkReindex->isChecked())
            w->chkReindex->click();
        script.answerMessage(Answer::OK);
        w->cmdArchToBatch->click();
        ASSERT_EQ(script.shownMessages().size(), 1u);
        const QString shown = script.shownMessages()[0].text;
        EXPECT_TRUE(shown.startsWith(msg::twoLines(msg::kBatchFileNotMoved, indexFile("big.png")))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("No space left on device"))) << shown.toStdString();
        EXPECT_FALSE(QFileInfo::exists(QDir(full).filePath("F1"))) << "no folder, no truncated copy";
        EXPECT_EQ(fileBytes(indexFile("big.png")), original) << "the file stays whole where it was";
    }
}

// Across file systems Save Batch copies the document into the new batch folder: the folder's
// entry in the batch directory and the document's in the folder reach the disk before the
// file leaves the index directory, so a crash leaves the document in one place or the
// other, never in neither. The filing runs in a child process that strace watches.
TEST_F(IndexWindow, SaveBatchAcrossFileSystemsKeepsTheNewFolderBeforeTheFileLeaves)
{
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        GTEST_SKIP() << "strace is not installed";
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/sorvane-index-XXXXXX"));
    struct stat here {};
    struct stat there {};
    if (!elsewhere.isValid() || ::stat(QFile::encodeName(modVars.BatchDir).constData(), &here) != 0
        || ::stat(QFile::encodeName(elsewhere.path()).constData(), &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system beside the test's folder";
    const QString trace = scratchPath(QStringLiteral("calls.txt"));
    QProcessEnvironment folders;
    folders.insert(QStringLiteral("SORVANE_TEST_INDEX_DIR"), elsewhere.path());
    folders.insert(QStringLiteral("SORVANE_TEST_BATCH_DIR"), modVars.BatchDir);
    const ChildRun child = runTestInChild(QStringLiteral("IndexWindow.DISABLED_SaveBatchFromTheIndexDirectoryGiven"), folders,
                                          {strace, QStringLiteral("-f"), QStringLiteral("-y"), QStringLiteral("-o"), trace,
                                           QStringLiteral("-e"), QStringLiteral("trace=fsync,fdatasync,unlink,unlinkat")});
    const QByteArray calls = fileBytes(trace);
    if (!calls.contains("fsync("))
        GTEST_SKIP() << "strace cannot trace here: " << child.output.left(2000).toStdString();
    ASSERT_TRUE(child.output.contains("[  PASSED  ] 1 test.")) << child.output.toStdString();

    const QByteArray source = QFile::encodeName(QDir(elsewhere.path()).filePath(QStringLiteral("a.png")));
    const QByteArray folder = QFile::encodeName(batchPath(QStringLiteral("AB1")));
    const QByteArray root = QFile::encodeName(modVars.BatchDir);
    qsizetype sourceGone = -1;
    qsizetype folderSynced = -1;
    qsizetype rootSynced = -1;
    QByteArray seen;   // the calls on these paths, for a failure to show
    const QList<QByteArray> lines = calls.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        if (line.contains(source) || line.contains(root))
            seen += line + '\n';
        if (line.contains("unlink") && line.contains('"' + source + '"') && line.endsWith("= 0") && sourceGone < 0)
            sourceGone = i;
        if (line.contains("sync(") && line.contains('<' + folder + '>'))
            folderSynced = folderSynced < 0 ? i : folderSynced;
        if (line.contains("sync(") && line.contains('<' + root + '>'))
            rootSynced = rootSynced < 0 ? i : rootSynced;
    }
    ASSERT_GE(sourceGone, 0) << seen.toStdString();
    EXPECT_TRUE(folderSynced >= 0 && folderSynced < sourceGone) << "the document's entry in the new folder first\n"
                                                                << seen.toStdString();
    EXPECT_TRUE(rootSynced >= 0 && rootSynced < sourceGone) << "the new folder's entry in the batch directory first";
}

// The child of the test above: Save Batch of a.png from the index directory it is given.
TEST_F(IndexWindow, DISABLED_SaveBatchFromTheIndexDirectoryGiven)
{
    modVars.IndexDir = qEnvironmentVariable("SORVANE_TEST_INDEX_DIR");
    modVars.BatchDir = qEnvironmentVariable("SORVANE_TEST_BATCH_DIR");
    ASSERT_FALSE(modVars.IndexDir.isEmpty() || modVars.BatchDir.isEmpty());
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(indexFile(QStringLiteral("a.png"))));
    frmArchIndex *w = open();
    choose(w, QStringLiteral("a.png"), false);
    type(w, QStringLiteral("AB1"), QStringLiteral("X"));
    w->chkReindex->click();
    w->cmdArchToBatch->click();
    EXPECT_TRUE(script.shownMessages().empty());
    EXPECT_EQ(QDir(batchPath("AB1")).entryList(QDir::Files, QDir::Name), (QStringList{"AB1.ACH", "AB1.TXT"}));
    EXPECT_FALSE(QFileInfo::exists(indexFile("a.png")));
    w->close();
}
