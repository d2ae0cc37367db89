#pragma once

#include "platform/base/Result.h"

#include <QByteArray>
#include <QImage>

// PNGs that Qt's reader decodes wrongly without a word, read with libpng itself: 16-bit
// colour with a tRNS chunk (Qt's reader shuffles its channels and makes the colours
// half transparent).
namespace imaging::png {

// Whether Qt's reader gets this PNG wrong: head holds at least its header chunk, and
// hasTransparentColour says whether the file has a tRNS chunk.
bool qtReadsWrongly(const QByteArray &head, bool hasTransparentColour);

// The PNG decoded by libpng to 8 bits a channel with alpha (its transparent colour made
// transparent, 16-bit samples scaled to 8); a failure with libpng's reason.
Result<QImage> decodeWithLibpng(const QByteArray &bytes);

} // namespace imaging::png
