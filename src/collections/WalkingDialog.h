#pragma once

#include "collections/BackgroundWork.h"

#include <QDialog>

// A dialog that runs long work (a walk through folders) off its own thread. While the work
// runs, Escape, and a Cancel that rejects the dialog, end the work instead of the window,
// and the window's close box closes it once the work has ended.
class WalkingDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;

    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

    // Runs the work as BackgroundWork::run does; true when it ran to its end.
    bool runWalk(const std::function<void(const std::atomic_bool &stopRequested)> &work, const std::function<void()> &report);
    bool isWalking() const { return m_walk.isRunning(); }
    void stopWalk() { m_walk.stop(); }
    // Closes the window when its close box was pressed during the walk; true when it did.
    bool closeIfAsked();

private:
    BackgroundWork m_walk;
    bool m_closeAfterWalk = false;
};
