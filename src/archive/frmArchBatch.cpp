/*
 * Sends the verified folders of the batch directory to the archive server one at a time, through a
 * state machine kept in BatchState. cmdStart_Click clears the run's lists and calls fnPass, which
 * picks a folder with fnChooseFolder and connects. On connect the document is read once and its
 * record's lock is looked up (LockCheck). If the lock allows it, a header goes out (ReplyWait).
 * ArchProceed arms SendFileStep, whose tick sends the body, and ArchCompleted arms DeleteStep,
 * whose tick removes the sent files and arms NextPassStep for the next pass. Each handler checks
 * BatchState first, so a signal that arrives after the state has moved on does nothing.
 */
#include "archive/frmArchBatch.h"

#include "archive/ArchiveHost.h"
#include "archive/ArchiveInput.h"
#include "archive/ArchiveMessages.h"
#include "archive/ArchiveProtocol.h"
#include "archive/ArchiveTimings.h"
#include "archive/BatchDirectory.h"
#include "archive/ExchangeLine.h"
#include "archive/RecordLookup.h"
#include "archive/UploadFile.h"
#include "archive/WireText.h"
#include "common/modVars.h"
#include "platform/Dialogs.h"
#include "platform/Screen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpSocket>
#include <QTimer>
#include <QVBoxLayout>

using namespace archive;

namespace {
// The answer to a header. The transfer is confirmed only once the document has been sent.
const QList<ReplyRule> kHeaderReplies = {reply::ArchProceed};
// Folder names listed at the end of a run, at most.
constexpr int kNamesListed = 20;

// Joins at most kNamesListed names and counts the rest: 23 names give the first 20, then " and 3
// more"; no names give kBatchNone.
QString namesOrNone(const QStringList &names)
{
    if (names.isEmpty())
        return msg::kBatchNone;
    QString text = names.mid(0, kNamesListed).join(QStringLiteral(", "));
    if (names.size() > kNamesListed)
        text += QStringLiteral(" and %1 more").arg(names.size() - kNamesListed);
    return text;
}
// Marks the progress bar once its range has been set, so later passes, which see fewer folders,
// leave the range alone.
const char *const kTag = "Tag";
const QString kAssigned = QStringLiteral("ASSIGNED");
} // namespace

// The socket and timer are handed to ExchangeLine. Its signals are acted on only in the matching
// state: connected in ConnectionWait, and the upload wait extended on each bytesSent only in
// ReplyWait.
frmArchBatch::frmArchBatch(QWidget *owner, ArchiveHost *host)
    : QDialog(owner), m_host(host)
{
    setObjectName(QStringLiteral("frmArchBatch"));
    setWindowTitle(QStringLiteral("   Archive Verified Batches"));
    setModal(true);

    cmdStart = new QPushButton(QStringLiteral("&Start"), this);
    cmdStart->setObjectName(QStringLiteral("cmdStart"));
    fraProgress = new QGroupBox(QStringLiteral("Progress"), this);
    fraProgress->setObjectName(QStringLiteral("fraProgress"));
    pbrBatch = new QProgressBar(fraProgress);
    pbrBatch->setObjectName(QStringLiteral("pbrBatch"));
    pbrBatch->setRange(1, 100);
    pbrBatch->setValue(1);
    auto *frameLayout = new QVBoxLayout(fraProgress);
    frameLayout->addWidget(pbrBatch);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(fraProgress);
    layout->addWidget(cmdStart, 0, Qt::AlignRight);
    resize(360, 120);

    sckBatch = new QTcpSocket(this);
    sckBatch->setObjectName(QStringLiteral("sckBatch"));
    tmrBatch = new QTimer(this);
    tmrBatch->setObjectName(QStringLiteral("tmrBatch"));
    m_line = new ExchangeLine(sckBatch, tmrBatch, this);
    connect(m_line, &ExchangeLine::ticked, this, &frmArchBatch::tmrBatch_Timer);
    connect(m_line, &ExchangeLine::connected, this, [this] {
        if (BatchState == ConnectionWait)
            sckBatch_Connect();
    });
    connect(m_line, &ExchangeLine::replyReceived, this, &frmArchBatch::sckBatch_Reply);
    connect(m_line, &ExchangeLine::lost, this, &frmArchBatch::sckBatch_Lost);
    connect(m_line, &ExchangeLine::replyUnusable, this, [this](const QString &message) {
        if (BatchState != Idle)
            fnStopFolder(message);
    });
    connect(m_line, &ExchangeLine::bytesSent, this, [this] {
        if (BatchState == ReplyWait)
            m_line->extendUploadWait();
    });
    m_lookup = new RecordLookup(this);
    connect(m_lookup, &RecordLookup::finished, this, &frmArchBatch::fnLookedUp);
    connect(cmdStart, &QPushButton::clicked, this, &frmArchBatch::cmdStart_Click);
}

