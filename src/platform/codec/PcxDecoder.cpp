#include "platform/codec/PcxDecoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace imaging::formats::pcx {
namespace {

constexpr qint64 kHeaderBytes = 128;
// The 0x0C byte, then 256 colours of three bytes.
constexpr qint64 kEndPaletteBytes = 1 + 3 * 256;

QRgb headerColour(const QByteArray &head, int index)
{
    const int at = 16 + 3 * index;
    return qRgb(quint8(head[at]), quint8(head[at + 1]), quint8(head[at + 2]));
}

// Whether the 256 colours of an 8-bit picture start at `at` (at the 0x0C byte before them).
bool endPaletteAt(const QByteArray &pcx, qint64 at)
{
    return at >= kHeaderBytes && at + kEndPaletteBytes <= pcx.size() && quint8(pcx[at]) == 0x0C;
}

QList<QRgb> endPalette(const QByteArray &pcx, qint64 at)
{
    QList<QRgb> colours;
    const auto *c = reinterpret_cast<const uchar *>(pcx.constData()) + at + 1;
    for (int i = 0; i < 256; ++i, c += 3)
        colours.append(qRgb(c[0], c[1], c[2]));
    return colours;
}

QList<QRgb> greys()
{
    QList<QRgb> colours;
    for (int i = 0; i < 256; ++i)
        colours.append(qRgb(i, i, i));
    return colours;
}

// The run-length coded data: a byte with its two top bits set repeats the next byte as
// often as its other six bits say; any other byte stands for itself. A run may go on
// from one line into the next, as some writers code them.
class Runs {
public:
    Runs(const QByteArray &pcx, qint64 end)
        : m_data(reinterpret_cast<const uchar *>(pcx.constData())), m_at(kHeaderBytes), m_end(end)
    {
    }

    // The next `count` bytes into out; false when the data ends first.
    bool read(uchar *out, qint64 count)
    {
        while (count > 0) {
            if (m_left > 0) {
                const qint64 taken = std::min(m_left, count);
                std::memset(out, m_value, size_t(taken));
                out += taken;
                count -= taken;
                m_left -= taken;
                continue;
            }
            if (m_at >= m_end)
                return false;
            const uchar byte = m_data[m_at++];
            if ((byte & 0xC0) != 0xC0) {
                *out++ = byte;
                --count;
                continue;
            }
            if (m_at >= m_end)
                return false;
            m_left = byte & 0x3F;
            m_value = m_data[m_at++];
        }
        return true;
    }

