#pragma once

#include "platform/base/Result.h"
#include "platform/codec/HeaderChecks.h"

#include <QByteArray>
#include <QImage>

// The TGA files ImageMagick decodes wrongly without a word, decoded here: grey pages of 16
// bits a pixel (a grey byte, then an alpha byte), which it takes for 16-bit colour.
namespace imaging::formats::tga {

// Whether the page of this header is decoded here rather than by ImageMagick.
bool decodesHere(const header::TgaHeader &h);

// The bits a pixel of such a page keeps: 32 (grey with alpha), or 8 when the header says
// the second byte is no alpha.
int bitsPerPixel(const header::TgaHeader &h);

// The page of the TGA file (its whole bytes, whose header is h), put upright from whichever
// corner its rows are stored from, raw or in run-length packets (which may run on from one
// row into the next). Format_ARGB32 where a pixel is not opaque, Format_Grayscale8
// otherwise; a failure when the file ends before its last pixel, its reason worded to
// follow the file's name ("the file is damaged or truncated").
Result<QImage> decode(const QByteArray &file, const header::TgaHeader &h);

} // namespace imaging::formats::tga
