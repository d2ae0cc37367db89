#pragma once

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

// Drives a modal window the way a user would while the scripted dialog seam shows it: act
// (fill boxes, press a button), then run the event loop until the window closes. Returns
// its result code; a window still open after timeoutMs fails the test and is rejected.
inline int driveModal(QDialog *dialog, const std::function<void()> &act = {}, int timeoutMs = 10000)
{
    bool finished = false;
    QEventLoop loop;
    const auto connection = QObject::connect(dialog, &QDialog::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    if (act)
        act();
    if (!finished) {
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        guard.start(timeoutMs);
        loop.exec();
    }
    QObject::disconnect(connection);
    if (!finished) {
        ADD_FAILURE() << "window " << dialog->objectName().toStdString() << " still open after " << timeoutMs << " ms";
        dialog->reject();
    }
    return dialog->result();
}

// Runs the event loop until done() holds or timeoutMs passes; returns done().
inline bool spinUntil(const std::function<bool()> &done, int timeoutMs = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

// Acts on the first modal window of type T that shows while this lives, as soon as it is
// up: for the program's own (Qt's) boxes and dialogs, shown without the scripted seam.
template <typename T>
class WhenModalShown {
public:
    explicit WhenModalShown(std::function<void(T *)> act)
        : m_act(std::move(act))
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            T *window = qobject_cast<T *>(QApplication::activeModalWidget());
            if (!window || !window->isVisible())
                return;
            m_poll.stop();
            m_seen = true;
            m_act(window);
        });
        m_poll.start(10);
    }
    bool seen() const { return m_seen; }

private:
    std::function<void(T *)> m_act;
    QTimer m_poll;
    bool m_seen = false;
};
