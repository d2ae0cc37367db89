#pragma once

#include <QLabel>
#include <QStringList>

// A text that never widens (or heightens) its window: it takes at most the given number of
// lines of the width its layout gives it, wrapped at words or, for a word too long, anywhere;
// what does not fit gives way to an ellipsis (in the middle of a single line, at the end of
// several), and the whole text is in the tooltip, wrapped to half the screen. text() is the
// whole text.
class FittedText : public QLabel {
    Q_OBJECT
public:
    FittedText(int lines, Qt::TextElideMode elide, QWidget *parent = nullptr);

    // The lines as drawn on the present width.
    QStringList shownLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int lineWidth() const;

    int m_lines;
    Qt::TextElideMode m_elide;
};
