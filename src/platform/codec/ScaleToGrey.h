#pragma once

#include <QImage>
#include <QSize>
#include <QVector>

#include <array>

// Box-filter reduction to 8-bit grey, fed one source row at a time. A decoder can reduce
// a page while it decodes it, so a thumbnail of a big fax page never needs the page whole;
// convert::scaleToFit uses the same code for images already in memory.
namespace imaging::convert {

// The size that fits source inside box with the aspect ratio kept: never larger than
// source, never smaller than 1 x 1. An invalid or empty box leaves the size as it is.
QSize fitSize(QSize source, QSize box);

class GreyReducer {
public:
    enum class Input { Bits, Bytes };

    // Bits: rows are packed 1-bit, most significant bit first; a pixel 0 has the grey
    // greyOfValue[0] and a pixel 1 greyOfValue[1].
    // Bytes: rows are one byte per pixel, each standing for the grey greyOfValue[byte].
    GreyReducer(Input input, QSize source, QSize target, const std::array<uchar, 256> &greyOfValue);

    // False when the target image could not be allocated.
    bool isValid() const { return !m_out.isNull(); }

    // Takes the next source row (source.width() pixels). Extra rows are ignored.
    void addRow(const uchar *row);

    // The reduced image; complete once every source row has been added.
    QImage result() const { return m_out; }

private:
    void addBitRow(const uchar *row);
    void addBitRowByBytes(const uchar *row);
    void addByteRow(const uchar *row);
    void emitRow();

    Input m_input;
    QSize m_source;
    QImage m_out;
    std::array<uchar, 256> m_grey {};
    QVector<int> m_columnStart;      // target column x covers source columns [start[x], start[x+1])
    QVector<quint64> m_sums;         // per target column: sum of greys (Bytes) or count of ones (Bits)
    // When every target column spans at least 8 source pixels, a source byte falls in at
    // most two target columns: its first byteSplit[b] bits in byteColumn[b], the rest in
    // the next one. White (zero) bytes then cost nothing.
    bool m_wideColumns = false;
    QVector<int> m_byteColumn;
    QVector<uchar> m_byteSplit;
    int m_sourceRow = 0;             // rows added so far
    int m_targetRow = 0;             // next target row to emit
    int m_bandEnd = 0;               // source row at which the current target row ends
    int m_bandStart = 0;
};

// A greyscale table for Bits input where 0 and 1 stand for the two given grey levels.
std::array<uchar, 256> bitGreys(int greyOfZero, int greyOfOne);

// The identity table for plain 8-bit grey rows.
std::array<uchar, 256> identityGreys();

} // namespace imaging::convert
