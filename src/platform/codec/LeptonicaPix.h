#pragma once

#include <QImage>

#include <memory>

struct Pix;

// Pages handed to Leptonica, for the writers of pages that ImageMagick cannot hold.
namespace imaging::formats::lept {

struct PixDeleter {
    void operator()(Pix *pix) const;
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

// A copy of image in Leptonica's layout: Format_Mono as 1 bpp (a set bit is the darker of
// its two colours, Leptonica's black), Format_Grayscale8 as 8 bpp, Format_RGB32 as 32 bpp.
// Null for other formats or when memory runs out.
PixPtr toPix(const QImage &image);

// The bytes of a plain (ASCII) Netpbm file for image (Mono: P1, Grayscale8: P2, RGB32: P3).
QByteArray plainNetpbm(const QImage &image);

} // namespace imaging::formats::lept
