/*
 * Turns CIELab TIFF pages into sRGB images. decode allocates the page and builds one RowConverter,
 * which holds the page's white (from the WhitePoint tag, or D50), a matrix that adapts that white
 * to D65 and maps XYZ to linear sRGB, and the shared sRGB curve table. decodeStrips or decodeTiles
 * then gathers each row's three samples side by side, interleaving separate planes first, and
 * hands the row to the converter. A row or tile size that is impossible, and a read that fails,
 * each end the decode with a failure.
 */
#include "platform/codec/TiffLab.h"

#include "platform/base/Raster.h"
#include "platform/codec/ImageCodec.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace imaging::tiff::lab {
namespace {

using Matrix = std::array<std::array<double, 3>, 3>;
using Vector = std::array<double, 3>;

Matrix times(const Matrix &a, const Matrix &b)
{
    Matrix m{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k)
                m[r][c] += a[r][k] * b[k][c];
    return m;
}

// Matrix times column vector, each output entry the dot product of one row of a with v.
Vector times(const Matrix &a, const Vector &v)
{
    Vector out{};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            out[r] += a[r][k] * v[k];
    return out;
}

// The ICC profile connection space's D50, and sRGB's D65, as XYZ with Y = 1.
constexpr Vector kD50{0.9642, 1.0, 0.8249};
constexpr Vector kD65{0.95047, 1.0, 1.08883};

// Bradford's cone-response matrix and its inverse; kXyzToLinearSrgb is sRGB's XYZ-to-linear-RGB
// matrix for a D65 white.
constexpr Matrix kBradford{{{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};
constexpr Matrix kBradfordInverse{{{0.9869929, -0.1470543, 0.1599627}, {0.4323053, 0.5183603, 0.0492912},
                                   {-0.0085287, 0.0400428, 0.9684867}}};
constexpr Matrix kXyzToLinearSrgb{{{3.2404542, -1.5371385, -0.4985314}, {-0.9692660, 1.8760108, 0.0415560},
                                   {0.0556434, -0.2040259, 1.0572252}}};

// The page's white: the WhitePoint tag's chromaticity, or D50.
Vector whiteOf(TIFF *tif)
{
    float *chromaticity = nullptr;
    // Chromaticity (x, y) becomes XYZ with Y = 1 as X = x/y, Z = (1-x-y)/y; for x 0.3127, y 0.3290
    // that gives about (0.9505, 1, 1.0891). The guard keeps y from dividing by zero and Z from
    // turning negative.
    if (TIFFGetField(tif, TIFFTAG_WHITEPOINT, &chromaticity) && chromaticity) {
        const double x = chromaticity[0];
        const double y = chromaticity[1];
        if (std::isfinite(x) && std::isfinite(y) && x > 0 && y > 0 && x + y < 1)
            return {x / y, 1.0, (1 - x - y) / y};
    }
    return kD50;
}

// XYZ relative to white, to linear sRGB: white adapted to D65 (Bradford), then sRGB's matrix.
Matrix toLinearSrgb(const Vector &white)
{
    // Cone responses of each white; scaling each cone by to/from maps the page's white onto D65's.
    // The product applies right to left: into cone space, scale, back to XYZ, then to linear sRGB.
    // For a D65 white the scale is the identity.
    const Vector from = times(kBradford, white);
    const Vector to = times(kBradford, kD65);
    Matrix scale{};
    for (int i = 0; i < 3; ++i)
        scale[i][i] = to[i] / from[i];
    return times(kXyzToLinearSrgb, times(kBradfordInverse, times(scale, kBradford)));
}

// sRGB's transfer curve, from linear light in 1/4095 steps to 8 bits.
const std::array<uchar, 4096> &encoded()
{
    // Built once, on first use. Entry i stands for linear light i/4095: entry 0 is 0, entry 4095
    // is 255, and values up to 0.0031308 take the straight 12.92 segment.
    static const std::array<uchar, 4096> table = [] {
        std::array<uchar, 4096> t{};
        for (size_t i = 0; i < t.size(); ++i) {
            const double linear = double(i) / double(t.size() - 1);
            const double v = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
            t[i] = uchar(std::lround(std::clamp(v, 0.0, 1.0) * 255));
        }
        return t;
    }();
    return table;
}

// CIE's inverse of the cube-root curve.
double fromCurve(double t)
{
    // Values above 6/29 are cubed, the rest follow the linear segment. t = 1 gives 1, so L* 100
    // maps to the white itself.
    constexpr double kDelta = 6.0 / 29.0;
    return t > kDelta ? t * t * t : 3 * kDelta * kDelta * (t - 4.0 / 29.0);
}

// Converts one row of Lab pixels, samples interleaved, to sRGB.
class RowConverter {
public:
    // m_white is declared before m_toSrgb, so it is set before toLinearSrgb reads it. m_curve
    // refers to the static table, which outlives every converter.
    RowConverter(TIFF *tif, bool wide)
        : m_white(whiteOf(tif)), m_toSrgb(toLinearSrgb(m_white)), m_curve(encoded()), m_wide(wide) {}

    void convert(const uchar *lab, QRgb *out, quint32 width) const
    {
        for (quint32 x = 0; x < width; ++x) {
            double l, a, b;
            // 16-bit samples: L* spread over 0..65535, a* and b* signed in 1/256 units. 8-bit
            // samples: L* over 0..255, a* and b* signed bytes taken as whole units.
            if (m_wide) {
                const auto *p = reinterpret_cast<const quint16 *>(lab) + 3 * x;
                l = p[0] * 100.0 / 65535.0;
                a = qint16(p[1]) / 256.0;
                b = qint16(p[2]) / 256.0;
            } else {
                const uchar *p = lab + 3 * x;
                l = p[0] * 100.0 / 255.0;
                a = qint8(p[1]);
                b = qint8(p[2]);
            }
            // For L* 100 with a* = b* = 0, fy = 1, xyz equals the white, linear comes out near (1,
            // 1, 1), and the pixel is 255, 255, 255.
            const double fy = (l + 16) / 116;
            const Vector xyz{m_white[0] * fromCurve(fy + a / 500), m_white[1] * fromCurve(fy),
                             m_white[2] * fromCurve(fy - b / 200)};
            const Vector linear = times(m_toSrgb, xyz);
            int channel[3];
            for (int c = 0; c < 3; ++c)
                channel[c] = m_curve[size_t(std::lround(std::clamp(linear[c], 0.0, 1.0) * 4095))];
            out[x] = qRgb(channel[0], channel[1], channel[2]);
        }
    }

private:
    Vector m_white;
    Matrix m_toSrgb;
    const std::array<uchar, 4096> &m_curve;
    bool m_wide;
};

const QString kDamaged = QStringLiteral("the image data is damaged or incomplete");
const QString kImpossibleSize = QStringLiteral("its rows have an impossible size");

// Copies the samples of one plane (one sample a pixel) into their place among three.
void interleavePlane(const uchar *plane, uchar *pixels, quint32 count, int sample, int bytes)
{
    for (quint32 x = 0; x < count; ++x)
        std::memcpy(pixels + (size_t(x) * 3 + size_t(sample)) * size_t(bytes), plane + size_t(x) * size_t(bytes), size_t(bytes));
}

// A page in strips: row by row, each row's three samples together or from three planes.
Status decodeStrips(TIFF *tif, const PageLayout &layout, const RowConverter &converter, QImage &page, int bytes)
{
    const bool planes = layout.planarConfig == PLANARCONFIG_SEPARATE;
    // A scanline must hold at least width × samples × bytes: three samples when they are stored
    // together, one for a single plane. For example, 1000 pixels of contiguous 16-bit Lab need
    // 6000 bytes.
    const qint64 scanline = qint64(TIFFScanlineSize64(tif));
    const qint64 needed = qint64(layout.width) * (planes ? 1 : 3) * bytes;
    if (scanline <= 0 || scanline < needed || scanline > kMaxDecodedBytes)
        return Status::failure(kImpossibleSize);
    std::vector<uchar> read(size_t(scanline), 0);
    // Used only for planar pages, where the three planes are gathered into it before conversion.
    std::vector<uchar> pixels(planes ? size_t(layout.width) * 3 * size_t(bytes) : 0);
    for (quint32 y = 0; y < layout.height; ++y) {
        if (!planes) {
            if (TIFFReadScanline(tif, read.data(), y, 0) < 0)
                return Status::failure(kDamaged);
        } else {
            // Each plane is read into the same buffer and copied into its own slot of pixels
            // before the next plane overwrites the buffer.
            for (int s = 0; s < 3; ++s) {
                if (TIFFReadScanline(tif, read.data(), y, tsample_t(s)) < 0)
                    return Status::failure(kDamaged);
                interleavePlane(read.data(), pixels.data(), layout.width, s, bytes);
            }
        }
        converter.convert(planes ? pixels.data() : read.data(), reinterpret_cast<QRgb *>(page.scanLine(int(y))), layout.width);
    }
    return {};
}

// A page in tiles: a band of tiles at a time, gathered into whole rows of pixels.
Status decodeTiles(TIFF *tif, const PageLayout &layout, const RowConverter &converter, QImage &page, int bytes)
{
    const bool planes = layout.planarConfig == PLANARCONFIG_SEPARATE;
    quint32 tileWidth = 0;
    quint32 tileLength = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength);
    const qint64 tileSize = qint64(TIFFTileSize64(tif));
    const int samplesInTile = planes ? 1 : 3;
    const qint64 pixelRow = qint64(layout.width) * 3 * bytes;
    // A tile must hold tileWidth × tileLength × samples × bytes, and the band of tileLength whole
    // rows must stay within kMaxDecodedBytes.
    if (tileWidth == 0 || tileLength == 0 || tileSize <= 0 || tileSize > kMaxDecodedBytes
        || tileSize < qint64(tileWidth) * tileLength * samplesInTile * bytes || pixelRow * tileLength > kMaxDecodedBytes)
        return Status::failure(kImpossibleSize);
    std::vector<uchar> tile(size_t(tileSize), 0);
    std::vector<uchar> band(size_t(pixelRow) * tileLength, 0);
    const size_t tileRowBytes = size_t(tileWidth) * size_t(samplesInTile) * size_t(bytes);
    for (quint32 top = 0; top < layout.height; top += tileLength) {
        // The last band can be shorter; with height 100 and tileLength 64, the second band has 36
        // rows.
        const quint32 rows = std::min(tileLength, layout.height - top);
        for (quint32 left = 0; left < layout.width; left += tileWidth) {
            // Tiles on the right edge are clipped to the image, but rows inside a tile still lie
            // tileRowBytes apart.
            const quint32 columns = std::min(tileWidth, layout.width - left);
            for (int s = 0; s < (planes ? 3 : 1); ++s) {
                // Reads the tile that holds pixel (left, top) of plane s.
                if (TIFFReadTile(tif, tile.data(), left, top, 0, tsample_t(s)) < 0)
                    return Status::failure(kDamaged);
                for (quint32 r = 0; r < rows; ++r) {
                    const uchar *from = tile.data() + r * tileRowBytes;
                    uchar *to = band.data() + size_t(r) * size_t(pixelRow) + size_t(left) * 3 * size_t(bytes);
                    if (planes)
                        interleavePlane(from, to, columns, s, bytes);
                    else
                        std::memcpy(to, from, size_t(columns) * 3 * size_t(bytes));
                }
            }
        }
        // Rows are converted only once every tile of the band has been copied in.
        for (quint32 r = 0; r < rows; ++r)
            converter.convert(band.data() + size_t(r) * size_t(pixelRow), reinterpret_cast<QRgb *>(page.scanLine(int(top + r))),
                              layout.width);
    }
    return {};
}

} // namespace

bool decodes(const PageLayout &layout)
{
    // These are the only layouts the converter's two sample widths handle; planar configuration
    // and tiling are left to the decoders.
    return layout.photometric == PHOTOMETRIC_CIELAB && (layout.bitsPerSample == 8 || layout.bitsPerSample == 16)
        && layout.samplesPerPixel == 3;
}

Result<QImage> decode(TIFF *tif, const PageLayout &layout)
{
    QImage page = newPageImage(layout.size(), QImage::Format_RGB32);
    if (page.isNull())
        return Result<QImage>::failure(QStringLiteral("there is not enough memory for it"));
    // Is 1 or 2, given that decodes accepted the layout.
    const int bytes = layout.bitsPerSample / 8;
    const RowConverter converter(tif, bytes == 2);
    const Status decoded = layout.tiled ? decodeTiles(tif, layout, converter, page, bytes)
                                        : decodeStrips(tif, layout, converter, page, bytes);
    // The failing Status is passed on as the Result's failure.
    if (!decoded)
        return decoded;
    return page;
}

} // namespace imaging::tiff::lab
