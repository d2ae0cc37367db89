// The archive road through the real main window: retrieve, annotate, send, close, exit.
#include "ArchiveWindowFixture.h"

#include "common/modVars.h"
#include "archive/ArchiveCommands.h"
#include "archive/ArchiveMessages.h"
#include "archive/frmArchRetrieve.h"
#include "dialogs/frmImgProp.h"
#include "document/SavePrecision.h"
#include "document/frmImgClnt.h"
#include "platform/annotation/AnnotationControl.h"
#include "platform/codec/ImageCodec.h"
#include "platform/view/ImageView.h"
#include "support/DocumentFixtures.h"
#include "support/ModalDriver.h"
#include "support/TestPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

using dialogs::Answer;

namespace {

class ArchiveRoad : public ArchiveWindowFixture {
protected:
    void SetUp() override
    {
        ArchiveWindowFixture::SetUp();
        serveAFaxAsA1();
    }

    // Archive, Retrieve of achId; when the record is given back at once (it did not open),
    // the unlock's socket window runs too.
    void retrieve(const QString &achId = QStringLiteral("a1"), bool givenBack = false)
    {
        script.onModal([achId](QDialog *d) {
            auto *dialog = qobject_cast<frmArchRetrieve *>(d);
            return driveModal(d, [dialog, achId] {
                dialog->txtAchID->setText(achId);
                dialog->txtParm1->setText(QStringLiteral("p1"));
                dialog->txtParm2->setText(QStringLiteral("p2"));
                dialog->cmdOK->click();
            });
        });
        script.onModal([](QDialog *d) { return driveModal(d); });
        if (givenBack)
            script.onModal([](QDialog *d) { return driveModal(d); });
        window->mnuArchRetrieve_Click();
    }

    bool requested(const QByteArray &prefix) const
    {
        for (const QByteArray &r : server.requests())
            if (r.startsWith(prefix))
                return true;
        return false;
    }

};

} // namespace

TEST_F(ArchiveRoad, RetrieveEditSendCloseAndExit)
{
    retrieve();
    ASSERT_EQ(window->pageCount(), 3);
    EXPECT_EQ(window->windowTitle(), "   Image Sorvane - Archived Document [A1, P1, P2]");
    EXPECT_EQ(modVars.CurFileName, archive::workingFilePath());
    EXPECT_FALSE(server.document("A1")->lockedBy.isEmpty()) << "retrieved with the archive right: locked";

    // An annotation on page 2, then Send: saved in place and committed.
    window->ixTmb_Click(1);
    window->nxMain()->setCurrentTool(AnnoToolRectangle);
    QTest::mousePress(window->ixMain(), Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseMove(window->ixMain(), QPoint(60, 50));
    QTest::mouseRelease(window->ixMain(), Qt::LeftButton, {}, QPoint(60, 50));
    ASSERT_TRUE(modVars.ImageModified);

    script.answerMessage(Answer::Yes);   // Commit the image back to Archive?
    script.answerMessage(Answer::OK);    // Document archived successfully
    script.onModal([](QDialog *d) {
        auto *dialog = qobject_cast<frmArchRetrieve *>(d);
        EXPECT_EQ(dialog->txtAchID->text(), "A1");
        return driveModal(d, [dialog] { dialog->cmdOK->click(); });
    });
    script.onModal([](QDialog *d) { return driveModal(d); });
    window->mnuArchSend_Click();

    EXPECT_EQ(script.shownMessages().back().text, "Document archived successfully");
    ASSERT_TRUE(server.document("A1"));
    const QByteArray committed = server.document("A1")->content;
    EXPECT_FALSE(QFileInfo::exists(archive::workingFilePath())) << "the working file goes once it is committed";
    EXPECT_EQ(window->windowTitle(), "   Image Sorvane - Archived Document [A1, P1, P2]") << "a commit keeps the title";
    EXPECT_FALSE(modVars.ImageModified);
    // The committed file holds the annotation on its page.
    const QString stored = scratchPath("committed.tif");
    {
        QFile file(stored);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(committed) == committed.size());
    }
    EXPECT_FALSE(imaging::readAnnotationBlock(stored, 2)->isEmpty());
    EXPECT_TRUE(imaging::readAnnotationBlock(stored, 1)->isEmpty());
    EXPECT_TRUE(server.document("A1")->lockedBy.isEmpty()) << "the server freed the record it stored";

    // Closing it then unlocks nothing: the record is no longer this user's to give back.
    ASSERT_TRUE(window->fnCloseFile(false));
    EXPECT_FALSE(requested("UNLOCK - "));
    EXPECT_EQ(window->windowTitle(), "   Image Sorvane");

    // Exit logs the user out.
    script.onModal([](QDialog *d) { return driveModal(d); });
    window->close();
    EXPECT_TRUE(requested("LOGOUT - "));
}

