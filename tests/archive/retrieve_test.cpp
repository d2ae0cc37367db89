#include "ArchiveFixture.h"

#include "archive/ArchiveMessages.h"
#include "archive/frmArchRetOpt.h"
#include "archive/frmArchRetrieve.h"
#include "archive/frmTCPIP.h"
#include "support/FileSizeLimit.h"
#include "support/HungListener.h"
#include "support/TestPaths.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

#include <tiffio.h>

#include <utility>

using namespace archive;
using dialogs::Answer;
using dialogs::Icon;

namespace {

// A three-page greyscale TIFF written by libtiff itself.
QByteArray multiPageTiff()
{
    const QString path = scratchPath(QStringLiteral("served.tif"));
    TIFF *tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tif)
        return {};
    const uint32_t width = 97;
    const uint32_t height = 61;
    for (int page = 0; page < 3; ++page) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, page, 3);
        std::vector<unsigned char> row(width);
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x)
                row[x] = static_cast<unsigned char>((x * 3 + y * 7 + page * 50) & 0xFF);
            TIFFWriteScanline(tif, row.data(), y, 0);
        }
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int tiffPageCount(const QString &path)
{
    TIFF *tif = TIFFOpen(path.toLocal8Bit().constData(), "r");
    if (!tif)
        return 0;
    int pages = 0;
    do {
        ++pages;
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return pages;
}

} // namespace

class Retrieve : public ArchiveFixture {
protected:
    // Archive, Retrieve with the criteria typed into the retrieve dialog and OK pressed; the
    // socket window runs to its end.
    void retrieve(const QString &achId, const QString &parm1 = {}, const QString &parm2 = {})
    {
        script.onModal([=, this](QDialog *d) {
            auto *dialog = qobject_cast<frmArchRetrieve *>(d);
            EXPECT_TRUE(dialog);
            EXPECT_EQ(dialog->windowTitle(), "   Retrieve Image");
            EXPECT_FALSE(dialog->isCommitMode());
            return driveModal(d, [=] {
                dialog->txtAchID->setText(achId);
                dialog->txtParm1->setText(parm1);
                dialog->txtParm2->setText(parm2);
                dialog->cmdOK->click();
            });
        });
        script.onModal([](QDialog *d) {
            auto *socketWindow = qobject_cast<frmTCPIP *>(d);
            EXPECT_TRUE(socketWindow);
            EXPECT_EQ(d->windowTitle(), "   Network Manager");
            EXPECT_EQ(d->parent(), nullptr) << "shown without owner from the retrieve dialog";
            const int result = driveModal(d);
            EXPECT_TRUE(socketWindow->lblProcess->text().startsWith("Retrieving Image From Archive..."))
                << socketWindow->lblProcess->text().toStdString();
            return result;
        });
        if (std::exchange(m_unlockFollows, false))
            queueUnlockWindow();
        commands.mnuArchRetrieve_Click();
    }

    // The socket window that gives back a record sent before the retrieve failed.
    void expectUnlockWindow() { m_unlockFollows = true; }

    bool m_unlockFollows = false;

    void queueUnlockWindow()
    {
        script.onModal([](QDialog *d) {
            EXPECT_TRUE(qobject_cast<frmTCPIP *>(d));
            const int result = driveModal(d);
            EXPECT_EQ(qobject_cast<frmTCPIP *>(d)->lblProcess->text(), "Unlocking AchID...");
            return result;
        });
    }

    int unlocksOf(const QByteArray &achId) const { return int(server.requests().count("UNLOCK - " + achId)); }

    void expectNothingRetrieved()
    {
        EXPECT_EQ(host.Tag(), "False");
        EXPECT_TRUE(host.openedFiles.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(workingFilePath())) << "no partial working file is left";
        EXPECT_TRUE(modVars.AchID.isEmpty());
        EXPECT_TRUE(modVars.Parm1.isEmpty());
        EXPECT_TRUE(modVars.Parm2.isEmpty());
    }
};

TEST_F(Retrieve, MultiPageTiffArrivesInDelayedSplitChunks)
{
    logIn();
    const QByteArray tiff = multiPageTiff();
    ASSERT_GT(tiff.size(), 10000);
    server.addDocument("A1", "P1", "P2", tiff);
    // The reply is cut inside its keyword and the rest comes later than the quiet moment;
    // the file comes in odd-sized pieces with pauses.
    server.setReplySplit(9, 80);
    server.setContentShape({997, 10, 0, -1});

    retrieve(QStringLiteral(" a1 "));

    EXPECT_EQ(server.requests(), (QList<QByteArray>{"INIT - JDOE,A1,,,TRUE", "ACK: PLEASE PROCEED"}));
    EXPECT_EQ(host.Tag(), "True");
    EXPECT_EQ(fileBytes(workingFilePath()), tiff);
    EXPECT_EQ(tiffPageCount(workingFilePath()), 3);
    EXPECT_EQ(host.openedFiles, QStringList{workingFilePath()});
    EXPECT_EQ(modVars.AchID, "A1");
    EXPECT_EQ(modVars.OrigAchID, "A1");
    EXPECT_EQ(modVars.Parm1, "P1");
    EXPECT_EQ(modVars.Parm2, "P2");
    EXPECT_EQ(host.title, "   Image Sorvane - Archived Document [A1, P1, P2]");
    EXPECT_EQ(host.closeCalls, QList<bool>{false}) << "the open document is closed first, with the save prompt";
    EXPECT_TRUE(script.shownMessages().empty());
}

