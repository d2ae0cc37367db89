#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Walks a JPEG's marker segments (not its compressed data) to tell its variant and to
// notice a file cut short.
namespace imaging::detect {

// Where the JPEG in head starts: 0 for a file that starts as a JPEG should; the offset of
// the start-of-image marker when other bytes come first and a JPEG follows them (other
// viewers show such files); -1 when head holds no JPEG.
// head holds the first bytes, path (if not empty) is read for segments beyond them.
qint64 jpegStart(const QByteArray &head, const QString &path);

// 8 baseline, 11 progressive, 27 EXIF, 28 EXIF progressive, 31 CMYK; head holds the
// first bytes, path (if not empty) is read for segments that lie beyond them.
int jpegTypeCode(const QByteArray &head, const QString &path);

// The orientation a camera's EXIF data gives the picture (1 to 8, the codes of
// Orientation.h), 1 when it gives none; start is where the JPEG starts in the file.
int jpegOrientation(const QString &path, qint64 start = 0);

// Whether the compressed data is followed by its end-of-image marker. libjpeg fills a
// cut-off picture with grey and calls it a warning, so a truncated file would otherwise
// load as if it were whole.
bool jpegHasEndMarker(const QByteArray &file);

// A JPEG's frame header: its size, scan order and each component's sampling factors.
struct JpegFrame {
    int width = 0;
    int height = 0;
    bool progressive = false;
    bool arithmetic = false;
    int process = 0;     // the frame header's marker code (0xc0 baseline, 0xc2 progressive, ...)
    int precision = 0;   // bits a sample
    QList<QPair<int, int>> sampling;   // horizontal, vertical, per component
    bool valid() const { return width > 0 && height > 0 && !sampling.isEmpty(); }
};

// The frame header of a JPEG file (invalid when none is found before the first scan).
JpegFrame jpegFrame(const QString &path);

// The kind of a valid JPEG that libjpeg does not decode ("a lossless JPEG", "a hierarchical
// JPEG", "a JPEG of 12 bits a sample"), for the message that refuses it; empty for any
// other frame.
QString jpegUnsupportedKind(const JpegFrame &frame);

// What libjpeg holds for the whole frame's coefficients when it must keep them all
// (progressive and multi-scan files).
qint64 jpegCoefficientBytes(const JpegFrame &frame);

// The fewest bytes of Huffman-coded data that can cover every block of the frame (0 for
// arithmetic coding, which can spend less than a bit on a block).
qint64 jpegLeastHuffmanBytes(const JpegFrame &frame);

} // namespace imaging::detect
