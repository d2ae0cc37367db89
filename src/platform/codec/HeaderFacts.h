#pragma once

#include <QByteArray>
#include <QRgb>

// What the headers of PNG, JPEG, GIF and BMP files state, read without decoding the
// picture: Qt's reader reports the resolution only after a full decode (and without its
// unit), and reports GIF and BMP palettes of any size as 8 or 32 bits.
namespace imaging::formats {

struct StatedResolution {
    int unit = 0;      // 0 none stated, 1 aspect ratio only, 2 inches, 3 centimetres
    double x = 0;
    double y = 0;
    bool known() const { return unit != 0 && x > 0 && y > 0; }
};

// head: the file's first bytes (the header segments lie within the first 64 KiB).
StatedResolution statedResolution(const QByteArray &head, int fileType);

// The bits per pixel a PNG, GIF, BMP or PPM/PGM header states (1, 4, 8, 16, 24, 32, 48 or
// 64: 16-bit samples count as they are stored), 0 for other types.
int statedBitsPerPixel(const QByteArray &head, int fileType);

// The bits of each stored sample a PNG or Netpbm header states (1 to 16), 0 for other types.
int statedBitsPerSample(const QByteArray &head, int fileType);

// Whether a 1-bit PNG, GIF or BMP header states a palette whose two colours are not black
// and white (the GIF's global colour table; false for other types).
bool statesColouredBitonal(const QByteArray &head, int fileType);

} // namespace imaging::formats
