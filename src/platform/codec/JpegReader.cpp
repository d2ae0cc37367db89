#include "platform/codec/JpegReader.h"

#include "platform/base/Raster.h"
#include "platform/codec/JpegErrors.h"

#include <QSysInfo>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace imaging::formats::jpeg {
namespace {

// libjpeg's colour output in the byte order of QImage::Format_RGB32 (alpha set to 0xFF).
constexpr J_COLOR_SPACE kRgb32 = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRA : JCS_EXT_ARGB;

// libjpeg jumps out of its calls on an error: each step below holds its own setjmp and no
// C++ object, and everything C++ lives outside them.
struct Decompressor {
    jpeg_decompress_struct info;
    ErrorManager errors;
    bool created = false;
    JDIMENSION rowsRead = 0;

    // Warnings (corrupt data that still decodes, data cut short) are not printed; the
    // caller tells a damaged file by its markers.
    Decompressor() { info.err = useErrorManager(errors); }
    ~Decompressor()
    {
        if (created)
            jpeg_destroy_decompress(&info);
    }
    Decompressor(const Decompressor &) = delete;
    Decompressor &operator=(const Decompressor &) = delete;
};

bool readHeader(Decompressor &d, const unsigned char *data, unsigned long size)
{
    if (setjmp(d.errors.jump))
        return false;
    jpeg_create_decompress(&d.info);
    d.created = true;
    jpeg_mem_src(&d.info, data, size);
    jpeg_read_header(&d.info, TRUE);
    return true;
}

bool prepareOutput(Decompressor &d, J_COLOR_SPACE space, unsigned int scaleDenominator)
{
    if (setjmp(d.errors.jump))
        return false;
    d.info.out_color_space = space;
    d.info.scale_num = 1;
    d.info.scale_denom = scaleDenominator;
    // A thumbnail needs neither the accurate transform nor smooth chroma upsampling.
    if (scaleDenominator > 1) {
        d.info.dct_method = JDCT_IFAST;
        d.info.do_fancy_upsampling = FALSE;
    }
    jpeg_calc_output_dimensions(&d.info);
    return true;
}

// Reads every row into rows; true once they are all read (an error while finishing after
// that leaves a whole picture).
bool readRows(Decompressor &d, JSAMPROW *rows)
{
    if (setjmp(d.errors.jump))
        return d.rowsRead == d.info.output_height && d.info.output_height > 0;
    jpeg_start_decompress(&d.info);
    while (d.info.output_scanline < d.info.output_height) {
        const JDIMENSION read = jpeg_read_scanlines(&d.info, rows + d.info.output_scanline,
                                                    d.info.output_height - d.info.output_scanline);
        if (read == 0)
            break;
        d.rowsRead = d.info.output_scanline;
    }
    if (d.rowsRead == d.info.output_height)
        jpeg_finish_decompress(&d.info);
    return d.rowsRead == d.info.output_height;
}

// Reads rows [first, last) into rows, passing over the rows above (their data is decoded,
// their pixels are not); true once they are all read.
bool readBand(Decompressor &d, JSAMPROW *rows, JDIMENSION first, JDIMENSION last)
{
    if (setjmp(d.errors.jump))
        return d.rowsRead == last && last == d.info.output_height;
    jpeg_start_decompress(&d.info);
    if (first > 0 && jpeg_skip_scanlines(&d.info, first) != first)
        return false;
    while (d.info.output_scanline < last) {
        if (jpeg_read_scanlines(&d.info, rows + d.info.output_scanline, last - d.info.output_scanline) == 0)
            break;
        d.rowsRead = d.info.output_scanline;
    }
    if (d.rowsRead != last)
        return false;
    if (last == d.info.output_height)
        jpeg_finish_decompress(&d.info);
    else
        jpeg_abort_decompress(&d.info);
    return true;
}

// A large picture of one scan is decoded by several threads, each a band of rows. A band
// below the first must still decode the data of every row above it, so the upper bands
// are the taller: with that data a third or more of the work, these splits end the bands
// about together.
constexpr qint64 kBandsFromPixels = 4'000'000;
const std::vector<double> &bandEnds(int bands)
{
    static const std::vector<double> two = {0.62, 1.0};
    static const std::vector<double> three = {0.5, 0.81, 1.0};
    static const std::vector<double> one = {1.0};
    return bands == 3 ? three : bands == 2 ? two : one;
}

// The lower bands decode the data above them once more: that costs a third more work in
// all, which pays only when cores are idle. On a machine already busy the picture is
// decoded in one band.
int bandsFor(const jpeg_decompress_struct &info, int asked)
{
    if (info.scale_denom != 1 || jpeg_has_multiple_scans(const_cast<j_decompress_ptr>(&info))
        || qint64(info.output_width) * info.output_height < kBandsFromPixels)
        return 1;
    if (asked > 0)
        return std::clamp(asked, 1, 3);
    double load = 0;
    const double idleCores = ::getloadavg(&load, 1) == 1 ? QThread::idealThreadCount() - load : 0;
    return std::clamp(int(idleCores), 1, 3);
}

// The largest of 1, 2, 4 and 8 that divides the picture to no less than the size it is
// shown at in box.
unsigned int scaleFor(QSize full, QSize box)
{
    if (!box.isValid() || box.isEmpty() || (full.width() <= box.width() && full.height() <= box.height()))
        return 1;
    const QSize shown = full.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    for (unsigned int denominator : {8u, 4u, 2u}) {
        const qint64 width = (full.width() + denominator - 1) / denominator;
        const qint64 height = (full.height() + denominator - 1) / denominator;
        if (width >= shown.width() && height >= shown.height())
            return denominator;
    }
    return 1;
}

Status failure(const Decompressor &d)
{
    return Status::failure(QString::fromLocal8Bit(d.errors.message[0] ? d.errors.message : "the data cannot be decoded"));
}

} // namespace

