// The archive-port machine of the socket window: the commit of a retrieved document.
#include "archive/frmTCPIP.h"

#include "common/modVars.h"
#include "archive/ArchiveMessages.h"
#include "archive/ArchiveProtocol.h"
#include "archive/ArchiveTimings.h"
#include "archive/ExchangeLine.h"
#include "archive/UploadFile.h"
#include "archive/WireText.h"
#include "platform/Dialogs.h"
#include "platform/Screen.h"

#include <QLabel>

using namespace archive;

// Each tick advances the archive-port machine. The two wait states reach this switch only when
// their timer has expired, and each becomes a failure with its own message.
void frmTCPIP::tmrCmt_Timer()
{
    const ArchiveTimings &t = archiveTimings();
    switch (TcpState) {
    case CommitConnect:
        lblProcess->setText(kCommitting);
        screen::setMousePointer(screen::Hourglass);
        // The wait is armed before the connect call, so a connection that does not come within
        // waitMs fails as unreachable.
        arm(m_cmt, ArchConnectionWait, t.waitMs);
        m_cmt->connectTo(m_remoteHost, m_achPort);
        break;
    case ArchConnectionWait:
        fail(m_cmt, msg::kArchiveServerUnreachable);
        break;
    case ArchReplyWait:
        fail(m_cmt, msg::kNetworkErrors);
        break;
    case SendFile:
        screen::setMousePointer(screen::Hourglass);
        m_cmt->expectReply({reply::ArchCompleted});
        // The body waits uploadWaitMs rather than waitMs, and sckCmt_Sent keeps extending that
        // wait while bytes go out.
        arm(m_cmt, ArchReplyWait, t.uploadWaitMs);
        m_sentBytes = 0;
        // Progress is measured against one byte more than the file, the same total that
        // sckCmt_Sent uses, so the two readings agree.
        fnShowProgress(kCommitting, 0, m_upload.size() + 1);
        m_cmt->send(uploadBody(m_upload));
        break;
    case CommitDone:
        m_cmt->close();
        screen::setMousePointer(screen::Default);
        dialogs::showInformation(msg::kArchivedSuccessfully, this);
        finish(QDialog::Accepted);
        break;
    default:
        break;
    }
}

void frmTCPIP::sckCmt_Connect()
{
    // A connection outside ArchConnectionWait is ignored.
    if (TcpState != ArchConnectionWait)
        return;
    // The header announces exactly the bytes that will be sent: the file is read once, now.
    const UploadRead read = readForUpload(m_workingFile.fileName());
    if (!read.failure.isEmpty()) {
        fail(m_cmt, read.failure);
        return;
    }
    // Kept, so the body sent later is exactly the bytes counted in this header.
    m_upload = read.bytes;
    screen::setMousePointer(screen::Hourglass);
    // ArchProceed is the only reply accepted after the header; ArchCompleted is expected only once
    // the body has been sent.
    m_cmt->expectReply({reply::ArchProceed});
    arm(m_cmt, ArchReplyWait, archiveTimings().waitMs);
    m_cmt->send(archiveHeader(kOpsReindex, modVars.OrigAchID, modVars.AchID, modVars.Parm1, modVars.Parm2,
                              m_upload.size()));
}

void frmTCPIP::sckCmt_Reply(const QByteArray &replyText)
{
    // A reply outside ArchReplyWait, or one not among the replies just expected, takes the refusal
    // path.
    const ReplyRule *rule = TcpState == ArchReplyWait ? recognise(replyText, m_cmt->acceptedReplies()) : nullptr;
    if (!rule) {
        // The server's own words say why it refused; they are shown as they came.
        m_cmt->close();
        screen::setMousePointer(screen::Default);
        // The server's text is the whole message, shown under an "Error" title with no icon.
        dialogs::msgBox(serverText(replyText), dialogs::Buttons::OK, dialogs::Icon::None, QStringLiteral("Error"), this);
        finish(QDialog::Rejected);
        return;
    }
    const int step = archiveTimings().stepMs;
    if (rule->text == reply::ArchProceed.text) {
        arm(m_cmt, SendFile, step);
    } else if (rule->text == reply::ArchCompleted.text) {
        // Success only for every byte confirmed (and anything that follows it before the
        // window closes makes it none).
        if (!m_cmt->allSent()) {
            // A completion that arrives before every byte has been sent is treated as a failure,
            // not a success.
            fail(m_cmt, msg::kConfirmedTooEarly);
            return;
        }
        // Success is reported on the next tick, in the CommitDone case, not here.
        arm(m_cmt, CommitDone, step);
    }
}

void frmTCPIP::sckCmt_Lost()
{
    if (TcpState == ArchConnectionWait)
        fail(m_cmt, msg::kArchiveServerUnreachable);
    else if (TcpState == ArchReplyWait)
        fail(m_cmt, msg::kNetworkErrors);
}

void frmTCPIP::sckCmt_Sent(qint64 bytes)
{
    // Bytes written in any other state are not counted and do not extend the wait.
    if (TcpState != ArchReplyWait)
        return;
    // Each written chunk pushes the upload wait back, so a slow upload that keeps moving does not
    // time out.
    m_cmt->extendUploadWait();
    // The wait is always extended, but progress counts bytes only while the line reports that it
    // is awaiting confirmation of the transfer.
    if (m_cmt->isAwaitingTransferConfirmation()) {
        m_sentBytes += bytes;
        fnShowProgress(kCommitting, m_sentBytes, m_upload.size() + 1);
    }
}
