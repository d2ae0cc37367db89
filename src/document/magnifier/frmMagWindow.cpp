/*
 * Runs the magnifier: a frameless tool window that stays on top and is shown without activating,
 * with one ImageView laid over its whole area. NewCrop moves the window and scrolls the view to a
 * point. showOverCell and showOverArea load a picture, fit it into a fixed-size window and centre
 * that window on a cell. A mouse release over the view closes the window, which then emits closed.
 */
#include "document/magnifier/frmMagWindow.h"

#include "platform/Twips.h"
#include "platform/view/ImageView.h"

#include <QCloseEvent>
#include <QMouseEvent>

frmMagWindow::frmMagWindow(QWidget *owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmMagWindow"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_edtMag = new ImageView(this);
    m_edtMag->setObjectName(QStringLiteral("edtMag"));
    m_edtMag->setSizingMode(4);
    // At construction the rectangle may be only the default size. resizeEvent and setSizeTwips lay
    // the view over the window again later.
    m_edtMag->setGeometry(rect());
    m_edtMag->installEventFilter(this);
}

void frmMagWindow::NewCrop(double left, double top, int x, int y)
{
    // Redrawing is switched off while scrolling and moving, so the view paints once, through
    // Repaint, at the end.
    m_edtMag->setRedrawEnabled(false);
    m_edtMag->setScrollX(x);
    m_edtMag->setScrollY(y);
    move(twips::pixelsX(left), twips::pixelsY(top));
    m_edtMag->setRedrawEnabled(true);
    m_edtMag->Repaint();
}

void frmMagWindow::setSizeTwips(int width, int height)
{
    resize(twips::pixelsX(width), twips::pixelsY(height));
    m_edtMag->setGeometry(rect());
}

void frmMagWindow::showOverCell(const QWidget *cell, const ImageHandle &picture)
{
    showOverArea(QRect(cell->mapToGlobal(QPoint(0, 0)), cell->size()), picture);
}

void frmMagWindow::showOverArea(const QRect &globalCell, const ImageHandle &picture)
{
    m_edtMag->setImageHandle(picture);
    // A square picture counts as landscape and gets the 260 x 199 window.
    const bool portrait = m_edtMag->ImageHeight() > m_edtMag->ImageWidth();
    resize(portrait ? QSize(199, 260) : QSize(260, 199));
    m_edtMag->setGeometry(rect());
    m_edtMag->ZoomToFit(2);
    // Centres the window on the cell. For example, a cell at (100, 50) of size 80 x 100 with a
    // landscape window gives x = 100 + 40 − 130 = 10 and y = 50 + 50 − 99 = 1.
    move(globalCell.x() + globalCell.width() / 2 - width() / 2, globalCell.y() + globalCell.height() / 2 - height() / 2);
    show();
}

void frmMagWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_edtMag->setGeometry(rect());
}

void frmMagWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    emit closed();
}

bool frmMagWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The release is still passed on after closing, so the view also receives it.
    if (watched == m_edtMag && event->type() == QEvent::MouseButtonRelease)
        close();
    return QWidget::eventFilter(watched, event);
}
