#pragma once

#include <QByteArray>

#include <vector>

// The LZW decoder for GIF pictures whose minimum code size is 9, 10 or 11: the format allows
// sizes up to 11 (codes grow to 12 bits), while giflib stops at 8 and refuses the file.
namespace imaging::formats::gif {

class LzwRows {
public:
    // data: the picture's data sub-blocks joined together (without their length bytes).
    LzwRows(QByteArray data, int minimumCodeSize);

    // The largest minimum code size the format allows.
    static constexpr int kLargestCodeSize = 11;

    // The next `width` pixels into line; an index above 255 (which no colour table holds)
    // is written as outOfRange. False when the data ends or goes wrong first.
    bool readLine(unsigned char *line, int width, unsigned char outOfRange);

private:
    int nextCode();
    bool expand(int code);

    QByteArray m_data;
    qsizetype m_byte = 0;   // next byte of m_data to take into m_bits
    quint32 m_bits = 0;
    int m_bitCount = 0;
    int m_minimum = 0;
    int m_width = 0;        // bits of the next code
    int m_next = 0;         // the code the next table entry gets
    int m_previous = -1;    // the code read before, -1 after a clear code
    bool m_ended = false;
    std::vector<quint16> m_prefix;
    std::vector<quint16> m_suffix;
    std::vector<quint16> m_first;    // the first pixel of each code's string
    std::vector<quint16> m_pending;  // pixels of the last string not yet handed out, last first
};

} // namespace imaging::formats::gif
