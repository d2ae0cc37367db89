/*
 * Shows one line of plain text, elided in the middle to the width its layout allows, and asks for
 * no more than twenty average characters of width. Painting and the tooltip both go through
 * shownText, so the tooltip appears exactly when the drawn text was cut.
 */
#include "collections/StatusLine.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

StatusLine::StatusLine(QWidget *parent)
    : QLabel(parent)
{
    // An ignored width lets the layout shrink the line below its text.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextFormat(Qt::PlainText);
}

QString StatusLine::shownText() const
{
    // The width left after the margins on both sides; a text that fits comes back unchanged.
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width() - 2 * margin());
}

QSize StatusLine::sizeHint() const
{
    // As high as a line of text; as wide as the layout gives it.
    const QSize whole = QLabel::sizeHint();
    return {std::min(whole.width(), fontMetrics().averageCharWidth() * 20), whole.height()};
}

QSize StatusLine::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

void StatusLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, contentsRect().adjusted(margin(), margin(), -margin(), -margin()),
                          int(alignment()), palette(), isEnabled(), shownText(), foregroundRole());
}

bool StatusLine::event(QEvent *event)
{
    // The whole text, where the line shows it elided.
    if (event->type() == QEvent::ToolTip) {
        if (shownText() != text())
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), text(), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QLabel::event(event);
}

QString leftOutNote(int count)
{
    // A count of zero or less gives an empty note; a count of 3 gives "3 files or folders could
    // not be read and were left out."
    if (count <= 0)
        return {};
    if (count == 1)
        return QStringLiteral("1 file or folder could not be read and was left out.");
    return QStringLiteral("%1 files or folders could not be read and were left out.").arg(count);
}
