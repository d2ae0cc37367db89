#include "archive/frmArchIndex.h"

#include "archive/ArchiveCommands.h"
#include "archive/ArchiveHost.h"
#include "archive/ArchiveInput.h"
#include "archive/ArchiveMessages.h"
#include "archive/ArchiveProtocol.h"
#include "archive/ArchiveTimings.h"
#include "archive/BatchDirectory.h"
#include "archive/ExchangeLine.h"
#include "archive/FieldLabel.h"
#include "archive/UploadFile.h"
#include "archive/WireText.h"
#include "common/FileTypes.h"
#include "common/modVars.h"
#include "platform/Dialogs.h"
#include "platform/Screen.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTcpSocket>
#include <QTimer>
#include <QVBoxLayout>

using namespace archive;

namespace {
constexpr int kAchIdMaxLength = 20;
constexpr int kParmMaxLength = 50;

bool isShownDocument(const QString &path)
{
    return !modVars.CurFileName.isEmpty()
           && QFileInfo(modVars.CurFileName).absoluteFilePath() == QFileInfo(path).absoluteFilePath();
}
// The answers to a header. The transfer is confirmed only once the file has been sent.
const QList<ReplyRule> kHeaderReplies = {reply::ArchProceed, reply::ArchConfirm};
} // namespace

QStringList frmArchIndex::inputPatterns()
{
    QStringList patterns;
    for (const char *ext : {"BMP", "DIB", "DCX", "GIF", "JIF", "JPG", "LJP", "PCX", "PBM", "PGM", "PIC", "PPM",
                            "PNG", "TGA", "TIF", "WPG"})
        patterns.append(QStringLiteral("*.") + QLatin1String(ext));
    return patterns;
}

