#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QWidget;

// Long work of a window (a walk through a folder tree, the reading of many files) run on a
// thread of its own, so that the window keeps painting and its Cancel (or Escape) can end
// the work. The window's thread waits for the work in an event loop of its own.
class BackgroundWork {
public:
    BackgroundWork() = default;
    // Stops work still running and waits for its thread.
    ~BackgroundWork();
    BackgroundWork(const BackgroundWork &) = delete;
    BackgroundWork &operator=(const BackgroundWork &) = delete;

    // Runs work(stopRequested) on a thread of its own and returns when it has ended, while
    // the window's events go on: report() is called on this thread every few dozen
    // milliseconds meanwhile and once more at the end, to show what the work has come to.
    // The window shows the busy pointer meanwhile. True when the work ran to its end; false
    // when stop() ended it. Not reentrant: a run while one is running returns false at once.
    bool run(QWidget *window, const std::function<void(const std::atomic_bool &stopRequested)> &work,
             const std::function<void()> &report);
    // Asks running work to end (it ends at its next check); harmless when none runs.
    void stop();
    bool isRunning() const { return m_running; }

private:
    bool m_running = false;
    std::shared_ptr<std::atomic_bool> m_stop;
};

// What a walk on another thread has reached, taken in batches by the window's thread.
class WalkReport {
public:
    // On the walking thread.
    void enterFolder(const QString &folder);
    void addFile(const QString &path);
    void leaveOut();

    // On the window's thread: the folder entered last (null when none since the last call),
    // the files found since the last call, and how many files or folders were left out so far.
    QString takeFolder();
    QStringList takeFiles();
    int leftOut() const;

private:
    mutable std::mutex m_mutex;
    QString m_folder;
    QStringList m_files;
    int m_leftOut = 0;
};
