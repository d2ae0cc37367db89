/*
 * Keeps a GIF's logical screen as frames are drawn, with one palette index per pixel until the
 * colours on it outgrow 256 entries. draw and clear first ask makeEntries for an entry for each
 * colour. When the palette is full, makeEntries calls dropUnusedEntries, which marks the entries
 * still shown by pixels not about to be drawn over, and keepOnly renumbers them. If there is still
 * no room, turnToColour switches the screen to ARGB32 and the same call finishes in 32-bit colour.
 * picture compacts the palette to the entries still shown before returning the page.
 */
#include "platform/codec/GifScreen.h"

#include <QHash>

#include <algorithm>
#include <cstring>

namespace imaging::formats::gif {
namespace {

// This is entry 0 of a new screen and the colour clear writes: all four channels are zero.
constexpr QRgb kTransparent = 0;
constexpr int kMostEntries = 256;

// Whether the screen pixel (x, y) is about to be drawn over: inside rect, where the frame's
// index is drawn (or anywhere in rect when there are no indexes: a clear).
bool coveredAt(int x, int y, const QRect &rect, const unsigned char *indexes, const FrameColours *colours)
{
    if (!rect.contains(x, y))
        return false;
    if (!indexes)
        return true;
    // indexes holds rect's rows packed at rect.width() each, so the offset is taken from rect's
    // corner. The arithmetic is done in qsizetype so a large rect cannot overflow int.
    const qsizetype at = qsizetype(y - rect.top()) * rect.width() + (x - rect.left());
    return colours->drawn[indexes[at]];
}

} // namespace

Screen::Screen(QSize size) : m_image(size, QImage::Format_Indexed8)
{
    if (m_image.isNull())
        return;
    // Every pixel starts at entry 0, the only entry.
    m_palette = {kTransparent};
    m_image.setColorTable(m_palette);
    m_image.fill(0);
}

void Screen::dropUnusedEntries(const QRect &rect, const unsigned char *indexes, const FrameColours *colours)
{
    // An entry counts as used only if some pixel that will still show after the draw holds it.
    std::array<bool, kMostEntries> used{};
    const int width = m_image.width();
    const int height = m_image.height();
    for (int y = 0; y < height; ++y) {
        const uchar *line = m_image.constScanLine(y);
        // Rows above or below rect cannot be covered, so every pixel in them counts as used
        // without calling coveredAt.
        if (y < rect.top() || y > rect.bottom()) {
            for (int x = 0; x < width; ++x)
                used[line[x]] = true;
            continue;
        }
        for (int x = 0; x < width; ++x) {
            if (!coveredAt(x, y, rect, indexes, colours))
                used[line[x]] = true;
        }
    }
    keepOnly(used);
}

void Screen::keepOnly(const std::array<bool, 256> &used)
{
    // Kept entries keep their relative order. Example: if 0, 3 and 7 are used, then 3 becomes 1
    // and 7 becomes 2. Dropped entries map to 0.
    std::array<uchar, kMostEntries> moved{};
    QList<QRgb> kept;
    for (int entry = 0; entry < int(m_palette.size()); ++entry) {
        if (used[size_t(entry)]) {
            moved[size_t(entry)] = uchar(kept.size());
            kept.append(m_palette[entry]);
        }
    }
    // When nothing is dropped, every index is already right, so the pass over the pixels is
    // skipped.
    if (kept.size() == m_palette.size())
        return;
    // Pixels about to be drawn over may keep a dropped entry for now: any index will do.
    const int width = m_image.width();
    for (int y = 0; y < m_image.height(); ++y) {
        uchar *line = m_image.scanLine(y);
        for (int x = 0; x < width; ++x)
            line[x] = moved[line[x]];
    }
    m_palette = kept;
    m_image.setColorTable(m_palette);
}

bool Screen::makeEntries(const std::vector<QRgb> &wanted, std::array<int, 256> *entryOf, const QRect &rect,
                         const unsigned char *indexes, const FrameColours *colours)
{
    // lookUp fills entryOf with each wanted colour's entry, or -1 where there is none, and returns
    // the distinct colours that have no entry. It runs a second time after dropping, because
    // dropping renumbers the entries.
    auto lookUp = [&] {
        QHash<QRgb, int> entries;
        entries.reserve(m_palette.size());
        for (int entry = 0; entry < int(m_palette.size()); ++entry)
            entries.insert(m_palette[entry], entry);
        QList<QRgb> missing;
        for (size_t k = 0; k < wanted.size(); ++k) {
            const int found = entries.value(wanted[k], -1);
            (*entryOf)[k] = found;
            if (found < 0 && !missing.contains(wanted[k]))
                missing.append(wanted[k]);
        }
        return missing;
    };
    QList<QRgb> missing = lookUp();
    if (missing.isEmpty())
        return true;
    // Example: 250 entries plus 10 missing colours exceed 256, so unused entries are dropped
    // first. If 250 are still shown, the call returns false and the caller turns to 32-bit colour.
    if (m_palette.size() + missing.size() > kMostEntries) {
        dropUnusedEntries(rect, indexes, colours);
        missing = lookUp();
        if (m_palette.size() + missing.size() > kMostEntries)
            return false;
    }
    for (size_t k = 0; k < wanted.size(); ++k) {
        if ((*entryOf)[k] >= 0)
            continue;
        // Two wanted positions may share a colour. The second one finds the entry the first has
        // just appended instead of adding it again.
        const int at = int(m_palette.indexOf(wanted[k]));
        if (at >= 0) {
            (*entryOf)[k] = at;
        } else {
            (*entryOf)[k] = int(m_palette.size());
            m_palette.append(wanted[k]);
        }
    }
    m_image.setColorTable(m_palette);
    return true;
}

void Screen::turnToColour()
{
    // The conversion keeps each pixel's colour, alpha included. From here on the palette is empty
    // and indexed() is false.
    m_image = m_image.convertToFormat(QImage::Format_ARGB32);
    m_palette.clear();
}

void Screen::clear(const QRect &rect)
{
    if (rect.isEmpty() || m_image.isNull())
        return;
    if (indexed()) {
        std::array<int, 256> entry{};
        // With no indexes and no colours, all of rect counts as about to be covered, so only
        // entries shown outside rect are kept.
        if (makeEntries({kTransparent}, &entry, rect, nullptr, nullptr)) {
            for (int y = rect.top(); y <= rect.bottom(); ++y)
                std::memset(m_image.scanLine(y) + rect.left(), entry[0], size_t(rect.width()));
            return;
        }
        // If even one entry cannot be found, the screen turns to 32-bit colour and the fill below
        // writes kTransparent directly.
        turnToColour();
    }
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        std::fill_n(reinterpret_cast<QRgb *>(m_image.scanLine(y)) + rect.left(), rect.width(), kTransparent);
}

void Screen::draw(const QRect &rect, const unsigned char *indexes, const FrameColours &colours,
                  const std::array<bool, 256> &used)
{
    if (rect.isEmpty() || m_image.isNull())
        return;
    const int width = rect.width();
    if (indexed()) {
        // The colours the frame draws, and for each of its indexes the place of its colour.
        std::vector<QRgb> wanted;
        std::array<int, 256> wantedAt{};
        for (int index = 0; index < 256; ++index) {
            // Indexes the frame never uses take no entry, so a frame with a large table whose
            // pixels use few colours can still fit.
            if (used[size_t(index)] && colours.drawn[size_t(index)]) {
                wantedAt[size_t(index)] = int(wanted.size());
                wanted.push_back(colours.colour[size_t(index)]);
            }
        }
        std::array<int, 256> entries{};
        if (makeEntries(wanted, &entries, rect, indexes, &colours)) {
            // Without a branch for every pixel: an index not drawn keeps the pixel below.
            std::array<uchar, 256> keep;
            std::array<uchar, 256> put{};
            // For an index not drawn, keep is 0xff and put is 0, so (out & 0xff) | 0 leaves the
            // pixel as it was. For a drawn index, keep is 0: index 5 placed at entry 7 gives (out
            // & 0) | 7 = 7.
            keep.fill(0xff);
            for (int index = 0; index < 256; ++index) {
                if (used[size_t(index)] && colours.drawn[size_t(index)]) {
                    keep[size_t(index)] = 0;
                    put[size_t(index)] = uchar(entries[size_t(wantedAt[size_t(index)])]);
                }
            }
            for (int y = 0; y < rect.height(); ++y) {
                uchar *out = m_image.scanLine(rect.top() + y) + rect.left();
                const unsigned char *in = indexes + qsizetype(y) * width;
                for (int x = 0; x < width; ++x)
                    out[x] = uchar((out[x] & keep[in[x]]) | put[in[x]]);
            }
            return;
        }
        turnToColour();
    }
    // In 32-bit colour each drawn index writes its colour directly, and every other index leaves
    // the pixel as it was.
    for (int y = 0; y < rect.height(); ++y) {
        QRgb *out = reinterpret_cast<QRgb *>(m_image.scanLine(rect.top() + y)) + rect.left();
        const unsigned char *in = indexes + qsizetype(y) * width;
        for (int x = 0; x < width; ++x) {
            if (colours.drawn[in[x]])
                out[x] = colours.colour[in[x]];
        }
    }
}

QImage Screen::picture()
{
    if (!indexed())
        return m_image;
    // Entries no pixel shows any more (colours drawn over since) are dropped.
    std::array<bool, kMostEntries> used{};
    const int width = m_image.width();
    for (int y = 0; y < m_image.height(); ++y) {
        const uchar *line = m_image.constScanLine(y);
        for (int x = 0; x < width; ++x)
            used[line[x]] = true;
    }
    keepOnly(used);
    const bool opaque = std::all_of(m_palette.begin(), m_palette.end(), [](QRgb c) { return qAlpha(c) == 255; });
    // A page of two colours or fewer, all with alpha 255, becomes Format_Mono with the same table.
    // Any entry with lower alpha keeps the page Indexed8.
    if (m_palette.size() <= 2 && opaque)
        return m_image.convertToFormat(QImage::Format_Mono, m_palette);
    return m_image;
}

} // namespace imaging::formats::gif
