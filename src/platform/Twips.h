#pragma once

class QWidget;

// Window geometry kept in twips, as the window's layout rules are written. Each widget
// remembers its twips rectangle, so arithmetic on positions and sizes stays exact; the
// pixel geometry is derived from it with the screen's twips per pixel.
namespace twips {

int pixelsX(double twips);
int pixelsY(double twips);
double fromPixelsX(int pixels);
double fromPixelsY(int pixels);

int Left(const QWidget *w);
int Top(const QWidget *w);
int Width(const QWidget *w);
int Height(const QWidget *w);
void setLeft(QWidget *w, int value);
void setTop(QWidget *w, int value);
void setWidth(QWidget *w, int value);
void setHeight(QWidget *w, int value);
void setGeometry(QWidget *w, int left, int top, int width, int height);

} // namespace twips
