#pragma once

#include "platform/base/Result.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

// The BMP and icon files Qt's readers decode wrongly without a word, and what is done with
// each: pages of channel masks are decoded here by their masks; files whose headers Qt's
// readers misread are given to them with headers they read right.
namespace imaging::formats::bmp {

// A headerless DIB, as the clipboard keeps a picture: an info header (OS/2's 12 bytes, or
// Windows' 40 and longer), its channel masks and palette, then the pixels, without the
// 14-byte file header of a BMP. head: the file's first bytes; fileSize -1 when unknown
// (its pixels must otherwise fit in the file).
bool isHeaderlessDib(const QByteArray &head, qint64 fileSize);

// The BMP a file of the BMP type is: a headerless DIB (or its first bytes) with the file
// header that says where its pixels start put in front, any other file as it is.
QByteArray asBmp(const QByteArray &file);

// A BMP of 16 or 32 bits a pixel that has channel masks (BI_BITFIELDS), or of 16 bits
// without (5 bits a channel), decoded by its masks: every channel scaled to the full
// 0..255, alpha too (one bit of alpha set is opaque). nullopt for any other BMP (Qt's
// reader reads those right); a failure when the file is shorter than its pixels.
std::optional<Result<QImage>> decodeByMasks(const QByteArray &file);

// A BMP whose palette holds fewer colours than its depth allows, its pixels starting right
// after them where the header says (OS/2 files): the same file with a header that counts
// the colours (Qt's reader would take the first pixels for colours). nullopt for any other.
std::optional<QByteArray> withPaletteCounted(const QByteArray &file);

// An icon whose pictures carry BMP headers longer than the classic 40 bytes (V4, V5): the
// same icon with classic ones (Qt's reader would draw the longer header's bytes as
// pixels). nullopt for any other icon.
std::optional<QByteArray> iconWithClassicHeaders(const QByteArray &file);

// Whether the end of an icon file cuts off one of the pictures its directory names: a
// picture that starts inside the file (or right at its end) runs past it.
bool iconCutShort(const QByteArray &file);

// The picture of the icon's entry `entry` (0-based), decoded by Qt's reader, with the
// entry's AND mask applied where that reader leaves it out: pictures of 16 and 24 bits a
// pixel, and of 32 bits whose alpha is 0 throughout (no alpha at all: the mask then says
// what shows, as Windows draws it). Any other picture as it came.
QImage withIconMask(const QByteArray &file, int entry, const QImage &decoded);

// A run-length BMP (8 or 4 bits a pixel, stored bottom row first) decoded here: Qt's reader
// carries a run that goes past the end of its row on into the next row (or reads the rest
// of it as codes), and leaves the pixels the data does not set (after a row ended early, a
// move, the end of the picture) as the memory held them. Here each run stops at its own
// row's end, and pixels not set are the first colour, as ImageMagick shows them. nullopt for
// any other BMP; a failure when memory runs out, worded to follow the file's name.
struct RunLengthPicture {
    QImage image;           // Format_Indexed8 with the file's palette
    bool clipped = false;   // a run went past its row's end: the file is damaged
};
std::optional<Result<RunLengthPicture>> decodeRunLength(const QByteArray &file);

// The kind of a valid BMP that no reader of the program decodes (such as "a BMP of 2 bits
// a pixel"), for the message that refuses it; empty for any other file.
QString unsupportedKind(const QByteArray &file);

} // namespace imaging::formats::bmp
