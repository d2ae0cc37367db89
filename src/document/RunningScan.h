#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class ScanControl;
class QWidget;
namespace dialogs {
class Progress;
}

// A scan the main window started, from the moment the scanner took it until it ends.
// It remembers the scan mode its pages are filed by, and whether they still go into the
// document they were meant for; meanwhile the user sees that it runs: the busy pointer and
// a box with Cancel that keeps every other command of the program waiting until the scan
// is over (the window goes on painting, and the pages show as they arrive).
class RunningScan : public QObject {
    Q_OBJECT

public:
    RunningScan(const QString &mode, ScanControl &scanner, QWidget *owner);
    // Takes the box down and gives the pointer back.
    ~RunningScan() override;

    const QString &mode() const { return m_mode; }
    // False once the document the scan was started for has gone: what the scanner still
    // delivers is dropped.
    bool filesPages() const { return !m_abandoned; }
    void pageFiled() { ++m_pagesFiled; }
    // The document is being closed or replaced: the scan is cancelled and no page of it
    // goes anywhere any more.
    void abandon();

private:
    void poll();

    QString m_mode;
    ScanControl &m_scanner;
    std::unique_ptr<dialogs::Progress> m_progress;
    QTimer m_poll;
    int m_pagesFiled = 0;
    bool m_abandoned = false;
    bool m_cancelled = false;
};
