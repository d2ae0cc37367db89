/*
 * Checks every folder of the batch directory once, shortly after the dialog opens, and lists each
 * finding as a row of batch name and status. The single-shot timer calls tmrVerify_Timer. It
 * reports an unreadable root or any linked folder, then hands each subfolder to fnVerifyFolder.
 * That routine sorts the folder's files by role, checks the index lines against length and
 * separator limits, loads the document in the hidden image view and deletes any old marker. It
 * writes a fresh empty marker only when no check failed. Every finding goes through fnAddRow, so
 * one folder can get several rows.
 */
#include "archive/frmArchVerify.h"

#include "archive/BatchDirectory.h"
#include "common/modVars.h"
#include "platform/view/ImageView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace archive;

namespace status {
const QString kUnexpectedCount = QStringLiteral("Unexpected number of files");
const QString kInvalidOps = QStringLiteral("Index file - invalid OPS parameter");
const QString kInvalidAchId = QStringLiteral("Index file - invalid AchID");
// Completed with the server's Parm1 or Parm2 label, so the row names the field as the user knows
// it.
const QString kInvalidPrefix = QStringLiteral("Index file - invalid ");
const QString kUnexpectedLines = QStringLiteral("Index file - unexpected number of lines");
const QString kIndexUnreadable = QStringLiteral("Index file - cannot be read");
const QString kUnexpectedFile = QStringLiteral("Unexpected file found - ");
const QString kNoIndexFile = QStringLiteral("Index file (.TXT) not found");
const QString kNoDocument = QStringLiteral("Document (.ACH) not found");
const QString kFolderUnreadable = QStringLiteral("Folder cannot be read");
const QString kRootUnreadable = QStringLiteral("Batch directory cannot be read");
const QString kLinkedFolder = QStringLiteral("Linked folder - not verified");
const QString kReady = QStringLiteral("Ready for archival");
} // namespace status

namespace {

// Upper limits on the trimmed length of index lines one to four. A line of exactly the limit
// passes: an AchID of 20 characters is accepted, one of 21 is refused.
constexpr int kMaxOpsLength = 10;
constexpr int kMaxAchIdLength = 20;
constexpr int kMaxParm1Length = 50;
constexpr int kMaxParm2Length = 12;

// Fields travel in a comma-separated header: a comma or a control character would shift
// or break the later fields.
bool carriesSeparators(const QString &text)
{
    // The scan stops at the first comma or control character (Unicode category Cc, such as tab or
    // line feed) and reports true.
    for (const QChar c : text) {
        if (c == QLatin1Char(',') || c.category() == QChar::Other_Control)
            return true;
    }
    // Empty text has nothing to scan and returns false, so an empty Parm1 or Parm2 line passes
    // this check.
    return false;
}

} // namespace

