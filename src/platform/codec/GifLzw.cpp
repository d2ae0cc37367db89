/*
 * Decodes a GIF frame's LZW code stream one row at a time. readLine takes variable-width codes
 * from nextCode, adds a table entry for each code that follows another, and has writeString copy
 * the code's string into the row. A string running past the row's end waits in m_rest and opens
 * the next row, so rows must be read in order.
 */
#include "platform/codec/GifLzw.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace imaging::formats::gif {
namespace {

constexpr int kLongestCode = 12;

} // namespace

LzwRows::LzwRows(QByteArray data, int minimumCodeSize) : m_data(std::move(data)), m_minimum(minimumCodeSize)
{
    restart();
}

void LzwRows::restart()
{
    m_width = m_minimum + 1;
    // The clear and end codes take the two values after the literals. With a minimum of 2, clear
    // is 4, end is 5, the first new entry is 6, and codes start 3 bits wide.
    m_next = (1 << m_minimum) + 2;
    m_previous = -1;
}

int LzwRows::nextCode()
{
    if (m_bitCount < m_width) {
        // Taken a few bytes at a time: most codes then need no byte of their own.
        while (m_bitCount <= 56 && m_byte < m_data.size()) {
            m_bits |= quint64(quint8(m_data[m_byte++])) << m_bitCount;
            m_bitCount += 8;
        }
        if (m_bitCount < m_width)
            return -1;
    }
    const int code = int(m_bits & ((1u << m_width) - 1));
    m_bits >>= m_width;
    m_bitCount -= m_width;
    return code;
}

void LzwRows::writeString(int code, unsigned char *out) const
{
    const int clear = 1 << m_minimum;
    // The string is written back to front, following prefixes until a literal code, which holds
    // the string's first pixel.
    int at = m_length[size_t(code)];
    while (code >= clear) {
        out[--at] = m_last[size_t(code)];
        code = m_prefix[size_t(code)];
    }
    out[--at] = m_last[size_t(code)];
}

bool LzwRows::readLine(unsigned char *line, int width, unsigned char outOfRange)
{
    const int clear = 1 << m_minimum;
    // The literal strings are built on the first call, while a literal's length is still 0, and
    // again whenever a call asks for another out-of-range value.
    if (m_outOfRange != outOfRange || m_length[0] == 0) {
        // The one-pixel strings, as they are written.
        m_outOfRange = outOfRange;
        for (int code = 0; code < clear; ++code) {
            m_last[size_t(code)] = m_first[size_t(code)] = code > 255 ? outOfRange : static_cast<unsigned char>(code);
            m_length[size_t(code)] = 1;
        }
    }
    int x = 0;
    if (m_restAt < m_restLength) {
        const int taken = std::min(width, m_restLength - m_restAt);
        std::memcpy(line, m_rest.data() + m_restAt, size_t(taken));
        m_restAt += taken;
        x = taken;
    }
    while (x < width) {
        if (m_ended)
            return false;
        const int code = nextCode();
        if (code < 0)
            return false;
        if (code == clear) {
            restart();
            continue;
        }
        if (code == clear + 1) {
            m_ended = true;
            return false;
        }
        int length = 0;
        unsigned char first = 0;
        if (code < clear)
            m_written[m_first[size_t(code)]] = true;
        if (m_previous < 0) {
            // Right after a clear code only a literal can come, since no entry exists yet to refer
            // to.
            if (code >= clear)
                return false;
            length = 1;
            first = m_first[size_t(code)];
        } else if (code < m_next && code != clear && code != clear + 1) {
            length = m_length[size_t(code)];
            first = m_first[size_t(code)];
        } else if (code == m_next && m_next < kTableSize) {
            // The code being defined: the string before, then its own first pixel.
            length = m_length[size_t(m_previous)] + 1;
            first = m_first[size_t(m_previous)];
        } else {
            return false;
        }
        // At 4096 entries the table stays as it is until a clear code. The width grows once the
        // next code no longer fits: with a minimum of 2, it goes from 3 to 4 bits when entry 8 is
        // due.
        if (m_previous >= 0 && m_next < kTableSize) {
            m_prefix[size_t(m_next)] = quint16(m_previous);
            m_last[size_t(m_next)] = first;
            m_first[size_t(m_next)] = m_first[size_t(m_previous)];
            m_length[size_t(m_next)] = quint16(m_length[size_t(m_previous)] + 1);
            ++m_next;
            if (m_next == (1 << m_width) && m_width < kLongestCode)
                ++m_width;
        }
        m_previous = code;
        // The table holds the code's string now, also when it was the one just defined.
        if (x + length <= width) {
            writeString(code, line + x);
            x += length;
        } else {
            writeString(code, m_rest.data());
            const int taken = width - x;
            std::memcpy(line + x, m_rest.data(), size_t(taken));
            m_restLength = length;
            m_restAt = taken;
            x = width;
        }
    }
    return true;
}

} // namespace imaging::formats::gif
