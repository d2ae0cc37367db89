#pragma once

#include "platform/codec/ImageCodec.h"

// Shared finishing steps of every reader: one pixel layout per kind of page, and the
// reduced rendition a thumbnail request asks for.
namespace imaging::formats {

// The image in a layout Raster allows (Mono, Indexed8, Grayscale8, RGB32, ARGB32).
QImage inRasterLayout(const QImage &image);

// The image without the text entries its file carried, its pixels shared (copied only
// once the page is changed).
QImage withoutText(const QImage &image);

// A colour image with at most 256 distinct colours as the palette image it came from
// (2 opaque colours give Format_Mono); any other image is returned unchanged.
QImage asExactPalette(const QImage &image);

// A decoded page; when request.reduceTo is valid and the page is larger, the raster is
// replaced by a rendition that fits the box (reduced = true, fullSize = the page's size).
DecodedPage finishPage(Raster raster, const LoadRequest &request);

// A valid file of a kind (such as "a lossless JPEG") that the program does not read.
Status notSupported(const QString &path, const QString &kind);

// Page `page` asked of the file at path, which has pageCount pages.
Status pageOutOfRange(const QString &path, int page, int pageCount);

} // namespace imaging::formats
