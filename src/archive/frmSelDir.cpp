/*
 * Shows a modal dialog for choosing a directory and, on Select, stores it as the batch or the
 * index directory, depending on the caption. The drive box lists the mounted volumes. Changing the
 * drive points the folder chooser at that volume's root, and each path change in the chooser
 * refills the file list with that directory's files. setDrive maps any path to the listed volume
 * that holds it. cmdSelect_Click first takes any path still typed in the chooser's box, then
 * writes the result to modVars and to the settings.
 */
#include "archive/frmSelDir.h"

#include "archive/ArchiveMessages.h"
#include "platform/DialogButtons.h"
#include "common/modVars.h"
#include "platform/Dialogs.h"
#include "platform/FolderChooser.h"
#include "platform/Registry.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QStorageInfo>
#include <QVBoxLayout>

namespace {

// The mounted volume that holds path: the longest root that begins it.
QString volumeRootOf(const QString &path, const QStringList &roots)
{
    // The search starts from the system root, so a path under none of the listed roots still gets
    // a root, and only a longer root can replace it.
    QString best = QDir::rootPath();
    for (const QString &root : roots) {
        // The slash keeps "/mnt/a" from claiming "/mnt/ab/x". With the roots "/" and "/mnt/a", the
        // path "/mnt/a/doc" gives "/mnt/a", while "/mnt/ab/x" gives "/".
        const QString withSlash = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
        if ((path == root || path.startsWith(withSlash)) && root.size() > best.size())
            best = root;
    }
    return best;
}

} // namespace

frmSelDir::frmSelDir(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmSelDir"));
    setWindowTitle(QStringLiteral("   Select Directory"));
    setModal(true);

    drvSel = new QComboBox(this);
    drvSel->setObjectName(QStringLiteral("drvSel"));
    QStringList roots;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        // Volumes that are not valid or not ready are skipped, and a root reported by more than
        // one mounted entry is listed once.
        if (volume.isValid() && volume.isReady() && !roots.contains(volume.rootPath()))
            roots.append(volume.rootPath());
    }
    // The system root is always listed, so the default that volumeRootOf returns is always in the
    // box.
    if (!roots.contains(QDir::rootPath()))
        roots.prepend(QDir::rootPath());
    roots.sort();
    drvSel->addItems(roots);

    dirSel = new FolderChooser(this);
    dirSel->setKeepsMissingPath(true);   // Select says so

    fleSel = new QListWidget(this);
    fleSel->setObjectName(QStringLiteral("fleSel"));
    fleSel->setSelectionMode(QAbstractItemView::NoSelection);

    const DialogButtons foot = makeDialogButtons(this, QStringLiteral("&Select"), QStringLiteral("cmdSelect"));
    cmdSelect = foot.confirm;
    cmdCancel = foot.cancel;

    auto *lists = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    left->addWidget(drvSel);
    left->addWidget(dirSel, 1);
    lists->addLayout(left, 1);
    lists->addWidget(fleSel, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);
    layout->addLayout(foot.row);
    resize(560, 360);

    connect(drvSel, &QComboBox::currentIndexChanged, this, &frmSelDir::drvSel_Change);
    connect(dirSel, &FolderChooser::pathChanged, this, &frmSelDir::dirSel_Change);
    connect(cmdSelect, &QPushButton::clicked, this, &frmSelDir::cmdSelect_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmSelDir::cmdCancel_Click);

    // Both are called once, so the chooser and the file list show the first drive before the
    // caller sets anything. The explicit dirSel_Change fills the list whether or not setting the
    // path emitted pathChanged.
    drvSel_Change();
    dirSel_Change();
}

QString frmSelDir::drive() const
{
    return drvSel->currentText();
}

void frmSelDir::setDrive(const QString &path)
{
    QStringList roots;
    for (int i = 0; i < drvSel->count(); ++i)
        roots.append(drvSel->itemText(i));
    // The path is made absolute and cleaned first, so relative paths and ".." segments compare
    // against the roots by prefix.
    const QString root = volumeRootOf(QDir::cleanPath(QDir(path).absolutePath()), roots);
    int index = drvSel->findText(root);
    if (index < 0) {
        drvSel->addItem(root);
        index = drvSel->count() - 1;
    }
    // When the index changes, drvSel_Change resets the chooser to that drive's root. A caller that
    // wants a deeper folder calls setDirPath after this.
    drvSel->setCurrentIndex(index);
}

QString frmSelDir::dirPath() const
{
    return dirSel->path();
}

void frmSelDir::setDirPath(const QString &path)
{
    dirSel->setPath(path);
}

void frmSelDir::setFilePath(const QString &path)
{
    m_filePath = path;
    fleSel->clear();
    // Hidden files are included and the names sort case-insensitively; a missing or unreadable
    // directory gives an empty list.
    fleSel->addItems(QDir(path).entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase));
}

void frmSelDir::drvSel_Change()
{
    // Another drive: its root.
    setDirPath(drive());
}

void frmSelDir::dirSel_Change()
{
    setFilePath(dirPath());
}

void frmSelDir::cmdSelect_Click()
{
    // A path typed into the box and not yet taken: a folder is taken now; anything else is
    // said, and the chooser stays open for it to be put right.
    QLineEdit *box = dirSel->pathBox();
    const QString typed = box->text().trimmed();
    if (typed.isEmpty()) {
        // An empty box is refilled with the chooser's current path, which is then the path stored.
        box->setText(dirPath());
    } else if (QFileInfo(typed).isDir()) {
        setDirPath(typed);
    } else {
        dialogs::showError(archive::msg::twoLines(archive::msg::kFolderDoesNotExist, typed), this);
        box->setFocus();
        box->selectAll();
        return;
    }
    // The caption is upper-cased before the checks, so "Batch" and "batch" both select the batch
    // directory. "BATCH" is checked first, so a caption holding both words stores the batch
    // directory.
    const QString caption = windowTitle().toUpper();
    const QString chosen = dirPath();
    Status stored;
    if (caption.contains(QLatin1String("BATCH"))) {
        modVars.BatchDir = chosen;
        stored = registry::setAppValue(QStringLiteral("BatchDir"), chosen);
    } else if (caption.contains(QLatin1String("INDEX"))) {
        modVars.IndexDir = chosen;
        stored = registry::setAppValue(QStringLiteral("IndexDir"), chosen);
    }
    // The dialog accepts even when the settings could not be written, and modVars already holds
    // the choice for this run.
    if (!stored)
        dialogs::showError(archive::msg::twoLines(archive::msg::kDirectoryNotRemembered, stored.error()), this);
    accept();
}

void frmSelDir::cmdCancel_Click()
{
    reject();
}

// The meta-object code is built with this file, so linking the class pulls in nothing else.
#include "moc_frmSelDir.cpp"
