#pragma once

#include "common/modVars.h"
#include "archive/ArchiveHost.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>

// The main window as the archive windows see it: records what they call and holds the
// Tag and the "LOGIN" panel.
class FakeArchiveHost final : public ArchiveHost {
public:
    QWidget *hostWindow() override { return nullptr; }

    QString Tag() const override { return m_tag; }
    void setTag(const QString &tag) override { m_tag = tag; }

    QString loginPanelText() const override { return m_login; }
    void setLoginPanelText(const QString &text) override
    {
        m_login = text;
        // What the archive code set together with the marker, seen at the moment it was set.
        loginPanelWrites.append(text);
        rightsWhenPanelSet.append({modVars.RightRetrieve, modVars.RightArchive});
    }

    bool fnCloseFile(bool force) override
    {
        closeCalls.append(force);
        if (!closeResult)
            return false;
        modVars.AchID.clear();
        modVars.CurFileName.clear();
        modVars.CurFileType = 0;
        return true;
    }

    void fnOpenImgFile(const QString &path) override
    {
        openedFiles.append(path);
        if (!openSucceeds) {
            // As the main window does with a file it cannot read: it closes again.
            modVars.AchID.clear();
            modVars.CurFileName.clear();
            modVars.CurFileType = 0;
            return;
        }
        modVars.CurFileName = path;
        modVars.CurFileType = openedFileType;
        modVars.ImageModified = false;
        modVars.PageModified = false;
        title = modVars.AchID.isEmpty()
                    ? QStringLiteral("   Image Sorvane - ") + path
                    : QStringLiteral("   Image Sorvane - Archived Document [%1, %2, %3]")
                          .arg(modVars.AchID, modVars.Parm1, modVars.Parm2);
    }

    // By default a save writes saveBytes into the document's file and clears the flags, as
    // the main window's save does; onSave replaces that.
    void mnuFileSave_Click() override
    {
        ++saveCalls;
        savingForCommitDuringSave = modVars.SavingForCommit;
        if (onSave) {
            onSave();
            return;
        }
        QFile file(modVars.CurFileName);
        if (file.open(QIODevice::WriteOnly) && file.write(saveBytes) == saveBytes.size()) {
            modVars.ImageModified = false;
            modVars.PageModified = false;
        }
    }

    void CommitPendingPaste() override { ++pasteCommits; }

    bool closeResult = true;
    bool openSucceeds = true;
    int openedFileType = 10;   // what the main window reads a file as: PNG, written back as PNG
    QList<bool> closeCalls;
    QStringList openedFiles;
    QString title;
    int saveCalls = 0;
    bool savingForCommitDuringSave = false;
    QByteArray saveBytes = "saved document";
    std::function<void()> onSave;
    int pasteCommits = 0;
    QStringList loginPanelWrites;
    QList<QPair<bool, bool>> rightsWhenPanelSet;

private:
    QString m_tag = QStringLiteral("False");
    QString m_login;
};