// Only a run in progress has set the hourglass, so only then is the pointer put back.
frmArchBatch::~frmArchBatch()
{
    if (m_running)
        screen::setMousePointer(screen::Default);
}

// The lookup and line are stopped and the state set to Idle before the dialog closes, so no late
// reply or tick can act on a folder that was abandoned.
void frmArchBatch::done(int result)
{
    m_lookup->abort();
    m_line->close();
    BatchState = Idle;
    if (m_running)
        screen::setMousePointer(screen::Default);
    m_running = false;
    QDialog::done(result);
}

// A second click during a run is ignored. The lists are cleared so the summary speaks only of this
// run.
void frmArchBatch::cmdStart_Click()
{
    if (m_running)
        return;
    m_running = true;
    m_sent.clear();
    m_kept.clear();
    m_passedOver.clear();
    m_notSent.clear();
    cmdStart->setEnabled(false);
    fnPass();
}

// The state is set before the timer is armed, so the tick or reply that follows already sees the
// new state.
void frmArchBatch::arm(int state, int ms)
{
    BatchState = state;
    m_line->arm(ms);
}

// The summary lists the subfolders of the batch directory, so it is added only while that
// directory still exists. exclamation chooses between an error box and a plain box titled "Error".
void frmArchBatch::fnStopRun(const QString &message, bool exclamation)
{
    m_lookup->abort();
    m_line->close();
    BatchState = Idle;
    m_running = false;
    m_upload = QByteArray();
    cmdStart->setEnabled(true);
    screen::setMousePointer(screen::Default);
    const QString text = QFileInfo(modVars.BatchDir).isDir() ? message + QStringLiteral("\n\n") + fnRunSummary() : message;
    if (exclamation)
        dialogs::showError(text, this);
    else
        dialogs::msgBox(text, dialogs::Buttons::OK, dialogs::Icon::None, QStringLiteral("Error"), this);
}

// Appends the chosen folder's name to the message, then stops the whole run.
void frmArchBatch::fnStopFolder(const QString &message, bool exclamation)
{
    fnStopRun(message + QLatin1Char('\n') + msg::kBatchFolderNamed + QFileInfo(BatchFolder).fileName(), exclamation);
}

void frmArchBatch::fnEndRun(const QString &information)
{
    m_line->close();
    BatchState = Idle;
    m_running = false;
    screen::setMousePointer(screen::Default);
    // Start on an empty batch directory has nothing to tell beyond that.
    const bool told = !m_sent.isEmpty() || !batch::subFolders(modVars.BatchDir).isEmpty();
    dialogs::showInformation(told ? information + QStringLiteral("\n\n") + fnRunSummary() : information, this);
    accept();
}

// Every folder still in the batch directory counts as left. Those this run sent but kept for other
// files carry kBatchKeptAfterSending, and passed-over folders come last, each with its reason.
QString frmArchBatch::fnRunSummary() const
{
    QStringList left;
    for (const QString &name : batch::subFolders(modVars.BatchDir))
        left << (m_kept.contains(name) ? name + msg::kBatchKeptAfterSending : name);
    QString summary = msg::kBatchSent + namesOrNone(m_sent) + QLatin1Char('\n') + msg::kBatchLeft + namesOrNone(left);
    if (!m_notSent.isEmpty())
        summary += QLatin1Char('\n') + msg::kBatchNotSent + namesOrNone(m_notSent);
    return summary;
}

