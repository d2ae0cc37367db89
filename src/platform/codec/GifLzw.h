#pragma once

#include <QByteArray>

#include <array>

// The LZW decoder of GIF pictures. giflib's stops at a minimum code size of 8, where the
// format allows up to 11 (codes then grow to 12 bits), and hands its pixels out one at a
// time through a stack: this one takes every size and writes each code's string straight
// into the row.
namespace imaging::formats::gif {

class LzwRows {
public:
    // data: the picture's data sub-blocks joined together (without their length bytes);
    // minimumCodeSize: from 1 to kLargestCodeSize.
    LzwRows(QByteArray data, int minimumCodeSize);

    // The largest minimum code size the format allows.
    static constexpr int kLargestCodeSize = 11;

    // The next `width` pixels into line; an index above 255 (which no colour table holds)
    // is written as outOfRange. False when the data ends or goes wrong first.
    bool readLine(unsigned char *line, int width, unsigned char outOfRange);

    // The pixel values written so far (every pixel of a string was first read as a code of
    // its own): which of a frame's colours it uses, without looking at every pixel.
    const std::array<bool, 256> &written() const { return m_written; }

private:
    static constexpr int kTableSize = 4096;   // codes are at most 12 bits

    int nextCode();
    // Writes the string of `code` (its table entry, or for the code about to be defined the
    // string before and that string's first pixel) to out, which holds its length.
    void writeString(int code, unsigned char *out) const;
    void restart();

    QByteArray m_data;
    qsizetype m_byte = 0;   // next byte of m_data to take into m_bits
    quint64 m_bits = 0;
    int m_bitCount = 0;
    int m_minimum = 0;
    int m_width = 0;        // bits of the next code
    int m_next = 0;         // the code the next table entry gets
    int m_previous = -1;    // the code read before, -1 after a clear code
    bool m_ended = false;
    unsigned char m_outOfRange = 0;
    std::array<quint16, kTableSize> m_prefix{};
    std::array<unsigned char, kTableSize> m_last{};    // each string's last pixel, as written
    std::array<unsigned char, kTableSize> m_first{};   // each string's first pixel, as written
    std::array<quint16, kTableSize> m_length{};
    std::array<bool, 256> m_written{};
    // A string that did not fit in the row it was read for, and how much of it is handed out.
    std::array<unsigned char, kTableSize> m_rest{};
    int m_restLength = 0;
    int m_restAt = 0;
};

} // namespace imaging::formats::gif
