#pragma once

#include "platform/base/Result.h"

#include <QImage>
#include <QString>

// The frames of an animated GIF as pages. A page is what is shown for a while: the images
// before one shown for a while (its Graphic Control Extension gives a delay), or before the
// end, that are shown for no time (without that extension, or with a delay of 0) are parts
// of one picture, drawn on its page with it. Each frame is drawn over what the frames before
// it left on the logical screen, as their disposal says: left in place, cleared to
// transparent ("restore to background", as browsers and ImageMagick show it), or put back
// as it was before the frame. Frames are decoded one after the other (giflib reads the
// file's blocks, the program's own decoder the pictures' LZW data), never holding more than
// one screen, the shown part of one frame and that frame's data (two screens while a frame
// is to be put back). The screen keeps a byte a pixel while its colours fit a palette.
//
// Reading the pages of a file in order composes each frame once: the composer that drew
// page k is kept, per file, and goes on from there to page k + 1, as a TIFF's page offsets
// are kept per file. A few composers of small screens are kept (64 MiB at most); any other
// page starts again from the first frame.
namespace imaging::formats::gif {

// Page `frame` (1-based) of the GIF at path, the size of its logical screen.
Result<QImage> composedFrame(const QString &path, int frame);

// Frames this process has decoded so far, for tests and the benchmark.
quint64 framesDecoded();

} // namespace imaging::formats::gif
