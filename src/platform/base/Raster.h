#pragma once

#include <QImage>

// An image with the facts a save needs to keep the page's nature: a fax page stays
// 1 bit, a palette stays a palette, and the resolution travels with the pixels.
//
// Pixel layout by depth:
//   1 bit   QImage::Format_Mono with its two-colour table (fax pages: white, black; a
//           palette page may hold any two colours)
//   4 bits  QImage::Format_Indexed8 with at most 16 table entries
//   8 bits  QImage::Format_Indexed8 (palette) or QImage::Format_Grayscale8
//   24 bits QImage::Format_RGB32
//   32 bits QImage::Format_ARGB32 (images with an alpha channel)
// QImage shares its pixels copy-on-write, so copying a Raster is cheap.
struct Raster {
    QImage image;
    int bitsPerPixel = 0;     // 1, 4, 8, 24 or 32
    int resolutionUnit = 2;   // 0 no absolute unit, 1 none, 2 inches, 3 centimetres
    double resolutionX = 0;   // pixels per unit, 0 when the file gave none
    double resolutionY = 0;
    // The ICC colour profile the page's file gave its colours (grey or RGB), as it was stored;
    // empty when it gave none. It travels with the page through edits, and a writer stores it
    // where the format holds one and the colours it writes are of the profile's kind.
    QByteArray iccProfile;

    bool isNull() const { return image.isNull(); }
    int width() const { return image.width(); }
    int height() const { return image.height(); }
};

// The depth a QImage stands for when nothing else is known about it.
int naturalBitsPerPixel(const QImage &image);

// Whether two colours are black and white, either way round (alpha aside).
bool areBlackAndWhite(QRgb zero, QRgb one);

// Whether a 1-bit image's two colours are other than black and white (either way round):
// written as black and white, such a page loses them.
bool isColouredBitonal(const QImage &image);

// Wraps an image in a Raster with its natural depth and the image's own dots per metre.
Raster rasterFromImage(const QImage &image);

// A new image of size and format for a decoder to fill, its pixels left as they are
// (zero). A large one gets memory the kernel may map in huge pages: filling a 24-megapixel
// page then takes a few dozen page faults instead of tens of thousands, a third of the
// decode. Its rows are padded to 32 bits, as Qt lays them out, unless rowBytes gives their
// length: a decoder whose rows come packed writes them straight in. Null when there is not
// enough memory.
QImage newPageImage(QSize size, QImage::Format format, qsizetype rowBytes = 0);

// The bytes of a row of width pixels of format as Qt lays it out, padded to 32 bits.
qsizetype paddedBytesPerLine(int width, QImage::Format format);

// Whether a page is too large to hold twice (hundreds of megabytes): it is let go of before
// another page of its size is decoded, or the same page read back after a save.
bool isLargePage(const QImage &image);

// Drops image on a worker when it is large: should this be the last holder of its pixels,
// handing hundreds of megabytes back to the kernel takes a tenth of a second that the
// window's thread does not wait for.
void letGoOffThread(QImage &&image);
