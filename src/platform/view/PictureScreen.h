#pragma once

#include "platform/view/ImageView.h"

#include <QDialog>
#include <QSet>

class QLabel;

// A window that shows pictures on a black screen without a frame (the full-screen view,
// the slide show): one picture view, text lines in white, every key taken by the window
// itself and acted on when it is let go (a release whose press went to another window, such
// as the Enter that chose the command, is no command here), and a click on the picture or
// the background closing it.
class PictureScreen : public QDialog {
    Q_OBJECT

public:
    PictureScreen(QWidget *owner, const QString &viewName);

protected:
    ImageView *view() const { return m_view; }
    // A white, bold text line on the black screen.
    QLabel *makeTextLabel(const QString &name);

    // A key let go, as a Windows key code.
    virtual void Form_KeyUp(int keyCode) = 0;
    // Whether a click released over child (the window itself for the background) closes.
    virtual bool clickCloses(QWidget *child) const;

    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void handleKey(QKeyEvent *event);

    ImageView *m_view = nullptr;
    QSet<int> m_keysDown;
};
