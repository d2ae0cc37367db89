/*
 * Keeps each widget's geometry in twips as a QRect property and derives its pixel geometry from
 * that. Each setter reads the stored rectangle, changes one side and stores the result before
 * applying it in pixels. Repeated changes therefore never pile up pixel rounding. A widget never
 * set through these functions reads its current pixel geometry converted to twips.
 */
#include "platform/Twips.h"

#include "platform/Screen.h"

#include <QRect>
#include <QVariant>
#include <QWidget>

#include <cmath>

namespace twips {
namespace {

// The widget's rectangle in twips, kept as one property.
constexpr const char *kTwipsRect = "twipsRect";

QRect storedRect(const QWidget *w)
{
    const QVariant v = w->property(kTwipsRect);
    if (v.isValid())
        return v.toRect();
    // With no stored rectangle, the pixel geometry is converted and rounded to whole twips; for
    // example, 100 pixels at 15 twips per pixel give 1500.
    return QRect(int(std::lround(fromPixelsX(w->x()))), int(std::lround(fromPixelsY(w->y()))),
                 int(std::lround(fromPixelsX(w->width()))), int(std::lround(fromPixelsY(w->height()))));
}

void apply(QWidget *w, const QRect &t)
{
    const int left = pixelsX(t.x());
    const int top = pixelsY(t.y());
    // Right and bottom edges are rounded on their own, so neighbours meet without gaps.
    const int right = pixelsX(double(t.x()) + t.width());
    const int bottom = pixelsY(double(t.y()) + t.height());
    // Edges that round past each other give a zero size, never a negative one.
    w->setGeometry(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

} // namespace

// Rounds to the nearest pixel: 1500 twips at 15 twips per pixel give 100.
int pixelsX(double t) { return int(std::lround(t / screen::twipsPerPixelX())); }
int pixelsY(double t) { return int(std::lround(t / screen::twipsPerPixelY())); }
double fromPixelsX(int p) { return p * screen::twipsPerPixelX(); }
double fromPixelsY(int p) { return p * screen::twipsPerPixelY(); }

int Left(const QWidget *w) { return storedRect(w).x(); }
int Top(const QWidget *w) { return storedRect(w).y(); }
int Width(const QWidget *w) { return storedRect(w).width(); }
int Height(const QWidget *w) { return storedRect(w).height(); }

void setGeometry(QWidget *w, int left, int top, int width, int height)
{
    const QRect t(left, top, width, height);
    w->setProperty(kTwipsRect, t);
    apply(w, t);
}

void setLeft(QWidget *w, int v) { setGeometry(w, v, Top(w), Width(w), Height(w)); }
void setTop(QWidget *w, int v) { setGeometry(w, Left(w), v, Width(w), Height(w)); }
void setWidth(QWidget *w, int v) { setGeometry(w, Left(w), Top(w), v, Height(w)); }
void setHeight(QWidget *w, int v) { setGeometry(w, Left(w), Top(w), Width(w), v); }

} // namespace twips
