#pragma once

#include <QAbstractItemDelegate>
#include <QRect>
#include <QSize>

class BrowseCells;

// Where a cell's parts lie, in pixels, within its item (the picture's place and its caption
// under it); the items stand one gap apart and one gap from the pane's edges.
struct BrowseCellGeometry {
    QSize item;
    QRect picture;    // the cell: the picture fitted inside, the frame around it when marked
    QRect caption;    // may reach into the gap beside the item
    int gap = 0;
};

// Draws a cell of the directory browser as a thumbnail view and its label did: the picture
// fitted and centred (a plain placeholder until it is decoded), the marked cell's highlighted
// frame, and the grey caption " N. NAME" whose name gives way to an ellipsis, never its number.
class BrowseCellDelegate : public QAbstractItemDelegate {
    Q_OBJECT
public:
    static constexpr int kFrameWidth = 3;

    BrowseCellDelegate(BrowseCells &cells, const BrowseCellGeometry &geometry, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The whole caption as the tooltip of a caption that is cut.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    const BrowseCellGeometry &geometry() const { return m_geometry; }
    // The caption as drawn in the given font (its size is made to fit the caption's height).
    QString shownCaption(const QModelIndex &index, const QFont &font) const;

private:
    BrowseCells &m_cells;
    BrowseCellGeometry m_geometry;
};
