#pragma once

#include "collections/BrowseCells.h"

#include <QList>
#include <QObject>

#include <atomic>
#include <thread>

// Whether a file is one a thumbnail cell shows: a regular file whose content is a picture
// in a format the program reads (its header is all that is read).
bool holdsReadablePicture(const QString &path);

// Checks a list of files off the window's thread, in their order, and hands the ones that
// hold a picture to the window's thread a batch at a time (found), then says it has ended
// (finished). Destroying it stops the check and waits for its thread.
class ImageFileCheck : public QObject {
    Q_OBJECT
public:
    ImageFileCheck(QList<BrowseCells::Cell> files, QObject *parent = nullptr);
    ~ImageFileCheck() override;

    void start();
    bool isRunning() const { return m_running; }

signals:
    void found(const QList<BrowseCells::Cell> &cells);
    void finished();

private:
    QList<BrowseCells::Cell> m_files;
    std::atomic_bool m_stop{false};
    std::thread m_thread;
    bool m_running = false;
};
