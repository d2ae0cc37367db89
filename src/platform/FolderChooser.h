#pragma once

#include <QWidget>

class QFileSystemModel;
class QLineEdit;
class QTreeView;

// Chooses a folder: a path box the user may type into, over a tree of the file system's
// folders. It stands where a Windows window has its drive and directory lists.
class FolderChooser : public QWidget {
    Q_OBJECT
public:
    explicit FolderChooser(QWidget *parent = nullptr);

    QString path() const { return m_path; }
    // Moves to path (an existing folder); anything else is ignored.
    void setPath(const QString &path);

    QLineEdit *pathBox() const { return m_pathBox; }

    // A typed path that names no folder stays in the box, instead of going back to the
    // folder chosen, for a window that tells the user so before it takes the box's text.
    void setKeepsMissingPath(bool keep) { m_keepsMissingPath = keep; }

signals:
    void pathChanged(const QString &path);

private:
    QString m_path;
    QLineEdit *m_pathBox = nullptr;
    QTreeView *m_tree = nullptr;
    QFileSystemModel *m_model = nullptr;
    bool m_keepsMissingPath = false;
};
