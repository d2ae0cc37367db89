/*
 * Gives libtiff-only figures for a TIFF file to set the program's figures against. One pass
 * decodes every strip of every page. The other copies each page's raw strips and main tags to a
 * temporary file, with no decode or re-encode. Warnings and errors are silenced, and if either
 * pass cannot open its files the output is a single error line.
 */
#include "bench_reference.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <tiffio.h>

#include <cstdio>
#include <vector>

namespace {

// Discards each libtiff warning or error so that none is printed around the JSON line.
void quiet(const char *, const char *, va_list) {}

struct Times {
    int pages = 0;
    double decodeMs = -1;
    double rawCopyMs = -1;
};

// Returns the time in milliseconds, or -1 when the file cannot be opened. The number of pages read
// is written to the pages argument.
double decodeAll(const QByteArray &name, int &pages)
{
    QElapsedTimer clock;
    clock.start();
    TIFF *in = TIFFOpen(name.constData(), "r");
    if (!in)
        return -1;
    std::vector<unsigned char> strip;
    pages = 0;
    do {
        ++pages;
        // The buffer is resized for each page because pages can differ in strip size. The decoded
        // data is not used, since only the time matters.
        strip.resize(size_t(TIFFStripSize(in)));
        for (tstrip_t s = 0; s < TIFFNumberOfStrips(in); ++s)
            TIFFReadEncodedStrip(in, s, strip.data(), tmsize_t(strip.size()));
    } while (TIFFReadDirectory(in));
    TIFFClose(in);
    return clock.nsecsElapsed() / 1e6;
}

double rawCopy(const QByteArray &name, const QByteArray &target)
{
    QElapsedTimer clock;
    clock.start();
    TIFF *in = TIFFOpen(name.constData(), "r");
    TIFF *out = TIFFOpen(target.constData(), "w");
    if (!in || !out)
        return -1;
    std::vector<unsigned char> buffer;
    do {
        uint32_t w = 0, h = 0, rows = 0;
        uint16_t bits = 1, spp = 1, compression = 1, photometric = 0;
        TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(in, TIFFTAG_IMAGELENGTH, &h);
        // The Defaulted reads fill in libtiff's default for a tag the page lacks. The plain reads
        // for width and height keep 0 when those tags are missing.
        TIFFGetFieldDefaulted(in, TIFFTAG_ROWSPERSTRIP, &rows);
        TIFFGetFieldDefaulted(in, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetFieldDefaulted(in, TIFFTAG_SAMPLESPERPIXEL, &spp);
        TIFFGetFieldDefaulted(in, TIFFTAG_COMPRESSION, &compression);
        TIFFGetFieldDefaulted(in, TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFSetField(out, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(out, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, rows);
        TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, bits);
        TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, spp);
        TIFFSetField(out, TIFFTAG_COMPRESSION, compression);
        TIFFSetField(out, TIFFTAG_PHOTOMETRIC, photometric);
        for (tstrip_t s = 0; s < TIFFNumberOfStrips(in); ++s) {
            const tmsize_t size = TIFFRawStripSize(in, s);
            // At least one byte is allocated so that data() points somewhere even when a strip's
            // size is 0.
            buffer.resize(size_t(size > 0 ? size : 1));
            const tmsize_t read = TIFFReadRawStrip(in, s, buffer.data(), size);
            // Writes the byte count actually read, which may be fewer than were asked for.
            TIFFWriteRawStrip(out, s, buffer.data(), read);
        }
        // Closes the output page before the next input directory is read.
        TIFFWriteDirectory(out);
    } while (TIFFReadDirectory(in));
    TIFFClose(in);
    TIFFClose(out);
    return clock.nsecsElapsed() / 1e6;
}

} // namespace

int runReferenceBench(const QString &file)
{
    // The handlers are installed before either pass opens the file.
    TIFFSetWarningHandler(quiet);
    TIFFSetErrorHandler(quiet);
    QTemporaryDir folder;
    const QByteArray name = QFile::encodeName(file);
    int pages = 0;
    const double decodeMs = decodeAll(name, pages);
    const double copyMs = rawCopy(name, QFile::encodeName(folder.filePath(QStringLiteral("copy.tif"))));
    if (decodeMs < 0 || copyMs < 0) {
        std::printf("{\"error\": \"libtiff cannot read the file\"}\n");
        return 1;
    }
    // The times are printed to one decimal place.
    std::printf("{\"pages\": %d, \"decode_ms\": %.1f, \"raw_copy_ms\": %.1f}\n", pages, decodeMs, copyMs);
    return 0;
}
