#include "platform/codec/ScaleToGrey.h"

#include <algorithm>
#include <cstring>

namespace imaging::convert {
namespace {

// Population count of every byte value: counting black pixels a byte at a time keeps the
// reduction of a 300 dpi fax page to a thumbnail in the low milliseconds.
constexpr std::array<uchar, 256> makeBitCounts()
{
    std::array<uchar, 256> counts {};
    for (int v = 0; v < 256; ++v) {
        int n = 0;
        for (int b = v; b; b >>= 1)
            n += b & 1;
        counts[size_t(v)] = uchar(n);
    }
    return counts;
}
constexpr std::array<uchar, 256> kBitCounts = makeBitCounts();

// Ones among the bits [x0, x1) of an MSB-first packed row; x0 < x1.
inline int countOnes(const uchar *row, int x0, int x1)
{
    const int firstByte = x0 >> 3;
    const int lastByte = (x1 - 1) >> 3;
    const uchar headMask = uchar(0xFFu >> (x0 & 7));
    const uchar tailMask = uchar(0xFFu << (7 - ((x1 - 1) & 7)));
    if (firstByte == lastByte)
        return kBitCounts[row[firstByte] & headMask & tailMask];
    int n = kBitCounts[row[firstByte] & headMask];
    for (int b = firstByte + 1; b < lastByte; ++b)
        n += kBitCounts[row[b]];
    return n + kBitCounts[row[lastByte] & tailMask];
}

bool isGrey(QRgb c)
{
    return qRed(c) == qGreen(c) && qGreen(c) == qBlue(c);
}

// The mean of a channel over an area holding `ones` pixels of level one, the rest level zero.
inline int mix(quint64 ones, quint64 area, int zero, int one)
{
    return int(double(ones * quint64(one) + (area - ones) * quint64(zero)) / double(area) + 0.5);
}

} // namespace

QSize fitSize(QSize source, QSize box)
{
    if (source.isEmpty() || !box.isValid() || box.isEmpty())
        return source;
    if (source.width() <= box.width() && source.height() <= box.height())
        return source;
    QSize fitted = source.scaled(box, Qt::KeepAspectRatio);
    fitted.setWidth(std::clamp(fitted.width(), 1, source.width()));
    fitted.setHeight(std::clamp(fitted.height(), 1, source.height()));
    return fitted;
}

std::array<uchar, 256> identityGreys()
{
    std::array<uchar, 256> greys {};
    for (int v = 0; v < 256; ++v)
        greys[size_t(v)] = uchar(v);
    return greys;
}

GreyReducer::GreyReducer(QSize source, QSize target, const std::array<uchar, 256> &greyOfValue)
    : GreyReducer(Input::Bytes, source, target, QImage::Format_Grayscale8)
{
    m_grey = greyOfValue;
}

GreyReducer::GreyReducer(QSize source, QSize target, QRgb zero, QRgb one)
    : GreyReducer(Input::Bits, source, target, isGrey(zero) && isGrey(one) ? QImage::Format_Grayscale8 : QImage::Format_RGB32)
{
    m_colourOfZero = zero;
    m_colourOfOne = one;
}

GreyReducer::GreyReducer(Input input, QSize source, QSize target, QImage::Format format)
    : m_input(input), m_source(source)
{
    if (source.isEmpty() || target.isEmpty() || target.width() > source.width()
        || target.height() > source.height())
        return;
    m_out = QImage(target, format);
    if (m_out.isNull())
        return;
    m_columnStart.resize(target.width() + 1);
    for (int x = 0; x <= target.width(); ++x)
        m_columnStart[x] = int(qint64(x) * source.width() / target.width());
    m_sums.fill(0, target.width());
    m_wideColumns = input == Input::Bits && source.width() / target.width() >= 8;
    if (m_wideColumns) {
        const int bytes = (source.width() + 7) / 8;
        m_byteColumn.resize(bytes);
        m_byteSplit.resize(bytes);
        int column = 0;
        for (int b = 0; b < bytes; ++b) {
            const int firstPixel = b * 8;
            while (m_columnStart[column + 1] <= firstPixel)
                ++column;
            m_byteColumn[b] = column;
            // The last column takes the whole of its last byte: the bits past the row's
            // end are masked off, and there is no column after it to give them to.
            const bool lastColumn = column + 1 == target.width();
            m_byteSplit[b] = uchar(lastColumn ? 8 : std::min(8, m_columnStart[column + 1] - firstPixel));
        }
    }
    m_bandStart = 0;
    m_bandEnd = int(qint64(1) * source.height() / target.height());
}

void GreyReducer::addRow(const uchar *row)
{
    if (m_out.isNull() || m_sourceRow >= m_source.height())
        return;
    if (m_wideColumns)
        addBitRowByBytes(row);
    else if (m_input == Input::Bits)
        addBitRow(row);
    else
        addByteRow(row);
    ++m_sourceRow;
    if (m_sourceRow == m_bandEnd)
        emitRow();
}

void GreyReducer::addBitRow(const uchar *row)
{
    const int columns = m_out.width();
    const int *start = m_columnStart.constData();
    quint64 *sums = m_sums.data();
    for (int x = 0; x < columns; ++x)
        sums[x] += quint64(countOnes(row, start[x], start[x + 1]));
}

void GreyReducer::addBitRowByBytes(const uchar *row)
{
    const int bytes = m_byteColumn.size();
    const int lastBits = m_source.width() % 8;
    const int *columnOf = m_byteColumn.constData();
    const uchar *splitOf = m_byteSplit.constData();
    quint64 *sums = m_sums.data();
    auto addByte = [&](int b, uchar v) {
        const int split = splitOf[b];
        const uchar head = uchar(0xFFu << (8 - split));
        sums[columnOf[b]] += kBitCounts[v & head];
        if (split < 8)
            sums[columnOf[b] + 1] += kBitCounts[v & uchar(~head)];
    };
    // The last byte is handled apart: its bits past the row's end are not pixels.
    const int whole = lastBits ? bytes - 1 : bytes;
    int b = 0;
    // Most of a text page is paper: skip it eight bytes at a time.
    for (; b + 8 <= whole; b += 8) {
        quint64 word;
        std::memcpy(&word, row + b, sizeof word);
        if (!word)
            continue;
        for (int i = 0; i < 8; ++i) {
            if (row[b + i])
                addByte(b + i, row[b + i]);
        }
    }
    for (; b < whole; ++b) {
        if (row[b])
            addByte(b, row[b]);
    }
    if (lastBits) {
        const uchar v = row[bytes - 1] & uchar(0xFFu << (8 - lastBits));
        if (v)
            addByte(bytes - 1, v);
    }
}

void GreyReducer::addByteRow(const uchar *row)
{
    const int columns = m_out.width();
    const int *start = m_columnStart.constData();
    quint64 *sums = m_sums.data();
    const uchar *grey = m_grey.data();
    for (int x = 0; x < columns; ++x) {
        quint64 sum = 0;
        for (int sx = start[x]; sx < start[x + 1]; ++sx)
            sum += grey[row[sx]];
        sums[x] += sum;
    }
}

void GreyReducer::emitRow()
{
    const int columns = m_out.width();
    const quint64 rows = quint64(m_bandEnd - m_bandStart);
    uchar *out = m_out.scanLine(m_targetRow);
    // One row of a thumbnail is a few hundred averages, a long document's thumbnails
    // millions: a floating-point division is several times cheaper than an integer one.
    if (m_input == Input::Bytes) {
        for (int x = 0; x < columns; ++x) {
            const quint64 area = rows * quint64(m_columnStart[x + 1] - m_columnStart[x]);
            out[x] = uchar(std::min(255.0, double(m_sums[x]) / double(area) + 0.5));
        }
    } else if (m_out.format() == QImage::Format_Grayscale8) {
        const int zero = qRed(m_colourOfZero), one = qRed(m_colourOfOne);
        for (int x = 0; x < columns; ++x)
            out[x] = uchar(mix(m_sums[x], rows * quint64(m_columnStart[x + 1] - m_columnStart[x]), zero, one));
    } else {
        const QRgb zero = m_colourOfZero, one = m_colourOfOne;
        QRgb *pixels = reinterpret_cast<QRgb *>(out);
        for (int x = 0; x < columns; ++x) {
            const quint64 ones = m_sums[x];
            const quint64 area = rows * quint64(m_columnStart[x + 1] - m_columnStart[x]);
            pixels[x] = qRgb(mix(ones, area, qRed(zero), qRed(one)), mix(ones, area, qGreen(zero), qGreen(one)),
                             mix(ones, area, qBlue(zero), qBlue(one)));
        }
    }
    std::fill(m_sums.begin(), m_sums.end(), quint64(0));
    ++m_targetRow;
    m_bandStart = m_bandEnd;
    if (m_targetRow < m_out.height())
        m_bandEnd = int(qint64(m_targetRow + 1) * m_source.height() / m_out.height());
}

} // namespace imaging::convert