    // Where the data read so far ends (with a run partly used, after it).
    qint64 position() const { return m_at; }

private:
    const uchar *m_data;
    qint64 m_at;
    qint64 m_end;
    qint64 m_left = 0;
    uchar m_value = 0;
};

// The picture's pixel layout and colours, from its header and, for 8 bits, its end.
struct Layout {
    QImage::Format format = QImage::Format_Invalid;
    QList<QRgb> colours;
    int bitsPerPixel = 0;
};

Layout layoutOf(const QByteArray &pcx, const header::PcxHeader &h, qint64 endPaletteStart)
{
    Layout l;
    if (h.bitsPerPlane == 8 && h.planes >= 3) {
        l.format = h.planes == 4 ? QImage::Format_ARGB32 : QImage::Format_RGB32;
        l.bitsPerPixel = h.planes == 4 ? 32 : 24;
        return l;
    }
    if (h.bitsPerPlane == 8) {
        l.format = QImage::Format_Indexed8;
        l.colours = endPaletteStart >= 0 ? endPalette(pcx, endPaletteStart) : greys();
        l.bitsPerPixel = 8;
        return l;
    }
    if (h.bitsPerPixel() == 1) {
        const auto [zero, one] = monoColours(pcx);
        l.format = QImage::Format_Mono;
        l.colours = {zero, one};
        l.bitsPerPixel = 1;
        return l;
    }
    l.format = QImage::Format_Indexed8;
    for (int i = 0; i < (1 << h.bitsPerPixel()); ++i)
        l.colours.append(headerColour(pcx, i));
    l.bitsPerPixel = 4;
    return l;
}

// One line of the picture from its planes, each of bytesPerLine bytes.
void putLine(const uchar *planes, const header::PcxHeader &h, uchar *out)
{
    const int width = h.width;
    const qsizetype stride = h.bytesPerLine;
    if (h.bitsPerPlane == 8 && h.planes >= 3) {
        auto *pixels = reinterpret_cast<QRgb *>(out);
        for (int x = 0; x < width; ++x)
            pixels[x] = qRgba(planes[x], planes[stride + x], planes[2 * stride + x], h.planes == 4 ? planes[3 * stride + x] : 255);
    } else if (h.bitsPerPlane == 8 || h.bitsPerPixel() == 1) {
        std::memcpy(out, planes, size_t(h.bitsPerPlane == 8 ? width : (width + 7) / 8));
    } else if (h.planes == 1) {
        // Two or four bits a pixel, the first pixel in the top bits.
        const int bits = h.bitsPerPlane;
        const int mask = (1 << bits) - 1;
        for (int x = 0; x < width; ++x) {
            const int bit = x * bits;
            out[x] = uchar((planes[bit / 8] >> (8 - bits - bit % 8)) & mask);
        }
    } else {
        // One bit a plane: plane p holds bit p of each pixel's colour.
        for (int x = 0; x < width; ++x) {
            int index = 0;
            for (int p = 0; p < h.planes; ++p)
                index |= ((planes[p * stride + x / 8] >> (7 - x % 8)) & 1) << p;
            out[x] = uchar(index);
        }
    }
}

} // namespace

QPair<QRgb, QRgb> monoColours(const QByteArray &head)
{
    const QRgb zero = headerColour(head, 0), one = headerColour(head, 1);
    // A palette that tells the two apart not at all (blank, as most writers leave it) means
    // the format's own black for 0 and white for 1.
    if (zero == one)
        return {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    return {zero, one};
}

Result<Raster> decode(const QByteArray &pcx, const header::PcxHeader &h)
{
    const qint64 tail = pcx.size() - kEndPaletteBytes;
    const bool paletteAtEnd = h.bitsPerPlane == 8 && h.planes == 1 && endPaletteAt(pcx, tail);
    Runs runs(pcx, paletteAtEnd ? tail : pcx.size());
    Layout layout = layoutOf(pcx, h, paletteAtEnd ? tail : -1);
    QImage page = newPageImage(QSize(h.width, h.height), layout.format);
    if (page.isNull())
        return Result<Raster>::failure(QStringLiteral("there is not enough memory for a page of %1 x %2 pixels").arg(h.width).arg(h.height));
    std::vector<uchar> planes(size_t(h.bytesPerLine) * size_t(h.planes));
    for (int y = 0; y < h.height; ++y) {
        if (!runs.read(planes.data(), qint64(planes.size())))
            return Result<Raster>::failure(QStringLiteral("the file is damaged or truncated"));
        putLine(planes.data(), h, page.scanLine(y));
    }
    // A palette right after the picture data, where the end of the file holds something else.
    if (h.bitsPerPlane == 8 && h.planes == 1 && !paletteAtEnd && endPaletteAt(pcx, runs.position()))
        layout.colours = endPalette(pcx, runs.position());
    if (!layout.colours.isEmpty())
        page.setColorTable(layout.colours);
    Raster raster;
    raster.image = page;
    raster.bitsPerPixel = layout.bitsPerPixel;
    if (h.dpiX > 0 && h.dpiY > 0) {
        raster.resolutionUnit = 2;
        raster.resolutionX = h.dpiX;
        raster.resolutionY = h.dpiY;
    }
    return raster;
}

} // namespace imaging::formats::pcx