TEST_F(ArchiveRoad, CancelledRetrieveLeavesNoDocument)
{
    const QString path = scratchPath("local.tif");
    writeFaxTiff(path, 2);
    window->fnOpenImgFile(path);
    script.onModal([](QDialog *d) { return driveModal(d, [d] { d->reject(); }); });
    window->mnuArchRetrieve_Click();
    EXPECT_EQ(window->windowTitle(), "   Image Sorvane");
    EXPECT_TRUE(modVars.AchID.isEmpty());
    EXPECT_EQ(window->pageCount(), 0) << "no document, no page";
}

// A record the program reads but cannot write (here a Windows metafile), retrieved and
// edited: Send says so before anything is saved or sent. No save dialog, no commit of the
// unchanged working file, no success; the record and the document stay as they were.
TEST_F(ArchiveRoad, ARecordThatCannotBeWrittenBackIsNeverCommitted)
{
    const QByteArray metafile = fileBytes(testDataPath(QStringLiteral("red_rectangle.wmf")));
    ASSERT_FALSE(metafile.isEmpty());
    server.addDocument("W1", "P1", "P2", metafile);
    retrieve(QStringLiteral("w1"));
    ASSERT_EQ(modVars.CurFileType, 7);
    window->mnuToolsFlip_Click();
    ASSERT_TRUE(modVars.ImageModified);
    const QString title = window->windowTitle();
    const auto connections = server.connections().size();

    script.answerMessage(Answer::OK);
    window->mnuArchSend_Click();   // no save dialog is scripted: one would fail the test

    ASSERT_EQ(script.shownMessages().size(), 1u);
    EXPECT_EQ(script.shownMessages()[0].text, archive::msg::kCannotWriteBack.arg("WMF - Windows Metafile"));
    EXPECT_EQ(script.shownMessages()[0].icon, dialogs::Icon::Exclamation);
    EXPECT_EQ(server.connections().size(), connections) << "nothing was sent";
    EXPECT_EQ(server.document("W1")->content, metafile);
    EXPECT_FALSE(server.document("W1")->lockedBy.isEmpty()) << "the record stays as it was: held for this user";
    EXPECT_EQ(fileBytes(archive::workingFilePath()), metafile);
    EXPECT_EQ(modVars.CurFileName, archive::workingFilePath());
    EXPECT_TRUE(modVars.ImageModified) << "the edit is still the user's, unsaved";
    EXPECT_EQ(window->windowTitle(), title);
    modVars.ImageModified = false;
}

