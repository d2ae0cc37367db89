#pragma once

#include "platform/base/Result.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <optional>

// Decodes JPEG data with libjpeg straight into the rows of the image it hands back (32-bit
// colour or 8-bit grey), so a page decodes at libjpeg's own speed, without a second pass
// over the picture. A decode for a thumbnail is done by libjpeg itself at 1/2, 1/4 or 1/8
// of the size, as small as still covers the box.
namespace imaging::formats::jpeg {

struct DecodedJpeg {
    QImage image;     // the picture, or its reduced rendition
    QSize fullSize;   // the picture's own size
};

// The size decode gives a picture of fullSize for a thumbnail that must cover box: the
// picture at 1/2, 1/4 or 1/8, or whole.
QSize decodedSize(QSize fullSize, QSize box);

// bytes: the JPEG data from its start-of-image marker on. reduceTo: when valid and smaller
// than the picture, the box a thumbnail must cover. A large picture of one scan is decoded
// in bands of rows by as many threads (up to 3; 0 lets the reader choose by the cores idle
// now). nullopt for data libjpeg would decode into neither colour nor grey (CMYK), which the
// caller reads otherwise; a failure with libjpeg's message for data it cannot decode.
std::optional<Result<DecodedJpeg>> decode(const QByteArray &bytes, QSize reduceTo = {}, int bands = 0);

} // namespace imaging::formats::jpeg
