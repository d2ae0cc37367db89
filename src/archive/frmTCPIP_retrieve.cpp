// The retrieval-port machine of the socket window: retrieve, logout and unlock.
#include "archive/frmTCPIP.h"

#include "common/modVars.h"
#include "archive/ArchiveHost.h"
#include "archive/ArchiveMessages.h"
#include "archive/ArchiveProtocol.h"
#include "archive/ArchiveTimings.h"
#include "archive/ExchangeLine.h"
#include "archive/FileWrite.h"
#include "archive/WireText.h"
#include "archive/WorkingFile.h"
#include "archive/frmArchRetOpt.h"
#include "platform/Dialogs.h"
#include "platform/Screen.h"

#include <QLabel>
#include <QSignalBlocker>
#include <QTcpSocket>

#include <cctype>

using namespace archive;

void frmTCPIP::tmrReq_Timer()
{
    const ArchiveTimings &t = archiveTimings();
    switch (TcpState) {
    case RetrieveConnect:
        lblProcess->setText(kRetrieving);
        screen::setMousePointer(screen::Hourglass);
        arm(m_req, ReqConnectionWait, t.waitMs);
        m_req->connectTo(m_remoteHost, m_retPort);
        break;
    case ReqConnectionWait:
        fail(m_req, msg::kRequestServerUnreachable);
        break;
    case SendInit:
        // A record chosen from the server's list goes back as the server wrote it.
        for (const auto &[field, value] : {std::pair{QStringLiteral("Archive ID"), modVars.AchID},
                                           std::pair{QStringLiteral("Parm 1"), modVars.Parm1},
                                           std::pair{QStringLiteral("Parm 2"), modVars.Parm2}}) {
            if (const QString refusal = wireRefusal(field, value); !refusal.isEmpty()) {
                fail(m_req, refusal);
                return;
            }
        }
        screen::setMousePointer(screen::Hourglass);
        m_req->expectReply({reply::IndicesBytes, reply::NumPaths, reply::FileLocked, reply::FileNotFound,
                            reply::PathNotFound});
        arm(m_req, ReqReplyWait, t.waitMs);
        // A server may lock the record as soon as it is asked for it: noted first, so that
        // a run that ends from now on leaves the lock to be offered at the next login.
        m_lockAsked = modVars.RightArchive ? modVars.AchID : QString();
        if (!m_lockAsked.isEmpty())
            noteWorkingFile(m_lockAsked, m_host.loginPanelText().trimmed());
        m_req->send(initMessage(m_host.loginPanelText().trimmed(), modVars.AchID, modVars.Parm1, modVars.Parm2,
                                modVars.RightArchive));
        break;
    case ReqReplyWait:
        fail(m_req, msg::kNetworkErrors);
        break;
    case SendProceed:
        screen::setMousePointer(screen::Hourglass);
        m_shownPercent = -1;
        fnShowProgress(kRetrieving, 0, ExpectedBytes);
        m_req->expectContent();
        // A record of no bytes is complete once the go-ahead has gone: nothing is awaited.
        arm(m_req, ExpectedBytes == 0 ? EmptyRecordDone : ReqReplyWait, ExpectedBytes == 0 ? t.stepMs : t.waitMs);
        m_req->send(proceedMessage());
        break;
    case EmptyRecordDone:
        // Nothing to open; the caller gives back the lock the go-ahead took.
        fail(m_req, msg::emptyRecord(modVars.AchID));
        break;
    case RetrieveDone:
        m_workingFile.close();
        if (m_workingFile.error() != QFileDevice::NoError) {
            fail(m_req, fnWorkingFileFailure());
            break;
        }
        // One byte short is let to complete: the document is the record less its end.
        modTCP.ArrivedShort = ReceivedBytes < ExpectedBytes
                                  ? ModTCP::ShortRecord{modVars.AchID, ExpectedBytes, ReceivedBytes}
                                  : ModTCP::ShortRecord{};
        // Asked for with the archive right, the record is now locked for this user.
        if (modVars.RightArchive) {
            modTCP.HeldLock = modVars.AchID;
            noteWorkingFile(modVars.AchID, m_host.loginPanelText().trimmed());
        }
        screen::setMousePointer(screen::Default);
        m_host.setTag(QStringLiteral("True"));
        finish(QDialog::Accepted);
        break;
    case LogoutConnect:
        lblProcess->setText(QStringLiteral("Logging user out..."));
        screen::setMousePointer(screen::Hourglass);
        // Logout and unlock wait for their connection as for a reply.
        arm(m_req, ReqReplyWait, t.waitMs);
        m_req->connectTo(m_remoteHost, m_retPort);
        break;
    case SendLogout:
        screen::setMousePointer(screen::Hourglass);
        m_req->expectReply({reply::LogoutCompleted});
        arm(m_req, ReqReplyWait, t.waitMs);
        m_req->send(logoutMessage(m_host.loginPanelText().trimmed()));
        break;
    case UnlockConnect:
        lblProcess->setText(QStringLiteral("Unlocking AchID..."));
        screen::setMousePointer(screen::Hourglass);
        arm(m_req, ReqReplyWait, t.waitMs);
        m_req->connectTo(m_remoteHost, m_retPort);
        break;
    case SendUnlock:
        screen::setMousePointer(screen::Hourglass);
        m_req->expectReply({reply::UnlockCompleted});
        arm(m_req, ReqReplyWait, t.waitMs);
        m_req->send(unlockMessage(modVars.AchID));
        break;
    case LookupConnect:
        lblProcess->setText(QStringLiteral("Looking up Archive ID..."));
        screen::setMousePointer(screen::Hourglass);
        m_lookupRun = new RecordLookup(this);
        connect(m_lookupRun, &RecordLookup::finished, this, &frmTCPIP::fnLookedUp);
        m_lookupRun->start(m_remoteHost, m_retPort, m_host.loginPanelText().trimmed(), LookupAchID);
        break;
    case LogoutDone:
    case UnlockDone:
        screen::setMousePointer(screen::Default);
        m_host.setTag(QStringLiteral("True"));
        finish(QDialog::Accepted);
        break;
    default:
        break;
    }
}