frmArchIndex::frmArchIndex(ArchiveHost &host, QWidget *owner)
    : QDialog(owner), m_host(host)
{
    setObjectName(QStringLiteral("frmArchIndex"));
    setWindowTitle(QStringLiteral("   Index Data"));
    setModal(false);

    fraIndex = new QGroupBox(this);
    fraIndex->setObjectName(QStringLiteral("fraIndex"));
    lblInputFiles = new QLabel(QStringLiteral("Files To Index :"), fraIndex);
    flbInput = new QListWidget(fraIndex);
    flbInput->setObjectName(QStringLiteral("flbInput"));
    lblAchID = new QLabel(QStringLiteral("Archive ID :"), fraIndex);
    lblParm1 = new QLabel(QStringLiteral("Parm 1 :"), fraIndex);
    lblParm2 = new QLabel(QStringLiteral("Parm 2 :"), fraIndex);
    txtAchID = new QLineEdit(fraIndex);
    txtAchID->setObjectName(QStringLiteral("txtAchID"));
    txtAchID->setMaxLength(kAchIdMaxLength);
    QPalette palette = txtAchID->palette();
    palette.setColor(QPalette::Base, QColor(0xC0, 0xFF, 0xFF));
    txtAchID->setPalette(palette);
    txtParm1 = new QLineEdit(fraIndex);
    txtParm1->setObjectName(QStringLiteral("txtParm1"));
    txtParm1->setMaxLength(kParmMaxLength);
    txtParm2 = new QLineEdit(fraIndex);
    txtParm2->setObjectName(QStringLiteral("txtParm2"));
    txtParm2->setMaxLength(kParmMaxLength);
    chkReindex = new QCheckBox(QStringLiteral("ReIndex"), fraIndex);
    chkReindex->setObjectName(QStringLiteral("chkReindex"));
    cmdArchNow = new QPushButton(QStringLiteral("&Archive Now"), fraIndex);
    cmdArchNow->setObjectName(QStringLiteral("cmdArchNow"));
    cmdArchToBatch = new QPushButton(QStringLiteral("&Save Batch"), fraIndex);
    cmdArchToBatch->setObjectName(QStringLiteral("cmdArchToBatch"));

    auto *grid = new QGridLayout(fraIndex);
    grid->addWidget(lblInputFiles, 0, 0, 1, 2);
    grid->addWidget(flbInput, 1, 0, 1, 2);
    grid->addWidget(lblAchID, 2, 0);
    grid->addWidget(txtAchID, 2, 1);
    grid->addWidget(lblParm1, 3, 0);
    grid->addWidget(txtParm1, 3, 1);
    grid->addWidget(lblParm2, 4, 0);
    grid->addWidget(txtParm2, 4, 1);
    grid->addWidget(chkReindex, 5, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdArchNow);
    buttons->addWidget(cmdArchToBatch);
    grid->addLayout(buttons, 6, 0, 1, 2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(fraIndex);
    setTabOrder(txtAchID, txtParm1);
    setTabOrder(txtParm1, txtParm2);
    setTabOrder(txtParm2, cmdArchNow);
    setTabOrder(cmdArchNow, cmdArchToBatch);

    sckIndex = new QTcpSocket(this);
    sckIndex->setObjectName(QStringLiteral("sckIndex"));
    tmrIndex = new QTimer(this);
    tmrIndex->setObjectName(QStringLiteral("tmrIndex"));
    m_line = new ExchangeLine(sckIndex, tmrIndex, this);
    connect(m_line, &ExchangeLine::ticked, this, &frmArchIndex::tmrIndex_Timer);
    connect(m_line, &ExchangeLine::connected, this, [this] {
        if (IndexState == ConnectionWait)
            sckIndex_Connect();
    });
    connect(m_line, &ExchangeLine::replyReceived, this, &frmArchIndex::sckIndex_Reply);
    connect(m_line, &ExchangeLine::lost, this, &frmArchIndex::sckIndex_Lost);
    connect(m_line, &ExchangeLine::replyUnusable, this, [this](const QString &message) {
        if (isExchangeRunning())
            fnStopExchange(message);
    });
    connect(m_line, &ExchangeLine::bytesSent, this, [this] {
        if (IndexState == ReplyWait)
            m_line->extendUploadWait();
    });

    for (QLineEdit *box : {txtAchID, txtParm1, txtParm2}) {
        box->setEnabled(false);
        box->installEventFilter(this);
        connect(box, &QLineEdit::textChanged, this, &frmArchIndex::fnEnableArchButtons);
    }
    connect(chkReindex, &QCheckBox::clicked, this, &frmArchIndex::fnEnableArchButtons);
    connect(flbInput, &QListWidget::itemClicked, this, &frmArchIndex::flbInput_Click);
    connect(flbInput, &QListWidget::itemActivated, this, &frmArchIndex::flbInput_Click);
    connect(cmdArchNow, &QPushButton::clicked, this, &frmArchIndex::cmdArchNow_Click);
    connect(cmdArchToBatch, &QPushButton::clicked, this, &frmArchIndex::cmdArchToBatch_Click);

    Form_Load();
}

frmArchIndex::~frmArchIndex()
{
    if (isExchangeRunning())
        screen::setMousePointer(screen::Default);
}

void frmArchIndex::Form_Load()
{
    ReindexConfirmed = false;
    if (!modVars.Parm1Label.isEmpty())
        setFieldLabel(lblParm1, modVars.Parm1Label);
    if (!modVars.Parm2Label.isEmpty())
        setFieldLabel(lblParm2, modVars.Parm2Label);
    if (const std::optional<int> len = maxLengthFromLogin(modVars.Parm1MaxLen))
        txtParm1->setMaxLength(*len > 0 ? *len : 32767);
    if (const std::optional<int> len = maxLengthFromLogin(modVars.Parm2MaxLen))
        txtParm2->setMaxLength(*len > 0 ? *len : 32767);

    // Beside the main window: its left edge, halfway down.
    if (QWidget *owner = parentWidget()) {
        adjustSize();
        move(owner->geometry().left(), owner->geometry().top() + (owner->height() - height()) / 2);
    }
    m_listedPath = modVars.IndexDir;
    refreshFileList();
    fnEnableArchButtons();
}

void frmArchIndex::refreshFileList()
{
    const QString current = flbInput->currentItem() ? flbInput->currentItem()->text() : QString();
    flbInput->clear();
    QDir dir(m_listedPath);
    dir.setNameFilters(inputPatterns());
    // A folder that vanished lists nothing.
    flbInput->addItems(dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase));
    const QList<QListWidgetItem *> same = flbInput->findItems(current, Qt::MatchExactly);
    if (!same.isEmpty())
        flbInput->setCurrentItem(same.front());
}

void frmArchIndex::flbInput_Click()
{
    if (isExchangeRunning() || !flbInput->currentItem())
        return;
    if (!m_host.fnCloseFile(false))
        return;
    const QString path = QDir(m_listedPath).filePath(flbInput->currentItem()->text());
    m_host.fnOpenImgFile(path);
    // A file that did not open (the main window has said why) is no document to index.
    const bool opened = isShownDocument(path);
    m_chosenFile = opened ? path : QString();
    for (QLineEdit *box : {txtAchID, txtParm1, txtParm2})
        box->setEnabled(opened);
    if (opened)
        txtAchID->setFocus();
    fnEnableArchButtons();
}

