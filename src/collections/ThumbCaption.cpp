#include "collections/ThumbCaption.h"

#include "collections/ShownText.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>

namespace {

// The smallest font a caption is made to take; smaller would not be read.
constexpr int kSmallestPixels = 7;

// A caption is one line of a fixed height: its font is made small enough that the whole line
// fits it, or the parts of letters below the line (an underscore, "g", "p") are cut off.
void fitFontToHeight(QLabel *caption)
{
    const int room = caption->contentsRect().height() - 2 * caption->margin();
    QFont font = caption->font();
    if (QFontMetrics(font).height() <= room)
        return;
    int pixels = QFontInfo(font).pixelSize();
    while (pixels > kSmallestPixels && QFontMetrics(font).height() > room)
        font.setPixelSize(--pixels);
    caption->setFont(font);
}

} // namespace

void setThumbCaption(QLabel *caption, qint64 number, const QString &name)
{
    fitFontToHeight(caption);
    const QString head = QStringLiteral(" %1. ").arg(number);
    const QString whole = head + name;
    const QFontMetrics metrics(caption->font());
    const int room = caption->contentsRect().width() - 2 * caption->margin();
    if (metrics.horizontalAdvance(whole) <= room) {
        caption->setText(whole);
        caption->setToolTip(QString());
        return;
    }
    const int nameRoom = std::max(0, room - metrics.horizontalAdvance(head));
    caption->setText(head + metrics.elidedText(shownText(name), Qt::ElideMiddle, nameRoom));
    caption->setToolTip(shownText(whole));
}
