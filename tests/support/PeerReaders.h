#pragma once

#include <QImage>
#include <QString>

// Other programs' readings of an image file, to hold the program's own against. Each is a
// null image when that program is not installed or does not read the file, and comes as
// 8-bit RGBA.
namespace peers {

// ImageMagick's convert, frame `frame` (0-based).
QImage magickReading(const QString &path, int frame = 0);

// Python's Pillow (Debian's python3-pil), frame `frame` (0-based).
QImage pillowReading(const QString &path, int frame = 0);

// Whether Pillow can be run.
bool hasPillow();

// Whether ImageMagick's convert can be run.
bool hasConvert();

} // namespace peers
