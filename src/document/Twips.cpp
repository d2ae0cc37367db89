/*
 * Keeps a widget's position and size in twips as dynamic properties on the widget and turns them
 * into pixel geometry. Each getter returns its stored value; until one is set, it derives the
 * value from the widget's current pixel geometry. Every setter writes all four values and then
 * applies the whole rectangle again, so changing one edge keeps the other three.
 */
#include "document/Twips.h"

#include "platform/Screen.h"

#include <QVariant>
#include <QWidget>

#include <cmath>

namespace twips {
namespace {

constexpr const char *kLeft = "twipsLeft";
constexpr const char *kTop = "twipsTop";
constexpr const char *kWidth = "twipsWidth";
constexpr const char *kHeight = "twipsHeight";

int stored(const QWidget *w, const char *name, int fallback)
{
    const QVariant v = w->property(name);
    // A property never set reads as invalid, so the pixel-derived fallback is used until
    // setGeometry has stored a value.
    return v.isValid() ? v.toInt() : fallback;
}

void apply(QWidget *w)
{
    const int left = pixelsX(Left(w));
    const int top = pixelsY(Top(w));
    // Right and bottom edges are rounded on their own, so neighbours meet without gaps.
    const int right = pixelsX(Left(w) + Width(w));
    // With 15 twips a pixel, left 20 and width 20 give left 1 and right round(40/15)=3, so 2
    // pixels wide; rounding 20/15 on its own would give 1.
    const int bottom = pixelsY(Top(w) + Height(w));
    // Clamping at zero keeps a negative width or height from reaching QWidget::setGeometry.
    w->setGeometry(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

} // namespace

// std::lround rounds halves away from zero, so 7.5 pixels becomes 8.
int pixelsX(double t) { return int(std::lround(t / screen::twipsPerPixelX())); }
int pixelsY(double t) { return int(std::lround(t / screen::twipsPerPixelY())); }
double fromPixelsX(int p) { return p * screen::twipsPerPixelX(); }
double fromPixelsY(int p) { return p * screen::twipsPerPixelY(); }

int Left(const QWidget *w) { return stored(w, kLeft, int(std::lround(fromPixelsX(w->x())))); }
int Top(const QWidget *w) { return stored(w, kTop, int(std::lround(fromPixelsY(w->y())))); }
int Width(const QWidget *w) { return stored(w, kWidth, int(std::lround(fromPixelsX(w->width())))); }
int Height(const QWidget *w) { return stored(w, kHeight, int(std::lround(fromPixelsY(w->height())))); }

void setGeometry(QWidget *w, int left, int top, int width, int height)
{
    w->setProperty(kLeft, left);
    w->setProperty(kTop, top);
    w->setProperty(kWidth, width);
    w->setProperty(kHeight, height);
    apply(w);
}

// The three unchanged values are read before any is written, and a derived fallback is stored from
// then on.
void setLeft(QWidget *w, int v) { setGeometry(w, v, Top(w), Width(w), Height(w)); }
void setTop(QWidget *w, int v) { setGeometry(w, Left(w), v, Width(w), Height(w)); }
void setWidth(QWidget *w, int v) { setGeometry(w, Left(w), Top(w), v, Height(w)); }
void setHeight(QWidget *w, int v) { setGeometry(w, Left(w), Top(w), Width(w), v); }

} // namespace twips