// Send under another Archive ID: when the commit does not go through, the document is still
// the record it was retrieved as, and closing it gives that record back; once a commit goes
// through, the title names the record as it is now.
TEST_F(ArchiveRoad, ACommitUnderAnotherIdentityChangesTheDocumentOnlyWhenItGoesThrough)
{
    auto sendAs = [this](const QString &achId) {
        script.answerMessage(Answer::Yes);   // Commit the image back to Archive?
        script.answerMessage(Answer::OK);    // how it ended
        script.onModal([achId](QDialog *d) {
            auto *dialog = qobject_cast<frmArchRetrieve *>(d);
            return driveModal(d, [dialog, achId] {
                dialog->txtAchID->setText(achId);
                dialog->cmdOK->click();
            });
        });
        script.onModal([](QDialog *d) { return driveModal(d); });   // the new id looked up
        script.onModal([](QDialog *d) { return driveModal(d); });   // the commit
        window->mnuArchSend_Click();
    };
    auto unlocks = [this] {
        QList<QByteArray> sent;
        for (const QByteArray &r : server.requests())
            if (r.startsWith("UNLOCK - "))
                sent << r;
        return sent;
    };

    // The archive server cannot be reached.
    retrieve();
    const QString archivePort = modTCP.AchPort;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        modTCP.AchPort = QString::number(probe.serverPort());
    }
    sendAs(QStringLiteral("B1"));
    EXPECT_EQ(script.shownMessages().back().text, archive::msg::kArchiveServerUnreachable);
    EXPECT_EQ(window->windowTitle(), "   Image Sorvane - Archived Document [A1, P1, P2]");
    script.onModal([](QDialog *d) { return driveModal(d); });
    ASSERT_TRUE(window->fnCloseFile(false));
    EXPECT_EQ(unlocks(), QList<QByteArray>{"UNLOCK - A1"});
    EXPECT_TRUE(server.document("A1")->lockedBy.isEmpty()) << "the record is free for every other user";

    // It goes through under B2: the title follows, and closing gives nothing back, since
    // the server freed the record it stored.
    modTCP.AchPort = archivePort;
    retrieve();
    sendAs(QStringLiteral("B2"));
    EXPECT_EQ(script.shownMessages().back().text, archive::msg::kArchivedSuccessfully);
    EXPECT_EQ(window->windowTitle(), "   Image Sorvane - Archived Document [B2, P1, P2]");
    ASSERT_TRUE(server.document("B2"));
    EXPECT_FALSE(server.document("A1"));
    ASSERT_TRUE(window->fnCloseFile(false));
    EXPECT_EQ(unlocks(), QList<QByteArray>{"UNLOCK - A1"});
}

// The retrieved record lives in the working file, a name the user never gave: what is said
// about the document names the record by its Archive ID.
TEST_F(ArchiveRoad, MessagesAboutARetrievedRecordNameItsArchiveId)
{
    const QString cut = scratchPath("cut.tif");
    writeCutShortFaxTiff(cut, 3, 3);
    server.addDocument("CUT1", "P1", "P2", fileBytes(cut));
    server.addDocument("GIF1", "P1", "P2", fileBytes(testDataPath(QStringLiteral("gif_four_frames_disposals.gif"))));
    server.addDocument("TXT1", "P1", "P2", "no image at all");

    // Pages cut short: said when the record opens.
    script.answerMessage(Answer::OK);
    retrieve(QStringLiteral("cut1"));
    ASSERT_EQ(script.shownMessages().size(), 1u);
    EXPECT_EQ(script.shownMessages()[0].text,
              "1 page of \"Archive ID CUT1\" could not be read: the file is cut short.\r"
              "The document holds the 2 pages that could be read, and saving it writes only those.");
    script.onModal([](QDialog *d) { return driveModal(d); });   // the unlock on close
    ASSERT_TRUE(window->fnCloseFile(false));

    // The frames a save would leave behind: asked when Send saves the record.
    script.clear();
    retrieve(QStringLiteral("gif1"));
    window->mnuToolsFlip_Click();
    script.answerMessage(Answer::Yes);   // Commit the image back to Archive?
    script.answerMessage(Answer::No);    // the frames question
    script.answerMessage(Answer::OK);    // not saved, so not committed
    window->mnuArchSend_Click();
    ASSERT_EQ(script.shownMessages().size(), 3u);
    EXPECT_TRUE(script.shownMessages()[1].text.startsWith("The file \"Archive ID GIF1\" holds 4 pages"))
        << script.shownMessages()[1].text.toStdString();
    modVars.ImageModified = false;
    script.onModal([](QDialog *d) { return driveModal(d); });
    ASSERT_TRUE(window->fnCloseFile(false));

    // No image: said when the record would open (and the record is given back).
    script.clear();
    script.answerMessage(Answer::OK);
    retrieve(QStringLiteral("txt1"), true);
    ASSERT_EQ(script.shownMessages().size(), 1u);
    EXPECT_EQ(script.shownMessages()[0].text,
              "The file \"Archive ID TXT1\" is not in an image format Image Sorvane can read.");

}

