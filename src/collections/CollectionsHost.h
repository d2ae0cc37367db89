#pragma once

#include "platform/view/ImageView.h"

#include <QRect>

class QWidget;

// What the image-collection windows use of the main window: its press-and-hold magnifier.
// The main window implements it; a window given none shows no magnifier.
class CollectionsHost {
public:
    virtual ~CollectionsHost() = default;
    // Shows image in the magnifier window, sized and placed at geometry (screen pixels),
    // above owner, until closeThumbMagnifier.
    virtual void showThumbMagnifier(const ImageHandle &image, const QRect &geometry, QWidget *owner) = 0;
    // Closes the magnifier; harmless when it is not shown.
    virtual void closeThumbMagnifier() = 0;
};

// The magnifier's place for a thumbnail cell: 199 by 260 pixels for a portrait image,
// 260 by 199 otherwise, centred on the cell (cellRect in screen pixels), not kept on screen.
inline QRect magnifierGeometry(QSize imageSize, const QRect &cellRect)
{
    const QSize size = imageSize.height() > imageSize.width() ? QSize(199, 260) : QSize(260, 199);
    return QRect(cellRect.left() + cellRect.width() / 2 - size.width() / 2,
                 cellRect.top() + cellRect.height() / 2 - size.height() / 2, size.width(), size.height());
}
