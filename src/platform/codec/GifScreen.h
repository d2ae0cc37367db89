#pragma once

#include <QImage>
#include <QRect>

#include <array>
#include <vector>

// A GIF's logical screen, on which its frames are drawn one over the other. It keeps one
// byte a pixel, an index into a palette of the colours on it, for as long as those fit in
// 256 entries (nearly every animation: its frames share one colour table); a screen whose
// frames bring more colours than that goes on in 32-bit colour. A value: a copy is the
// screen as it was (what a frame to be undone leaves behind).
namespace imaging::formats::gif {

// What a frame's indexes stand for: a colour, or nothing drawn (its transparent index, and
// indexes beyond its colour table).
struct FrameColours {
    std::array<QRgb, 256> colour{};
    std::array<bool, 256> drawn{};
};

class Screen {
public:
    Screen() = default;
    // A screen of size, transparent all over; null when memory runs out.
    explicit Screen(QSize size);

    bool isNull() const { return m_image.isNull(); }
    qint64 bytesHeld() const { return m_image.sizeInBytes(); }

    // Makes rect transparent.
    void clear(const QRect &rect);

    // Draws a frame's pixels in rect (inside the screen): indexes holds rect's rows one
    // after the other, rect.width() indexes each, and none that `used` does not hold.
    void draw(const QRect &rect, const unsigned char *indexes, const FrameColours &colours,
              const std::array<bool, 256> &used);

    // The screen as a page: a palette image of exactly the colours it shows, in the order
    // they came onto it (Format_Mono for two opaque colours or fewer), or a 32-bit image
    // when it holds more than 256. Null when memory runs out.
    QImage picture();

private:
    // A palette entry for each colour, made room for by dropping the entries no pixel
    // outside `covered` uses any more; false when they do not fit (the screen then turns
    // to 32-bit colour). covered, with indexes and colours, says which pixels are about to
    // be drawn over: those of rect whose index is drawn, or all of rect without indexes.
    bool makeEntries(const std::vector<QRgb> &wanted, std::array<int, 256> *entryOf, const QRect &rect,
                     const unsigned char *indexes, const FrameColours *colours);
    void dropUnusedEntries(const QRect &rect, const unsigned char *indexes, const FrameColours *colours);
    // Drops the entries not used, and gives the pixels the places of the others.
    void keepOnly(const std::array<bool, 256> &used);
    void turnToColour();
    bool indexed() const { return m_image.format() == QImage::Format_Indexed8; }

    QImage m_image;                 // Indexed8 with m_palette as its colour table, or ARGB32
    QList<QRgb> m_palette;
};

} // namespace imaging::formats::gif
