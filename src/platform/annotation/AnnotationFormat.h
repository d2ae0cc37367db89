#pragma once

#include "platform/base/Result.h"
#include "platform/annotation/Annotation.h"

#include <QByteArray>
#include <QList>

// The stored form of a layer: what a page keeps in memory, on the clipboard and inside
// a TIFF page. Little-endian throughout:
//
//   "SVAN"  magic (4 bytes)
//   u16     version (1)
//   u16     flags (0)
//   u32     number of annotations
//   then per annotation:
//     u8    kind (1..10)
//     u32   length of the record's body in bytes
//     body: 8 colours (u32), 7 numbers (i32), box (4 x f64), u32 point count and the
//           points (2 x f64 each), u32 + UTF-8 text, the font (u32 + UTF-8 family,
//           f64 point size, u8 style bits), u32 + PNG bytes of the picture
//
// A block is untrusted (it comes from files and the clipboard): the reader checks every
// count and length against the bytes left and against the caps below, refuses non-finite
// or absurd coordinates and anything a kind cannot hold, and gives back either the whole
// layer or a message and nothing.
namespace annotation {

constexpr quint16 kFormatVersion = 1;
constexpr int kMaxAnnotations = 100000;
constexpr qint64 kMaxPointsPerLayer = 1000000;
constexpr int kMaxTextBytes = 1 << 20;
constexpr int kMaxFamilyBytes = 1024;
constexpr int kMaxPictureBytes = 64 << 20;
constexpr int kMaxPictureSide = 16384;
constexpr qint64 kMaxPicturePixels = 64LL << 20;
constexpr double kMaxCoordinate = 1.0e7;
constexpr double kMaxPointSize = 2000;

// What the program itself lets into a layer, well inside the reader's caps, so that a
// layer it writes always reads back: a picture is scaled down to fit kMaxToolPictureSide,
// texts are cut to kMaxTextChars, font sizes are kept within (0, kMaxPointSize] and
// coordinates within kMaxCoordinate.
constexpr int kMaxToolPictureSide = 2048;
constexpr int kMaxTextChars = 200000;
constexpr int kMaxFamilyChars = 256;

// Whether a layer may take these annotations and stay within the caps.
bool layerCanTake(const QList<Annotation> &layer, const QList<Annotation> &adding);

QByteArray encodeLayer(const QList<Annotation> &items);
Result<QList<Annotation>> decodeLayer(const QByteArray &block);

} // namespace annotation