void frmArchIndex::fnEnableArchButtons()
{
    const bool ready = !isExchangeRunning() && txtAchID->isEnabled() && !m_chosenFile.isEmpty()
                       && !txtAchID->text().trimmed().isEmpty();
    cmdArchNow->setEnabled(ready);
    cmdArchToBatch->setEnabled(ready && chkReindex->isChecked());
}

bool frmArchIndex::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut) {
        if (auto *box = qobject_cast<QLineEdit *>(watched))
            box->setText(normalisedEntry(box->text()));
    }
    return QDialog::eventFilter(watched, event);
}

void frmArchIndex::closeEvent(QCloseEvent *event)
{
    // Closing the window abandons an exchange under way; the file stays where it is.
    if (isExchangeRunning()) {
        m_line->close();
        fnEndExchange();
    }
    QDialog::closeEvent(event);
}

bool frmArchIndex::fnRefuseCommas()
{
    // The header and the index file separate their fields with bare commas, and carry one
    // byte a character: checked before anything is saved, sent, filed or deleted.
    const std::pair<QLineEdit *, QLabel *> boxes[] = {{txtAchID, lblAchID}, {txtParm1, lblParm1}, {txtParm2, lblParm2}};
    for (const auto &[box, label] : boxes) {
        const QString name = fieldLabelName(label);
        const QString refusal = hasComma(box->text()) ? msg::commaRefused(name) : wireRefusal(name, box->text().trimmed());
        if (!refusal.isEmpty()) {
            dialogs::showError(refusal, this);
            box->setFocus();
            return true;
        }
    }
    return false;
}

bool frmArchIndex::fnSaveShownFile()
{
    // The main window may show another document meanwhile; only the chosen one is saved
    // (the file holds what the user left in it).
    if (!isShownDocument(m_chosenFile))
        return true;
    m_host.CommitPendingPaste();
    // Said before anything is saved: a save in another format would go elsewhere while the
    // unedited file was sent. A document without changes is its file as it stands.
    if (!isWrittenBackInOwnFormat()) {
        if (!modVars.differsFromItsFile())
            return true;
        dialogs::showError(msg::kCannotSaveEdit.arg(fnGetFormatDesc(modVars.CurFileType)), this);
        return false;
    }
    // Only the user's edit goes: a save that did not write it (cancelled, a full disk, the
    // user's No to a question of the save) stops everything, the document left as it is.
    if (saveOpenDocument(m_host) && isShownDocument(m_chosenFile))
        return true;
    dialogs::showError(msg::kEditNotSaved, this);
    return false;
}

void frmArchIndex::fnCloseShownFile()
{
    // The file is archived or filed: its document closes without a question, unless it
    // was edited again after its save (the main window stays usable meanwhile), which is
    // not what went. Another document the user opened meanwhile keeps its edits.
    if (!isShownDocument(m_chosenFile))
        return;
    m_host.CommitPendingPaste();
    m_host.fnCloseFile(!modVars.differsFromItsFile());
}

void frmArchIndex::fnLockWhileRunning(bool running)
{
    flbInput->setEnabled(!running);
    chkReindex->setEnabled(!running);
    for (QLineEdit *box : {txtAchID, txtParm1, txtParm2})
        box->setReadOnly(running);
    fnEnableArchButtons();
}

void frmArchIndex::arm(int state, int ms)
{
    IndexState = state;
    m_line->arm(ms);
}

bool frmArchIndex::fnRefuseWithoutRight()
{
    // Whoever opened the window, the user logged in now is the one who archives.
    if (mayArchive(m_host))
        return false;
    dialogs::showError(msg::kArchiveRightNeeded, this);
    return true;
}

void frmArchIndex::cmdArchNow_Click()
{
    if (isExchangeRunning() || !cmdArchNow->isEnabled() || fnRefuseCommas() || fnRefuseWithoutRight())
        return;
    if (!fnSaveShownFile())
        return;
    // ReIndex replaces the record at once: who holds it is looked at first.
    if (chkReindex->isChecked() && !fnMayOverwrite(txtAchID->text().trimmed()))
        return;
    screen::setMousePointer(screen::Hourglass);
    m_exchangeFile = m_chosenFile;
    m_upload = QByteArray();
    arm(ConnectionWait, archiveTimings().waitMs);
    fnLockWhileRunning(true);
    m_line->connectTo(modTCP.RemoteHost.trimmed(), portNumber(modTCP.AchPort));
}