// A retrieved record is private while it is on disk (0600 in a 0700 folder) and no longer:
// closing its document removes it, and so does the end of the program.
TEST_F(ArchiveRoad, TheWorkingFileIsPrivateAndGoesWithItsDocument)
{
    retrieve();
    const QFileInfo file(archive::workingFilePath());
    ASSERT_TRUE(file.exists());
    EXPECT_EQ(file.permissions() & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser) << "0600";
    const QFileInfo folder(file.absolutePath());
    EXPECT_EQ(folder.permissions() & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser)
        << "0700";

    script.onModal([](QDialog *d) { return driveModal(d); });   // the unlock
    ASSERT_TRUE(window->fnCloseFile(false));
    EXPECT_FALSE(QFileInfo::exists(archive::workingFilePath())) << "closed: gone";
    EXPECT_TRUE(server.document("A1")->lockedBy.isEmpty());

    retrieve();
    ASSERT_TRUE(QFileInfo::exists(archive::workingFilePath()));
    script.onModal([](QDialog *d) { return driveModal(d); });   // the unlock
    script.onModal([](QDialog *d) { return driveModal(d); });   // the logout
    window->close();
    EXPECT_FALSE(QFileInfo::exists(archive::workingFilePath())) << "the program ended: gone";
    EXPECT_TRUE(server.document("A1")->lockedBy.isEmpty()) << "and the record given back";
    EXPECT_TRUE(requested("LOGOUT - "));
}

// Messages about a retrieved record name it by its Archive ID, never by the working file it
// lives in: the question before a save that keeps 8 bits a sample, and File, Properties.
TEST_F(ArchiveRoad, MessagesNameTheRecordNotTheWorkingFile)
{
    server.addDocument("W16", "P1", "P2", fileBytes(testDataPath(QStringLiteral("png_16bit.png"))));
    retrieve(QStringLiteral("W16"));
    ASSERT_EQ(modVars.AchID, "W16");

    frmImgProp *shown = nullptr;
    QString shownName;
    script.onModal([&](QDialog *d) {
        shown = qobject_cast<frmImgProp *>(d);
        shownName = d->findChild<QLabel *>(QStringLiteral("lblFileName"))
                        ? d->findChild<QLabel *>(QStringLiteral("lblFileName"))->text()
                        : QString();
        return driveModal(d, [d] { d->reject(); });
    });
    window->mnuFileProperties_Click();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shownName, "Archive ID W16");

    window->mnuToolsFlip_Click();
    ASSERT_TRUE(modVars.ImageModified);
    script.answerMessage(Answer::Yes);   // Commit the image back to Archive?
    script.answerMessage(Answer::No);    // the 8-bit question
    script.answerMessage(Answer::OK);    // not committed
    window->mnuArchSend_Click();
    ASSERT_GE(script.shownMessages().size(), 2u);
    EXPECT_EQ(script.shownMessages()[1].text, kSaveDropsPrecision.arg(QStringLiteral("Archive ID W16")));
    EXPECT_FALSE(script.shownMessages()[1].text.contains(QStringLiteral("DVL_WORKING")));
    modVars.ImageModified = false;
}