void frmArchBatch::fnPass()
{
    screen::setMousePointer(screen::Hourglass);
    if (!QFileInfo(modVars.BatchDir).isDir()) {
        fnStopRun(msg::kBatchRootNotFound);
        return;
    }
    bool readable = false;
    const QStringList folders = batch::subFolders(modVars.BatchDir, &readable);
    // A directory whose entries cannot be listed is reported the same way as a missing one.
    if (!readable) {
        fnStopRun(msg::kBatchRootNotFound);
        return;
    }
    if (folders.isEmpty()) {
        fnEndRun(msg::kNoMoreItems);
        return;
    }
    // The range is set once per dialog, to one more than the folder count: 4 folders give 1..5,
    // starting at 1. Each pass then steps the value by one, never past the maximum.
    if (pbrBatch->minimum() < folders.size() && pbrBatch->property(kTag).toString() != kAssigned) {
        pbrBatch->setValue(pbrBatch->minimum());
        pbrBatch->setMaximum(int(folders.size()) + 1);
        pbrBatch->setProperty(kTag, kAssigned);
    }
    // The bar advances whether or not a folder was found.
    const bool chosen = fnChooseFolder();
    if (pbrBatch->maximum() > pbrBatch->value())
        pbrBatch->setValue(pbrBatch->value() + 1);
    if (!chosen) {
        fnEndRun(msg::kBatchCompleted);
        return;
    }
    // Values the wire cannot carry are never sent: the folder is passed over, named with why.
    for (const auto &[field, value] : {std::pair{QStringLiteral("Archive ID"), BatchAchID},
                                       std::pair{QStringLiteral("Parm 1"), BatchParm1},
                                       std::pair{QStringLiteral("Parm 2"), BatchParm2}}) {
        // Fields are checked for commas first, because the header and the index file separate
        // their fields with bare commas. Only then is each value checked against the code page.
        const QString refusal = hasComma(value) ? msg::commaRefused(field) : wireRefusal(field, value);
        if (!refusal.isEmpty()) {
            fnPassOverFolder(refusal);
            return;
        }
    }
    // If the connection does not open within waitMs, the tick in ConnectionWait stops the run as
    // unreachable.
    arm(ConnectionWait, archiveTimings().waitMs);
    m_line->connectTo(modTCP.RemoteHost.trimmed(), portNumber(modTCP.AchPort));
}

// Returns the first subfolder not yet passed over that holds exactly a document, an index file
// naming an Archive ID, and a marker. The values are cleared for each folder, so those of a folder
// that fails the test never reach the next one.
bool frmArchBatch::fnChooseFolder()
{
    const QDir root(modVars.BatchDir);
    for (const QString &name : batch::subFolders(modVars.BatchDir)) {
        if (m_passedOver.contains(name))
            continue;
        // Judged by its own files only.
        BatchOps.clear();
        BatchAchID.clear();
        BatchParm1.clear();
        BatchParm2.clear();
        BatchAchFile.clear();
        m_indexFile.clear();
        m_markerFile.clear();
        bool marked = false;
        bool unverified = false;
        const QDir folder(root.filePath(name));
        // Sent only as the verifier passed it: the document, its index file and the marker,
        // nothing else (a folder it refused for its number of files may keep an old marker).
        const QFileInfoList files = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        // Hidden and system entries count too, so an extra file of any kind excludes the folder.
        if (files.size() != 3)
            continue;
        for (const QFileInfo &file : files) {
            if (file.isSymLink()) {
                unverified = true;   // never sent: it points outside the folder
                continue;
            }
            switch (batch::roleOf(file.fileName())) {
            case batch::FileRole::IndexFile: {
                bool ok = false;
                QStringList lines = batch::readIndexLines(file.filePath(), &ok, 4);
                // A short file leaves the missing values empty.
                while (lines.size() < 4)
                    lines.append(QString());
                // Every batch header replaces its record, whatever operation the index file's
                // first line names.
                BatchOps = kOpsReindex;   // whatever the file says
                BatchAchID = lines[1].trimmed();
                BatchParm1 = lines[2].trimmed();
                BatchParm2 = lines[3].trimmed();
                m_indexFile = file.fileName();
                break;
            }
            case batch::FileRole::Document:
                BatchAchFile = file.filePath();
                break;
            case batch::FileRole::Marker:
                marked = true;
                m_markerFile = file.fileName();
                break;
            case batch::FileRole::Other:
                unverified = true;
                break;
            }
        }
        // A non-empty BatchAchID means the index file was read. An entry that is a symbolic link
        // or has another role disqualifies the folder.
        if (!BatchAchFile.isEmpty() && !BatchAchID.isEmpty() && marked && !unverified) {
            BatchFolder = folder.path();
            return true;
        }
    }
    return false;
}

