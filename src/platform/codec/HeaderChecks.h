#pragma once

#include "platform/base/Result.h"

#include <QByteArray>

// Header readers for the formats whose decoders (ImageMagick) would trust a hostile
// header: each checks every field against the format's rules and against the program's
// allocation caps before anything is decoded, and serves detection as well.
namespace imaging::header {

quint16 le16(const QByteArray &bytes, int at);
quint32 le32(const QByteArray &bytes, int at);

struct PcxHeader {
    int width = 0;
    int height = 0;
    int bitsPerPlane = 0;
    int planes = 0;
    int bytesPerLine = 0;
    int dpiX = 0;
    int dpiY = 0;
    int bitsPerPixel() const { return bitsPerPlane * planes; }
    // Fewest bytes of run-length data that can hold the whole picture.
    qint64 minimumDataBytes() const;
};
// head: at least the 128-byte header.
Result<PcxHeader> pcxHeader(const QByteArray &head);

struct TgaHeader {
    int width = 0;
    int height = 0;
    int imageType = 0;      // 1 colour-mapped, 2 true colour, 3 grey; +8 run-length encoded
    int pixelDepth = 0;
    int colorMapLength = 0;
    int idLength = 0;
    qint64 colorMapBytes = 0;   // the colour map as stored (also one a true-colour or grey page does not use)
    bool bottomUp = false;      // the first row stored is the bottom one (the usual kind)
    bool rightToLeft = false;   // each row is stored from its right end
    int alphaBits = 0;          // bits of each pixel that are its alpha (the descriptor's count)
    bool runLength() const { return imageType >= 9; }
    bool colorMapped() const { return (imageType & 7) == 1; }
    bool grey() const { return (imageType & 7) == 3; }
};
// With fileSize >= 0 the file must also be large enough for the picture it declares.
Result<TgaHeader> tgaHeader(const QByteArray &head, qint64 fileSize);
// The TGA file without the colour map its true-colour or grey page does not use (which
// ImageMagick would read as pixels); any other file as it is.
QByteArray tgaWithoutUnusedMap(const QByteArray &file);

struct CalsHeader {
    int width = 0;
    int height = 0;
    int density = 0;   // dots per inch, 0 when not given
};
Result<CalsHeader> calsHeader(const QByteArray &head);

struct UtahRleHeader {
    int width = 0;
    int height = 0;
    int channels = 0;
    int colorMaps = 0;
    bool alpha = false;
};
Result<UtahRleHeader> utahRleHeader(const QByteArray &head);

// A PAM file's header (Netpbm's P7): "P7" and a newline, then lines of a name and a value
// up to ENDHDR.
struct PamHeader {
    int width = 0;
    int height = 0;
    int depth = 0;           // samples a pixel
    int maxval = 0;          // the largest sample: above 255, two bytes a sample
    QByteArray tupleType;    // such as RGB_ALPHA, GRAYSCALE, BLACKANDWHITE; empty when not given
};
// head: at least the whole header.
Result<PamHeader> pamHeader(const QByteArray &head);

// Common cap on declared sizes: both sides within kMaxDimension and the area within kMaxPixels.
// The refusal names the file at path when one is given.
Status checkDimensions(qint64 width, qint64 height, const QString &path = {});

} // namespace imaging::header
