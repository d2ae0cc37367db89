/*
 * Provides basic raster operations on QImage: blank pages at 1, 4, 8 or 24 bits, quarter and
 * arbitrary turns, mirroring, deskewing, replacing a colour range, and pasting a patch.
 * matchFormat is the common way back: turnOnto and storePixels work in RGB and then route the
 * result through it, so bitonal and palette pages keep their format and colour table. Bitonal
 * pixels are read and written bit by bit through monoBit and setMonoBit, in either bit order.
 * Palette lookups take the entry nearest by squared RGB distance. Colours given as quint32 are
 * unpacked by rgbFromColour.
 */
#include "platform/view/RasterOps.h"

#include "platform/codec/ImageCodec.h"

#include <QHash>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace rasterops {
namespace {

bool isMono(const QImage &image)
{
    return image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB;
}

bool monoBit(const uchar *line, int x, bool lsb)
{
    // For example, x=10 lies in byte 1, at bit 5 in MSB-first order or at bit 2 in LSB-first
    // order.
    return lsb ? (line[x >> 3] >> (x & 7)) & 1 : (line[x >> 3] >> (7 - (x & 7))) & 1;
}

void setMonoBit(uchar *line, int x, bool on, bool lsb)
{
    const uchar mask = lsb ? uchar(1u << (x & 7)) : uchar(0x80u >> (x & 7));
    if (on)
        line[x >> 3] |= mask;
    else
        line[x >> 3] &= uchar(~mask);
}

// The entry of table nearest to colour (squared RGB distance).
int nearestIndex(const QList<QRgb> &table, QRgb colour)
{
    // An empty table yields 0. Ties keep the lower index, and an exact match ends the search
    // early.
    int best = 0;
    int bestDistance = INT_MAX;
    for (int i = 0; i < table.size(); ++i) {
        const int dr = qRed(table[i]) - qRed(colour);
        const int dg = qGreen(table[i]) - qGreen(colour);
        const int db = qBlue(table[i]) - qBlue(colour);
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
            if (distance == 0)
                break;
        }
    }
    return best;
}

// Index of the darker entry of a two-colour table (the "ink" of a bitonal page).
int inkIndex(const QImage &mono)
{
    const QList<QRgb> table = mono.colorTable();
    // With fewer than two entries, index 1 is taken as ink. When both entries are equally grey,
    // index 1 is also taken.
    if (table.size() < 2)
        return 1;
    return qGray(table[1]) <= qGray(table[0]) ? 1 : 0;
}

