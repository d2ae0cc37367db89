#include "platform/codec/JpegWriter.h"

#include "platform/codec/Conversions.h"
#include "platform/codec/IccProfiles.h"
#include "platform/codec/JpegErrors.h"
#include "platform/codec/JpegQuality.h"

#include <algorithm>
#include <cstdio>
#include <csetjmp>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace imaging::formats::jpeg {
namespace {

// Annex K.2 of the JPEG standard, in natural order: the chrominance table libjpeg scales
// by quality (libjpeg 6b exports no copy of it).
constexpr unsigned int kStdChrominance[DCTSIZE2] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99, 99, 99,
    47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Everything the compressor needs, prepared before it starts, so that the function
// holding the setjmp owns no C++ object a longjmp could skip.
struct Job {
    int width = 0;
    int height = 0;
    bool grey = false;
    const unsigned char *pixels = nullptr;   // rows packed as libjpeg reads them, or
    int stride = 0;
    // rows made one band at a time, from the page itself: null when the band cannot be made
    const unsigned char *(*rowAt)(void *context, int y) = nullptr;
    void *rowContext = nullptr;
    int lumaQuality = 90;
    int chromaQuality = 86;
    bool progressive = false;
    int hSampling = 2;
    int vSampling = 2;
    bool jfif = true;
    int densityUnit = 0;
    int densityX = 1;
    int densityY = 1;
    const QByteArray *iccProfile = nullptr;   // stored in APP2 segments when not empty
};

bool compress(const Job &job, unsigned char **output, unsigned long *outputSize, char *message)
{
    jpeg_compress_struct info;
    ErrorManager errors;
    info.err = useErrorManager(errors);
    if (setjmp(errors.jump)) {
        std::snprintf(message, JMSG_LENGTH_MAX, "%s", errors.message);
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, output, outputSize);
    info.image_width = JDIMENSION(job.width);
    info.image_height = JDIMENSION(job.height);
    info.input_components = job.grey ? 1 : 3;
    info.in_color_space = job.grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, job.lumaQuality, TRUE);
    if (!job.grey) {
        jpeg_add_quant_table(&info, 1, kStdChrominance, jpeg_quality_scaling(job.chromaQuality), TRUE);
        info.comp_info[0].h_samp_factor = job.hSampling;
        info.comp_info[0].v_samp_factor = job.vSampling;
        info.comp_info[1].h_samp_factor = info.comp_info[1].v_samp_factor = 1;
        info.comp_info[2].h_samp_factor = info.comp_info[2].v_samp_factor = 1;
    }
    if (job.progressive)
        jpeg_simple_progression(&info);
    info.write_JFIF_header = job.jfif ? TRUE : FALSE;
    info.density_unit = UINT8(job.densityUnit);
    info.X_density = UINT16(job.densityX);
    info.Y_density = UINT16(job.densityY);
    jpeg_start_compress(&info, TRUE);
    // libjpeg splits a profile over as many segments as it needs (at most 65,519 bytes each).
    if (job.iccProfile && !job.iccProfile->isEmpty())
        jpeg_write_icc_profile(&info, reinterpret_cast<const JOCTET *>(job.iccProfile->constData()),
                               unsigned(job.iccProfile->size()));
    while (info.next_scanline < info.image_height) {
        const unsigned char *pixels = job.rowAt ? job.rowAt(job.rowContext, int(info.next_scanline))
                                                : job.pixels + std::size_t(info.next_scanline) * job.stride;
        if (!pixels) {
            std::snprintf(message, JMSG_LENGTH_MAX, "%s", "there is not enough memory for it");
            jpeg_destroy_compress(&info);
            return false;
        }
        JSAMPROW row = const_cast<JSAMPROW>(pixels);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

// The job for pixels already in libjpeg's layout (one byte a pixel for grey, three for RGB).
Job jobFor(const QImage &pixels, const SaveOptions &options)
{
    Job job;
    job.grey = pixels.format() == QImage::Format_Grayscale8;
    job.width = pixels.width();
    job.height = pixels.height();
    job.pixels = pixels.constBits();
    job.stride = int(pixels.bytesPerLine());
    job.lumaQuality = jpegQualityFromFactor(options.jpegLuminance);
    job.chromaQuality = jpegQualityFromFactor(options.jpegChrominance);
    job.progressive = options.jpegProgressive;
    const Sampling sampling = lumaSampling(options);
    job.hSampling = sampling.horizontal;
    job.vSampling = sampling.vertical;
    return job;
}

// The page's rows in libjpeg's layout, converted a band at a time as the compressor asks
// for them: a large page is never copied whole.
class BandedRows {
public:
    BandedRows(const QImage &page, bool grey) : m_page(page), m_grey(grey) {}

    static const unsigned char *rowAt(void *context, int y) { return static_cast<BandedRows *>(context)->row(y); }

private:
    static constexpr int kBandRows = 32;

    const unsigned char *row(int y)
    {
        if (m_band.isNull() || y < m_top || y >= m_top + m_band.height()) {
            m_top = y;
            const int rows = std::min(kBandRows, m_page.height() - y);
            QImage band(m_page.constScanLine(y), m_page.width(), rows, m_page.bytesPerLine(), m_page.format());
            band.setColorTable(m_page.colorTable());
            m_band = m_grey ? convert::toGray8(band) : convert::toRgb32(band).convertToFormat(QImage::Format_RGB888);
            if (m_band.isNull())
                return nullptr;
        }
        return m_band.constScanLine(y - m_top);
    }

    const QImage &m_page;
    const bool m_grey;
    QImage m_band;
    int m_top = 0;
};

Result<QByteArray> run(const Job &job, const char *what)
{
    // Pages may be 65,535 pixels a side; libjpeg's own words for the few beyond its
    // 65,500 would say nothing of the page.
    if (job.width > JPEG_MAX_DIMENSION || job.height > JPEG_MAX_DIMENSION)
        return Result<QByteArray>::failure(QStringLiteral("Cannot write the %1: JPEG holds at most %2 pixels a side, and the page is %3 x %4.")
                                               .arg(QLatin1String(what))
                                               .arg(JPEG_MAX_DIMENSION)
                                               .arg(job.width)
                                               .arg(job.height));
    unsigned char *output = nullptr;
    unsigned long outputSize = 0;
    char message[JMSG_LENGTH_MAX] = {};
    const bool ok = compress(job, &output, &outputSize, message);
    QByteArray bytes;
    if (ok && output)
        bytes = QByteArray(reinterpret_cast<const char *>(output), qsizetype(outputSize));
    std::free(output);
    if (!ok)
        return Result<QByteArray>::failure(QStringLiteral("Cannot write the %1: %2.").arg(QLatin1String(what), QString::fromLocal8Bit(message)));
    return bytes;
}

} // namespace

Sampling lumaSampling(const SaveOptions &options)
{
    switch (options.jpegSubsampling) {
    case 0: return {1, 1};
    case 1: return {2, 1};
    case 3: return {1, 2};
    default: return {2, 2};
    }
}

bool codedAsGrey(const Raster &raster, const SaveOptions &options)
{
    const QImage &image = raster.image;
    switch (image.format()) {
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
        return true;
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8: {
        // A 1-bit page without a table of its own is black and white.
        const QList<QRgb> table = image.colorTable();
        return options.jpegGrayscale || std::all_of(table.begin(), table.end(), [](QRgb c) { return qIsGray(c); });
    }
    default:
        return options.jpegGrayscale;
    }
}

Result<QByteArray> encode(const Raster &raster, const SaveOptions &options)
{
    const bool grey = codedAsGrey(raster, options);
    if (raster.image.isNull())
        return Result<QByteArray>::failure(QStringLiteral("Not enough memory to write the JPEG file."));
    // libjpeg reads packed rows of one byte (grey) or three bytes (RGB) a pixel, made from
    // the page as they are written.
    BandedRows rows(raster.image, grey);
    Job job = jobFor(raster.image, options);
    job.grey = grey;
    job.pixels = nullptr;
    job.rowAt = &BandedRows::rowAt;
    job.rowContext = &rows;
    if (raster.resolutionX > 0 && raster.resolutionY > 0) {
        job.densityUnit = raster.resolutionUnit == 2 ? 1 : raster.resolutionUnit == 3 ? 2 : 0;
        job.densityX = std::clamp(int(std::lround(raster.resolutionX)), 1, 65535);
        job.densityY = std::clamp(int(std::lround(raster.resolutionY)), 1, 65535);
    }
    const QByteArray profile = icc::fitting(raster.iccProfile, grey);
    job.iccProfile = &profile;
    return run(job, "JPEG file");
}

Result<QByteArray> encodeStrip(const QImage &pixels, const SaveOptions &options)
{
    Job job = jobFor(pixels, options);
    job.jfif = false;
    // TIFF allows baseline JPEG only; libtiff warns every reader of progressive strips.
    job.progressive = false;
    return run(job, "JPEG data of the TIFF page");
}

} // namespace imaging::formats::jpeg