TEST_F(Retrieve, DownloadAcceptsOneByteShortOrOver)
{
    for (const int extra : {-1, 0, 1}) {
        SCOPED_TRACE(extra);
        resetSharedState();
        logIn(true, false);
        QFile::remove(workingFilePath());
        host.openedFiles.clear();
        ArchiveTestServer local;
        ASSERT_TRUE(local.listen());
        modTCP.RemoteHost = QStringLiteral("127.0.0.1");
        modTCP.RetPort = QString::number(local.retrievalPort());
        local.addDocument("A1", "P1", "P2", QByteArray(5000, 'd'));
        local.setContentShape({1200, 5, extra, -1});

        retrieve(QStringLiteral("A1"));

        ASSERT_FALSE(local.requests().isEmpty());
        EXPECT_EQ(local.requests().front(), "INIT - JDOE,A1,,,FALSE") << "no archive right: no lock";
        EXPECT_EQ(host.Tag(), "True");
        EXPECT_EQ(fileBytes(workingFilePath()), local.lastServedContent());
        EXPECT_EQ(host.openedFiles.size(), 1);
    }
}

TEST_F(Retrieve, SlowButSteadyDownloadOutlastsTheWait)
{
    // Each piece comes well within the wait, the whole takes longer: every piece starts
    // the wait again.
    logIn();
    archiveTimings().waitMs = 300;
    server.addDocument("A1", "P1", "P2", QByteArray(6000, 's'));
    server.setContentShape({1000, 80, 0, -1});
    QElapsedTimer clock;
    clock.start();
    retrieve(QStringLiteral("A1"));
    EXPECT_GT(clock.elapsed(), archiveTimings().waitMs);
    EXPECT_EQ(host.Tag(), "True");
    EXPECT_EQ(fileBytes(workingFilePath()), QByteArray(6000, 's'));
    EXPECT_TRUE(script.shownMessages().empty());
}

TEST_F(Retrieve, ChoosingAmongSeveralRecords)
{
    logIn();
    modVars.Parm1Label = QStringLiteral("Case No");
    modVars.Parm2Label = QStringLiteral("Year");
    server.addDocument("A1", "P1", "X", "first");
    server.addDocument("A2", "P1", "Y", "second document");

    script.onModal([this](QDialog *d) {
        auto *dialog = qobject_cast<frmArchRetrieve *>(d);
        return driveModal(d, [dialog] {
            dialog->txtParm1->setText(QStringLiteral("P1"));
            dialog->cmdOK->click();
        });
    });
    script.onModal([](QDialog *d) { return driveModal(d); });
    script.answerMessage(Answer::OK);   // OK before a row is chosen
    script.onModal([this](QDialog *d) {
        auto *chooser = qobject_cast<frmArchRetOpt *>(d);
        EXPECT_TRUE(chooser);
        EXPECT_EQ(chooser->windowTitle(), "   Select Image To Retrieve");
        EXPECT_EQ(chooser->parent(), nullptr);
        const QTreeWidget *list = chooser->lsvItem;
        EXPECT_EQ(list->headerItem()->text(0), "Archive ID");
        EXPECT_EQ(list->headerItem()->text(1), "Case No");
        EXPECT_EQ(list->headerItem()->text(2), "Year");
        EXPECT_EQ(list->topLevelItemCount(), 2);
        EXPECT_EQ(list->topLevelItem(1)->text(0), "A2");
        EXPECT_EQ(list->topLevelItem(1)->text(2), "Y");
        EXPECT_TRUE(modVars.AchID.isEmpty() && modVars.Parm1.isEmpty()) << "emptied before the choice";
        return driveModal(d, [chooser] {
            chooser->cmdOK->click();
            EXPECT_TRUE(modVars.AchID.isEmpty()) << "nothing is chosen without a row";
            chooser->lsvItem->topLevelItem(1)->setSelected(true);
            chooser->cmdOK->click();
        });
    });

    commands.mnuArchRetrieve_Click();

    ASSERT_EQ(messageTexts(), QStringList{msg::kSelectRecordFirst});
    EXPECT_EQ(server.requests(),
              (QList<QByteArray>{"INIT - JDOE,,P1,,TRUE", "INIT - JDOE,A2,P1,Y,TRUE", "ACK: PLEASE PROCEED"}));
    EXPECT_EQ(server.connections().size(), 1) << "the second INIT goes on the same connection";
    EXPECT_EQ(fileBytes(workingFilePath()), "second document");
    EXPECT_EQ(modVars.AchID, "A2");
    EXPECT_EQ(host.openedFiles.size(), 1);
}

