#pragma once

#include "platform/base/Raster.h"
#include "platform/base/Result.h"
#include "platform/codec/HeaderChecks.h"

#include <QByteArray>

// PCX pictures (a PCX file, or one page of a DCX file) decoded as the format defines them,
// where ImageMagick errs without a word: a one-plane 1-bit picture whose header palette is
// blank is black for 0 and white for 1, and a 256-colour palette is read from its place, the
// last 769 bytes (0x0C, then the colours). Every layout the header check admits:
//   1 bit, 1 plane          Format_Mono, the header palette's first two colours
//   1 bit, 2 to 4 planes    Format_Indexed8, 4, 8 or 16 colours of the header palette
//   2 or 4 bits, 1 plane    Format_Indexed8, 4 or 16 colours of the header palette
//   8 bits, 1 plane         Format_Indexed8, the palette at the end (greys without one)
//   8 bits, 3 or 4 planes   Format_RGB32, or Format_ARGB32 with the fourth plane as alpha
// The picture is decoded straight into the page, a line at a time.
namespace imaging::formats::pcx {

// The two colours of a one-plane 1-bit picture, colour 0 first.
QPair<QRgb, QRgb> monoColours(const QByteArray &head);

// The picture of pcx (the whole PCX bytes, whose header is h), with the resolution its
// header states. A failure when its data ends before its last line, or when memory runs
// out, its reason worded to follow the file's name ("the file is damaged or truncated").
Result<Raster> decode(const QByteArray &pcx, const header::PcxHeader &h);

} // namespace imaging::formats::pcx
