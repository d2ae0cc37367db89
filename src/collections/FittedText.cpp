#include "collections/FittedText.h"

#include <QHelpEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTextLayout>
#include <QToolTip>

#include <limits>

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

namespace {

// The lines text takes at width, wrapped at words or, for a word too long, anywhere; no more
// than most of them (the last then holds the rest of the text).
QStringList wrapped(const QString &text, const QFont &font, int width, int most)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines.size() == most - 1) {
            lines << text.mid(line.textStart()).simplified();
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

} // namespace

QStringList FittedText::shownLines() const
{
    const int width = lineWidth();
    if (m_lines == 1)
        return {fontMetrics().elidedText(text(), m_elide, width)};
    QStringList lines = wrapped(text(), font(), width, m_lines);
    // The last line takes the rest, with an ellipsis where it runs out.
    if (!lines.isEmpty())
        lines.last() = fontMetrics().elidedText(lines.last(), Qt::ElideRight, width);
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
        if (shown.join(QLatin1Char(' ')).simplified() != text().simplified()) {
            const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect(0, 0, 800, 600);
            const QStringList whole = wrapped(text(), QToolTip::font(), screen.width() / 2, std::numeric_limits<int>::max());
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), whole.join(QLatin1Char('\n')), this);
        } else {
            QToolTip::hideText();
        }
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
