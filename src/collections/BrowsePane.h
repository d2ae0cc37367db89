#pragma once

#include <QListView>

// The directory browser's thumbnail pane: a list view in icon mode whose cells stand a fixed
// number to a row, however wide the window: room beyond them is left beside the cells, the
// scroll bar staying at the pane's edge.
class BrowsePane : public QListView {
    Q_OBJECT
public:
    // columns cells to a row, one every pitch pixels, the first a gap from the edge (the
    // view's spacing).
    BrowsePane(int columns, int pitch, int gap, QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int barWidth() const;

    int m_canvasWidth;
};
