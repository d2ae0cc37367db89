#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QObject;

// Every window and dialog opens within the part of its screen that windows may use (the
// available geometry: without panels and docks), at a small resolution or a large scale
// factor alike: it keeps its designed size where that fits, and gives up width or height
// where it does not. A window whose content cannot shrink that far shows it in a scroll
// area instead. A message box is fitted once it has laid itself out, at the size its text
// and buttons take (it cuts a text too long for the screen itself), and never scrolls.
namespace windowfit {

// The client size a window of the designed size takes in available, whose frame adds
// frame around it: the designed size where it fits, else the room there is.
QSize fittedSize(QSize designed, QRect available, QMargins frame);

// The top left of a window's outer rectangle (frame included) that keeps it inside
// available: where it is when it lies inside, else moved just as far as needed, the top
// left edge first, so the title bar stays within reach.
QPoint fittedPosition(QRect outer, QRect available);

// While it lives, every window and dialog of the program is fitted as it is shown, and
// once more when the window system first tells its frame; pop-ups, full-screen and
// maximised windows are left alone. Made after the application object exists.
class EveryWindowFitsItsScreen {
public:
    EveryWindowFitsItsScreen();
    ~EveryWindowFitsItsScreen();
    EveryWindowFitsItsScreen(const EveryWindowFitsItsScreen &) = delete;
    EveryWindowFitsItsScreen &operator=(const EveryWindowFitsItsScreen &) = delete;

private:
    QObject *m_filter;
};

} // namespace windowfit