TEST_F(Retrieve, CancellingTheChooserEndsQuietly)
{
    logIn();
    server.addDocument("A1", "P1", "X", "first");
    server.addDocument("A2", "P1", "Y", "second");
    script.onModal([](QDialog *d) {
        auto *dialog = qobject_cast<frmArchRetrieve *>(d);
        return driveModal(d, [dialog] {
            dialog->txtParm1->setText(QStringLiteral("P1"));
            dialog->cmdOK->click();
        });
    });
    script.onModal([](QDialog *d) { return driveModal(d); });
    script.onModal([](QDialog *d) {
        return driveModal(d, [d] { qobject_cast<frmArchRetOpt *>(d)->cmdCancel->click(); });
    });

    commands.mnuArchRetrieve_Click();

    EXPECT_TRUE(script.shownMessages().empty());
    expectNothingRetrieved();
}

TEST_F(Retrieve, LockedAndMissingRecords)
{
    struct Case {
        QByteArray reply;
        QString message;
        Icon icon;
        QString title;
    };
    const std::vector<Case> cases = {
        {"ACK: FILE LOCKED - MSMITH", msg::kFileLockedBy + "\nMSMITH", Icon::Information, "Information"},
        {"ACK: FILE NOT FOUND", msg::kImageNotFound, Icon::Exclamation, "Error"},
        {"ACK: PATH NOT FOUND", msg::kImageNotFound, Icon::Exclamation, "Error"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply.toStdString());
        script.clear();
        host.openedFiles.clear();
        logIn();
        server.overrideReply("INIT - ", ArchiveTestServer::Reply::text(c.reply), 1);
        script.answerMessage(Answer::OK);

        retrieve(QStringLiteral("A1"), QStringLiteral("P1"));

        ASSERT_EQ(script.shownMessages().size(), 1u);
        EXPECT_EQ(script.shownMessages()[0].text, c.message);
        EXPECT_EQ(script.shownMessages()[0].icon, c.icon);
        EXPECT_EQ(script.shownMessages()[0].title, c.title);
        expectNothingRetrieved();
    }
}

TEST_F(Retrieve, LockedForRealByAnotherUser)
{
    logIn();
    server.addDocument("A1", "P1", "P2", "x");
    server.overrideReply("INIT - JDOE", ArchiveTestServer::Reply::text("ACK: FILE LOCKED - MSMITH"), 1);
    script.answerMessage(Answer::OK);
    retrieve(QStringLiteral("A1"));
    EXPECT_EQ(messageTexts(), QStringList{"File is locked by:\nMSMITH"});
}

TEST_F(Retrieve, MalformedAndForeignRepliesAreUnexpected)
{
    const QList<QByteArray> replies = {
        "ACK: INDICES, BYTES - A1,P1,5000",       // too few fields
        "ACK: INDICES, BYTES - A1,P1,P2,many",    // no number
        "ACK: INDICES, BYTES - A1,P1,P2,-5",      // negative
        "ACK: NUM PATHS - 2:A1,P1,X,A2,P1",       // a record cut short
        "ACK: NUM PATHS - A1,P1,X",               // no count and colon
        "ACK: FILE NOT FOUND ",                   // exact replies take nothing more
        "LOGOUT COMPLETED",                       // a reply of another step
        "ack: file not found",                    // case counts
    };
    for (const QByteArray &reply : replies) {
        SCOPED_TRACE(reply.toStdString());
        script.clear();
        logIn();
        server.overrideReply("INIT - ", ArchiveTestServer::Reply::text(reply), 1);
        script.answerMessage(Answer::OK);
        // No clear answer came: the record asked for may be locked, and is given back.
        const int unlocksBefore = unlocksOf("A1");
        expectUnlockWindow();

        retrieve(QStringLiteral("A1"));

        EXPECT_EQ(unlocksOf("A1") - unlocksBefore, 1);
        ASSERT_EQ(script.shownMessages().size(), 1u);
        EXPECT_EQ(script.shownMessages()[0].text, msg::kUnexpectedMessage + "\n" + QString::fromLatin1(reply));
        EXPECT_EQ(script.shownMessages()[0].title, "Error");
        EXPECT_EQ(script.shownMessages()[0].icon, Icon::Exclamation);
        expectNothingRetrieved();
    }
}

