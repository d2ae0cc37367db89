#pragma once

#include <QAbstractListModel>
#include <QCache>
#include <QImage>
#include <QList>
#include <QSet>
#include <QSize>
#include <QString>

#include <functional>

// The cells of the directory browser's thumbnail pane: one per image file shown, in the
// order of the file list, each with the file's number there. The pane is a view that draws
// only the cells in sight: a cell's picture is decoded off the window's thread when the cell
// is first drawn, and the pictures of the cells drawn last are kept, so a folder of any size
// costs what a screenful does. A pane with nothing loaded holds one empty cell.
class BrowseCells : public QAbstractListModel {
    Q_OBJECT
public:
    struct Cell {
        QString path;        // empty for the empty cell
        qint64 number = 0;   // 1-based position in the file list
        QString name;        // as the file list shows it
    };

    explicit BrowseCells(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    // The display role is the whole caption; the tooltip role the caption of a cell whose
    // caption is cut (see BrowseCellDelegate).
    QVariant data(const QModelIndex &index, int role) const override;

    // Replaces every cell; no cells leave the one empty cell.
    void reset(QList<Cell> cells);
    // Adds cells after the last (the empty cell gives way to them).
    void append(QList<Cell> cells);
    // Takes a cell out; the cells after it close up. The last one leaves the empty cell.
    void remove(int row);

    int count() const { return int(m_cells.size()); }
    const Cell &cell(int row) const { return m_cells[row]; }
    bool holdsFiles() const { return !m_cells.isEmpty() && !m_cells[0].path.isEmpty(); }
    // The cell of the file with this number; -1 when it has none.
    int rowOfNumber(qint64 number) const;

    // The marked cell (drawn with a highlighted frame); -1 when none.
    int marked() const { return m_marked; }
    void setMarked(int row);

    // The picture of a cell fitted to box (device pixels, the cell less its frame), or a null
    // image until it is decoded: the decode is asked for then, unless it failed.
    QImage picture(int row, QSize box);
    // Asked just before a cell's decode starts: a cell scrolled out of sight meanwhile is
    // passed over, and asks again when it is drawn.
    void setInSight(std::function<bool(int row)> inSight) { m_inSight = std::move(inSight); }

signals:
    // The file of a cell turned out unreadable when its picture was decoded.
    void unreadable(int row);

private:
    void clearPictures();

    QList<Cell> m_cells;
    int m_marked = -1;
    quint64 m_generation = 0;      // what was asked for an earlier set of cells is dropped
    QCache<qint64, QImage> m_pictures;   // by file number; cost in KiB
    QSet<qint64> m_asked;
    QSet<qint64> m_failed;
    std::function<bool(int)> m_inSight;
};
