/*
 * Shrinks a colour page by box averaging, one source row at a time, from top to bottom. The
 * constructor maps each target column to a run of source columns and sets where the first band of
 * source rows ends. addRow adds each row's pixels into sums kept per target column. Once a band's
 * last row has arrived, emitRow turns the sums into one output row, clears them and moves the band
 * on.
 */
#include "platform/codec/ColourReducer.h"

#include <algorithm>

namespace imaging::convert {

ColourReducer::ColourReducer(QSize source, QSize target, bool alpha) : m_source(source), m_channels(alpha ? 4 : 3)
{
    // An empty size or a target larger than the source leaves m_out null, so isValid() is false
    // and addRow does nothing.
    if (source.isEmpty() || target.isEmpty() || target.width() > source.width()
        || target.height() > source.height())
        return;
    m_out = QImage(target, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (m_out.isNull())
        return;
    m_columnStart.resize(target.width() + 1);
    for (int x = 0; x <= target.width(); ++x)
        m_columnStart[x] = int(qint64(x) * source.width() / target.width());
    m_sums.fill(0, target.width() * m_channels);
    m_bandEnd = int(qint64(source.height()) / target.height());
}

void ColourReducer::addRow(const QRgb *row)
{
    if (m_out.isNull() || m_targetRow >= m_out.height())
        return;
    const int columns = m_out.width();
    quint64 *sums = m_sums.data();
    for (int x = 0; x < columns; ++x) {
        quint64 red = 0, green = 0, blue = 0, alpha = 0;
        for (int s = m_columnStart[x]; s < m_columnStart[x + 1]; ++s) {
            red += quint64(qRed(row[s]));
            green += quint64(qGreen(row[s]));
            blue += quint64(qBlue(row[s]));
            alpha += quint64(qAlpha(row[s]));
        }
        quint64 *column = sums + m_channels * x;
        column[0] += red;
        column[1] += green;
        column[2] += blue;
        if (m_channels == 4)
            column[3] += alpha;
    }
    ++m_sourceRow;
    if (m_sourceRow >= m_bandEnd)
        emitRow();
}

void ColourReducer::emitRow()
{
    const int columns = m_out.width();
    // The mean is rounded by adding half the area: a sum of 500 over an area of 6 gives (500 + 3)
    // / 6 = 83.
    const quint64 rows = quint64(m_bandEnd - m_bandStart);
    QRgb *out = reinterpret_cast<QRgb *>(m_out.scanLine(m_targetRow));
    for (int x = 0; x < columns; ++x) {
        const quint64 area = rows * quint64(m_columnStart[x + 1] - m_columnStart[x]);
        quint64 *column = m_sums.data() + m_channels * x;
        const auto mean = [&](int channel) { return int((column[channel] + area / 2) / area); };
        out[x] = qRgba(mean(0), mean(1), mean(2), m_channels == 4 ? mean(3) : 255);
        // The sums are cleared so that the next band starts from zero.
        std::fill(column, column + m_channels, 0);
    }
    ++m_targetRow;
    m_bandStart = m_bandEnd;
    if (m_targetRow < m_out.height())
        m_bandEnd = int(qint64(m_targetRow + 1) * m_source.height() / m_out.height());
}

} // namespace imaging::convert
