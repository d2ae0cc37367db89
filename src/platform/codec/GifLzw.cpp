#include "platform/codec/GifLzw.h"

#include <utility>

namespace imaging::formats::gif {
namespace {

constexpr int kTableSize = 4096;   // codes are at most 12 bits
constexpr int kLongestCode = 12;

} // namespace

LzwRows::LzwRows(QByteArray data, int minimumCodeSize)
    : m_data(std::move(data)), m_minimum(minimumCodeSize), m_width(minimumCodeSize + 1),
      m_next((1 << minimumCodeSize) + 2), m_prefix(kTableSize), m_suffix(kTableSize), m_first(kTableSize)
{
    for (int code = 0; code < (1 << m_minimum); ++code) {
        m_suffix[size_t(code)] = quint16(code);
        m_first[size_t(code)] = quint16(code);
    }
}

int LzwRows::nextCode()
{
    while (m_bitCount < m_width) {
        if (m_byte >= m_data.size())
            return -1;
        m_bits |= quint32(quint8(m_data[m_byte++])) << m_bitCount;
        m_bitCount += 8;
    }
    const int code = int(m_bits & ((1u << m_width) - 1));
    m_bits >>= m_width;
    m_bitCount -= m_width;
    return code;
}

// Puts the pixels of code's string on m_pending (last pixel first) and adds the table
// entry the code implies.
bool LzwRows::expand(int code)
{
    const int clear = 1 << m_minimum;
    if (m_previous < 0) {
        if (code >= clear)
            return false;
        m_pending.push_back(quint16(code));
        m_previous = code;
        return true;
    }
    int walk = code;
    if (code == m_next && m_next < kTableSize) {
        // The string being defined by this very code: the one before and its first pixel.
        m_pending.push_back(m_first[size_t(m_previous)]);
        walk = m_previous;
    } else if (code >= m_next || (code >= clear && code < clear + 2)) {
        return false;
    }
    while (walk >= clear + 2) {
        m_pending.push_back(m_suffix[size_t(walk)]);
        walk = m_prefix[size_t(walk)];
    }
    m_pending.push_back(quint16(walk));
    if (m_next < kTableSize) {
        m_prefix[size_t(m_next)] = quint16(m_previous);
        m_suffix[size_t(m_next)] = quint16(walk);   // the first pixel of code's string
        m_first[size_t(m_next)] = m_first[size_t(m_previous)];
        ++m_next;
        if (m_next == (1 << m_width) && m_width < kLongestCode)
            ++m_width;
    }
    m_previous = code;
    return true;
}

bool LzwRows::readLine(unsigned char *line, int width, unsigned char outOfRange)
{
    const int clear = 1 << m_minimum;
    for (int x = 0; x < width;) {
        if (!m_pending.empty()) {
            const quint16 pixel = m_pending.back();
            m_pending.pop_back();
            line[x++] = pixel > 255 ? outOfRange : static_cast<unsigned char>(pixel);
            continue;
        }
        if (m_ended)
            return false;
        const int code = nextCode();
        if (code < 0)
            return false;
        if (code == clear) {
            m_width = m_minimum + 1;
            m_next = clear + 2;
            m_previous = -1;
        } else if (code == clear + 1) {
            m_ended = true;
        } else if (!expand(code)) {
            return false;
        }
    }
    return true;
}

} // namespace imaging::formats::gif