QList<QRgb> vgaPalette()
{
    // Sixteen fixed colours that serve as the table of a 4-bit blank page.
    return {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
            qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
            qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
            qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
}

// 216 colours of a 6x6x6 cube and 40 further grey steps.
QList<QRgb> palette256()
{
    QList<QRgb> table;
    table.reserve(256);
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                table.append(qRgb(r * 51, g * 51, b * 51));
    for (int i = 0; i < 40; ++i) {
        const int v = 6 + i * 6;   // 6..240, between the cube's grey steps
        table.append(qRgb(v, v, v));
    }
    return table;
}

// The table with colour in it: found as it is, or put in place of its nearest entry.
int placeColour(QList<QRgb> &table, QRgb colour)
{
    // The alpha byte is forced to opaque. An exact match is simply rewritten with itself.
    const int index = nearestIndex(table, colour);
    table[index] = colour | 0xff000000u;
    return index;
}

template <typename Pixel>
QImage rotateQuarter(const QImage &in, bool counterClockwise)
{
    const int w = in.width();
    const int h = in.height();
    // The output swaps width and height. If allocation fails, an empty image is returned.
    QImage out(h, w, in.format());
    if (out.isNull())
        return {};
    // The colour table is carried over so that indexed pixels keep their meaning.
    out.setColorTable(in.colorTable());
    for (int y = 0; y < h; ++y) {
        const Pixel *src = reinterpret_cast<const Pixel *>(in.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            // Counter-clockwise: (x, y) -> (y, w-1-x); clockwise: (x, y) -> (h-1-y, x).
            if (counterClockwise)
                reinterpret_cast<Pixel *>(out.scanLine(w - 1 - x))[y] = src[x];
            else
                reinterpret_cast<Pixel *>(out.scanLine(x))[h - 1 - y] = src[x];
        }
    }
    return out;
}

QImage rotateQuarterMono(const QImage &in, bool counterClockwise)
{
    const int w = in.width();
    const int h = in.height();
    const bool lsb = in.format() == QImage::Format_MonoLSB;
    QImage out(h, w, in.format());
    if (out.isNull())
        return {};
    out.setColorTable(in.colorTable());
    // The output is cleared to index 0 first, so only set bits need to be written.
    out.fill(0);
    for (int r = 0; r < w; ++r) {
        uchar *dst = out.scanLine(r);
        // Output row r holds input column w-1-r (counter-clockwise) or column r (clockwise).
        const int sx = counterClockwise ? w - 1 - r : r;
        for (int c = 0; c < h; ++c) {
            const int sy = counterClockwise ? c : h - 1 - c;
            if (monoBit(in.constScanLine(sy), sx, lsb))
                setMonoBit(dst, c, true, lsb);
        }
    }
    return out;
}

QImage quarterTurn(const QImage &image, bool counterClockwise)
{
    QImage in = image;
    if (isMono(in))
        return rotateQuarterMono(in, counterClockwise);
    // Both Indexed8 and Grayscale8 are 8 bits deep and are moved as bytes. Depths other than 1, 8
    // and 32 are converted to 32-bit, so the result has a different format from the input.
    if (in.depth() == 8)
        return rotateQuarter<uchar>(in, counterClockwise);
    if (in.depth() != 32)
        in = in.convertToFormat(in.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    return rotateQuarter<quint32>(in, counterClockwise);
}

// Draws image turned counter-clockwise by degrees about its centre onto a white canvas
// of canvasSize, smoothly, and brings the result back to the image's format.
QImage turnOnto(const QImage &image, double degrees, QSize canvasSize)
{
    // The canvas is RGB32 filled white, so any area the turned image does not cover comes out
    // white.
    QImage canvas(canvasSize, QImage::Format_RGB32);
    if (canvas.isNull())
        return {};
    canvas.fill(Qt::white);
    {
        const QImage source = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                            : QImage::Format_RGB32);
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.setRenderHint(QPainter::Antialiasing, true);
        // Translating to the canvas centre, rotating, then drawing the image offset by half its
        // size turns the image about its own centre.
        painter.translate(canvasSize.width() / 2.0, canvasSize.height() / 2.0);
        painter.rotate(-degrees);   // QPainter turns clockwise for positive angles (y down)
        painter.drawImage(QPointF(-image.width() / 2.0, -image.height() / 2.0), source);
    }
    // The new canvas has its own resolution, so the source's resolution is copied onto the result.
    QImage result = matchFormat(canvas, image);
    result.setDotsPerMeterX(image.dotsPerMeterX());
    result.setDotsPerMeterY(image.dotsPerMeterY());
    return result;
}

// Range test of one colour against from..to, per channel.
struct ColourRange {
    int lo[3];
    int hi[3];
    // Bounds are ordered per channel, so from and to may be given in either order. For example,
    // from red 200 and to red 100 gives the range 100..200.
    ColourRange(quint32 from, quint32 to)
    {
        const QRgb a = rgbFromColour(from);
        const QRgb b = rgbFromColour(to);
        const int av[3] = {qRed(a), qGreen(a), qBlue(a)};
        const int bv[3] = {qRed(b), qGreen(b), qBlue(b)};
        for (int i = 0; i < 3; ++i) {
            lo[i] = std::min(av[i], bv[i]);
            hi[i] = std::max(av[i], bv[i]);
        }
    }
    // Both ends of each channel range are included.
    bool contains(QRgb c) const
    {
        const int v[3] = {qRed(c), qGreen(c), qBlue(c)};
        for (int i = 0; i < 3; ++i) {
            if (v[i] < lo[i] || v[i] > hi[i])
                return false;
        }
        return true;
    }
};

} // namespace

QRgb rgbFromColour(quint32 colour)
{
    // The low byte is red, the next byte green and the third byte blue; the top byte is ignored.
    // For example, 0x0000FF gives qRgb(255, 0, 0).
    return qRgb(int(colour & 0xff), int((colour >> 8) & 0xff), int((colour >> 16) & 0xff));
}

