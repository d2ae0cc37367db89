/*
 * Runs a single archive exchange in a modal window, with the job taken from modTCP.TcpCommand. Two
 * ExchangeLines carry it: one on the retrieval port for retrieve, logout, unlock and lookup, and
 * one on the archive port for the commit. Their signals feed handlers defined in the retrieve and
 * commit sources, which share the single TcpState number and the working file. Form_Load arms the
 * first step at construction. Ending through finish marks the run finished, closes both lines and
 * restores the pointer; a retrieve cut short, whether by error, the close box or destruction,
 * calls abandonRetrieve to drop the partial file and the record identity.
 */
#include "archive/frmTCPIP.h"

#include "common/modVars.h"
#include "archive/ArchiveInput.h"
#include "archive/ArchiveMessages.h"
#include "archive/WireText.h"
#include "archive/ArchiveTimings.h"
#include "archive/ExchangeLine.h"
#include "archive/WorkingFile.h"
#include "platform/Dialogs.h"
#include "platform/Screen.h"

#include <QLabel>
#include <QLocale>
#include <QTcpSocket>
#include <QTimer>
#include <QVBoxLayout>

// Label texts that fnShowProgress puts above the transfer figures.
const QString frmTCPIP::kRetrieving = QStringLiteral("Retrieving Image From Archive...");
const QString frmTCPIP::kCommitting = QStringLiteral("Committing Image To Archive...");

frmTCPIP::frmTCPIP(ArchiveHost &host, QWidget *owner)
    : QDialog(owner), m_host(host)
{
    setObjectName(QStringLiteral("frmTCPIP"));
    setWindowTitle(QStringLiteral("   Network Manager"));
    setModal(true);

    lblProcess = new QLabel(QStringLiteral("Initializing..."), this);
    lblProcess->setObjectName(QStringLiteral("lblProcess"));
    lblProcess->setMinimumWidth(320);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblProcess);

    sckReq = new QTcpSocket(this);
    sckReq->setObjectName(QStringLiteral("sckReq"));
    sckCmt = new QTcpSocket(this);
    sckCmt->setObjectName(QStringLiteral("sckCmt"));
    tmrReq = new QTimer(this);
    tmrReq->setObjectName(QStringLiteral("tmrReq"));
    tmrCmt = new QTimer(this);
    tmrCmt->setObjectName(QStringLiteral("tmrCmt"));

    m_req = new archive::ExchangeLine(sckReq, tmrReq, this);
    connect(m_req, &archive::ExchangeLine::ticked, this, &frmTCPIP::tmrReq_Timer);
    connect(m_req, &archive::ExchangeLine::connected, this, &frmTCPIP::sckReq_Connect);
    connect(m_req, &archive::ExchangeLine::replyReceived, this, &frmTCPIP::sckReq_Reply);
    connect(m_req, &archive::ExchangeLine::contentReceived, this, &frmTCPIP::sckReq_Content);
    connect(m_req, &archive::ExchangeLine::lost, this, &frmTCPIP::sckReq_Lost);
    // A replyUnusable from either line goes through fail with that same line, so both ports get
    // the same ending and the same retrieve cleanup.
    connect(m_req, &archive::ExchangeLine::replyUnusable, this,
            [this](const QString &message) { fail(m_req, message); });

    m_cmt = new archive::ExchangeLine(sckCmt, tmrCmt, this);
    connect(m_cmt, &archive::ExchangeLine::ticked, this, &frmTCPIP::tmrCmt_Timer);
    connect(m_cmt, &archive::ExchangeLine::connected, this, &frmTCPIP::sckCmt_Connect);
    connect(m_cmt, &archive::ExchangeLine::replyReceived, this, &frmTCPIP::sckCmt_Reply);
    connect(m_cmt, &archive::ExchangeLine::lost, this, &frmTCPIP::sckCmt_Lost);
    connect(m_cmt, &archive::ExchangeLine::bytesSent, this, &frmTCPIP::sckCmt_Sent);
    connect(m_cmt, &archive::ExchangeLine::replyUnusable, this,
            [this](const QString &message) { fail(m_cmt, message); });

    // Only the file name is set here; the file is created when the retrieval connection comes up.
    m_workingFile.setFileName(archive::workingFilePath());
    // The first step is armed now, but nothing runs until the event loop delivers the timer tick.
    Form_Load();
}

