/*
 * Converts between twips and screen pixels using the primary screen's logical dots per inch. It
 * also keeps the program-wide pointer in one variable, and shows the wait cursor as an application
 * override only while that variable is Hourglass.
 */
#include "platform/Screen.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace screen {
namespace {

int g_pointer = Default;

double twipsPerPixel(bool horizontal)
{
    const QScreen *s = QGuiApplication::primaryScreen();
    const double dpi = s ? (horizontal ? s->logicalDotsPerInchX() : s->logicalDotsPerInchY()) : 96.0;
    // There are 1440 twips to the inch, so at 96 dpi one pixel is 15 twips. A missing screen or a
    // non-positive dpi counts as 96.
    return 1440.0 / (dpi > 0 ? dpi : 96.0);
}

} // namespace

double twipsPerPixelX() { return twipsPerPixel(true); }
double twipsPerPixelY() { return twipsPerPixel(false); }

void setMousePointer(int pointer)
{
    if (pointer == g_pointer)
        return;
    // The override is pushed only when entering Hourglass and popped only when leaving it, which
    // keeps Qt's override stack balanced.
    if (g_pointer == Hourglass)
        QGuiApplication::restoreOverrideCursor();
    g_pointer = pointer;
    if (pointer == Hourglass)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

int mousePointer()
{
    return g_pointer;
}

} // namespace screen
