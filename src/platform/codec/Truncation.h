#pragma once

#include <QByteArray>

// Tests for files cut short that Qt's readers would otherwise decode as far as the
// data goes and hand back as if whole (the rest of the picture left blank).
namespace imaging::formats {

// Every block of the GIF data stream ends inside the file (the trailer may be missing:
// some writers leave it out).
bool gifComplete(const QByteArray &file);

// An uncompressed BMP holds all the rows its header declares.
bool bmpComplete(const QByteArray &file);

} // namespace imaging::formats
