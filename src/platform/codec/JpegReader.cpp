#include "platform/codec/JpegReader.h"

#include "platform/base/Raster.h"
#include "platform/codec/JpegErrors.h"

#include <QSysInfo>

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

std::optional<Result<DecodedJpeg>> decode(const QByteArray &bytes, QSize reduceTo)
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
    if (!readRows(d, rows.data()))
        return Result<DecodedJpeg>(failure(d));
    return Result<DecodedJpeg>(std::move(decoded));
}

} // namespace imaging::formats::jpeg