Result<Raster> blankRaster(int width, int height, int bitsPerPixel, quint32 colour)
{
    // Sizes must be at least 1 and within imaging's dimension and pixel limits. Failures in the
    // size check, the depth check or allocation are returned as a Status.
    if (width < 1 || height < 1 || width > imaging::kMaxDimension || height > imaging::kMaxDimension
        || qint64(width) * height > imaging::kMaxPixels)
        return Status::failure(QStringLiteral("An image of %1 by %2 pixels cannot be created.").arg(width).arg(height));
    const QRgb rgb = rgbFromColour(colour);
    QImage image;
    switch (bitsPerPixel) {
    case 1:
        image = QImage(width, height, QImage::Format_Mono);
        if (!image.isNull()) {
            image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
            // The table is white then black, so a colour with grey 128 or above fills with index 0
            // (white) and a darker colour fills with index 1 (black).
            image.fill(qGray(rgb) >= 128 ? 0 : 1);
        }
        break;
    case 4:
    case 8: {
        image = QImage(width, height, QImage::Format_Indexed8);
        if (!image.isNull()) {
            QList<QRgb> table = bitsPerPixel == 4 ? vgaPalette() : palette256();
            // The requested colour overwrites the nearest table entry, so the fill is exactly that
            // colour.
            const int index = placeColour(table, rgb);
            image.setColorTable(table);
            image.fill(index);
        }
        break;
    }
    case 24:
        // A 24-bit page is held in 32-bit RGB, while bitsPerPixel still records 24.
        image = QImage(width, height, QImage::Format_RGB32);
        if (!image.isNull())
            image.fill(rgb);
        break;
    default:
        return Status::failure(QStringLiteral("Images of %1 bits per pixel cannot be created.").arg(bitsPerPixel));
    }
    if (image.isNull())
        return Status::failure(QStringLiteral("There is not enough memory for an image of %1 by %2 pixels.").arg(width).arg(height));
    Raster raster;
    raster.image = image;
    raster.bitsPerPixel = bitsPerPixel;
    // The page starts at 96 by 96, and the image's dots per metre are set to match: 96 / 0.0254 =
    // 3779.5, rounded to 3780.
    raster.resolutionUnit = 2;
    raster.resolutionX = raster.resolutionY = 96;
    const int dpm = qRound(96 / 0.0254);
    raster.image.setDotsPerMeterX(dpm);
    raster.image.setDotsPerMeterY(dpm);
    return raster;
}

QImage matchFormat(const QImage &rgbIn, const QImage &like)
{
    if (rgbIn.isNull())
        return {};
    switch (like.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: {
        // Each pixel becomes ink when its grey is below 128.
        const QImage rgb = rgbIn.convertToFormat(QImage::Format_RGB32);
        QImage out(rgb.size(), like.format());
        if (out.isNull())
            return {};
        QList<QRgb> table = like.colorTable();
        if (table.size() < 2)
            table = {qRgb(255, 255, 255), qRgb(0, 0, 0)};
        out.setColorTable(table);
        const int ink = qGray(table[1]) <= qGray(table[0]) ? 1 : 0;
        const bool lsb = like.format() == QImage::Format_MonoLSB;
        for (int y = 0; y < rgb.height(); ++y) {
            const QRgb *src = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
            uchar *dst = out.scanLine(y);
            for (int x = 0; x < rgb.width(); ++x)
                setMonoBit(dst, x, (qGray(src[x]) < 128) == (ink == 1), lsb);
        }
        return out;
    }
    case QImage::Format_Indexed8: {
        const QImage rgb = rgbIn.convertToFormat(QImage::Format_RGB32);
        QImage out(rgb.size(), QImage::Format_Indexed8);
        if (out.isNull())
            return {};
        const QList<QRgb> table = like.colorTable();
        out.setColorTable(table);
        QHash<QRgb, uchar> cache;
        for (int y = 0; y < rgb.height(); ++y) {
            const QRgb *src = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
            uchar *dst = out.scanLine(y);
            for (int x = 0; x < rgb.width(); ++x) {
                // Alpha is forced to opaque before lookup, and each distinct colour is searched in
                // the table only once thanks to the cache.
                const QRgb c = src[x] | 0xff000000u;
                auto it = cache.constFind(c);
                if (it == cache.constEnd())
                    it = cache.insert(c, uchar(nearestIndex(table, c)));
                dst[x] = *it;
            }
        }
        return out;
    }
    default:
        // Every other format is a plain Qt conversion, skipped when the formats already match.
        return rgbIn.format() == like.format() ? rgbIn : rgbIn.convertToFormat(like.format());
    }
}