frmArchVerify::frmArchVerify(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmArchVerify"));
    setWindowTitle(QStringLiteral("   Verify Batches"));
    setModal(true);

    fraVerify = new QGroupBox(this);
    fraVerify->setObjectName(QStringLiteral("fraVerify"));
    lsvItem = new QTreeWidget(fraVerify);
    lsvItem->setObjectName(QStringLiteral("lsvItem"));
    lsvItem->setColumnCount(2);
    lsvItem->setHeaderLabels({QStringLiteral("Batch"), QStringLiteral("Status")});
    lsvItem->setRootIsDecorated(false);
    lsvItem->header()->resizeSection(0, 160);
    auto *frameLayout = new QVBoxLayout(fraVerify);
    frameLayout->addWidget(lsvItem);

    cmdClose = new QPushButton(QStringLiteral("Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);
    auto *foot = new QHBoxLayout;
    foot->addStretch();
    foot->addWidget(cmdClose);

    ixVerify = new ImageView(this);
    ixVerify->setObjectName(QStringLiteral("ixVerify"));
    ixVerify->hide();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(fraVerify);
    layout->addLayout(foot);
    resize(520, 320);

    // Centred on the screen.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Centred using the size set just above. For example, a 520-wide dialog on a 1920-wide
        // area starting at 0 gets x = 700.
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }

    tmrVerify = new QTimer(this);
    tmrVerify->setObjectName(QStringLiteral("tmrVerify"));
    // Single-shot at 500 ms, so the pass runs from the event loop after construction and the
    // dialog can show before the work starts.
    tmrVerify->setSingleShot(true);
    tmrVerify->setInterval(500);
    connect(tmrVerify, &QTimer::timeout, this, &frmArchVerify::tmrVerify_Timer);
    tmrVerify->start();
}

void frmArchVerify::fnAddRow(const QString &batch, const QString &statusText)
{
    auto *item = new QTreeWidgetItem(lsvItem);
    item->setText(0, batch);
    item->setText(1, statusText);
    item->setToolTip(1, statusText);   // a load error can be longer than the column
}

void frmArchVerify::tmrVerify_Timer()
{
    tmrVerify->stop();
    // The method is public and can be called directly as well as by the timer. m_ran makes every
    // later call return at once, so the rows are never listed twice.
    if (m_ran)
        return;
    m_ran = true;
    const QDir root(modVars.BatchDir);
    bool readable = false;
    const QStringList folders = batch::subFolders(modVars.BatchDir, &readable);
    // A root that cannot be listed gives one row with its native path, and nothing else is
    // checked.
    if (!readable) {
        fnAddRow(QDir::toNativeSeparators(modVars.BatchDir), status::kRootUnreadable);
        return;
    }
    // Links are never verified: the sender would reach outside the batch directory.
    for (const QFileInfo &entry : root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
        if (entry.isSymLink())
            fnAddRow(entry.fileName(), status::kLinkedFolder);
    }
    for (const QString &name : folders)
        fnVerifyFolder(root.filePath(name), name);
}

void frmArchVerify::fnVerifyFolder(const QString &folderPath, const QString &name)
{
    const QDir folder(folderPath);
    // An unreadable folder gets a single row and no further checks.
    if (!folder.isReadable()) {
        fnAddRow(name, status::kFolderUnreadable);
        return;
    }
    // What the folder holds now: the marker deleted and made below does not change it.
    const QFileInfoList files = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    // Hidden and system files count too. Index and document, plus a marker left by an earlier
    // pass, give two or three files. Four files produce only the count row, with no per-file
    // findings.
    if (files.size() < 2 || files.size() > 3) {
        fnAddRow(name, status::kUnexpectedCount);
        return;
    }

    bool indexFound = false;
    bool documentFound = false;
    bool indexValid = false;
    bool documentValid = false;
    bool unexpectedFound = false;
    for (const QFileInfo &file : files) {
        // A linked file is treated as Other whatever its name. It is reported as unexpected and
        // blocks the marker.
        batch::FileRole role = file.isSymLink() ? batch::FileRole::Other : batch::roleOf(file.fileName());
        // A folder files one document under one index: a second of either is not its own.
        if ((role == batch::FileRole::IndexFile && indexFound) || (role == batch::FileRole::Document && documentFound))
            role = batch::FileRole::Other;
        switch (role) {
        case batch::FileRole::IndexFile: {
            indexFound = true;
            // Starts true. Each failed check below clears it, and each failure adds its own row.
            indexValid = true;
            bool ok = false;
            const QStringList lines = batch::readIndexLines(file.filePath(), &ok, 6);
            if (!ok) {
                fnAddRow(name, status::kIndexUnreadable);
                indexValid = false;
                break;
            }
            // Only the first four lines are checked, and only those present. With two lines, only
            // OPS and AchID are tested, and the count check below adds "unexpected number of
            // lines".
            for (int number = 1; number <= qMin<int>(int(lines.size()), 4); ++number) {
                const QString line = lines[number - 1].trimmed();
                QString finding;
                // OPS and AchID must not be empty, but Parm1 and Parm2 may be. A line matches only
                // the branch for its number, so it gives at most one finding.
                if (number == 1 && (line.isEmpty() || line.size() > kMaxOpsLength))
                    finding = status::kInvalidOps;
                else if (number == 2 && (line.isEmpty() || line.size() > kMaxAchIdLength || carriesSeparators(line)))
                    finding = status::kInvalidAchId;
                else if (number == 3 && (line.size() > kMaxParm1Length || carriesSeparators(line)))
                    finding = status::kInvalidPrefix + modVars.Parm1Label;
                else if (number == 4 && (line.size() > kMaxParm2Length || carriesSeparators(line)))
                    finding = status::kInvalidPrefix + modVars.Parm2Label;
                if (!finding.isEmpty()) {
                    fnAddRow(name, finding);
                    indexValid = false;
                }
            }
            // Exactly four lines are required. This row comes on top of any per-line findings.
            if (lines.size() != 4) {
                fnAddRow(name, status::kUnexpectedLines);
                indexValid = false;
            }
            break;
        }
        case batch::FileRole::Document:
            documentFound = true;
            ixVerify->setFileName(file.filePath());
            // The hidden view loads the file. A FileType above zero counts as a readable document;
            // otherwise the view's LastError text becomes the row.
            documentValid = ixVerify->FileType() > 0;
            if (!documentValid)
                fnAddRow(name, ixVerify->LastError());
            ixVerify->setFileName(QString());
            break;
        case batch::FileRole::Marker:
            // A marker from an earlier pass is deleted whatever this pass finds. It is rewritten
            // below only if the folder is still good, so a folder that has gone bad loses its
            // mark.
            QFile::remove(file.filePath());
            break;
        case batch::FileRole::Other:
            // Duplicate index or document files land here too, under their own file names.
            fnAddRow(name, status::kUnexpectedFile + file.fileName());
            unexpectedFound = true;
            break;
        }
    }
    if (!indexFound)
        fnAddRow(name, status::kNoIndexFile);
    if (!documentFound)
        fnAddRow(name, status::kNoDocument);
    // The marker needs all five conditions. If it cannot be written, the row shows the write error
    // instead of the ready text.
    if (indexFound && documentFound && indexValid && documentValid && !unexpectedFound) {
        if (const Status marked = batch::writeWhole(folder.filePath(batch::kMarkerName), QByteArray()); marked)
            fnAddRow(name, status::kReady);
        else
            fnAddRow(name, marked.error());
    }
}

// The meta-object code is built with this file, so linking the class pulls in nothing else.
#include "moc_frmArchVerify.cpp"
