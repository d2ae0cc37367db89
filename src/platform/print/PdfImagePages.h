#pragma once

#include "platform/base/Result.h"
#include "platform/codec/AtomicWrite.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>

namespace print {

// A page picture coded as a PDF image: its pixels compressed and the terms a reader
// needs to draw them. Coding is the slow part of writing a PDF, so it is done apart
// from the file (on worker threads, for many pages at once).
struct PdfImage {
    int width = 0;
    int height = 0;
    int bitsPerComponent = 8;
    QByteArray colourSpace;   // "/DeviceGray", "/DeviceRGB" or an "[/Indexed ...]" array
    QByteArray decode;        // a /Decode array, or empty
    QByteArray filter;        // "/FlateDecode", "/DCTDecode" or "/CCITTFaxDecode"
    QByteArray decodeParms;   // the filter's /DecodeParms dictionary, or empty
    QByteArray data;

    bool isNull() const { return data.isEmpty(); }
};

// How a page that is neither bitonal nor a palette goes in.
enum class Coding {
    AsPrinters,   // as a JPEG, as printers are sent photographs and grey scans
    Lossless,     // Flate-compressed, every pixel kept (a fax page under coloured annotations)
};

// Codes a page without loss where the page is bitonal or a palette (a black-and-white
// page stays 1 bit per pixel, Flate-compressed), and otherwise as coding says.
PdfImage codePdfImage(const QImage &page, Coding coding = Coding::AsPrinters);

// Writes a PDF of pages that each show one picture: the document a printer driver makes
// of scanned pages, without a painter in between. Pages are written as they come, so
// only the page at hand (and the last megabyte of the file) is held. The file replaces its target only when finished and
// every byte of it is written; a failure (a full disk) leaves the target as it was and
// gives the system's reason.
class PdfImagePages {
public:
    explicit PdfImagePages(const QString &path);
    ~PdfImagePages();

    Status open();
    // A page of paperPoints (PostScript points) with the picture drawn into placePoints,
    // measured from the paper's top-left corner.
    Status addPage(const QSizeF &paperPoints, const PdfImage &image, const QRectF &placePoints);
    // Writes the page tree and cross-reference table and puts the file in place.
    Status finish();

private:
    int newObject();
    void beginObject(int number);
    // Nothing more is written after a failure; the first one is kept. What is written
    // waits in a buffer until there is enough of it, or the file is finished.
    void write(const QByteArray &bytes);
    void flush();

    imaging::FileReplacement m_file;
    QList<qint64> m_offsets;   // of each object, by its number less one
    QList<int> m_pages;
    QByteArray m_buffer;
    qint64 m_written = 0;
    Status m_failure;
};

} // namespace print