void frmArchIndex::sckIndex_Connect()
{
    QString ops = chkReindex->isChecked() ? kOpsReindex : kOpsArchive;
    if (ReindexConfirmed) {
        ops = kOpsReindex;
        ReindexConfirmed = false;
    }
    m_line->stop();
    if (!mayArchive(m_host)) {
        fnStopExchange(msg::kArchiveRightNeeded);
        return;
    }
    // The header announces exactly the bytes that will be sent: the file is read once, now.
    const UploadRead read = readForUpload(m_exchangeFile);
    if (!read.failure.isEmpty()) {
        fnStopExchange(read.failure);
        return;
    }
    m_upload = read.bytes;
    screen::setMousePointer(screen::Hourglass);
    m_line->expectReply(kHeaderReplies);
    arm(ReplyWait, archiveTimings().waitMs);
    const QString achId = txtAchID->text().trimmed();
    m_line->send(archiveHeader(ops, achId, achId, txtParm1->text().trimmed(), txtParm2->text().trimmed(),
                               m_upload.size()));
}

void frmArchIndex::sckIndex_Reply(const QByteArray &replyText)
{
    m_line->stop();
    const ReplyRule *rule = IndexState == ReplyWait ? recognise(replyText, m_line->acceptedReplies()) : nullptr;
    const int step = archiveTimings().stepMs;
    // A request to confirm is one only when it names the record.
    const std::optional<RecordIdentity> toConfirm = rule && rule->text == reply::ArchConfirm.text
        ? parsePleaseConfirm(restAfter(replyText, *rule))
        : std::nullopt;
    if (rule && rule->text == reply::ArchProceed.text) {
        arm(SendFileStep, step);
    } else if (rule && rule->text == reply::ArchCompleted.text) {
        // Only a confirmation of every byte lets the file go (and anything that follows it
        // before the file goes makes it no confirmation).
        if (!m_line->allSent()) {
            fnStopExchange(msg::twoLines(msg::kConfirmedTooEarly, QDir::toNativeSeparators(m_exchangeFile)));
            return;
        }
        arm(FinishStep, step);
    } else if (toConfirm) {
        fnAskOverwrite(*toConfirm);
    } else {
        // The server's own words say why it refused; they are shown as they came.
        m_line->close();
        fnEndExchange();
        dialogs::msgBox(serverText(replyText), dialogs::Buttons::OK, dialogs::Icon::None, QStringLiteral("Error"), this);
    }
}

bool frmArchIndex::fnMayOverwrite(const QString &achId, RecordIdentity *current)
{
    const LookupResult found = lookUpRecord(m_host, achId);
    if (found.outcome == LookupResult::Failed)
        return false;   // the socket window has said why
    if (found.lockedByAnother(m_host.loginPanelText())) {
        dialogs::showError(msg::recordLockedForOverwrite(achId, serverField(found.holder)), this);
        return false;
    }
    if (current && found.outcome == LookupResult::Found)
        *current = found.record;
    return true;
}

void frmArchIndex::fnAskOverwrite(const RecordIdentity &reported)
{
    screen::setMousePointer(screen::Default);
    const QString achId = txtAchID->text().trimmed();
    // The question names the record as the server holds it, once its lock has been looked
    // at; the lock is looked at again on Yes, since it may have been taken meanwhile. The
    // window may have been closed while either was open.
    RecordIdentity current = reported;
    bool overwrite = fnMayOverwrite(achId, &current) && isExchangeRunning();
    if (overwrite) {
        const QString question = msg::overwriteQuestion(serverField(current.achId), serverField(current.parm1),
                                                        serverField(current.parm2));
        overwrite = dialogs::askConfirmation(question, dialogs::Buttons::YesNo, this) == dialogs::Answer::Yes
                    && isExchangeRunning() && fnMayOverwrite(achId);
    }
    if (!isExchangeRunning())
        return;
    if (overwrite) {
        screen::setMousePointer(screen::Hourglass);
        ReindexConfirmed = true;
        sckIndex_Connect();
        return;
    }
    m_line->close();
    fnEndExchange();
}