void frmTCPIP::sckReq_Connect()
{
    if (TcpState != ReqConnectionWait && TcpState != ReqReplyWait)
        return;
    const int step = archiveTimings().stepMs;
    TextMode = true;
    if (m_job == QLatin1String("RETRIEVE")) {
        fnPrepareWorkingFile();
        if (m_workingFile.isOpen())
            arm(m_req, SendInit, step);
    } else {
        arm(m_req, m_job == QLatin1String("LOGOUT") ? SendLogout : SendUnlock, step);
    }
}

void frmTCPIP::fnPrepareWorkingFile()
{
    ExpectedBytes = 0;
    ReceivedBytes = 0;
    m_workingFileError.clear();
    // Noted before the file exists, so a run that ends from now on leaves it to the next.
    noteWorkingFile();
    if (!createWorkingFile(m_workingFile, &m_workingFileError))
        fail(m_req, fnWorkingFileFailure());
}

QString frmTCPIP::fnWorkingFileFailure() const
{
    return msg::twoLines(msg::kWorkingFileFailed, m_workingFileError.isEmpty() ? m_workingFile.errorString()
                                                                              : m_workingFileError);
}

void frmTCPIP::sckReq_Lost()
{
    // A connection that breaks while a wait runs ends that wait at once.
    if (TcpState == ReqConnectionWait)
        fail(m_req, msg::kRequestServerUnreachable);
    else if (TcpState == ReqReplyWait)
        fail(m_req, msg::kNetworkErrors);
}

void frmTCPIP::sckReq_Reply(const QByteArray &replyText)
{
    if (TcpState != ReqReplyWait) {
        fnUnexpectedRequestReply(replyText);
        return;
    }
    const ReplyRule *rule = recognise(replyText, m_req->acceptedReplies());
    if (!rule) {
        fnUnexpectedRequestReply(replyText);
        return;
    }
    const QString rest = restAfter(replyText, *rule);

    // Not found and locked say clearly that the record asked for was not given to this user.
    if (rule->text == reply::FileNotFound.text || rule->text == reply::PathNotFound.text) {
        m_lockAsked.clear();
        m_req->close();
        abandonRetrieve();
        screen::setMousePointer(screen::Default);
        dialogs::showError(msg::kImageNotFound, this);
        finish(QDialog::Rejected);
    } else if (rule->text == reply::FileLocked.text) {
        m_lockAsked.clear();
        m_req->close();
        abandonRetrieve();
        screen::setMousePointer(screen::Default);
        dialogs::showInformation(msg::twoLines(msg::kFileLockedBy, serverField(parseLockedBy(rest))), this);
        finish(QDialog::Rejected);
    } else if (rule->text == reply::NumPaths.text) {
        fnChooseRecord(replyText);
    } else if (rule->text == reply::IndicesBytes.text) {
        const std::optional<RecordAnnouncement> record = parseIndicesBytes(rest);
        if (!record) {
            // The server named a record and may hold it locked: the retrieve's caller
            // unlocks the record as retrieved.
            if (const qsizetype comma = rest.indexOf(QLatin1Char(',')); comma > 0)
                modVars.OrigAchID = rest.left(comma);
            fnUnexpectedRequestReply(replyText);
            return;
        }
        modVars.AchID = record->record.achId;
        modVars.OrigAchID = record->record.achId;
        modVars.Parm1 = record->record.parm1;
        modVars.Parm2 = record->record.parm2;
        ExpectedBytes = record->byteCount;
        TextMode = false;
        // The go-ahead locks the record the server named: noted as named before it goes.
        if (modVars.RightArchive)
            noteWorkingFile(modVars.AchID, m_host.loginPanelText().trimmed());
        arm(m_req, SendProceed, archiveTimings().stepMs);
    } else if (rule->text == reply::LogoutCompleted.text) {
        arm(m_req, LogoutDone, archiveTimings().stepMs);
    } else if (rule->text == reply::UnlockCompleted.text) {
        arm(m_req, UnlockDone, archiveTimings().stepMs);
    }
}

