#pragma once

#include <QByteArray>

// ICC colour profiles as image files carry them: found in a PNG's iCCP chunk and a JPEG's
// APP2 segments, and put back there. A page keeps the profile only when it describes the
// colours the program decodes (grey or RGB); one of another kind (CMYK, Lab) describes the
// file's data rather than the page as held, and is left out. (TIFF pages keep theirs in tag
// 34675, which libtiff reads and writes.)
namespace imaging::icc {

// The kind of colours a profile describes.
enum class Colours { None, Grey, Rgb };

// What profile describes; None for bytes that are not a whole profile (a header that does
// not give their length and signature) or a profile of colours other than grey or RGB.
Colours coloursOf(const QByteArray &profile);

// profile, when it describes grey or RGB colours (the kinds a page holds); empty otherwise.
QByteArray usable(const QByteArray &profile);

// profile, when it describes colours of the kind written (grey or not); empty otherwise.
QByteArray fitting(const QByteArray &profile, bool greyWritten);

// The profile of a PNG file (its iCCP chunk, inflated), or of a JPEG file (its APP2
// segments, joined in their order) whose start-of-image marker is at jpegStart; empty when
// the file holds none, or none that describes grey or RGB colours, or one that is damaged.
QByteArray fromPng(const QByteArray &file);
QByteArray fromJpeg(const QByteArray &file, qint64 jpegStart = 0);

// A PNG file with profile stored in it (an iCCP chunk after its header), when the profile
// describes colours of the kind the file holds (grey, or colour and palette) and the file
// names no colour space of its own; the file as it was otherwise.
QByteArray withPngProfile(const QByteArray &png, const QByteArray &profile);

} // namespace imaging::icc
