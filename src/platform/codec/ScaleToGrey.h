#pragma once

#include <QImage>
#include <QSize>
#include <QVector>

#include <array>

// Box-filter reduction of 1-bit and 8-bit grey rows (scale-to-grey), fed one source row at
// a time. A decoder can reduce a page while it decodes it, so a thumbnail of a big fax page
// never needs the page whole; convert::scaleToFit uses the same code for images in memory.
namespace imaging::convert {

// The size that fits source inside box with the aspect ratio kept: never larger than
// source, never smaller than 1 x 1. An invalid or empty box leaves the size as it is.
QSize fitSize(QSize source, QSize box);

class GreyReducer {
public:
    // Rows of one byte per pixel, each standing for the grey greyOfValue[byte]; the result
    // is 8-bit grey.
    GreyReducer(QSize source, QSize target, const std::array<uchar, 256> &greyOfValue);

    // Rows packed 1 bit a pixel, most significant bit first: a pixel 0 has the colour zero,
    // a pixel 1 the colour one. Two greys (the paper and ink of a fax page, either way round)
    // give 8-bit grey; any other pair gives 32-bit colour, so that a page of two colours
    // shows them, each target pixel mixing the two as the area it covers holds them.
    GreyReducer(QSize source, QSize target, QRgb zero, QRgb one);

    // False when the target image could not be allocated.
    bool isValid() const { return !m_out.isNull(); }

    // Takes the next source row (source.width() pixels). Extra rows are ignored.
    void addRow(const uchar *row);

    // The reduced image; complete once every source row has been added.
    QImage result() const { return m_out; }

private:
    enum class Input { Bits, Bytes };
    GreyReducer(Input input, QSize source, QSize target, QImage::Format format);
    void addBitRow(const uchar *row);
    void addBitRowByBytes(const uchar *row);
    void addByteRow(const uchar *row);
    void emitRow();

    Input m_input;
    QSize m_source;
    QImage m_out;
    std::array<uchar, 256> m_grey {};   // Bytes: the grey of each value
    QRgb m_colourOfZero = 0;            // Bits: the two colours
    QRgb m_colourOfOne = 0;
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

// The identity table for plain 8-bit grey rows.
std::array<uchar, 256> identityGreys();

} // namespace imaging::convert
