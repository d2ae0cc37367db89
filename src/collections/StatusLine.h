#pragma once

#include <QLabel>

// A status text that never widens its window: a text longer than the line (a folder path
// of hundreds of characters) is shown with its middle elided, and whole in its tooltip.
// text() is the whole text.
class StatusLine : public QLabel {
    Q_OBJECT
public:
    explicit StatusLine(QWidget *parent = nullptr);

    // The text as drawn on the line's present width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

// What a walk or a listing had to leave out, as a status line says it: "" for none.
QString leftOutNote(int count);