void frmArchBatch::sckBatch_Connect()
{
    // The connection timer is stopped so it cannot fire during the file read or the lookup.
    m_line->stop();
    // The header announces exactly the bytes that will be sent: the file is read once, now.
    const UploadRead read = readForUpload(BatchAchFile);
    if (!read.failure.isEmpty()) {
        // With no reason given, fnPassOverFolder words one from the document's state.
        fnPassOverFolder();
        return;
    }
    m_upload = read.bytes;
    // The header replaces the record: who holds it is looked at first, without a lock.
    BatchState = LockCheck;
    // The lookup runs on the retrieval port, and its result comes back in fnLookedUp.
    m_lookup->start(modTCP.RemoteHost.trimmed(), portNumber(modTCP.RetPort), fnLogin(), BatchAchID);
}

QString frmArchBatch::fnLogin() const
{
    return m_host ? m_host->loginPanelText().trimmed() : QString();
}

void frmArchBatch::fnLookedUp(const LookupResult &result)
{
    // A result that arrives after a stop, or after the window closed, is dropped.
    if (BatchState != LockCheck)
        return;
    if (result.outcome == LookupResult::Failed) {
        // A lookup that fails stops the whole run, not just this folder.
        fnStopFolder(result.failure);
        return;
    }
    // Another user's record stays as that user keeps it; the run goes on with the others.
    if (result.lockedByAnother(fnLogin())) {
        fnPassOverFolder(msg::batchRecordLocked(BatchAchID, serverField(result.holder)));
        return;
    }
    fnSendHeader();
}

void frmArchBatch::fnSendHeader()
{
    screen::setMousePointer(screen::Hourglass);
    m_line->expectReply(kHeaderReplies);
    arm(ReplyWait, archiveTimings().waitMs);
    // The size announced is that of the bytes already held in m_upload, which the body will send
    // unchanged.
    m_line->send(archiveHeader(BatchOps, BatchAchID, BatchAchID, BatchParm1, BatchParm2, m_upload.size()));
}

void frmArchBatch::sckBatch_Reply(const QByteArray &replyText)
{
    m_line->stop();
    // A reply outside ReplyWait is recognised as nothing and ends in the refusal branch.
    const ReplyRule *rule = BatchState == ReplyWait ? recognise(replyText, m_line->acceptedReplies()) : nullptr;
    if (rule && rule->text == reply::ArchProceed.text) {
        // The body is sent on the next tick, after stepMs.
        arm(SendFileStep, archiveTimings().stepMs);
    } else if (rule && rule->text == reply::ArchCompleted.text) {
        // Only a confirmation of every byte lets the folder go (and anything that follows
        // it before the folder goes makes it no confirmation).
        if (!m_line->allSent()) {
            fnStopFolder(msg::kConfirmedTooEarly);
            return;
        }
        arm(DeleteStep, archiveTimings().stepMs);
    } else {
        // The server refused this folder (confirmation requests included): it stays for
        // the user to look at, named with the server's own words, and the others go on.
        fnPassOverFolder(msg::kServerRefused + serverField(fromWire(replyText)));
    }
}