TEST_F(Retrieve, TimeOutsEndTheExchangeAndLeaveNothing)
{
    struct Case {
        const char *what;
        std::function<void()> arrange;
        QString message;
    };
    // Once "INIT - " has gone, the record may be locked: it is given back.
    const std::vector<Case> cases = {
        {"no server", [] { modTCP.RetPort = QString::number(closedPort()); }, msg::kRequestServerUnreachable},
        {"no reply",
         [this] {
             server.overrideReply("INIT - ", ArchiveTestServer::Reply::silence(), 1);
             expectUnlockWindow();
         },
         msg::kNetworkErrors},
        {"stalled download",
         [this] {
             server.setContentShape({500, 5, 0, 2000});
             expectUnlockWindow();
         },
         msg::kNetworkErrors},
        {"reply cut short",
         [this] {
             server.overrideReply("INIT - ", ArchiveTestServer::Reply::text("ACK: INDI"), 1);
             expectUnlockWindow();
         },
         msg::kNetworkErrors},
        {"server hangs up",
         [this] {
             server.overrideReply("INIT - ", ArchiveTestServer::Reply::hangUp(), 1);
             expectUnlockWindow();
         },
         msg::kNetworkErrors},
    };
    server.addDocument("A1", "P1", "P2", QByteArray(6000, 'z'));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        script.clear();
        logIn();
        shortWaits();
        modTCP.RetPort = QString::number(server.retrievalPort());
        server.setContentShape({});
        c.arrange();
        script.answerMessage(Answer::OK);

        retrieve(QStringLiteral("A1"));

        EXPECT_EQ(messageTexts(), QStringList{c.message});
        expectNothingRetrieved();
        EXPECT_TRUE(server.document("A1")->lockedBy.isEmpty()) << "no record stays locked";
    }
    EXPECT_EQ(unlocksOf("A1"), 4) << "every retrieve that had asked for the record";
}

TEST_F(Retrieve, UnreachableHostTimesOutAsAConnectionFailure)
{
    // A documentation-only address: the connection either never answers (the wait expires)
    // or is refused by the network at once; both end the same way.
    logIn();
    shortWaits();
    modTCP.RemoteHost = QStringLiteral("192.0.2.1");
    script.answerMessage(Answer::OK);
    retrieve(QStringLiteral("A1"));
    EXPECT_EQ(messageTexts(), QStringList{msg::kRequestServerUnreachable});
    expectNothingRetrieved();
}

TEST_F(Retrieve, TooManyBytesAreAnError)
{
    logIn();
    server.addDocument("A1", "P1", "P2", QByteArray(3000, 'q'));
    server.setContentShape({0, 0, 2, -1});
    script.answerMessage(Answer::OK);
    expectUnlockWindow();
    retrieve(QStringLiteral("A1"));
    EXPECT_EQ(messageTexts(), QStringList{msg::kOverrun});
    expectNothingRetrieved();
    EXPECT_EQ(server.requests().last(), "UNLOCK - A1");
    EXPECT_TRUE(server.document("A1")->lockedBy.isEmpty());
}

// Bytes that come once the announced count has arrived are no part of the document.
TEST_F(Retrieve, BytesAfterACompleteDownloadAreAnError)
{
    logIn();
    archiveTimings().replyQuietMs = 150;
    server.addDocument("A1", "P1", "P2", QByteArray(4000, 'c'));
    server.setContentShape({4000, 40, 2, -1});   // the whole document, then two bytes more
    script.answerMessage(Answer::OK);
    expectUnlockWindow();
    retrieve(QStringLiteral("A1"));
    EXPECT_EQ(messageTexts(), QStringList{msg::kOverrun});
    expectNothingRetrieved();
}

// The record is sent, but it is no image: the open says so, and the record is given back.
TEST_F(Retrieve, ADownloadThatIsNoImageUnlocksItsRecord)
{
    logIn();
    server.addDocument("A1", "P1", "P2", "not an image");
    host.openSucceeds = false;
    expectUnlockWindow();
    retrieve(QStringLiteral("A1"));
    EXPECT_EQ(host.openedFiles, QStringList{workingFilePath()});
    EXPECT_EQ(server.requests().last(), "UNLOCK - A1");
    EXPECT_TRUE(server.document("A1")->lockedBy.isEmpty());
    EXPECT_EQ(host.Tag(), "False");
    EXPECT_TRUE(modVars.AchID.isEmpty());
}

// Without the archive right nothing was locked, so nothing is unlocked.
TEST_F(Retrieve, WithoutTheArchiveRightAFailedRetrieveUnlocksNothing)
{
    logIn(true, false);
    server.addDocument("A1", "P1", "P2", QByteArray(3000, 'q'));
    server.setContentShape({0, 0, 2, -1});
    script.answerMessage(Answer::OK);
    retrieve(QStringLiteral("A1"));
    EXPECT_EQ(messageTexts(), QStringList{msg::kOverrun});
    EXPECT_EQ(unlocksOf("A1"), 0);
}

