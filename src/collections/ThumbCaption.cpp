#include "collections/ThumbCaption.h"

#include "collections/ShownText.h"

#include <QFontMetrics>
#include <QLabel>

void setThumbCaption(QLabel *caption, qint64 number, const QString &name)
{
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
