#include "collections/WalkingDialog.h"

#include <QCloseEvent>

void WalkingDialog::reject()
{
    if (m_walk.isRunning()) {
        m_walk.stop();
        return;
    }
    QDialog::reject();
}

void WalkingDialog::closeEvent(QCloseEvent *event)
{
    // The window the walk is waiting in cannot go before the walk: it closes once it ends.
    if (m_walk.isRunning()) {
        m_closeAfterWalk = true;
        m_walk.stop();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

bool WalkingDialog::runWalk(const std::function<void(const std::atomic_bool &)> &work, const std::function<void()> &report)
{
    return m_walk.run(this, work, report);
}

bool WalkingDialog::closeIfAsked()
{
    if (!m_closeAfterWalk)
        return false;
    m_closeAfterWalk = false;
    close();
    return true;
}
