#include "collections/ThumbCaption.h"

#include "collections/ShownText.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>

namespace {

// The smallest font a caption is made to take; smaller would not be read.
constexpr int kSmallestPixels = 7;

} // namespace

// A caption is one line of a fixed height: its font is made small enough that the whole line
// fits it, or the parts of letters below the line (an underscore, "g", "p") are cut off.
QFont thumbCaptionFont(QFont font, int height)
{
    if (QFontMetrics(font).height() <= height)
        return font;
    int pixels = QFontInfo(font).pixelSize();
    while (pixels > kSmallestPixels && QFontMetrics(font).height() > height)
        font.setPixelSize(--pixels);
    return font;
}

QString thumbCaption(qint64 number, const QString &name)
{
    return QStringLiteral(" %1. ").arg(number) + name;
}

QString fittedThumbCaption(const QFontMetrics &metrics, int width, qint64 number, const QString &name)
{
    const QString head = QStringLiteral(" %1. ").arg(number);
    const QString whole = head + name;
    if (metrics.horizontalAdvance(whole) <= width)
        return whole;
    const int nameRoom = std::max(0, width - metrics.horizontalAdvance(head));
    return head + metrics.elidedText(shownText(name), Qt::ElideMiddle, nameRoom);
}

void setThumbCaption(QLabel *caption, qint64 number, const QString &name)
{
    caption->setFont(thumbCaptionFont(caption->font(), caption->contentsRect().height() - 2 * caption->margin()));
    const int room = caption->contentsRect().width() - 2 * caption->margin();
    const QString shown = fittedThumbCaption(QFontMetrics(caption->font()), room, number, name);
    caption->setText(shown);
    const QString whole = thumbCaption(number, name);
    caption->setToolTip(shown == whole ? QString() : shownText(whole));
}
