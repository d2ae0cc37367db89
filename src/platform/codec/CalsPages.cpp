/*
 * Writes a 1-bit page as a CALS raster file: a 2048-byte header of 128-byte text records, followed
 * by a Group 4 fax stream. It also reads such a file back into a page. Both directions use
 * libtiff's G4 coder through a scratch TIFF of one strip. encode lets libtiff compress the rows
 * and copies out the raw strip, while decode stores the file's data as the raw strip and asks
 * libtiff to decompress it. scratchTiff does the step both share: it makes the file, writes the
 * tags and the strip, closes it, and reopens it for reading. When decoding, the width, height and
 * density come from the caller rather than the header.
 */
#include "platform/codec/CalsPages.h"

#include "platform/codec/TiffHandle.h"

#include <QFile>
#include <QTemporaryFile>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace imaging::formats::cals {
namespace {

// The fixed size of the header in front of the G4 data.
constexpr int kHeaderBytes = 2048;
// Each header record is padded or cut to this many bytes.
constexpr int kRecordBytes = 128;

// libtiff codes and decodes G4 through a file: a scratch TIFF of one strip holds the stream.
// It is written through the descriptor that made it (readable by its owner alone), and read
// back through a name that reaches that very file, whatever another user does with its name.
struct ScratchTiff {
    // QTemporaryFile removes the file when the ScratchTiff is destroyed, so the returned handle
    // must not outlive it.
    QTemporaryFile file;
    bool open() { return file.open(); }
    QString path() const { return file.fileName(); }
    QString ownName() const { return QStringLiteral("/proc/self/fd/%1").arg(file.handle()); }
};

void setG4Tags(TIFF *tif, int width, int height)
{
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, quint32(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, quint32(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, quint16(1));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, quint16(1));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, quint16(COMPRESSION_CCITTFAX4));
    // CALS data is ink on white: a set bit is black.
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, quint16(PHOTOMETRIC_MINISWHITE));
    // Most significant bit first, the same bit order as QImage::Format_Mono scan lines, so rows
    // are copied as bytes.
    TIFFSetField(tif, TIFFTAG_FILLORDER, quint16(FILLORDER_MSB2LSB));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, quint16(PLANARCONFIG_CONTIG));
    // One strip: a G4 stream cannot be split between strips.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, quint32(height));
}

QByteArray record(const QByteArray &text)
{
    // Pads with spaces or truncates, so every record is exactly 128 bytes.
    return text.leftJustified(kRecordBytes, ' ', true);
}

// Eleven records (1408 bytes), padded with spaces to 2048.
QByteArray header(int width, int height, int density)
{
    QByteArray h;
    for (const char *name : {"srcdocid", "dstdocid", "txtfilid", "figid", "srcgph", "doccls"})
        h += record(QByteArray(name) + ": NONE");
    h += record("rtype: 1");
    h += record("rorient: 000,270");
    // Six digits each: 1700 x 2200 becomes "rpelcnt: 001700,002200".
    h += record(QByteArray("rpelcnt: ") + QByteArray::number(width).rightJustified(6, '0') + ','
                + QByteArray::number(height).rightJustified(6, '0'));
    // A density of 200 becomes "rdensty: 0200".
    h += record("rdensty: " + QByteArray::number(density).rightJustified(4, '0'));
    h += record("notes: NONE");
    return h.leftJustified(kHeaderBytes, ' ');
}

int densityOf(const Raster &page)
{
    // A page with no resolution is written at 200.
    if (page.resolutionX <= 0)
        return 200;
    // Unit 3 means per centimetre: 118.11 per cm times 2.54 rounds to 300. Otherwise the value is
    // taken as dots per inch.
    const double dpi = page.resolutionUnit == 3 ? page.resolutionX * 2.54 : page.resolutionX;
    // Clamped so that the value fits the four digits of the density record.
    return std::clamp(int(std::lround(dpi)), 1, 9999);
}

Status failure(const QString &what, const tiff::TiffHandle &tif)
{
    // libtiff says only that a write failed; the system says why (a full disk).
    const QString detail = tif.writeErrno() != 0 ? QString::fromLocal8Bit(std::strerror(tif.writeErrno())) : tif.error();
    // Produces "what: detail." when a detail is known, and "what." otherwise.
    return Status::failure(detail.isEmpty() ? what + QLatin1Char('.') : QStringLiteral("%1: %2.").arg(what, detail));
}

// A one-strip G4 TIFF of width x height in scratch whose strip fill() writes, opened
// again for reading. A null handle on failure, and *failed says why.
tiff::TiffHandle scratchTiff(ScratchTiff &scratch, int width, int height, const std::function<bool(TIFF *)> &fill,
                             const QString &cannot, Status *failed)
{
    // With no scratch file, nothing else is tried.
    if (!scratch.open()) {
        *failed = Status::failure(cannot + QStringLiteral(": no scratch file can be made."));
        return {};
    }
    {
        // Writes through the descriptor QTemporaryFile already holds open.
        tiff::TiffHandle tif = tiff::TiffHandle::writeInto(scratch.file.handle(), scratch.path());
        if (!tif) {
            *failed = failure(cannot, tif);
            return {};
        }
        setG4Tags(tif.get(), width, height);
        // The strip is complete only once close succeeds, so a failure in either step fails the
        // whole call.
        if (!fill(tif.get()) || !tif.close()) {
            *failed = failure(cannot, tif);
            return {};
        }
    }
    // This name refers to the process's own open descriptor.
    tiff::TiffHandle tif = tiff::TiffHandle::openForReading(scratch.ownName());
    if (!tif)   // a system without /proc: the scratch file's name, in the user's own place
        tif = tiff::TiffHandle::openForReading(scratch.path());
    if (!tif)
        *failed = failure(cannot, tif);
    return tif;
}

} // namespace

