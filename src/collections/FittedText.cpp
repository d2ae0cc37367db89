#include "collections/FittedText.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QToolTip>

FittedText::FittedText(int lines, Qt::TextElideMode elide, QWidget *parent)
    : QLabel(parent), m_lines(std::max(1, lines)), m_elide(elide)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

int FittedText::lineWidth() const
{
    return std::max(0, contentsRect().width() - 2 * margin());
}

QStringList FittedText::shownLines() const
{
    const QString whole = text();
    const int width = lineWidth();
    if (m_lines == 1)
        return {fontMetrics().elidedText(whole, m_elide, width)};
    QTextLayout layout(whole, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines.size() == m_lines - 1) {
            // The last line takes the rest, with an ellipsis where it runs out.
            lines << fontMetrics().elidedText(whole.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
        lines << whole.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

QSize FittedText::sizeHint() const
{
    // As high as its lines; as wide as the layout gives it.
    const QMargins around = contentsMargins();
    const int height = m_lines * fontMetrics().lineSpacing() + 2 * margin() + around.top() + around.bottom();
    return {fontMetrics().averageCharWidth() * 20, height};
}

QSize FittedText::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

bool FittedText::event(QEvent *event)
{
    // The whole text, where the lines show less of it; wrapped, as a tooltip of one long
    // line would run off the screen.
    if (event->type() == QEvent::ToolTip) {
        const QStringList shown = shownLines();
        if (shown.join(QLatin1Char(' ')).simplified() != text().simplified())
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(),
                               QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(text().toHtmlEscaped()), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QLabel::event(event);
}

void FittedText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawFrame(&painter);
    QRect line = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    line.setHeight(fontMetrics().lineSpacing());
    for (const QString &text : shownLines()) {
        style()->drawItemText(&painter, line, int(alignment()), palette(), isEnabled(), text, foregroundRole());
        line.translate(0, fontMetrics().lineSpacing());
    }
}
