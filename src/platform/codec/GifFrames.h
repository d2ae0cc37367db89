#pragma once

#include "platform/base/Result.h"

#include <QImage>
#include <QString>

// The frames of an animated GIF as pages. Each frame is drawn over what the frames before
// it left on the logical screen, as their disposal says: left in place, cleared to
// transparent ("restore to background", as browsers and ImageMagick show it), or put back
// as it was before the frame. Frames are decoded one after the other (giflib), so a page
// far into a long animation costs time, never more memory than one screen and one row.
namespace imaging::formats::gif {

// Frame `frame` (1-based) of the GIF at path, the size of its logical screen.
Result<QImage> composedFrame(const QString &path, int frame);

} // namespace imaging::formats::gif