Result<QByteArray> encode(const Raster &mono)
{
    const QImage &image = mono.image;
    // Only two-colour Format_Mono pages are accepted. Other pages must be converted by the caller.
    if (image.format() != QImage::Format_Mono || image.colorCount() != 2)
        return Result<QByteArray>::failure(QStringLiteral("Cannot write the CALS file: the page is not black and white."));
    // When colour 1 is the darker one, set bits are already ink. Otherwise every byte is inverted,
    // because PHOTOMETRIC_MINISWHITE treats a set bit as black.
    const bool inkIsOne = qGray(image.color(1)) < qGray(image.color(0));
    const QString cannot = QStringLiteral("Cannot write the CALS file");
    // Only the bytes that hold pixels are copied; QImage pads each scan line to 32 bits.
    const int rowBytes = (image.width() + 7) / 8;
    auto writeRows = [&](TIFF *tif) {
        std::vector<uchar> row(static_cast<size_t>(rowBytes));
        for (int y = 0; y < image.height(); ++y) {
            std::memcpy(row.data(), image.constScanLine(y), size_t(rowBytes));
            if (!inkIsOne) {
                for (uchar &b : row)
                    b = uchar(~b);
            }
            // TIFFWriteScanline returns -1 on error, which fails the fill.
            if (TIFFWriteScanline(tif, row.data(), quint32(y), 0) < 0)
                return false;
        }
        return true;
    };
    ScratchTiff scratch;
    Status failed;
    tiff::TiffHandle tif = scratchTiff(scratch, image.width(), image.height(), writeRows, cannot, &failed);
    if (!tif)
        return failed;
    // The size of the compressed G4 strip, which becomes the CALS data.
    const tmsize_t size = TIFFRawStripSize(tif.get(), 0);
    if (size <= 0)
        return failure(cannot, tif);
    QByteArray file = header(image.width(), image.height(), densityOf(mono));
    const qsizetype start = file.size();
    file.resize(start + size);
    // The whole raw strip must be read, or the write fails.
    if (TIFFReadRawStrip(tif.get(), 0, file.data() + start, size) != size)
        return failure(cannot, tif);
    return file;
}

// The CALS header is not parsed here: width, height and density are the caller's, and the G4 data
// is decoded to that size.
Result<Raster> decode(const QByteArray &file, int width, int height, int density, const QString &what)
{
    const QString &cannot = what;
    // There must be at least one byte after the 2048-byte header.
    if (file.size() <= kHeaderBytes)
        return Result<Raster>::failure(cannot + QStringLiteral(": it holds no image data."));
    QByteArray data = file.mid(kHeaderBytes);
    auto writeData = [&](TIFF *tif) { return TIFFWriteRawStrip(tif, 0, data.data(), data.size()) >= 0; };
    ScratchTiff scratch;
    Status failed;
    // The tags written here (the caller's width and height) decide how libtiff decodes the stream.
    tiff::TiffHandle tif = scratchTiff(scratch, width, height, writeData, cannot, &failed);
    if (!tif)
        return failed;
    Raster page;
    page.image = QImage(width, height, QImage::Format_Mono);
    if (page.image.isNull())
        return Result<Raster>::failure(cannot + QStringLiteral(": not enough memory for its page."));
    // Index 1 is black, matching the set-bit-is-black data libtiff returns for MINISWHITE.
    page.image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    const int rowBytes = (width + 7) / 8;
    // The whole page, unpadded. It is allocated inside try so that a huge page fails with a
    // message rather than an exception.
    const tmsize_t stripBytes = tmsize_t(rowBytes) * height;
    std::vector<uchar> strip;
    try {
        strip.resize(size_t(stripBytes));
    } catch (const std::bad_alloc &) {
        return Result<Raster>::failure(cannot + QStringLiteral(": not enough memory for its page."));
    }
    // Anything short of a full strip, a libtiff error, or data reported as cut short counts as
    // damage.
    if (TIFFReadEncodedStrip(tif.get(), 0, strip.data(), stripBytes) != stripBytes || !tif.error().isEmpty()
        || !tif.dataCutShort().isEmpty())
        return Result<Raster>::failure(cannot + QStringLiteral(": the file is damaged or truncated."));
    // Copies each unpadded row into the image's padded scan line.
    for (int y = 0; y < height; ++y)
        std::memcpy(page.image.scanLine(y), strip.data() + size_t(y) * rowBytes, size_t(rowBytes));
    page.bitsPerPixel = 1;
    // Unit 2 means per inch. A density of 0 or less leaves the resolution unset.
    if (density > 0) {
        page.resolutionUnit = 2;
        page.resolutionX = page.resolutionY = density;
    }
    return page;
}

} // namespace imaging::formats::cals
