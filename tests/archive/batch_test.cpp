/*
 * Tests the batch verifier and the batch sender as the archive menu commands open them, against
 * the fixture's scripted server and dialogs. Each test lays out folders under modVars.BatchDir
 * with folder(), then runs verify(), which opens the verifier, waits for its pass and reads its
 * rows, or sendBatch(), which presses Start and lets the run end. Results are judged by the rows,
 * by which folders carry the VERIFIED.STS marker, by the requests and documents the server got, by
 * the message shown and by what is left on disk.
 */
#include "ArchiveFixture.h"

#include "archive/ArchiveMessages.h"
#include "archive/BatchDirectory.h"
#include "archive/frmArchBatch.h"
#include "archive/frmArchVerify.h"
#include "support/ChildProcess.h"
#include "support/TestPaths.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>


using namespace archive;
using dialogs::Answer;
using dialogs::Icon;

namespace {

// A small blue PNG held in memory; the width varies its size, so the headers of different
// documents carry different byte counts.
QByteArray pngBytes(int width = 5)
{
    QImage image(width, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

using Rows = QList<QPair<QString, QString>>;

// Reads the list's top-level rows in order, as pairs of batch name and status.
Rows rowsOf(const QTreeWidget *list)
{
    Rows rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        rows.append({list->topLevelItem(i)->text(0), list->topLevelItem(i)->text(1)});
    return rows;
}

} // namespace

class Batch : public ArchiveFixture {
protected:
    // Every test starts logged in, with named index fields and an empty batch root of its own.
    void SetUp() override
    {
        ArchiveFixture::SetUp();
        logIn();
        modVars.Parm1Label = QStringLiteral("Case No");
        modVars.Parm2Label = QStringLiteral("Year");
        modVars.BatchDir = scratchPath(QStringLiteral("batch"));
        // Folders left by an earlier test would show up as rows or be sent, so the root is removed
        // before it is made again.
        QDir(modVars.BatchDir).removeRecursively();
        QDir().mkpath(modVars.BatchDir);
    }

    static QString batchPath(const QString &name) { return QDir(modVars.BatchDir).filePath(name); }

    // A folder as the index window files it, marked as the verifier leaves it when asked.
    void folder(const QString &name, const QByteArray &index, const QByteArray &document, bool marked,
                const QStringList &extra = {})
    {
        QDir().mkpath(batchPath(name));
        // A null array leaves the file out; an empty but non-null one, as QByteArray("") in the
        // last test, writes an empty file.
        if (!index.isNull())
            writeFile(batchPath(name + "/" + name + ".TXT"), index);
        if (!document.isNull())
            writeFile(batchPath(name + "/" + name + ".ACH"), document);
        // The marker is an empty file, the same as the verifier writes.
        if (marked)
            writeFile(batchPath(name + "/VERIFIED.STS"), {});
        // Extra files are written into the folder itself with a one-byte body.
        for (const QString &file : extra)
            writeFile(batchPath(name + "/" + file), "x");
    }

    // Four CRLF-ended lines: the operation word, the id and the two parameters; index("GOOD")
    // gives "REINDEX\r\nGOOD\r\nP1\r\n2024\r\n".
    static QByteArray index(const QByteArray &id, const QByteArray &p1 = "P1", const QByteArray &p2 = "2024")
    {
        return "REINDEX\r\n" + id + "\r\n" + p1 + "\r\n" + p2 + "\r\n";
    }

    static bool marked(const QString &name) { return QFileInfo::exists(batchPath(name + "/VERIFIED.STS")); }

    // The handler is registered before the menu command opens the verifier modally; it runs inside
    // that call, waits for the pass to end, copies the rows and closes with the Close button, so
    // rows is filled once the call returns.
    Rows verify()
    {
        Rows rows;
        script.onModal([&rows](QDialog *d) {
            auto *verifier = qobject_cast<frmArchVerify *>(d);
            EXPECT_TRUE(verifier);
            EXPECT_EQ(d->windowTitle(), "   Verify Batches");
            EXPECT_EQ(verifier->lsvItem->headerItem()->text(0), "Batch");
            EXPECT_EQ(verifier->lsvItem->headerItem()->text(1), "Status");
            EXPECT_TRUE(spinUntil([verifier] { return verifier->hasRun(); }));
            rows = rowsOf(verifier->lsvItem);
            return driveModal(d, [verifier] { verifier->cmdClose->click(); });
        });
        commands.mnuArchVerify_Click();
        return rows;
    }

    // Send Batch: Start pressed (twice when again), the run goes to its end.
    void sendBatch(const std::function<void(frmArchBatch *)> &whileOpen = {})
    {
        // The hook runs just after Start is clicked, while the run may still be going; tests use
        // it to look at the window mid-run, or to wait for the end and reject a window that stays
        // open.
        script.onModal([whileOpen](QDialog *d) {
            auto *sender = qobject_cast<frmArchBatch *>(d);
            EXPECT_TRUE(sender);
            EXPECT_EQ(d->windowTitle(), "   Archive Verified Batches");
            return driveModal(d, [sender, whileOpen] {
                sender->cmdStart->click();
                if (whileOpen)
                    whileOpen(sender);
            });
        });
        commands.mnuArchBatch_Click();
    }

    // What the end of a run says it sent and left.
    static QString summary(const QStringList &sent, const QStringList &left)
    {
        // summary({"B1", "B2"}, {}) gives kBatchSent, "B1, B2", a line break, kBatchLeft and
        // kBatchNone.
        return msg::kBatchSent + (sent.isEmpty() ? msg::kBatchNone : sent.join(", ")) + "\n" + msg::kBatchLeft
               + (left.isEmpty() ? msg::kBatchNone : left.join(", "));
    }

    // The look-up of a record's lock, without taking it, before its header goes.
    static QByteArray lookUp(const QByteArray &id) { return "INIT - JDOE," + id + ",,,FALSE"; }

    // header("B1", "X", "", 100) gives "ARCH: OPS, INDICES, BYTES - REINDEX,B1,B1,X,,100": the id
    // fills two fields and an empty parameter leaves an empty field.
    static QByteArray header(const QByteArray &id, const QByteArray &p1, const QByteArray &p2, qsizetype size)
    {
        return "ARCH: OPS, INDICES, BYTES - REINDEX," + id + ',' + id + ',' + p1 + ',' + p2 + ','
               + QByteArray::number(size);
    }
};

// ---- Verifier ------------------------------------------------------------------------

TEST_F(Batch, AGoodFolderIsMarkedReadyOnceEvenWhenVerifiedTwice)
{
    folder("GOOD", index("GOOD"), pngBytes(), false);
    EXPECT_EQ(verify(), (Rows{{"GOOD", "Ready for archival"}}));
    EXPECT_TRUE(marked("GOOD"));
    EXPECT_EQ(QFileInfo(batchPath("GOOD/VERIFIED.STS")).size(), 0);
    // A folder already marked is verified again and still passes.
    EXPECT_EQ(verify(), (Rows{{"GOOD", "Ready for archival"}}));
    // Three files: index, document and one marker; the second pass adds none.
    EXPECT_EQ(QDir(batchPath("GOOD")).entryList(QDir::Files).size(), 3);
}

TEST_F(Batch, EachFindingIsARowAndOnlyGoodFoldersAreMarked)
{
    const QByteArray png = pngBytes();
    // Spaces around the operation word and empty parameters pass, and the marker already present
    // stays.
    folder("PADDED", "  REINDEX  \r\nPADDED\r\n\r\n\r\n", png, true);
    // The operation word REINDEXXXXX is refused, and the marker this folder had is gone after the
    // pass.
    folder("LONGOPS", "REINDEXXXXX\r\nA\r\nP\r\nQ\r\n", png, true);
    folder("FIVE", index("FIVE") + "MORE\r\n", png, false);
    // Three lines with an empty id give two findings, in the order the checks below expect.
    folder("THREE", "REINDEX\r\n\r\nP\r\n", png, false);
    folder("YEAR13", index("YEAR13", "P", "1234567890123"), png, false);
    // A comma in the id is refused; the header sent for a folder joins its fields with commas.
    folder("COMMA", index("A,B"), png, false);
    folder("EXTRA", index("EXTRA"), png, false, {"notes.doc"});
    // Four files with the marker counted: the folder gets one finding and its marker is left
    // alone.
    folder("FOUR", index("FOUR"), png, true, {"a.doc"});
    folder("BADDOC", index("BADDOC"), "no image at all", false);
    // With no index file, the stray file and the missing index are both reported, the stray file
    // first.
    folder("NOTXT", QByteArray(), png, false, {"other.doc"});
    folder("NOACH", index("NOACH"), QByteArray(), false, {"other.doc"});
    // Bare LF line ends pass as CRLF ones do.
    folder("LFONLY", "REINDEX\nLFONLY\nP\nQ\n", png, false);
    // One document and one index file each: a second of either is not the folder's.
    folder("TWODOCS", index("TWODOCS"), png, false);
    writeFile(batchPath("TWODOCS/OTHER.ACH"), png);
    folder("TWOTXT", index("TWOTXT"), png, false);
    writeFile(batchPath("TWOTXT/OTHER.TXT"), index("OTHER"));

    const Rows rows = verify();
    // Collects every status of one folder in row order, so a folder with two findings compares as
    // a list.
    auto statusesOf = [&rows](const QString &name) {
        QStringList found;
        for (const auto &[batch, status] : rows) {
            if (batch == name)
                found << status;
        }
        return found;
    };
    EXPECT_EQ(statusesOf("PADDED"), QStringList{"Ready for archival"});
    EXPECT_EQ(statusesOf("LONGOPS"), QStringList{"Index file - invalid OPS parameter"});
    EXPECT_EQ(statusesOf("FIVE"), QStringList{"Index file - unexpected number of lines"});
    EXPECT_EQ(statusesOf("THREE"), (QStringList{"Index file - invalid AchID", "Index file - unexpected number of lines"}));
    EXPECT_EQ(statusesOf("YEAR13"), QStringList{"Index file - invalid Year"});
    EXPECT_EQ(statusesOf("COMMA"), QStringList{"Index file - invalid AchID"});
    EXPECT_EQ(statusesOf("EXTRA"), QStringList{"Unexpected file found - notes.doc"});
    EXPECT_EQ(statusesOf("FOUR"), QStringList{"Unexpected number of files"});
    ASSERT_EQ(statusesOf("BADDOC").size(), 1);
    EXPECT_NE(statusesOf("BADDOC")[0], "Ready for archival");
    EXPECT_EQ(statusesOf("NOTXT"), (QStringList{"Unexpected file found - other.doc", "Index file (.TXT) not found"}));
    EXPECT_EQ(statusesOf("NOACH"), (QStringList{"Unexpected file found - other.doc", "Document (.ACH) not found"}));
    EXPECT_EQ(statusesOf("LFONLY"), QStringList{"Ready for archival"});
    EXPECT_EQ(statusesOf("TWODOCS"), QStringList{"Unexpected file found - TWODOCS.ACH"});
    EXPECT_EQ(statusesOf("TWOTXT"), QStringList{"Unexpected file found - TWOTXT.TXT"});

    EXPECT_TRUE(marked("PADDED"));
    EXPECT_TRUE(marked("LFONLY"));
    EXPECT_TRUE(marked("FOUR")) << "a folder of four files is not touched";
    // Every refused folder ends unmarked, LONGOPS included although it was marked before the pass.
    for (const char *bad : {"LONGOPS", "FIVE", "THREE", "YEAR13", "COMMA", "EXTRA", "BADDOC", "NOTXT", "NOACH", "TWODOCS",
                            "TWOTXT"})
        EXPECT_FALSE(marked(bad)) << bad;
}

TEST_F(Batch, LinksAreNeverVerifiedAndAnUnreadableRootEndsThePass)
{
    // A folder outside the root, holding a complete index and document, is reached through a link
    // in the root.
    const QString outside = scratchPath(QStringLiteral("outside"));
    QDir(outside).removeRecursively();
    QDir().mkpath(outside);
    writeFile(outside + "/OUT.TXT", index("OUT"));
    writeFile(outside + "/OUT.ACH", pngBytes());
    ASSERT_TRUE(QFile::link(outside, batchPath("LINKED")));
    folder("FILELINK", index("FILELINK"), QByteArray(), false);
    // The document is a link to a file outside; it is reported as an unexpected file, and the
    // document as missing.
    ASSERT_TRUE(QFile::link(outside + "/OUT.ACH", batchPath("FILELINK/FILELINK.ACH")));

    EXPECT_EQ(verify(), (Rows{{"LINKED", "Linked folder - not verified"},
                              {"FILELINK", "Unexpected file found - FILELINK.ACH"},
                              {"FILELINK", "Document (.ACH) not found"}}));
    // The link's target is never marked.
    EXPECT_FALSE(QFileInfo::exists(outside + "/VERIFIED.STS"));
    EXPECT_FALSE(marked("FILELINK"));

    // A root that does not exist gives a single row, named with the root's native path.
    modVars.BatchDir = scratchPath(QStringLiteral("no-such-batch"));
    EXPECT_EQ(verify(), (Rows{{QDir::toNativeSeparators(modVars.BatchDir), "Batch directory cannot be read"}}));
}

// A folder nobody may write into cannot be marked, and says why.
TEST_F(Batch, AFolderThatCannotBeWrittenIsNotMarked)
{
    // Root writes into read-only folders.
    if (ranInChildProcess(Account::Unprivileged))
        return;
    folder("RO", index("RO"), pngBytes(), false);
    const QString path = batchPath("RO");
    // The owner may read and enter the folder but not write into it, so the marker cannot be
    // created.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const Rows rows = verify();
    // Write permission is given back before any check, so a failing expectation leaves no folder
    // that cannot be cleaned up.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The row carries the marker's full path and the system's reason.
    EXPECT_EQ(rows, (Rows{{"RO", "The file \"" + batchPath("RO/VERIFIED.STS") + "\" could not be written: Permission denied."}}));
    EXPECT_FALSE(marked("RO"));
}

// ---- Sender --------------------------------------------------------------------------

TEST_F(Batch, MarkedFoldersAreSentInOrderAndDeleted)
{
    // Widths 3 and 7 give documents of different sizes, so each header's byte count is checked
    // against its own document.
    const QByteArray first = pngBytes(3);
    const QByteArray second = pngBytes(7);
    // B1's index asks for ARCHIVE and has an empty year, yet its header still says REINDEX, with
    // an empty field.
    folder("B1", "ARCHIVE\r\nB1\r\nX\r\n\r\n", first, true);
    folder("B2", index("B2", "Y", "2020"), second, true);
    script.answerMessage(Answer::OK);
    sendBatch();

    EXPECT_EQ(server.requests(), (QList<QByteArray>{lookUp("B1"), header("B1", "X", "", first.size()), lookUp("B2"),
                                                    header("B2", "Y", "2020", second.size())}))
        << "always REINDEX, the id in both fields, each record's lock looked at first";
    EXPECT_EQ(server.document("B1")->content, first);
    EXPECT_EQ(server.document("B2")->content, second);
    // The last upload is B2's document followed by one zero byte.
    EXPECT_EQ(server.lastUpload(), second + QByteArray(1, '\0'));
    EXPECT_EQ(server.connections().size(), 4);
    // With nothing left, the message opens with kNoMoreItems; in the tests where folders are left
    // it opens with kBatchCompleted.
    EXPECT_EQ(messageTexts(), QStringList{msg::kNoMoreItems + "\n\n" + summary({"B1", "B2"}, {})});
    EXPECT_EQ(script.shownMessages()[0].icon, Icon::Information);
    // Each sent folder is deleted with its files, leaving the root empty.
    EXPECT_TRUE(QDir(modVars.BatchDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(Batch, OnlyCompleteMarkedFoldersAreChosen)
{
    const QByteArray png = pngBytes();
    folder("A0", index("A0"), QByteArray(), true);               // marker but no document
    folder("A1", index("A1"), png, false);                        // unmarked
    folder("A2", "REINDEX\r\n", png, true);                       // too few lines: no id
    folder("A3", "REINDEX\r\nA3", png, true);                     // two lines, no line end
    script.answerMessage(Answer::OK);
    sendBatch();

    // Only A3 is sent, with both parameters empty because its index stops after the id.
    EXPECT_EQ(server.requests(), (QList<QByteArray>{lookUp("A3"), header("A3", "", "", png.size())}));
    EXPECT_EQ(messageTexts(), QStringList{msg::kBatchCompleted + "\n\n" + summary({"A3"}, {"A0", "A1", "A2"})});
    // The three folders not sent stay, and they are the ones the summary names as left.
    EXPECT_EQ(QDir(modVars.BatchDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot), (QStringList{"A0", "A1", "A2"}));
}

TEST_F(Batch, AnEmptyRootOrAMissingRoot)
{
    script.answerMessage(Answer::OK);
    sendBatch();
    // An empty root gives kNoMoreItems alone, with no summary.
    EXPECT_EQ(messageTexts(), QStringList{msg::kNoMoreItems});

    script.clear();
    modVars.BatchDir = scratchPath(QStringLiteral("gone"));
    script.answerMessage(Answer::OK);
    // A missing root is reported while the window stays open with Start usable, so the hook closes
    // the window itself.
    sendBatch([this](frmArchBatch *sender) {
        EXPECT_EQ(messageTexts(), QStringList{msg::kBatchRootNotFound});
        EXPECT_EQ(sender->result(), 0) << "the window stays open";
        EXPECT_TRUE(sender->cmdStart->isEnabled());
        sender->reject();
    });
}

TEST_F(Batch, ALinkInTheRootIsNeitherSentNorFollowed)
{
    const QString outside = scratchPath(QStringLiteral("outside"));
    QDir(outside).removeRecursively();
    QDir().mkpath(outside);
    writeFile(outside + "/OUT.TXT", index("OUT"));
    writeFile(outside + "/OUT.ACH", pngBytes());
    writeFile(outside + "/VERIFIED.STS", {});
    ASSERT_TRUE(QFile::link(outside, batchPath("LINKED")));
    script.answerMessage(Answer::OK);
    sendBatch();
    // The linked folder sends nothing, and its target keeps its three files, the marker included.
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(messageTexts(), QStringList{msg::kNoMoreItems});
    EXPECT_EQ(QDir(outside).entryList(QDir::Files).size(), 3);
}

// Once sent, a folder loses the files it was verified with; a folder or a link it holds
// besides is no part of the batch: it stays, with the folder, and the run names it.
TEST_F(Batch, ASentFolderKeepsWhatWasNotSentAndTheTargetsOfItsLinks)
{
    const QString outside = scratchPath(QStringLiteral("kept"));
    QDir(outside).removeRecursively();
    QDir().mkpath(outside);
    writeFile(outside + "/precious.doc", "keep me");
    const QByteArray png = pngBytes();
    folder("L1", index("L1"), png, true);
    ASSERT_TRUE(QFile::link(outside, batchPath("L1/linked-folder")));
    QDir().mkpath(batchPath("L1/attachments"));
    writeFile(batchPath("L1/attachments/letter.doc"), "mine");
    script.answerMessage(Answer::OK);
    sendBatch();
    // Only L1's lookup and header go out; the subfolder and the link are not sent.
    EXPECT_EQ(server.requests(), (QList<QByteArray>{lookUp("L1"), header("L1", "P1", "2024", png.size())}));
    // QDir::System lists the link as well; only the subfolder and the link remain, the three
    // verified files being gone.
    EXPECT_EQ(QDir(batchPath("L1")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name),
              (QStringList{"attachments", "linked-folder"}));
    EXPECT_EQ(fileBytes(batchPath("L1/attachments/letter.doc")), "mine");
    EXPECT_EQ(fileBytes(outside + "/precious.doc"), "keep me");
    // The summary names L1 both as sent and, with kBatchKeptAfterSending, as left.
    EXPECT_EQ(messageTexts(),
              QStringList{msg::kBatchCompleted + "\n\n" + summary({"L1"}, {"L1" + msg::kBatchKeptAfterSending})});
}

// A folder the verifier refused for its number of files may keep a marker of an earlier
// pass; a file added after the verifier passed a folder changes what it passed. Neither is
// sent, and nothing in them is touched.
TEST_F(Batch, OnlyWhatTheVerifierPassedIsSent)
{
    const QByteArray png = pngBytes();
    folder("X1", index("X1"), png, true, {"notes.doc"});   // four files, an old marker
    folder("X2", index("X2"), png, false);
    // X1 is refused but keeps its old marker; X2 passes and is marked, then gets a fourth file.
    EXPECT_EQ(verify(), (Rows{{"X1", "Unexpected number of files"}, {"X2", "Ready for archival"}}));
    writeFile(batchPath("X2/late.doc"), "added since");

    script.answerMessage(Answer::OK);
    sendBatch();

    EXPECT_TRUE(server.requests().isEmpty()) << "nothing is sent";
    EXPECT_EQ(QDir(batchPath("X1")).entryList(QDir::Files, QDir::Name),
              (QStringList{"VERIFIED.STS", "X1.ACH", "X1.TXT", "notes.doc"}));
    EXPECT_EQ(QDir(batchPath("X2")).entryList(QDir::Files, QDir::Name),
              (QStringList{"VERIFIED.STS", "X2.ACH", "X2.TXT", "late.doc"}));
    // Both folders are named as left, and nothing as sent.
    EXPECT_EQ(messageTexts(), QStringList{msg::kBatchCompleted + "\n\n" + summary({}, {"X1", "X2"})});
}

// A folder the server refuses stays, named with the server's words, and the others go: one
// refused folder does not block every run at the same place.
TEST_F(Batch, ARefusedFolderIsLeftAndTheOthersAreSent)
{
    for (const char *name : {"C1", "C2", "C3"})
        folder(name, index(name), pngBytes(), true);
    // Only C1's archive request is refused, with this text, which the message quotes.
    server.refuseArchiveOf("C1", "ARCH: INVALID HEADER");
    script.answerMessage(Answer::OK);
    sendBatch();
    ASSERT_EQ(script.shownMessages().size(), 1u);
    // The refusal is appended after the summary: kBatchNotSent, the folder's name and, in
    // brackets, kServerRefused with the server's words.
    EXPECT_EQ(script.shownMessages()[0].text, msg::kBatchCompleted + "\n\n" + summary({"C2", "C3"}, {"C1"}) + "\n"
                                                  + msg::kBatchNotSent + "C1 (" + msg::kServerRefused
                                                  + "ARCH: INVALID HEADER)");
    EXPECT_EQ(script.shownMessages()[0].icon, Icon::Information);
    EXPECT_TRUE(marked("C1")) << "left as it was, for the user to look at";
    EXPECT_TRUE(server.document("C2"));
    EXPECT_TRUE(server.document("C3"));
    EXPECT_FALSE(server.document("C1"));
    EXPECT_FALSE(QFileInfo::exists(batchPath("C2")));
    EXPECT_FALSE(QFileInfo::exists(batchPath("C3")));
}

// A record another user holds locked is never overwritten by a batch: its lock is looked at
// before the header goes, and its folder stays, marked, named with the holder and the
// Archive ID, while the other folders go.
TEST_F(Batch, AFolderWhoseRecordAnotherUserHoldsStaysAndTheOthersGo)
{
    // R1 exists on the server, held by another user, before the run.
    server.addDocument("R1", "OLD", "R", "Carol's record");
    server.setLockedBy("R1", "CAROL");
    for (const char *name : {"R0", "R1", "R2"})
        folder(name, index(name, "NEWNAME", "D"), pngBytes(), true);
    script.answerMessage(Answer::OK);
    sendBatch();
    ASSERT_EQ(script.shownMessages().size(), 1u);
    EXPECT_EQ(script.shownMessages()[0].text, msg::kBatchCompleted + "\n\n" + summary({"R0", "R2"}, {"R1"}) + "\n"
                                                  + msg::kBatchNotSent + "R1 (" + msg::batchRecordLocked("R1", "CAROL")
                                                  + ")");
    // R1 is looked up like the others; the loop below checks that no header for it follows.
    EXPECT_TRUE(server.requests().contains(lookUp("R1")));
    for (const QByteArray &request : server.requests())
        EXPECT_FALSE(request.startsWith("ARCH: OPS, INDICES, BYTES - REINDEX,R1,")) << "no header for R1";
    EXPECT_EQ(server.document("R1")->content, "Carol's record");
    EXPECT_EQ(server.document("R1")->lockedBy, "CAROL") << "Carol keeps the lock";
    EXPECT_TRUE(marked("R1")) << "left as it was, for the user to see to";
    EXPECT_TRUE(server.document("R0"));
    EXPECT_TRUE(server.document("R2"));
    EXPECT_FALSE(QFileInfo::exists(batchPath("R0")));
    EXPECT_FALSE(QFileInfo::exists(batchPath("R2")));
}

// Only the server's confirmation of the whole document lets a folder go.
TEST_F(Batch, AConfirmationBeforeTheDocumentWasSentDeletesNothing)
{
    folder("C1", index("C1"), pngBytes(), true);
    // The header is answered with a transfer confirmation before any document went.
    server.overrideReply("ARCH: OPS", ArchiveTestServer::Reply::text("ARCH: TRANSFER COMPLETED"), 1);
    script.answerMessage(Answer::OK);
    sendBatch();
    EXPECT_EQ(messageTexts(), QStringList{msg::kBatchCompleted + "\n\n" + summary({}, {"C1"}) + "\n" + msg::kBatchNotSent
                                          + "C1 (" + msg::kServerRefused + "ARCH: TRANSFER COMPLETED)"});
    // No document was uploaded, and the folder keeps all three files.
    EXPECT_TRUE(server.lastUpload().isEmpty());
    EXPECT_EQ(QDir(batchPath("C1")).entryList(QDir::Files).size(), 3);
}

TEST_F(Batch, TimeOutsStopTheRunAndKeepTheFolder)
{
    struct Case {
        const char *what;
        std::function<void()> arrange;
        QString message;
        Icon icon;
    };
    // Each case breaks one step: the port in AchPort closed, no reply to the header, or the port
    // in RetPort closed; each gives its own message with the exclamation icon.
    const std::vector<Case> cases = {
        {"no server", [] { modTCP.AchPort = QString::number(closedPort()); }, msg::kArchiveServerUnreachable,
         Icon::Exclamation},
        {"no reply", [this] { server.overrideReply("ARCH: OPS", ArchiveTestServer::Reply::silence(), 1); },
         msg::kNetworkErrors, Icon::Exclamation},
        {"no server to ask who holds the record", [] { modTCP.RetPort = QString::number(closedPort()); },
         msg::kRequestServerUnreachable, Icon::Exclamation},
    };
    // One folder serves every case, since each run is expected to leave it in place and marked.
    folder("C1", index("C1"), pngBytes(), true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        script.clear();
        // Short waits make the cases without a reply end quickly; both ports are set back because
        // an earlier case closed one of them.
        shortWaits();
        modTCP.AchPort = QString::number(server.archivePort());
        modTCP.RetPort = QString::number(server.retrievalPort());
        c.arrange();
        script.answerMessage(Answer::OK);
        // The window stays open after the run ends, so the hook waits for the end, checks that
        // Start is usable again and rejects the window.
        sendBatch([](frmArchBatch *sender) {
            EXPECT_TRUE(spinUntil([sender] { return !sender->isRunning(); }));
            EXPECT_TRUE(sender->cmdStart->isEnabled());
            sender->reject();
        });
        ASSERT_EQ(script.shownMessages().size(), 1u);
        // The failure message, then kBatchFolderNamed with the folder, then the summary with C1
        // left.
        EXPECT_EQ(script.shownMessages()[0].text,
                  c.message + "\n" + msg::kBatchFolderNamed + "C1\n\n" + summary({}, {"C1"}));
        EXPECT_EQ(script.shownMessages()[0].icon, c.icon);
        EXPECT_TRUE(marked("C1")) << "the folder stays for the next run";
    }
}

TEST_F(Batch, StartIsDisabledWhileARunGoesOn)
{
    folder("D1", index("D1"), pngBytes(), true);
    // With the server's replies split, the run is still going when the hook runs, as its first
    // expectation checks.
    server.setReplySplit(6, 100);
    script.answerMessage(Answer::OK);
    sendBatch([](frmArchBatch *sender) {
        EXPECT_TRUE(sender->isRunning());
        EXPECT_FALSE(sender->cmdStart->isEnabled());
        // A second Start during the run is ignored: only one lookup and one header reach the
        // server.
        sender->cmdStart_Click();   // ignored
    });
    EXPECT_EQ(server.requests(), (QList<QByteArray>{lookUp("D1"), header("D1", "P1", "2024", pngBytes().size())}));
    EXPECT_EQ(messageTexts(), QStringList{msg::kNoMoreItems + "\n\n" + summary({"D1"}, {})});
}

// A folder that cannot be deleted after its transfer would be sent again and again.
TEST_F(Batch, AFolderThatCannotBeDeletedStopsTheRun)
{
    // Root deletes the files of a read-only folder.
    if (ranInChildProcess(Account::Unprivileged))
        return;
    folder("E1", index("E1"), pngBytes(), true);
    // The folder can be read but not written, so its files can be sent but not deleted.
    QFile::setPermissions(batchPath("E1"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    script.answerMessage(Answer::OK);
    sendBatch([](frmArchBatch *sender) {
        EXPECT_TRUE(spinUntil([sender] { return !sender->isRunning(); }));
        EXPECT_TRUE(sender->cmdStart->isEnabled());
        sender->reject();
    });
    QFile::setPermissions(batchPath("E1"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(server.requests().size(), 2) << "looked up and sent once, not again";
    // After kBatchFolderNotDeleted and the folder's path, the summary names the folder both as
    // sent and as left, with the exclamation icon.
    EXPECT_EQ(messageTexts(), QStringList{msg::twoLines(msg::kBatchFolderNotDeleted, batchPath("E1")) + "\n\n"
                                          + summary({"E1"}, {"E1"})});
    EXPECT_EQ(script.shownMessages()[0].icon, Icon::Exclamation);
}

TEST_F(Batch, VerifyAndSendNeedOnlyTheBatchDirectory)
{
    // With both IndexDir and BatchDir empty, each command shows kBatchDirNotSpecified once.
    modVars.IndexDir.clear();
    const QString batchDir = modVars.BatchDir;
    modVars.BatchDir.clear();
    script.answerMessage(Answer::OK);
    commands.mnuArchVerify_Click();
    script.answerMessage(Answer::OK);
    commands.mnuArchBatch_Click();
    EXPECT_EQ(messageTexts(), (QStringList{msg::kBatchDirNotSpecified, msg::kBatchDirNotSpecified}));

    // BatchDir alone is enough for a pass while IndexDir stays empty.
    modVars.BatchDir = batchDir;
    folder("F1", index("F1"), pngBytes(), false);
    EXPECT_EQ(verify(), (Rows{{"F1", "Ready for archival"}}));
}

// A server that answers a header with two megabytes of text: the window keeps turning, and
// the message shows a few lines of it.
TEST_F(Batch, ALongReplyIsShownInAFewLines)
{
    folder("C1", index("C1"), pngBytes(), true);
    // 2 << 20 is 2,097,152 bytes of 'x' after the refusal word.
    const QByteArray reply = "ARCH: REFUSED " + QByteArray(2 << 20, 'x');
    server.overrideReply("ARCH: OPS", ArchiveTestServer::Reply::text(reply), 1);
    script.answerMessage(Answer::OK);
    // Made before the run, it measures the longest gap between event-loop turns during it; the run
    // must keep this under half a second.
    LongestPause pause;
    sendBatch([](frmArchBatch *sender) {
        EXPECT_TRUE(spinUntil([sender] { return !sender->isRunning(); }));
        sender->reject();
    });
    EXPECT_LT(pause.ms(), 500);
    ASSERT_EQ(script.shownMessages().size(), 1u);
    // The message must keep to a few short lines that start with the reply's first characters.
    expectShortServerText(script.shownMessages()[0].text, "ARCH: REFUSED xxx");
    EXPECT_TRUE(marked("C1"));
}

// A marked folder whose document cannot be sent (emptied after it was verified) would stop
// every run at the same place: it is reported, and the run goes on with the next folder.
TEST_F(Batch, AFolderThatCannotBeSentIsReportedAndTheRunGoesOn)
{
    // A0's document is an empty file, written because QByteArray("") is not null.
    folder("A0", index("A0"), QByteArray(""), true);
    folder("B0", index("B0"), pngBytes(), true);
    // The second run finds only A0: it is reported again with nothing sent, and B0, deleted by the
    // first run, is gone.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        script.clear();
        script.answerMessage(Answer::OK);
        sendBatch();
        ASSERT_EQ(script.shownMessages().size(), 1u);
        EXPECT_EQ(script.shownMessages()[0].text,
                  msg::kBatchCompleted + "\n\n" + summary(run == 0 ? QStringList{"B0"} : QStringList{}, {"A0"}) + "\n"
                      + msg::kBatchNotSent + "A0 (" + msg::kDocumentEmpty + ")");
        EXPECT_EQ(script.shownMessages()[0].icon, Icon::Information);
    }
    // Over both runs no request is made for A0.
    EXPECT_EQ(server.requests(), (QList<QByteArray>{lookUp("B0"), header("B0", "P1", "2024", pngBytes().size())}));
    EXPECT_FALSE(QFileInfo::exists(batchPath("B0")));
    EXPECT_TRUE(marked("A0")) << "left as it is, for the user to see to";
}
