#pragma once

#include <QColor>
#include <QImage>
#include <QString>

#include <tiffio.h>

#include <vector>

// Pictures and files for the imaging view's tests, written by the libraries themselves
// (libtiff, Qt) rather than by the program's own writers.
namespace viewfixtures {

// A 1-bit page (white, black table) with the given pixels set black.
inline QImage monoPage(int width, int height, const std::vector<QPoint> &black = {})
{
    QImage image(width, height, QImage::Format_Mono);
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    image.fill(0);
    for (const QPoint &p : black)
        image.setPixel(p, 1);
    return image;
}

inline bool isBlack(const QImage &image, int x, int y)
{
    return qGray(image.pixel(x, y)) < 128;
}

// Writes pages into one TIFF with libtiff: 1-bit pages as Group 4 (min-is-white), grey
// pages as LZW, colour pages as LZW RGB. dpi goes into every page.
inline bool writeTiff(const QString &path, const std::vector<QImage> &pages, int dpi = 200)
{
    TIFF *tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tif)
        return false;
    bool ok = true;
    for (size_t i = 0; i < pages.size() && ok; ++i) {
        const QImage &page = pages[i];
        const bool mono = page.format() == QImage::Format_Mono;
        const bool grey = page.format() == QImage::Format_Grayscale8;
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(page.width()));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(page.height()));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(mono ? 1 : 8));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(mono || grey ? 1 : 3));
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, mono ? PHOTOMETRIC_MINISWHITE : grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, mono ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(dpi));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(dpi));
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(page.height()));
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, uint16_t(i), uint16_t(pages.size()));
        QImage rgb;
        if (!mono && !grey)
            rgb = page.convertToFormat(QImage::Format_RGB888);
        for (int y = 0; y < page.height() && ok; ++y) {
            // Mono rows with a white=0 table are min-is-white as they stand.
            const uchar *row = (mono || grey) ? page.constScanLine(y) : rgb.constScanLine(y);
            ok = TIFFWriteScanline(tif, const_cast<uchar *>(row), uint32_t(y), 0) >= 0;
        }
        ok = ok && TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    return ok;
}

} // namespace viewfixtures