// A failed unlock is reported too.
TEST_F(Retrieve, AFailedUnlockAfterAFailedRetrieveIsReported)
{
    logIn();
    server.addDocument("A1", "P1", "P2", QByteArray(3000, 'q'));
    server.setContentShape({0, 0, 2, -1});
    server.overrideReply("UNLOCK - ", ArchiveTestServer::Reply::text("UNLOCK REFUSED"));
    script.answerMessage(Answer::OK);   // the overrun
    script.answerMessage(Answer::OK);   // the unexpected reply to the unlock
    script.answerMessage(Answer::OK);   // the unlock failed
    expectUnlockWindow();
    retrieve(QStringLiteral("A1"));
    EXPECT_EQ(messageTexts(), (QStringList{msg::kOverrun, msg::kUnexpectedMessage + "\nUNLOCK REFUSED",
                                           msg::unlockFailed("A1")}));
    EXPECT_EQ(host.Tag(), "False");
}

// A reply whose size field arrives in two pieces, the second after more than a moment.
TEST_F(Retrieve, ASizeFieldSplitAcrossAPauseIsReadWhole)
{
    logIn();
    archiveTimings().replyQuietMs = ArchiveTimings{}.replyQuietMs;
    server.addDocument("T1", "P", "Q", "0123456789");
    server.setReplySplit(int(qstrlen("ACK: INDICES, BYTES - T1,P,Q,1")), 300);
    retrieve(QStringLiteral("T1"));
    EXPECT_TRUE(messageTexts().isEmpty());
    EXPECT_EQ(host.Tag(), "True");
    EXPECT_EQ(fileBytes(workingFilePath()), "0123456789");
}

// A reply that never stops growing is taken when the wait armed for it is over; the
// retrieve then fails instead of waiting for ever. The field that grows is the last
// index, so whatever part of it has come when the wait ends is a reply without a count.
TEST_F(Retrieve, AReplyThatTricklesOnIsBoundedByItsWait)
{
    logIn();
    archiveTimings().waitMs = 600;
    archiveTimings().replyQuietMs = 300;
    QList<QByteArray> pieces{"ACK: INDICES, BYTES - A1,P,Q"};
    for (int i = 0; i < 200; ++i)
        pieces.append("Q");
    server.overrideReply("INIT - ", ArchiveTestServer::Reply::split(pieces, 50), 1);
    script.answerMessage(Answer::OK);
    expectUnlockWindow();
    QElapsedTimer clock;
    clock.start();
    retrieve(QStringLiteral("A1"));
    EXPECT_LT(clock.elapsed(), 4000) << "the trickle would last ten seconds";
    ASSERT_EQ(script.shownMessages().size(), 1u);
    EXPECT_TRUE(script.shownMessages()[0].text.startsWith(msg::kUnexpectedMessage + "\nACK: INDICES, BYTES - A1,P,QQ"));
    EXPECT_EQ(host.Tag(), "False");
    EXPECT_TRUE(host.openedFiles.isEmpty());
}

// Should the pause outlast even the quiet moment, the digit that comes late is no content:
// the download overruns, the retrieve fails saying why, and the record is given back.
TEST_F(Retrieve, ASizeFieldTakenTooSoonNeverYieldsAShortDocument)
{
    logIn();
    archiveTimings().replyQuietMs = 100;
    server.addDocument("T1", "P", "Q", "0123456789");
    server.setReplySplit(int(qstrlen("ACK: INDICES, BYTES - T1,P,Q,1")), 300);
    script.answerMessage(Answer::OK);
    expectUnlockWindow();
    retrieve(QStringLiteral("T1"));
    EXPECT_EQ(messageTexts(), QStringList{msg::kReplyCutShort}) << "the size was cut, not the document too long";
    expectNothingRetrieved();
    EXPECT_EQ(server.requests().last(), "UNLOCK - T1");
}

// Every reply of the server comes one byte at a time, each pause longer than the quiet
// moment used to be: every offset of every reply is a pause.
TEST_F(Retrieve, RepliesDrippedByteByByteAreReadWhole)
{
    logIn();
    archiveTimings().replyQuietMs = ArchiveTimings{}.replyQuietMs;
    server.addDocument("T1", "P", "Q", "0123456789");
    archiveTimings().waitMs = ArchiveTimings{}.waitMs;   // a dripped reply takes seconds
    server.setReplyDrip(210);
    retrieve(QStringLiteral("T1"));
    EXPECT_TRUE(messageTexts().isEmpty());
    EXPECT_EQ(host.Tag(), "True");
    EXPECT_EQ(fileBytes(workingFilePath()), "0123456789");
    EXPECT_EQ(modVars.AchID, "T1");
    EXPECT_EQ(modVars.Parm2, "Q");
}

TEST_F(Retrieve, CancelledPromptOrDialogOpensNothing)
{
    logIn();
    host.closeResult = false;
    commands.mnuArchRetrieve_Click();
    EXPECT_TRUE(script.shown().empty()) << "a cancelled save prompt stops before the dialog";

    host.closeResult = true;
    modVars.AchID = QStringLiteral("OLD");
    script.onModal([](QDialog *d) {
        return driveModal(d, [d] { qobject_cast<frmArchRetrieve *>(d)->cmdCancel->click(); });
    });
    commands.mnuArchRetrieve_Click();
    EXPECT_TRUE(server.connections().isEmpty());
    EXPECT_TRUE(modVars.AchID.isEmpty());
    EXPECT_TRUE(host.openedFiles.isEmpty());
}

