#include "platform/codec/ColourReducer.h"

namespace imaging::convert {

ColourReducer::ColourReducer(QSize source, QSize target) : m_source(source)
{
    if (source.isEmpty() || target.isEmpty() || target.width() > source.width()
        || target.height() > source.height())
        return;
    m_out = QImage(target, QImage::Format_RGB32);
    if (m_out.isNull())
        return;
    m_columnStart.resize(target.width() + 1);
    for (int x = 0; x <= target.width(); ++x)
        m_columnStart[x] = int(qint64(x) * source.width() / target.width());
    m_sums.fill(0, target.width() * 3);
    m_bandEnd = int(qint64(source.height()) / target.height());
}

void ColourReducer::addRow(const QRgb *row)
{
    if (m_out.isNull() || m_targetRow >= m_out.height())
        return;
    const int columns = m_out.width();
    quint64 *sums = m_sums.data();
    for (int x = 0; x < columns; ++x) {
        quint64 red = 0, green = 0, blue = 0;
        for (int s = m_columnStart[x]; s < m_columnStart[x + 1]; ++s) {
            red += quint64(qRed(row[s]));
            green += quint64(qGreen(row[s]));
            blue += quint64(qBlue(row[s]));
        }
        sums[3 * x] += red;
        sums[3 * x + 1] += green;
        sums[3 * x + 2] += blue;
    }
    ++m_sourceRow;
    if (m_sourceRow >= m_bandEnd)
        emitRow();
}

void ColourReducer::emitRow()
{
    const int columns = m_out.width();
    const quint64 rows = quint64(m_bandEnd - m_bandStart);
    QRgb *out = reinterpret_cast<QRgb *>(m_out.scanLine(m_targetRow));
    for (int x = 0; x < columns; ++x) {
        const quint64 area = rows * quint64(m_columnStart[x + 1] - m_columnStart[x]);
        out[x] = qRgb(int((m_sums[3 * x] + area / 2) / area), int((m_sums[3 * x + 1] + area / 2) / area),
                      int((m_sums[3 * x + 2] + area / 2) / area));
        m_sums[3 * x] = m_sums[3 * x + 1] = m_sums[3 * x + 2] = 0;
    }
    ++m_targetRow;
    m_bandStart = m_bandEnd;
    if (m_targetRow < m_out.height())
        m_bandEnd = int(qint64(m_targetRow + 1) * m_source.height() / m_out.height());
}

} // namespace imaging::convert
