/*
 * Sorts annotation kinds by where their geometry lives, and converts colours and fonts to and from
 * the forms a layer stores. It also moves annotations with their page. followPage splits the page
 * placement into a turn, a mirror and a scale, then applies each to the box, the points, the text
 * orientation, the font size and the picture, as the kind allows. sameContent and the layer's
 * selection queries only read annotations.
 */
#include "platform/annotation/Annotation.h"

#include <QColor>
#include <QPolygonF>

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace annotation {

bool usesBox(Kind kind)
{
    switch (kind) {
    case Kind::Polygon:
    case Kind::Polyline:
    case Kind::Line:
    case Kind::Freehand:
        return false;
    // Text, Rectangle, Ellipse, Stamp, Image and Button land here, as does any other value held in
    // a Kind.
    default:
        return true;
    }
}

bool hasText(Kind kind)
{
    return kind == Kind::Text || kind == Kind::Stamp || kind == Kind::Button;
}

int minimumPoints(Kind kind)
{
    switch (kind) {
    case Kind::Polygon:
        return 3;
    case Kind::Polyline:
    case Kind::Line:
        return 2;
    case Kind::Freehand:
        return 1;
    default:
        // Boxed kinds need no points.
        return 0;
    }
}

QColor colorFromValue(quint32 value)
{
    // Red sits in the low byte: 0x0000FF is pure red and 0xFF0000 pure blue. Bits above 23 are
    // ignored.
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

quint32 valueFromColor(const QColor &colour)
{
    // Colours given in other specs are converted first, so the channels read are RGB. Alpha is
    // dropped.
    const QColor rgb = colour.toRgb();
    return quint32(rgb.red()) | (quint32(rgb.green()) << 8) | (quint32(rgb.blue()) << 16);
}

FontFacts factsOf(const QFont &font)
{
    FontFacts f;
    f.family = font.family();
    // A font sized in pixels reports a point size of -1; it is stored as 10 points.
    f.pointSize = font.pointSizeF() > 0 ? font.pointSizeF() : 10;
    f.bold = font.bold();
    f.italic = font.italic();
    f.underline = font.underline();
    f.strikeOut = font.strikeOut();
    return f;
}

QFont fontFrom(const FontFacts &facts)
{
    QFont font(facts.family);
    font.setPointSizeF(facts.pointSize);
    font.setBold(facts.bold);
    font.setItalic(facts.italic);
    font.setUnderline(facts.underline);
    font.setStrikeOut(facts.strikeOut);
    return font;
}

QRectF Annotation::bounds() const
{
    if (usesBox(kind))
        return rect;
    if (points.isEmpty())
        return {};
    // Only the points count, so a single point gives an empty rectangle at that point.
    return QPolygonF(points).boundingRect();
}

void Annotation::translate(QPointF offset)
{
    rect.translate(offset);
    for (QPointF &p : points)
        p += offset;
}

void Annotation::transform(const QTransform &t)
{
    // mapRect returns the bounds of the mapped box, so a rotation enlarges it. normalized keeps
    // the width and height positive after a mirror.
    if (usesBox(kind))
        rect = t.mapRect(rect).normalized();
    for (QPointF &p : points)
        p = t.map(p);
}

void Annotation::followPage(const QTransform &placement)
{
    // A negative determinant means the placement mirrors the page.
    const bool mirrored = placement.determinant() < 0;
    // The page's turn, counter-clockwise as seen (y grows downwards); a mirror turns nothing.
    const double turn = mirrored ? 0.0 : qRadiansToDegrees(std::atan2(-placement.m12(), placement.m11()));
    // Measures how far the turn lies past a whole quarter: 90.0000001 degrees counts as a quarter
    // turn, 45 does not.
    const double offQuarter = std::fmod(std::abs(turn), 90.0);
    const bool byQuarters = offQuarter < 1e-6 || 90.0 - offQuarter < 1e-6;
    if (usesBox(kind)) {
        if (byQuarters) {
            // A quarter turn maps an upright box onto another upright box, so the mapped bounds
            // are exact.
            rect = placement.mapRect(rect).normalized();
        } else {
            // Any other turn keeps the box's size and leaves it upright, moving only its centre.
            rect.moveCenter(placement.map(rect.center()));
        }
    }
    for (QPointF &p : points)
        p = placement.map(p);
    if (hasText(kind)) {
        const long tenths = std::lround(turn * 10);
        // The turn is added in tenths of a degree and wrapped into 0..3599. Adding 3600 makes a
        // negative remainder positive: 300 tenths turned by -90 degrees gives -600, which becomes
        // 3000.
        attributes.textOrientation = qint32((qint64(attributes.textOrientation) + tenths) % 3600 + 3600) % 3600;
        // The letters grow and shrink with the page (by the mean of its two scales).
        const double scale = std::sqrt(std::abs(placement.determinant()));
        // Fonts sized in pixels, whose point size is -1, are not scaled.
        if (scale > 0 && std::abs(scale - 1.0) > 1e-9 && font.pointSizeF() > 0)
            font.setPointSizeF(font.pointSizeF() * scale);
    }
    if (kind == Kind::Image && !picture.isNull() && byQuarters) {
        // Only the turn and the mirror: the box gives the picture its size.
        const double scaleX = std::hypot(placement.m11(), placement.m12());
        const double scaleY = std::hypot(placement.m21(), placement.m22());
        // Dividing each row by its length removes the scale and leaves only the rotation and the
        // mirror. A page doubled and turned a quarter gives the plain quarter turn.
        const QTransform unit(placement.m11() / scaleX, placement.m12() / scaleX, placement.m21() / scaleY,
                              placement.m22() / scaleY, 0, 0);
        if (!unit.isIdentity())
            picture = picture.transformed(unit);
    }
}

bool Annotation::sameContent(const Annotation &other) const
{
    // The font is compared by its stored facts, and only for kinds that carry text; selected plays
    // no part.
    return kind == other.kind && attributes == other.attributes && rect == other.rect
        && points == other.points && text == other.text
        && (!hasText(kind) || factsOf(font) == factsOf(other.font))
        && picture == other.picture;
}

int Layer::selectedCount() const
{
    int n = 0;
    for (const Annotation &a : items)
        n += a.selected ? 1 : 0;
    return n;
}

QRectF Layer::selectedBounds() const
{
    // Min and max by hand: QRectF::united() ignores a zero-size box (a one-point stroke).
    bool any = false;
    double left = 0, top = 0, right = 0, bottom = 0;
    for (const Annotation &a : items) {
        if (!a.selected)
            continue;
        const QRectF b = a.bounds();
        // The first selected annotation sets all four edges, and each later one widens them.
        left = any ? std::min(left, b.left()) : b.left();
        top = any ? std::min(top, b.top()) : b.top();
        right = any ? std::max(right, b.right()) : b.right();
        bottom = any ? std::max(bottom, b.bottom()) : b.bottom();
        any = true;
    }
    // With nothing selected the result is a null rectangle.
    return any ? QRectF(QPointF(left, top), QPointF(right, bottom)) : QRectF();
}

} // namespace annotation
