/*
 * Writes test images straight through libtiff and QImageWriter, and reads the fax page mark back.
 * writeFaxTiff builds Group 4 pages whose top ten rows hold a black run of page×10 pixels, capped
 * at the width; faxPageMark measures that run at row 5; writeCutShortFaxTiff writes such a file
 * and truncates it inside a chosen page's directory.
 */
#include "support/DocumentFixtures.h"

#include <QFile>
#include <QImageWriter>
#include <QPainter>

#include <tiffio.h>

#include <vector>

void writeFaxTiff(const QString &path, int pages, int width, int height)
{
    TIFF *tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    // One bit per pixel, rounded up to whole bytes: a width of 200 gives 25 bytes per row.
    const int rowBytes = (width + 7) / 8;
    std::vector<unsigned char> row(size_t(rowBytes), 0);
    for (int page = 1; page <= pages; ++page) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 200.0);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 200.0);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        // The 0-based page number followed by the total number of pages.
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, page - 1, pages);
        const int mark = std::min(width, page * 10);
        for (int y = 0; y < height; ++y) {
            std::fill(row.begin(), row.end(), 0);
            if (y < 10) {
                for (int x = 0; x < mark; ++x)
                    row[size_t(x / 8)] |= 0x80 >> (x % 8);
            }
            TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
        }
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
}

int faxPageMark(const QImage &page)
{
    const QImage grey = page.convertToFormat(QImage::Format_Grayscale8);
    int run = 0;
    // Counts dark pixels from the left edge up to the first light one, so page 3's mark gives 30.
    while (run < grey.width() && qGray(grey.pixel(run, 5)) < 128)
        ++run;
    return run;
}

void writeJpeg(const QString &path, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    QPainter p(&image);
    p.fillRect(10, 10, 30, 20, Qt::yellow);
    p.end();
    QImageWriter writer(path, "jpeg");
    writer.write(image);
}

void writeCutShortFaxTiff(const QString &path, int declared, int firstLost)
{
    writeFaxTiff(path, declared);
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    // Directories are 0-based; keeping 6 bytes past this one's offset leaves its 2-byte entry
    // count and part of its first 12-byte entry.
    TIFFSetDirectory(tif, tdir_t(firstLost - 1));
    const qint64 lostAt = qint64(TIFFCurrentDirOffset(tif));
    TIFFClose(tif);
    QFile file(path);
    file.resize(lostAt + 6);
}
