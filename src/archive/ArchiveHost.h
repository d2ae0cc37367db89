#pragma once

#include <QString>

class QWidget;

// What the archive windows need of the main window: its success flag, its "LOGIN" status
// panel and the document commands the archive road calls. The main window implements it;
// tests give a small host of their own.
class ArchiveHost {
public:
    virtual ~ArchiveHost() = default;

    // The owner of the archive windows.
    virtual QWidget *hostWindow() = 0;

    // The main window's Tag: "True" or "False", the success flag of modal dialogs.
    virtual QString Tag() const = 0;
    virtual void setTag(const QString &tag) = 0;

    // The status panel keyed "LOGIN": the user name in upper case while logged in, else empty.
    virtual QString loginPanelText() const = 0;
    virtual void setLoginPanelText(const QString &text) = 0;

    // Document commands (the main window's own procedures).
    virtual bool fnCloseFile(bool force) = 0;
    virtual void fnOpenImgFile(const QString &path) = 0;
    virtual void mnuFileSave_Click() = 0;
    virtual void CommitPendingPaste() = 0;
};
