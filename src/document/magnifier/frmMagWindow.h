#pragma once

#include <QWidget>

#include "platform/view/ImageView.h"

// The magnifier: a borderless window showing an enlarged part of an image next to the
// pointer while a mouse button is held. It is shown without taking the focus or the mouse,
// so the view that opened it keeps receiving the moves and the release that close it.
class frmMagWindow : public QWidget {
    Q_OBJECT
public:
    explicit frmMagWindow(QWidget *owner = nullptr);

    ImageView *edtMag() const { return m_edtMag; }

    // Moves the window's top-left to (left, top) in screen twips and shows the part of the
    // image whose top-left display pixel is (x, y).
    void NewCrop(double left, double top, int x, int y);

    // Sizes the window (twips) and lays the view over all of it.
    void setSizeTwips(int width, int height);

    // The preview of a thumbnail cell while a button is held on it: the whole picture fitted
    // in a window of 199 x 260 pixels (portrait) or 260 x 199 (landscape), centred on cell.
    void showOverCell(const QWidget *cell, const ImageHandle &picture);
    // The same over a cell drawn by a view, given by its place on the screen.
    void showOverArea(const QRect &globalCell, const ImageHandle &picture);

signals:
    void closed();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ImageView *m_edtMag = nullptr;
};
