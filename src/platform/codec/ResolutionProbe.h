#pragma once

#include <QByteArray>

// The resolution a PNG, JPEG or BMP header states, read without decoding the picture
// (Qt's reader only reports it after a full decode, and without its unit).
namespace imaging::formats {

struct StatedResolution {
    int unit = 0;      // 0 none stated, 1 aspect ratio only, 2 inches, 3 centimetres
    double x = 0;
    double y = 0;
    bool known() const { return unit != 0 && x > 0 && y > 0; }
};

// head: the file's first bytes (the header segments lie within the first 64 KiB).
StatedResolution statedResolution(const QByteArray &head, int fileType);

} // namespace imaging::formats