// The marker is always removed, so the folder is never sent again. The document and index file go
// only while the document still holds exactly the uploaded bytes; if it was edited since, both
// stay and the folder is left unmarked.
void frmArchBatch::fnRemoveSentFolder()
{
    const QString name = QFileInfo(BatchFolder).fileName();
    // A document that changed since it was sent is not what the server holds: it stays,
    // with its index file, unmarked.
    QStringList sentFiles{m_markerFile};
    if (stillHolds(BatchAchFile, m_upload))
        sentFiles << QFileInfo(BatchAchFile).fileName() << m_indexFile;
    m_upload = QByteArray();
    // The folder's name counts as sent in every case, since the server has stored the document.
    switch (batch::removeSentFiles(modVars.BatchDir, BatchFolder, sentFiles)) {
    case batch::Removal::FolderGone:
        m_sent << name;
        break;
    case batch::Removal::FolderKept:
        m_sent << name;
        m_kept << name;
        break;
    case batch::Removal::Failed:
        // A folder that stays whole would be sent again and again.
        m_sent << name;
        fnStopRun(msg::twoLines(msg::kBatchFolderNotDeleted, QDir::toNativeSeparators(BatchFolder)));
        return;
    }
    screen::setMousePointer(screen::Hourglass);
    arm(NextPassStep, archiveTimings().stepMs);
}

void frmArchBatch::fnPassOverFolder(QString why)
{
    // Closing the line first means no reply for this folder can arrive after it has been passed
    // over.
    m_line->close();
    m_upload = QByteArray();
    const QFileInfo document(BatchAchFile);
    // The default reason follows the document's state: it is missing, its size is 0, or else it is
    // unreadable.
    if (why.isEmpty())
        why = !document.exists() ? msg::kDocumentMissing
              : document.size() == 0 ? msg::kDocumentEmpty
                                     : msg::kDocumentUnreadable;
    const QString name = QFileInfo(BatchFolder).fileName();
    // m_passedOver makes fnChooseFolder skip this folder on later passes, while m_notSent carries
    // the reason into the summary.
    m_passedOver << name;
    m_notSent << name + QStringLiteral(" (") + why + QLatin1Char(')');
    screen::setMousePointer(screen::Hourglass);
    arm(NextPassStep, archiveTimings().stepMs);
}

void frmArchBatch::sckBatch_Lost()
{
    // A lost connection counts as a timeout only while the run waits on the line. Otherwise it is
    // ignored, as during the lookup or a step.
    if (BatchState == ConnectionWait || BatchState == ReplyWait)
        tmrBatch_Timer();
}

void frmArchBatch::tmrBatch_Timer()
{
    switch (BatchState) {
    case SendFileStep:
        screen::setMousePointer(screen::Hourglass);
        m_line->expectReply({reply::ArchCompleted});
        // The wait for the confirmation uses uploadWaitMs, which bytesSent keeps extending while
        // the body is still going out.
        arm(ReplyWait, archiveTimings().uploadWaitMs);
        m_line->send(uploadBody(m_upload));
        break;
    case DeleteStep:
        // The line is closed before any file is removed, so nothing more from the server can reach
        // this folder.
        m_line->close();
        fnRemoveSentFolder();
        break;
    case NextPassStep:
        // The state is set to Idle before the next pass, so a stray tick during the pass does
        // nothing.
        BatchState = Idle;
        fnPass();
        break;
    case ConnectionWait:
        fnStopFolder(msg::kArchiveServerUnreachable);
        break;
    case ReplyWait:
        fnStopFolder(msg::kNetworkErrors);
        break;
    default:
        break;
    }
}

// The meta-object code is built with this file, so linking the class pulls in nothing else.
#include "moc_frmArchBatch.cpp"
