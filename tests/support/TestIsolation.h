#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// Removes folders on a thread of its own, one after another, until it is destroyed (which
// waits for the last).
class FolderRemover {
public:
    FolderRemover();
    ~FolderRemover();
    FolderRemover(const FolderRemover &) = delete;
    FolderRemover &operator=(const FolderRemover &) = delete;

    void remove(const QString &folder);

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<QString> m_folders;
    bool m_stopping = false;
    std::thread m_thread;
};

// Every test starts as a fresh program would: in a home of its own (HOME, the XDG folders
// and TMPDIR all point into a new, empty folder, so scratchPath(), the settings and the
// working files are the test's alone), with the shared state at its start values. When it
// ends, its folder is removed, and a window it left open fails it and is closed, so the
// next test never meets it; an environment variable it changed is put back. The whole suite
// can thus run in one process, in any order.
class TestIsolation final : public ::testing::EmptyTestEventListener {
public:
    // Test folders are made inside root, which outlives them, and given to remover when
    // their test ends. Every test starts with the environment variables the process has
    // now (but its own folders).
    TestIsolation(QString root, FolderRemover &remover);

    void OnTestStart(const ::testing::TestInfo &test) override;
    void OnTestEnd(const ::testing::TestInfo &test) override;

private:
    void restoreEnvironment() const;

    QString m_root;
    FolderRemover &m_remover;
    QProcessEnvironment m_environment;
    QString m_startSettings;   // the settings file every test starts with
    QString m_folder;   // the running test's
    int m_started = 0;
};

// Points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME, XDG_RUNTIME_DIR and TMPDIR at
// new sub-folders of folder; false when they cannot be made.
bool useHomeIn(const QString &folder);

// Removes folder and everything in it, whatever permissions a test left on it.
void removeWholeFolder(const QString &folder);

// Waits, at most half a minute, until no other process names a path inside folder on its
// command line (a cache refresh the program started and does not wait for).
void waitForProcessesUsing(const QString &folder);