void frmTCPIP::fnChooseRecord(const QByteArray &replyText)
{
    const std::optional<QList<RecordIdentity>> records = parseNumPaths(restAfter(replyText, reply::NumPaths));
    if (!records) {
        fnUnexpectedRequestReply(replyText);
        return;
    }
    m_lockAsked.clear();   // a choice is offered: nothing was given yet
    modVars.AchID.clear();
    modVars.Parm1.clear();
    modVars.Parm2.clear();
    screen::setMousePointer(screen::Default);

    TcpState = ChoosingRecord;
    {
        // The exchange waits for the user; nothing the server does meanwhile is handled.
        const QSignalBlocker blockSocket(sckReq);
        frmArchRetOpt chooser(nullptr);
        for (const RecordIdentity &record : *records)
            chooser.fnAddRecord(record.achId, record.parm1, record.parm2);
        dialogs::provider().showModal(&chooser);
    }
    if (m_finished)
        return;

    if (!modVars.AchID.isEmpty() || !modVars.Parm1.isEmpty() || !modVars.Parm2.isEmpty()) {
        screen::setMousePointer(screen::Hourglass);
        arm(m_req, SendInit, archiveTimings().stepMs);
        return;
    }
    // Cancelled: the retrieve ends without a message.
    m_req->close();
    abandonRetrieve();
    finish(QDialog::Rejected);
}

void frmTCPIP::sckReq_Content(const QByteArray &bytes)
{
    if (TcpState != ReqReplyWait && TcpState != RetrieveDone)
        return;
    if (!writeAll(m_workingFile, bytes)) {
        fail(m_req, fnWorkingFileFailure());
        return;
    }
    if (ReceivedBytes == 0)
        m_contentBeganWithDigit = std::isdigit(static_cast<unsigned char>(bytes.front())) != 0;
    ReceivedBytes += bytes.size();
    fnShowProgress(kRetrieving, ReceivedBytes, ExpectedBytes);
    switch (downloadProgress(ExpectedBytes, ReceivedBytes)) {
    case DownloadProgress::Overrun:
        // The size was read when the announcement went quiet. Digits that come first and
        // then too many bytes are the rest of that size: the server paused inside it.
        fail(m_req, m_req->lastReplyTakenAtPause() && m_contentBeganWithDigit ? msg::kReplyCutShort : msg::kOverrun);
        break;
    case DownloadProgress::Complete:
        // The count may have been read from a reply that was still growing ("1" of "10"):
        // the line must stay quiet a moment, and bytes beyond one over are an overrun.
        arm(m_req, RetrieveDone, qMax(archiveTimings().stepMs, archiveTimings().replyQuietMs));
        break;
    case DownloadProgress::Incomplete:
        // Every chunk starts the wait again, so a stalled download times out.
        arm(m_req, ReqReplyWait, archiveTimings().waitMs);
        break;
    }
}

void frmTCPIP::fnUnexpectedRequestReply(const QByteArray &replyText)
{
    m_req->close();
    if (m_job == QLatin1String("RETRIEVE"))
        abandonRetrieve();
    screen::setMousePointer(screen::Default);
    dialogs::showError(msg::twoLines(msg::kUnexpectedMessage, serverText(replyText)), this);
    finish(QDialog::Rejected);
}

void frmTCPIP::fnLookedUp(const LookupResult &result)
{
    screen::setMousePointer(screen::Default);
    if (result.outcome == LookupResult::Failed) {
        dialogs::showError(result.failure, this);
        finish(QDialog::Rejected);
        return;
    }
    m_lookup = result;
    finish(QDialog::Accepted);
}