frmTCPIP::~frmTCPIP()
{
    // Skipped once finish has run, so a completed run's pointer and files are left alone.
    if (!m_finished) {
        if (m_job == QLatin1String("RETRIEVE"))
            abandonRetrieve();
        screen::setMousePointer(screen::Default);
    }
}

void frmTCPIP::Form_Load()
{
    m_remoteHost = modTCP.RemoteHost.trimmed();
    m_retPort = archive::portNumber(modTCP.RetPort);
    m_achPort = archive::portNumber(modTCP.AchPort);
    m_job = modTCP.TcpCommand;

    const int step = archiveTimings().stepMs;
    // Each job arms its own first step on its own line, and only ARCHIVE uses the archive port.
    if (m_job == QLatin1String("RETRIEVE"))
        arm(m_req, RetrieveConnect, step);
    else if (m_job == QLatin1String("LOGOUT"))
        arm(m_req, LogoutConnect, step);
    else if (m_job == QLatin1String("UNLOCK"))
        arm(m_req, UnlockConnect, step);
    else if (m_job == QLatin1String("LOOKUP"))
        arm(m_req, LookupConnect, step);
    else if (m_job == QLatin1String("ARCHIVE"))
        arm(m_cmt, CommitConnect, step);
    // Any other word starts nothing; the window's close box ends it.
}

void frmTCPIP::arm(archive::ExchangeLine *line, int state, int ms)
{
    TcpState = state;
    line->arm(ms);
}

void frmTCPIP::finish(int result)
{
    // Set before QDialog::done is reached, so the override below forwards the call instead of
    // treating it as the user abandoning the run.
    m_finished = true;
    m_req->close();
    m_cmt->close();
    screen::setMousePointer(screen::Default);
    QDialog::done(result);
}

void frmTCPIP::done(int result)
{
    if (m_finished) {
        QDialog::done(result);
        return;
    }
    // Closed by the user while the exchange runs: nothing more is sent or awaited.
    if (m_lookupRun)
        m_lookupRun->abort();
    if (m_job == QLatin1String("RETRIEVE"))
        abandonRetrieve();
    finish(QDialog::Rejected);
}

void frmTCPIP::fail(archive::ExchangeLine *line, const QString &message)
{
    // The failing line is closed before the message box opens, so nothing more arrives on it while
    // the box shows.
    line->close();
    if (m_job == QLatin1String("RETRIEVE"))
        abandonRetrieve();
    screen::setMousePointer(screen::Default);
    dialogs::showError(message, this);
    finish(QDialog::Rejected);
}

void frmTCPIP::fnShowProgress(const QString &action, qint64 done, qint64 total)
{
    // done is multiplied before the division and the result is clamped to 0..100. For example, 512
    // of 2048 bytes gives 25, and a total of 0 shows 100 at once.
    const int percent = total > 0 ? int(qBound<qint64>(qint64(0), done * 100 / total, qint64(100))) : 100;
    // The label is rewritten only when the whole percentage changes, not on every chunk; setting
    // m_shownPercent to -1 forces the next draw.
    if (percent == m_shownPercent)
        return;
    m_shownPercent = percent;
    const QLocale locale;
    lblProcess->setText(action + QLatin1Char('\n')
                        + QStringLiteral("%1 of %2 (%3%)")
                              .arg(locale.formattedDataSize(done, 1, QLocale::DataSizeTraditionalFormat),
                                   locale.formattedDataSize(total, 1, QLocale::DataSizeTraditionalFormat))
                              .arg(percent));
}

using namespace archive;

void frmTCPIP::abandonRetrieve()
{
    // A retrieve that did not complete leaves neither a partial document nor its identity.
    // The record it may have locked is named for the caller to give back: the one the
    // server named, else the one asked for when no clear answer came.
    if (modVars.OrigAchID.isEmpty())
        modVars.OrigAchID = m_lockAsked;
    // The file is closed before it is removed.
    if (m_workingFile.isOpen())
        m_workingFile.close();
    removeWorkingFile();
    modVars.AchID.clear();
    modVars.Parm1.clear();
    modVars.Parm2.clear();
}

// The meta-object code is built with this file, so linking the class pulls in nothing else.
#include "moc_frmTCPIP.cpp"
