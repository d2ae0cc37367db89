#pragma once

#include <QFrame>
#include <QWidget>

// The canvas of the thumbnail strip: holds every page thumbnail and its label, scrolled
// by moving its top, and takes the splitter when it is dropped on it.
class ThumbCanvas : public QWidget {
    Q_OBJECT
public:
    explicit ThumbCanvas(QWidget *parent = nullptr);

signals:
    // x, y in the canvas's own twips.
    void DragDrop(QObject *source, double x, double y);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};

// The splitter between the thumbnail strip and the page view: dragged with the platform's
// drag and drop and dropped on the canvas or on the main view.
class SplitterHandle : public QFrame {
    Q_OBJECT
public:
    explicit SplitterHandle(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
};

// The MIME format naming the dragged control by its object name.
inline constexpr const char *kControlMimeType = "application/x-sorvane-control";