void frmArchIndex::tmrIndex_Timer()
{
    switch (IndexState) {
    case SendFileStep:
        if (!mayArchive(m_host)) {
            fnStopExchange(msg::kArchiveRightNeeded);
            break;
        }
        screen::setMousePointer(screen::Hourglass);
        m_line->expectReply({reply::ArchCompleted});
        arm(ReplyWait, archiveTimings().uploadWaitMs);
        m_line->send(uploadBody(m_upload));
        break;
    case FinishStep:
        m_line->close();
        fnFinishArchived();
        break;
    case ConnectionWait:
        fnStopExchange(msg::kArchiveServerUnreachable);
        break;
    case ReplyWait:
        fnStopExchange(msg::kNetworkErrors);
        break;
    default:
        break;
    }
}

void frmArchIndex::sckIndex_Lost()
{
    if (IndexState == ConnectionWait || IndexState == ReplyWait)
        tmrIndex_Timer();
}

void frmArchIndex::fnEndExchange()
{
    IndexState = Idle;
    m_upload = QByteArray();
    screen::setMousePointer(screen::Default);
    fnLockWhileRunning(false);
}

void frmArchIndex::fnStopExchange(const QString &message)
{
    m_line->close();
    fnEndExchange();
    dialogs::showError(message, this);
}

void frmArchIndex::fnFinishArchived()
{
    // The server holds the file now: the one uploaded is the one removed, and only while
    // it is still what was uploaded (the main window may have saved it again meanwhile).
    const bool unchanged = stillHolds(m_exchangeFile, m_upload);
    if (unchanged)
        QFile::remove(m_exchangeFile);
    fnEndExchange();
    dialogs::showInformation(unchanged ? msg::kArchivedSuccessfully
                                       : msg::kArchivedSuccessfully + QLatin1Char('\n')
                                             + msg::twoLines(msg::kFileChangedMeanwhile,
                                                             QDir::toNativeSeparators(m_exchangeFile)),
                             this);
    refreshFileList();
    fnClearEntry();
    fnCloseShownFile();
    m_chosenFile.clear();
    fnEnableArchButtons();
}

void frmArchIndex::fnClearEntry()
{
    for (QLineEdit *box : {txtAchID, txtParm1, txtParm2}) {
        box->clear();
        box->setEnabled(false);
    }
}

void frmArchIndex::cmdArchToBatch_Click()
{
    if (isExchangeRunning() || !cmdArchToBatch->isEnabled() || fnRefuseCommas() || fnRefuseWithoutRight())
        return;
    const QString id = normalisedEntry(txtAchID->text());
    if (!batch::isSafeName(id)) {
        dialogs::showError(msg::kUnsafeAchID, this);
        return;
    }
    const QString folder = QDir(modVars.BatchDir).filePath(id);
    const QFileInfo existing(folder);
    if (existing.exists() || existing.isSymLink()) {
        dialogs::showError(msg::twoLines(msg::kBatchFolderExists, QDir::toNativeSeparators(folder)), this);
        return;
    }
    const QString source = m_chosenFile;
    if (!fnSaveShownFile())
        return;
    if (!QDir().mkdir(folder)) {
        dialogs::showError(msg::twoLines(msg::kBatchFolderNotCreated, QDir::toNativeSeparators(folder)), this);
        return;
    }
    const QString document = QDir(folder).filePath(id + batch::kDocumentSuffix);
    if (const Status moved = batch::moveFile(source, document); !moved) {
        QDir().rmdir(folder);
        dialogs::showError(msg::twoLines(msg::twoLines(msg::kBatchFileNotMoved, QDir::toNativeSeparators(source)),
                                         moved.error()),
                           this);
        return;
    }
    // Written only once the document is in place; should it fail, the document goes back.
    const QString indexFile = QDir(folder).filePath(id + batch::kIndexSuffix);
    const Status written = batch::writeWhole(indexFile, batch::indexFileText(kOpsReindex, id, normalisedEntry(txtParm1->text()),
                                                                              normalisedEntry(txtParm2->text())));
    if (!written) {
        (void)batch::moveFile(document, source);
        QDir().rmdir(folder);
        dialogs::showError(msg::twoLines(msg::kIndexFileNotWritten, written.error()), this);
        return;
    }
    refreshFileList();
    fnClearEntry();
    fnCloseShownFile();
    m_chosenFile.clear();
    fnEnableArchButtons();
}

// The meta-object code is built with this file, so linking the class pulls in nothing else.
#include "moc_frmArchIndex.cpp"
