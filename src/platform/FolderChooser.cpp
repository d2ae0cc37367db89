/*
 * Pairs a path line edit with a folder-only tree over a file system model. setPath is the one
 * place the chosen folder changes: it keeps the box, the tree's selection and m_path in step, and
 * it emits pathChanged only when the cleaned path differs. Tree clicks and finished edits in the
 * box feed setPath, and folders the model loads later let it select the chosen folder once that
 * folder's entry exists.
 */
#include "platform/FolderChooser.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QTreeView>
#include <QVBoxLayout>

FolderChooser::FolderChooser(QWidget *parent)
    : QWidget(parent)
{
    m_pathBox = new QLineEdit(this);
    m_pathBox->setObjectName(QStringLiteral("txtPath"));
    m_model = new QFileSystemModel(this);
    m_model->setFilter(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Drives);
    m_model->setRootPath(QDir::rootPath());
    m_tree = new QTreeView(this);
    m_tree->setObjectName(QStringLiteral("dirSel"));
    m_tree->setModel(m_model);
    m_tree->setHeaderHidden(true);
    // Only the name column stays; the model's size, type and date columns are hidden.
    for (int column = 1; column < m_model->columnCount(); ++column)
        m_tree->hideColumn(column);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pathBox);
    layout->addWidget(m_tree, 1);

    // The model lists folders in the background: as the chosen one's parents come in,
    // keep the chosen folder in view (folders the user opens elsewhere move nothing).
    connect(m_model, &QFileSystemModel::directoryLoaded, this, [this](const QString &loaded) {
        // The trailing slash stops a loaded /home/ab from matching a chosen /home/abc; the root
        // path / already ends in one.
        const QString parent = loaded.endsWith(QLatin1Char('/')) ? loaded : loaded + QLatin1Char('/');
        if (!m_path.startsWith(parent))
            return;
        const QModelIndex index = m_model->index(m_path);
        if (!index.isValid())
            return;
        if (m_tree->currentIndex() != index)
            m_tree->setCurrentIndex(index);
        m_tree->scrollTo(index);
    });
    connect(m_tree, &QTreeView::clicked, this, [this](const QModelIndex &index) { setPath(m_model->filePath(index)); });
    connect(m_pathBox, &QLineEdit::editingFinished, this, [this] {
        if (QFileInfo(m_pathBox->text()).isDir())
            setPath(m_pathBox->text());
        else if (!m_keepsMissingPath)
            m_pathBox->setText(m_path);
    });
    setPath(QDir::currentPath());
}

void FolderChooser::setPath(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isDir())
        return;
    const QString clean = QDir::cleanPath(info.absoluteFilePath());
    m_pathBox->setText(clean);
    const QModelIndex index = m_model->index(clean);
    // The index is invalid until the model has loaded that folder; the directoryLoaded handler
    // selects it later.
    if (index.isValid()) {
        m_tree->setCurrentIndex(index);
        m_tree->scrollTo(index);
    }
    // When the same folder is typed or clicked again, the box and tree are refreshed but no signal
    // is emitted.
    if (clean == m_path)
        return;
    m_path = clean;
    emit pathChanged(m_path);
}
