/*
 * Turns pages into palette images for GIF writing, and turns them back. ownColours builds an exact
 * palette when a page has few enough colours, numbering the colours in the order they first
 * appear, and the other functions rely on it. paletteMarkingTransparent reserves entry 0 for the
 * transparent colour and falls back on a reducer the caller supplies when the other colours do not
 * fit. withTransparentShownAs reverses that marking on a page read back, so the transparent colour
 * shows again as an opaque colour.
 */
#include "platform/codec/GifPalette.h"

#include "platform/codec/Conversions.h"

#include <QHash>

namespace imaging::formats::gif {

QImage ownColours(const QImage &rgb, int most)
{
    // The output is allocated before the scan, so running out of memory gives the same null result
    // as having too many colours.
    QImage indexed(rgb.size(), QImage::Format_Indexed8);
    if (indexed.isNull())
        return {};
    QList<QRgb> table;
    QHash<QRgb, int> indexOf;
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        uchar *out = indexed.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            // Entries are numbered in the order colours first appear, row by row. With most at
            // 256, the 257th distinct colour makes the whole result null at once, rather than
            // leaving a partial table.
            auto found = indexOf.constFind(line[x]);
            if (found == indexOf.constEnd()) {
                if (table.size() == most)
                    return {};
                found = indexOf.insert(line[x], int(table.size()));
                table.append(line[x]);
            }
            out[x] = uchar(found.value());
        }
    }
    indexed.setColorTable(table);
    return indexed;
}

QImage shownOnWhite(const QImage &page)
{
    switch (page.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8: {
        // Only the table changes: each entry becomes how it shows on white, and the pixel indexes
        // stay as they are.
        QList<QRgb> table = page.colorTable();
        for (QRgb &entry : table)
            entry = convert::onWhite(entry);
        QImage shown = page;
        shown.setColorTable(table);
        return shown;
    }
    case QImage::Format_Grayscale8:
        return page;
    default: {
        // Any other format goes to 32-bit colour. If it still has more than 256 colours, that
        // 32-bit image is returned for the caller to quantise.
        const QImage rgb = convert::toRgb32(page);
        if (rgb.isNull())
            return {};
        const QImage own = ownColours(rgb, 256);
        return own.isNull() ? rgb : own;
    }
    }
}

QImage paletteMarkingTransparent(const QImage &page, QRgb colour, const std::function<QImage(const QImage &)> &reduce)
{
    const QImage rgb = convert::toRgb32(page);
    QImage indexed(rgb.size(), QImage::Format_Indexed8);
    if (rgb.isNull() || indexed.isNull())
        return {};
    // RGB32 pixels carry alpha 0xFF, so pixels are compared with the colour's alpha forced opaque,
    // while entry 0 stores the colour with alpha 0.
    const QRgb marked = colour | 0xFF000000u;
    QList<QRgb> table = {colour & 0x00FFFFFFu};
    QHash<QRgb, int> indexOf;
    bool fits = true;
    // The fits test stops the outer loop after the inner break. Entry 0 plus 255 others is the
    // most the table can hold.
    for (int y = 0; y < rgb.height() && fits; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        uchar *out = indexed.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            if (line[x] == marked) {
                out[x] = 0;
                continue;
            }
            auto found = indexOf.constFind(line[x]);
            if (found == indexOf.constEnd()) {
                if (table.size() == 256) {
                    fits = false;
                    break;
                }
                found = indexOf.insert(line[x], int(table.size()));
                table.append(line[x]);
            }
            out[x] = uchar(found.value());
        }
    }
    if (!fits) {
        // The other colours take the entries after the transparent one.
        const QImage reduced = reduce(rgb);
        // The reducer's result is used only if it is a palette image of the page's size with at
        // most 255 entries, so each shifted index still fits in a byte. Anything else makes the
        // whole result null.
        if (reduced.format() != QImage::Format_Indexed8 || reduced.colorCount() > 255 || reduced.size() != rgb.size())
            return {};
        table = {colour & 0x00FFFFFFu};
        for (const QRgb c : reduced.colorTable())
            table.append(c | 0xFF000000u);
        for (int y = 0; y < rgb.height(); ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
            const uchar *from = reduced.constScanLine(y);
            uchar *out = indexed.scanLine(y);
            // Each reduced index moves up by one to leave entry 0 free: reduced index 0 becomes
            // entry 1, and index 254 becomes 255. Pixels of the marked colour go to 0, whatever
            // the reducer gave them.
            for (int x = 0; x < rgb.width(); ++x)
                out[x] = line[x] == marked ? 0 : uchar(from[x] + 1);
        }
    }
    indexed.setColorTable(table);
    return indexed;
}

QImage withTransparentShownAs(const QImage &page, QRgb colour)
{
    const QRgb opaque = colour | 0xFF000000u;
    if (page.format() == QImage::Format_Indexed8) {
        QList<QRgb> table = page.colorTable();
        for (QRgb &entry : table) {
            // Only entries with alpha 0 are replaced; partly transparent entries keep their alpha.
            if (qAlpha(entry) == 0)
                entry = opaque;
        }
        QImage shown = page;
        shown.setColorTable(table);
        return shown;
    }
    // Without an alpha channel no pixel can be transparent, so the page is returned unchanged.
    if (!page.hasAlphaChannel())
        return page;
    QImage shown = page.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < shown.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(shown.scanLine(y));
        for (int x = 0; x < shown.width(); ++x) {
            if (qAlpha(line[x]) == 0)
                line[x] = opaque;
        }
    }
    return shown;
}

} // namespace imaging::formats::gif