QImage rotated(const QImage &image, double degrees)
{
    if (image.isNull())
        return {};
    // The angle is brought into 0..360. For example, -90 becomes 270, a clockwise quarter turn,
    // and 450 becomes 90.
    double turn = std::fmod(degrees, 360.0);
    if (turn < 0)
        turn += 360.0;
    QImage out;
    // A zero turn returns the same image.
    if (std::abs(turn) < 1e-9)
        return image;
    if (std::abs(turn - 90) < 1e-9)
        out = quarterTurn(image, true);
    else if (std::abs(turn - 180) < 1e-9)
        out = image.mirrored(true, true);
    else if (std::abs(turn - 270) < 1e-9)
        out = quarterTurn(image, false);
    else {
        // The canvas is sized to the turned image's bounding box, rounded outward. For example, a
        // 100 by 50 image at 45° gets a canvas of about 106 pixels on each side.
        const QRect bounds = QTransform().rotate(-turn).mapRect(QRectF(image.rect())).toAlignedRect();
        return turnOnto(image, turn, bounds.size());
    }
    if (!out.isNull()) {
        // A quarter turn swaps the axes, and with them the resolutions.
        const bool swap = std::abs(turn - 180) > 1e-9;
        out.setDotsPerMeterX(swap ? image.dotsPerMeterY() : image.dotsPerMeterX());
        out.setDotsPerMeterY(swap ? image.dotsPerMeterX() : image.dotsPerMeterY());
    }
    return out;
}

QTransform turnPlacement(QSize before, double degrees, QSize after)
{
    // Builds the same transform that turnOnto's painter applies, so a point of the unturned image
    // maps to its place on the turned canvas of size after.
    QTransform placement;
    placement.translate(after.width() / 2.0, after.height() / 2.0);
    placement.rotate(-degrees);
    placement.translate(-before.width() / 2.0, -before.height() / 2.0);
    return placement;
}

QImage mirrored(const QImage &image)
{
    // Flips left to right only.
    return image.mirrored(true, false);
}

QImage deskewed(const QImage &image, double *skew)
{
    // The estimated angle is reported even when it is below 0.05° and the image is returned
    // unchanged.
    const double angle = estimateSkew(image);
    if (skew)
        *skew = angle;
    if (std::abs(angle) < 0.05)
        return image;
    // The canvas keeps the page's size, so turned corners are cut off and the uncovered area is
    // filled white.
    return turnOnto(image, angle, image.size());
}

