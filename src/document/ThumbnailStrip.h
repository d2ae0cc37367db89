#pragma once

#include "document/PageListModel.h"

#include <QItemSelectionModel>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QWidget>

// Paints one cell of the strip: the page's rendition fitted into the thumbnail rectangle,
// a highlighted frame when the page is marked, and the caption on grey below it.
class PageThumbDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The same; askForPicture false paints a placeholder for a rendition not yet made
    // instead of asking for it.
    void paintCell(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                   bool askForPicture) const;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static constexpr int kFrameWidth = 3;
};

// The canvas of the thumbnail strip (picChild): one widget over the page list that draws
// every page's cell where the window's grid layout puts it, scrolled by moving its top
// inside the viewport. Marks are the selection model's selected rows; the strip itself
// never changes them: clicks, keys and the wheel go to the window as the thumbnails'
// events, with the page index.
//
// A cell that only peeks in at an edge of the viewport waits a moment before its page is
// read: while the user pages on, that page is shown next, and its picture is then made from
// the page the main view decoded. So do the cells painted while the strip keeps moving
// (paging on fast scrolls it along): the pictures of pages passed over are never made, and
// those of the pages in sight are asked for once the strip has come to rest.
class ThumbnailStrip : public QWidget {
    Q_OBJECT

public:
    explicit ThumbnailStrip(PageListModel &model, QWidget *parent = nullptr);

    PageListModel &model() const { return m_model; }
    QItemSelectionModel *selectionModel() const { return m_selection; }

    // The grid, in twips: columns, thumbnail size, gap around cells, caption below.
    void setGrid(int columns, int thumbWidth, int thumbHeight);
    int columns() const { return m_columns; }
    // Page i's thumbnail and caption rectangles, in the canvas's twips and pixels.
    QRect thumbRectTwips(int index) const;
    QRect captionRectTwips(int index) const;
    QRect thumbRect(int index) const;
    // The page under a canvas position (pixels), -1 for none.
    int indexAt(QPoint position) const;

    bool isMarked(int index) const;
    void setMarked(int index, bool marked);
    void clearMarks();
    // The lowest marked page, -1 for none.
    int firstMarked() const;
    QList<int> markedPages() const;
    // Whether the strip moved a moment ago, and the pictures of the cells in sight wait for it
    // to rest.
    bool isMoving() const { return m_moving; }

signals:
    // As the page thumbnails' own events (button 1 left, 2 right; x, y in twips).
    void Click(int index);
    void DblClick(int index);
    void MouseDown(int index, int button, int shift, double x, double y);
    void KeyDown(int index, int keyCode, int shift);
    // Vertical wheel turns (notches, positive = away from the user) over the strip.
    void wheelTurned(int steps);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void updateRow(int row);
    void askForPeekingPictures();
    // Once the strip rests: the pictures of the cells in sight that it drew without them.
    void askForPicturesInSight();
    QRect pixelRect(const QRect &twipsRect) const;

    PageListModel &m_model;
    QItemSelectionModel *m_selection;
    PageThumbDelegate m_delegate;
    int m_columns = 1;
    int m_thumbWidth = 1460;
    int m_thumbHeight = 1825;
    int m_pressed = -1;            // the page a left press went down on, for its click
    bool m_suppressClick = false;  // the release after a double click is no click
    int m_focusPage = -1;          // the page keys go to: the last one clicked
    int m_wheelRemainder = 0;
    QSet<int> m_peeking;           // cells painted without their picture, waiting for it
    QTimer m_peekWait;
    QTimer m_restWait;             // runs for a moment after each move of the strip
    bool m_moving = false;         // moved again before that moment was up
};
