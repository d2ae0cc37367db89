#pragma once

#include <QImage>
#include <QSize>
#include <QVector>

// Box-filter reduction of a colour page fed one row at a time, so a thumbnail of a large
// colour page is made while the page is decoded and the page is never held whole.
namespace imaging::convert {

class ColourReducer {
public:
    // target no larger than source in either direction. With alpha, rows are premultiplied
    // ARGB and so is the result; otherwise rows are opaque and the result is RGB32.
    ColourReducer(QSize source, QSize target, bool alpha = false);

    // False when the target image could not be allocated.
    bool isValid() const { return !m_out.isNull(); }

    // Takes the next source row (source.width() pixels). Extra rows are ignored.
    void addRow(const QRgb *row);

    // The reduced image; complete once every source row has been added.
    QImage result() const { return m_out; }

private:
    void emitRow();

    QSize m_source;
    QImage m_out;
    QVector<int> m_columnStart;   // target column x covers source columns [start[x], start[x+1])
    QVector<quint64> m_sums;      // red, green, blue (and alpha) sums per target column
    int m_channels = 3;
    int m_targetRow = 0;
    int m_sourceRow = 0;
    int m_bandStart = 0;
    int m_bandEnd = 0;
};

} // namespace imaging::convert
