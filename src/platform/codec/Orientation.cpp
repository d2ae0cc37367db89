#include "platform/codec/Orientation.h"

#include <QTransform>

namespace imaging {

QImage upright(const QImage &image, int orientation)
{
    // The code names where the stored first row and first column belong on the page.
    switch (orientation) {
    case 2: return image.mirrored(true, false);                                       // top, right
    case 3: return image.mirrored(true, true);                                        // bottom, right
    case 4: return image.mirrored(false, true);                                       // bottom, left
    case 5: return image.transformed(QTransform().rotate(90)).mirrored(true, false);  // left, top
    case 6: return image.transformed(QTransform().rotate(90));                        // right, top
    case 7: return image.transformed(QTransform().rotate(-90)).mirrored(true, false); // right, bottom
    case 8: return image.transformed(QTransform().rotate(-90));                       // left, bottom
    default: return image;
    }
}

bool swapsSides(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

} // namespace imaging
