#include "platform/MessageFit.h"

#include <QFontMetrics>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace dialogs {
namespace {

const QString kEllipsis = QString(QChar(0x2026));

int heightOf(const QString &line, const QFontMetrics &metrics, int width)
{
    // An empty line still takes a line's height.
    return metrics.boundingRect(QRect(0, 0, width, 0), Qt::TextWordWrap, line.isEmpty() ? QStringLiteral(" ") : line)
        .height();
}

// A line whose runs without a blank are each at most width wide.
QString withRunsShortened(const QString &line, const QFontMetrics &metrics, int width, bool &shortened)
{
    QStringList words = line.split(QLatin1Char(' '));
    for (QString &word : words) {
        // A run far longer than a screen's worth is cut before it is measured.
        if (word.size() > 4096) {
            word = word.left(2048) + word.right(2048);
            shortened = true;
        }
        if (metrics.horizontalAdvance(word) > width) {
            word = metrics.elidedText(word, Qt::ElideMiddle, width);
            shortened = true;
        }
    }
    return words.join(QLatin1Char(' '));
}

// No more characters fit in a block width wide and room high than the narrowest would fill.
qsizetype mostCharacters(const QFontMetrics &metrics, int width, int room)
{
    const int perLine = std::max(1, width / std::max(1, metrics.horizontalAdvance(QLatin1Char('i'))));
    const int lines = std::max(1, room / std::max(1, metrics.lineSpacing()));
    return qsizetype(perLine) * lines;
}

// The longest start of line that, with an ellipsis, is at most room high.
QString startThatFits(const QString &line, const QFontMetrics &metrics, int width, int room)
{
    qsizetype low = 0, high = std::min(line.size(), mostCharacters(metrics, width, room));
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        if (heightOf(line.left(middle) + kEllipsis, metrics, width) <= room)
            low = middle;
        else
            high = middle - 1;
    }
    return line.left(low);
}

} // namespace

FittedMessage fitMessage(const QString &text, const QFontMetrics &metrics, int width, int height)
{
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    FittedMessage fitted;
    QStringList shown;
    int used = 0;
    for (const QString &original : text.split(lineEnd)) {
        const QString line = withRunsShortened(original, metrics, width, fitted.shortened);
        // A line longer than the whole block could hold is not laid out to find that out.
        const bool tooLong = line.size() > mostCharacters(metrics, width, height);
        const int lineHeight = tooLong ? height + 1 : heightOf(line, metrics, width);
        if (used + lineHeight > height) {
            const QString start = startThatFits(line, metrics, width, height - used);
            if (!start.isEmpty() || shown.isEmpty())
                shown << start + kEllipsis;
            else
                shown.last() += kEllipsis;
            fitted.shortened = true;
            break;
        }
        used += lineHeight;
        shown << line;
    }
    // A message shown whole keeps its own text, line ends and all.
    fitted.text = fitted.shortened ? shown.join(QLatin1Char('\n')) : text;
    return fitted;
}

} // namespace dialogs