QSize decodedSize(QSize fullSize, QSize box)
{
    const int denominator = int(scaleFor(fullSize, box));
    return QSize((fullSize.width() + denominator - 1) / denominator, (fullSize.height() + denominator - 1) / denominator);
}

std::optional<Result<DecodedJpeg>> decode(const QByteArray &bytes, QSize reduceTo, int bands)
{
    Decompressor d;
    if (!readHeader(d, reinterpret_cast<const unsigned char *>(bytes.constData()), static_cast<unsigned long>(bytes.size())))
        return Result<DecodedJpeg>(failure(d));
    const bool grey = d.info.jpeg_color_space == JCS_GRAYSCALE && d.info.num_components == 1;
    const bool colour = (d.info.jpeg_color_space == JCS_YCbCr || d.info.jpeg_color_space == JCS_RGB)
        && d.info.num_components == 3;
    if (!grey && !colour)
        return std::nullopt;
    DecodedJpeg decoded;
    decoded.fullSize = QSize(int(d.info.image_width), int(d.info.image_height));
    if (!prepareOutput(d, grey ? JCS_GRAYSCALE : kRgb32, scaleFor(decoded.fullSize, reduceTo)))
        return Result<DecodedJpeg>(failure(d));
    decoded.image = newPageImage(QSize(int(d.info.output_width), int(d.info.output_height)),
                                 grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    if (decoded.image.isNull())
        return Result<DecodedJpeg>(Status::failure(QStringLiteral("there is not enough memory for its %1 x %2 pixels")
                                                       .arg(decoded.fullSize.width())
                                                       .arg(decoded.fullSize.height())));
    std::vector<JSAMPROW> rows(size_t(decoded.image.height()));
    for (int y = 0; y < decoded.image.height(); ++y)
        rows[size_t(y)] = decoded.image.scanLine(y);
    bands = bandsFor(d.info, bands);
    if (bands == 1) {
        if (!readRows(d, rows.data()))
            return Result<DecodedJpeg>(failure(d));
        return Result<DecodedJpeg>(std::move(decoded));
    }
    // Each further band has a decompressor of its own, set up as the first.
    std::vector<std::unique_ptr<Decompressor>> others;
    for (int band = 1; band < bands; ++band) {
        auto other = std::make_unique<Decompressor>();
        if (!readHeader(*other, reinterpret_cast<const unsigned char *>(bytes.constData()), static_cast<unsigned long>(bytes.size()))
            || !prepareOutput(*other, d.info.out_color_space, 1))
            return Result<DecodedJpeg>(failure(*other));
        others.push_back(std::move(other));
    }
    const JDIMENSION height = d.info.output_height;
    const JDIMENSION rowsPerMcu = JDIMENSION(std::max(1, d.info.max_v_samp_factor) * DCTSIZE);
    std::vector<JDIMENSION> ends;
    for (const double end : bandEnds(bands))
        ends.push_back(std::min(height, JDIMENSION(end * height) / rowsPerMcu * rowsPerMcu + (end >= 1.0 ? height : 0)));
    std::vector<char> done(size_t(bands), 0);
    std::vector<std::thread> threads;
    for (int band = 1; band < bands; ++band)
        threads.emplace_back([&, band] {
            done[size_t(band)] = readBand(*others[size_t(band - 1)], rows.data(), ends[size_t(band - 1)], ends[size_t(band)]);
        });
    done[0] = readBand(d, rows.data(), 0, ends[0]);
    for (std::thread &thread : threads)
        thread.join();
    for (int band = 0; band < bands; ++band) {
        if (!done[size_t(band)])
            return Result<DecodedJpeg>(failure(band == 0 ? d : *others[size_t(band - 1)]));
    }
    return Result<DecodedJpeg>(std::move(decoded));
}

} // namespace imaging::formats::jpeg
