#pragma once

#include <QByteArray>

// Tests for files cut short that Qt's readers would otherwise decode as far as the
// data goes and hand back as if whole (the rest of the picture left blank).
namespace imaging::formats {

// Every block of the GIF data stream ends inside the file (the trailer may be missing:
// some writers leave it out, and others leave bytes in its place that start no block).
bool gifComplete(const QByteArray &file);

// The pictures of such a data stream, without decoding them; -1 when a block runs off the
// end of the file. A picture ends with an image shown for a while (its Graphic Control
// Extension gives a delay) or with the last image: images shown for no time (without that
// extension, or with a delay of 0) are one picture with the images after them.
int gifPictureCount(const QByteArray &file);

// A BMP holds all the rows its header declares: an uncompressed one is long enough, the
// run-length data of a compressed one reaches its last row.
bool bmpComplete(const QByteArray &file);

} // namespace imaging::formats