TEST_F(Retrieve, ConnectionWaitExpires)
{
    HungListener hung;
    ASSERT_TRUE(hung.ready());
    logIn();
    shortWaits();
    modTCP.RetPort = QString::number(hung.port());
    script.answerMessage(Answer::OK);
    QElapsedTimer clock;
    clock.start();
    retrieve(QStringLiteral("A1"));
    EXPECT_GE(clock.elapsed(), 140) << "ended by the timer, not by an error";
    EXPECT_EQ(messageTexts(), QStringList{msg::kRequestServerUnreachable});
    expectNothingRetrieved();
}

// The socket window says how far a download has come, as it comes.
TEST_F(Retrieve, TheSocketWindowShowsHowFarTheDownloadHasCome)
{
    logIn();
    server.addDocument("A1", "P1", "P2", QByteArray(40000, 'd'));
    server.setContentShape({4000, 30, 0, -1});
    QStringList labels;
    script.onModal([](QDialog *d) {
        return driveModal(d, [d] {
            qobject_cast<frmArchRetrieve *>(d)->txtAchID->setText(QStringLiteral("A1"));
            qobject_cast<frmArchRetrieve *>(d)->cmdOK->click();
        });
    });
    script.onModal([&labels](QDialog *d) { return driveRecordingLabels(d, labels); });
    commands.mnuArchRetrieve_Click();

    EXPECT_EQ(host.Tag(), "True");
    QStringList progress;
    for (const QString &label : labels) {
        if (label.contains(" of "))
            progress << label;
    }
    ASSERT_GE(progress.size(), 4) << labels.join(" | ").toStdString();
    EXPECT_EQ(progress.last(), "Retrieving Image From Archive...\n39.1 kB of 39.1 kB (100%)");
    for (const QString &label : progress)
        EXPECT_TRUE(label.startsWith("Retrieving Image From Archive...\n")) << label.toStdString();
    EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](const QString &label) {
        return label.contains("(50%)") || label.contains("(40%)") || label.contains("(60%)");
    })) << "figures in between are shown as they come";
}

// A record list that paused past the quiet moment: the rest that comes is no reply to the
// record chosen. The retrieve fails saying why, and nothing is retrieved.
TEST_F(Retrieve, ARecordListThatPausedPastTheQuietMomentIsNoChoice)
{
    logIn();
    server.addDocument("A1", "P1", "P2", "one");
    server.addDocument("A2", "P1", "P2", "two");
    server.setReplySplit(int(qstrlen("ACK: NUM PATHS - 2:A1,P1,P2,A2,P1,P")), 300);
    script.onModal([](QDialog *d) {
        return driveModal(d, [d] {
            qobject_cast<frmArchRetrieve *>(d)->txtParm1->setText(QStringLiteral("P1"));
            qobject_cast<frmArchRetrieve *>(d)->cmdOK->click();
        });
    });
    script.onModal([](QDialog *d) { return driveModal(d); });
    // The chooser offers what was read; the user picks the record cut short.
    script.onModal([](QDialog *d) {
        auto *chooser = qobject_cast<frmArchRetOpt *>(d);
        EXPECT_TRUE(chooser);
        return driveModal(d, [chooser] {
            chooser->lsvItem->setCurrentItem(chooser->lsvItem->topLevelItem(1));
            chooser->cmdOK->click();
        });
    });
    script.answerMessage(Answer::OK);
    queueUnlockWindow();   // the record chosen was asked for
    commands.mnuArchRetrieve_Click();
    ASSERT_EQ(script.shownMessages().size(), 1u);
    EXPECT_TRUE(script.shownMessages()[0].text.startsWith(msg::kReplyCutShort)) << script.shownMessages()[0].text.toStdString();
    expectNothingRetrieved();
    EXPECT_EQ(server.requests().last(), "UNLOCK - A2");
}