bool replaceColors(QImage &image, const QRect &area, quint32 from, quint32 to, quint32 with)
{
    if (image.isNull())
        return false;
    // An empty area means the whole image. Any other area is clipped to the image, and nothing is
    // done if the clipped area is empty.
    const QRect rect = area.isEmpty() ? image.rect() : area.intersected(image.rect());
    if (rect.isEmpty())
        return false;
    const ColourRange range(from, to);
    const QRgb target = rgbFromColour(with);
    bool changed = false;

    if (isMono(image) || image.format() == QImage::Format_Indexed8) {
        QList<QRgb> table = image.colorTable();
        // A bitonal image always has two entries. A short table is padded with black, so every
        // index has a range test.
        const int entries = isMono(image) ? 2 : table.size();
        while (table.size() < entries)
            table.append(qRgb(0, 0, 0));
        std::vector<bool> inRange(size_t(std::max(entries, 1)));
        for (int i = 0; i < entries; ++i)
            inRange[size_t(i)] = range.contains(table[i]);
        // Looks for an exact opaque entry for the replacement colour. If none is found,
        // targetIndex equals the table size.
        int targetIndex = int(std::find(table.begin(), table.end(), target | 0xff000000u) - table.begin());
        if (targetIndex >= table.size()) {
            // A palette keeps its size class: a 16-colour page takes a new entry only
            // while it has fewer than 16, a 256-colour page while it has fewer than 256.
            const int limit = isMono(image) ? 2 : (table.size() <= 16 ? 16 : 256);
            if (table.size() < limit) {
                table.append(target | 0xff000000u);
                targetIndex = table.size() - 1;
                image.setColorTable(table);
                // The appended entry is the target colour itself, so it never counts as in range.
                inRange.push_back(false);
            } else {
                // With a full table, the nearest existing entry is used, so the replacement colour
                // is approximate.
                targetIndex = nearestIndex(table, target);
            }
        }
        const bool mono = isMono(image);
        const bool lsb = image.format() == QImage::Format_MonoLSB;
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            uchar *line = image.scanLine(y);
            for (int x = rect.left(); x <= rect.right(); ++x) {
                const int index = mono ? int(monoBit(line, x, lsb)) : line[x];
                // Pixels already showing the target, pixels with indices past the table, and
                // pixels outside the range are left alone.
                if (index == targetIndex || index >= int(inRange.size()) || !inRange[size_t(index)])
                    continue;
                if (mono)
                    setMonoBit(line, x, targetIndex == 1, lsb);
                else
                    line[x] = uchar(targetIndex);
                changed = true;
            }
        }
        return changed;
    }

    if (image.format() == QImage::Format_Grayscale8) {
        // The target and every grey pixel are both compared as grey triples.
        const uchar grey = uchar(qGray(target));
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            uchar *line = image.scanLine(y);
            for (int x = rect.left(); x <= rect.right(); ++x) {
                if (line[x] != grey && range.contains(qRgb(line[x], line[x], line[x]))) {
                    line[x] = grey;
                    changed = true;
                }
            }
        }
        return changed;
    }

    // Formats that are neither indexed nor 32-bit are converted, and the caller's image keeps the
    // new 32-bit format.
    if (image.depth() != 32)
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const bool premultiplied = image.format() == QImage::Format_ARGB32_Premultiplied;
    // Premultiplied pixels are tested and written in straight ARGB, then converted back, so the
    // range compares true colour channels.
    if (premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = rect.left(); x <= rect.right(); ++x) {
            // Each pixel keeps its own alpha and takes only the target's RGB.
            const QRgb replacement = (line[x] & 0xff000000u) | (target & 0x00ffffffu);
            if (line[x] != replacement && range.contains(line[x])) {
                line[x] = replacement;
                changed = true;
            }
        }
    }
    if (premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return changed;
}

void storePixels(QImage &page, const QImage &patch, QPoint at)
{
    // The patch is clipped to the page; source is the matching part of the patch.
    const QRect target = QRect(at, patch.size()).intersected(page.rect());
    if (target.isEmpty())
        return;
    const QRect source = target.translated(-at);
    switch (page.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    // 32-bit pages are painted on directly, with QPainter's default blending of the patch.
    case QImage::Format_ARGB32_Premultiplied: {
        QPainter painter(&page);
        painter.drawImage(target.topLeft(), patch, source);
        return;
    }
    default:
        // Any other format that is neither bitonal nor 8-bit is turned into 32-bit for good before
        // painting.
        if (!isMono(page) && page.depth() != 8) {
            page = page.convertToFormat(page.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
            QPainter painter(&page);
            painter.drawImage(target.topLeft(), patch, source);
            return;
        }
        break;
    }
    // Formats QPainter cannot draw on: compose the covered part in RGB, then write it back
    // in the page's own format.
    QImage composed = page.copy(target).convertToFormat(QImage::Format_RGB32);
    {
        QPainter painter(&composed);
        painter.drawImage(QPoint(0, 0), patch, source);
    }
    const QImage piece = matchFormat(composed, page);
    if (piece.isNull())
        return;
    if (isMono(page)) {
        const bool lsb = page.format() == QImage::Format_MonoLSB;
        // The piece's ink index is compared with the page's ink index. matchFormat can give the
        // piece a default table when the page has fewer than two entries, so each bit is copied by
        // meaning (ink or paper) rather than by its raw value.
        const int ink = inkIndex(page);
        const int pieceInk = inkIndex(piece);
        for (int y = 0; y < piece.height(); ++y) {
            const uchar *src = piece.constScanLine(y);
            uchar *dst = page.scanLine(target.top() + y);
            for (int x = 0; x < piece.width(); ++x) {
                const bool isInk = int(monoBit(src, x, lsb)) == pieceInk;
                setMonoBit(dst, target.left() + x, isInk == (ink == 1), lsb);
            }
        }
        return;
    }
    // 8-bit formats (palette, grey): whole bytes per pixel.
    for (int y = 0; y < piece.height(); ++y)
        std::memcpy(page.scanLine(target.top() + y) + target.left(), piece.constScanLine(y), size_t(piece.width()));
}

} // namespace rasterops
