#pragma once

#include <QDialog>

class FolderChooser;
class QComboBox;
class QListWidget;
class QPushButton;

// The directory chooser: picks the batch or the index directory. The caption set by the
// caller names the mode ("   Select Batch Directory" or "   Select Index Directory");
// Select stores the chosen directory in the shared variable and in the settings, Cancel
// stores nothing.
class frmSelDir : public QDialog {
    Q_OBJECT
public:
    explicit frmSelDir(QWidget *owner = nullptr);

    // The drive list: the mounted volumes, by their root.
    QComboBox *drvSel = nullptr;
    // The chosen directory: a path box to type or paste into, over the folder tree.
    FolderChooser *dirSel = nullptr;
    // The files of the chosen directory, for information only.
    QListWidget *fleSel = nullptr;
    QPushButton *cmdSelect = nullptr;
    QPushButton *cmdCancel = nullptr;

    QString drive() const;
    // Chooses the volume holding path (its root is listed when missing).
    void setDrive(const QString &path);
    QString dirPath() const;
    void setDirPath(const QString &path);
    QString filePath() const { return m_filePath; }
    void setFilePath(const QString &path);

public slots:
    void cmdSelect_Click();
    void cmdCancel_Click();

private:
    void drvSel_Change();
    void dirSel_Change();

    QString m_filePath;
};