// A server that locks the record as soon as it is asked for it: when no whole answer comes
// back, the record asked for is given back, whether or not the server named it. A clear
// answer (locked by another user) leaves that user's lock alone.
TEST_F(Retrieve, ARecordAskedForIsGivenBackWhenItsAnswerNeverCameWhole)
{
    struct Case {
        const char *what;
        ArchiveTestServer::Reply reply;
        QString message;
        QByteArray lockedBefore;
    };
    const std::vector<Case> cases = {
        {"no reply", ArchiveTestServer::Reply::silence(), msg::kNetworkErrors, {}},
        {"garbage", ArchiveTestServer::Reply::text("#@!"), msg::kUnexpectedMessage + "\n#@!", {}},
        {"cut short", ArchiveTestServer::Reply::text("ACK: INDI"), msg::kNetworkErrors, {}},
        {"server hangs up", ArchiveTestServer::Reply::hangUp(), msg::kNetworkErrors, {}},
        {"locked by another user", ArchiveTestServer::Reply::text("ACK: FILE LOCKED - MSMITH"),
         msg::kFileLockedBy + "\nMSMITH", "MSMITH"},
    };
    server.setLockAtInit(true);
    server.addDocument("A1", "P1", "P2", "x");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        script.clear();
        logIn();
        shortWaits();
        server.setLockedBy("A1", c.lockedBefore);
        server.overrideReply("INIT - ", c.reply, 1);
        script.answerMessage(Answer::OK);
        const bool givenBack = c.lockedBefore.isEmpty();
        if (givenBack)
            expectUnlockWindow();
        const int unlocksBefore = unlocksOf("A1");

        retrieve(QStringLiteral("a1"));

        EXPECT_EQ(messageTexts(), QStringList{c.message});
        expectNothingRetrieved();
        EXPECT_EQ(unlocksOf("A1") - unlocksBefore, givenBack ? 1 : 0);
        EXPECT_EQ(server.document("A1")->lockedBy, c.lockedBefore) << "no lock of this user is left behind";
    }
}

// Answers to "INIT - " far longer than any record list: the window keeps turning, nothing
// of them is offered as a choice, and the message shows a few lines.
TEST_F(Retrieve, ALongReplyIsNeitherOfferedNorShownWhole)
{
    QByteArray list = "ACK: NUM PATHS - 9:";
    while (list.size() < 300000)
        list += "A1,B,C,";
    list.chop(1);
    const QList<QByteArray> replies = {list, "ACK: " + QByteArray(300000, '?')};
    for (const QByteArray &reply : replies) {
        SCOPED_TRACE(reply.left(20).toStdString());
        script.clear();
        logIn();
        server.overrideReply("INIT - ", ArchiveTestServer::Reply::text(reply), 1);
        script.answerMessage(Answer::OK);
        expectUnlockWindow();
        LongestPause pause;
        retrieve(QStringLiteral("A1"));   // no record chooser is scripted: one would fail the test
        EXPECT_LT(pause.ms(), 500);
        ASSERT_EQ(script.shownMessages().size(), 1u);
        expectShortServerText(script.shownMessages()[0].text, reply.left(30));
        expectNothingRetrieved();
    }
}

// A working file that cannot be written (a full disk) stops the retrieve with the system's
// reason: nothing is opened, no cut file is left, and the record is given back.
TEST_F(Retrieve, AWorkingFileThatCannotBeWrittenStopsTheRetrieveSayingWhy)
{
    struct Case {
        const char *what;
        ArchiveTestServer::ContentShape shape;
    };
    const std::vector<Case> cases = {
        {"in one piece", {}},
        {"in small pieces", {100, 1, 0, -1}},
    };
    server.addDocument("A1", "P1", "P2", QByteArray(5000, 'w'));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        script.clear();
        logIn();
        server.setContentShape(c.shape);
        script.answerMessage(Answer::OK);
        expectUnlockWindow();
        {
            const FileSizeLimit fullDisk;
            retrieve(QStringLiteral("A1"));
        }
        ASSERT_EQ(script.shownMessages().size(), 1u);
        EXPECT_EQ(script.shownMessages()[0].text, msg::twoLines(msg::kWorkingFileFailed, "File too large"))
            << script.shownMessages()[0].text.toStdString();
        expectNothingRetrieved();
        EXPECT_TRUE(server.document("A1")->lockedBy.isEmpty());
    }
}

// A server that closes right after announcing the record is noticed when "ACK: PLEASE
// PROCEED" would go, not once the wait has run out.
TEST_F(Retrieve, AConnectionClosedBetweenStepsFailsAtOnce)
{
    logIn();
    server.addDocument("A1", "P1", "P2", "content");
    ArchiveTestServer::Reply hangUp = ArchiveTestServer::Reply::text("ACK: INDICES, BYTES - A1,P1,P2,7");
    hangUp.closeAfter = true;
    server.overrideReply("INIT - ", hangUp, 1);
    script.answerMessage(Answer::OK);
    expectUnlockWindow();
    QElapsedTimer clock;
    clock.start();
    retrieve(QStringLiteral("A1"));
    EXPECT_EQ(messageTexts(), QStringList{msg::kNetworkErrors});
    EXPECT_LT(clock.elapsed(), archiveTimings().waitMs / 2) << "the close was reacted to at once";
    expectNothingRetrieved();
}

// The note beside the working file names the record and the login before the server is
// asked for the lock (at the request, and again as the server named the record, before the
// go-ahead), and keeps them while the record is open: a run killed during the download, or
// after it, leaves the lock to be offered at the next login.
TEST_F(Retrieve, TheNoteNamesTheRecordAndTheLoginBeforeTheLockIsAskedFor)
{
    logIn();
    server.addDocument("A1", "P1", "P2", QByteArray(3000, 'n'));
    const QString notePath = QFileInfo(workingFilePath()).dir().filePath(QStringLiteral("DVL_WORKING.RUN"));
    auto noted = [notePath] {
        const QList<QByteArray> lines = fileBytes(notePath).split('\n');
        return lines.size() >= 3 ? lines[1] + ',' + lines[2] : QByteArray("(") + fileBytes(notePath) + ')';
    };
    QList<QByteArray> notedAt;
    QObject::connect(&server, &ArchiveTestServer::requestReceived, [&](const QByteArray &request) {
        notedAt << request.left(7) + ": " + noted();
    });
    retrieve(QStringLiteral("A1"));
    ASSERT_EQ(host.Tag(), "True");
    EXPECT_EQ(notedAt, (QList<QByteArray>{"INIT - : A1,JDOE", "ACK: PL: A1,JDOE"}));
    EXPECT_EQ(noted(), "A1,JDOE") << "noted while the record is open";
}

// A record that arrived one byte short (a download is let to complete so) is the server's
// record less its end: Send refuses it, edited or not, naming the record and both sizes,
// before anything is asked, saved or sent. Whole, or one byte over, it goes back as ever.
TEST_F(Retrieve, ARecordThatArrivedShortIsNeverSentBack)
{
    struct Case {
        int extra;
        bool edited;
        bool sent;
    };
    for (const Case &c : {Case{-1, false, false}, Case{-1, true, false}, Case{0, false, true}, Case{1, true, true}}) {
        SCOPED_TRACE(QStringLiteral("%1 byte(s), %2").arg(c.extra).arg(c.edited ? "edited" : "not edited").toStdString());
        resetSharedState();
        logIn();
        script.clear();
        host.saveCalls = 0;
        ArchiveTestServer local;
        ASSERT_TRUE(local.listen());
        modTCP.RemoteHost = QStringLiteral("127.0.0.1");
        modTCP.RetPort = QString::number(local.retrievalPort());
        modTCP.AchPort = QString::number(local.archivePort());
        const QByteArray record(987, 't');
        local.addDocument("T1", "P", "Q", record);
        local.setContentShape({0, 0, c.extra, -1});
        retrieve(QStringLiteral("T1"));
        ASSERT_EQ(host.Tag(), "True");
        ASSERT_EQ(fileBytes(workingFilePath()).size(), 987 + c.extra);

        modVars.ImageModified = c.edited;
        if (c.sent) {
            script.answerMessage(Answer::Yes);
            script.answerMessage(Answer::OK);
            script.onModal([](QDialog *d) {
                return driveModal(d, [d] { qobject_cast<frmArchRetrieve *>(d)->cmdOK->click(); });
            });
            script.onModal([](QDialog *d) { return driveModal(d); });
        } else {
            script.answerMessage(Answer::OK);
        }
        const auto requestsBefore = local.requests().size();
        commands.mnuArchSend_Click();

        if (c.sent) {
            EXPECT_EQ(messageTexts(), (QStringList{msg::kCommitQuestion, msg::kArchivedSuccessfully}));
            EXPECT_EQ(local.requests().value(requestsBefore).left(45), "ARCH: OPS, INDICES, BYTES - REINDEX,T1,T1,P,Q");
            continue;
        }
        EXPECT_EQ(messageTexts(), QStringList{msg::recordArrivedShort("T1", 987, 986)});
        EXPECT_EQ(script.shownMessages().front().icon, Icon::Exclamation);
        EXPECT_EQ(host.saveCalls, 0) << "nothing was saved";
        EXPECT_EQ(local.requests().size(), requestsBefore) << "nothing was sent";
        EXPECT_EQ(local.document("T1")->content, record) << "the archive keeps the whole record";
        EXPECT_EQ(local.document("T1")->lockedBy, "JDOE") << "the lock stays for the open document to give back";
    }
}

// A record of no bytes has nothing to wait for: the retrieve ends at once, says the record
// is empty, opens nothing and gives back the lock the go-ahead took.
TEST_F(Retrieve, AnEmptyRecordEndsAtOnceAndGivesItsLockBack)
{
    logIn();
    server.addDocument("Z1", "P", "Q", QByteArray());
    script.answerMessage(Answer::OK);
    expectUnlockWindow();
    QElapsedTimer clock;
    clock.start();
    retrieve(QStringLiteral("Z1"));
    EXPECT_LT(clock.elapsed(), archiveTimings().waitMs / 2) << "no wait for bytes that never come";
    EXPECT_EQ(messageTexts(), QStringList{msg::emptyRecord("Z1")});
    EXPECT_EQ(script.shownMessages().front().icon, Icon::Exclamation);
    expectNothingRetrieved();
    EXPECT_EQ(server.requests(), (QList<QByteArray>{"INIT - JDOE,Z1,,,TRUE", "ACK: PLEASE PROCEED", "UNLOCK - Z1"}));
    EXPECT_TRUE(server.document("Z1")->lockedBy.isEmpty()) << "the lock is given back";
}
