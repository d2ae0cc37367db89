/*
 * Draws each annotation kind onto a painter already in image coordinates, draws the device-pixel
 * selection frame, its handles and the rubber band, and answers hit tests. paintAnnotation
 * dispatches on the kind to helpers that keep one order: fill the back, then the hatch, then the
 * outline, picture or text. Small lookup helpers turn stored attribute numbers into Qt styles.
 * Every use of a pen width goes through penWidthOf, so drawing, text insets, box sizes and hit
 * reach agree on one clamped width. pageFont and textBoxSize size text the same way drawText later
 * lays it out.
 */
#include "platform/annotation/AnnotationPainter.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace annotation {

namespace {

// Shared by translucent backs, hatches and pens.
constexpr int kTranslucentAlpha = 128;
constexpr double kTextPadding = 2;       // image pixels between a box's border and its text
constexpr int kMaxPenWidth = 1000;       // a stored width beyond this is drawn at this
constexpr qreal kHandleSize = 7;         // device pixels

enum class Back { Transparent, Opaque, Translucent };

Back backOf(qint32 style)
{
    switch (style) {
    case 1: return Back::Transparent;
    case 2: return Back::Opaque;
    default: return Back::Translucent;
    }
}

Qt::BrushStyle hatchOf(qint32 style)
{
    switch (style) {
    case 0: return Qt::HorPattern;
    case 1: return Qt::VerPattern;
    case 2: return Qt::FDiagPattern;   // "\\\": down from left to right
    case 3: return Qt::BDiagPattern;   // "///": up from left to right
    case 4: return Qt::CrossPattern;
    case 5: return Qt::DiagCrossPattern;
    default: return Qt::NoBrush;
    }
}

Qt::PenStyle penStyleOf(qint32 style)
{
    switch (style) {
    case 0: return Qt::SolidLine;
    case 1: return Qt::DashLine;
    case 2: return Qt::DotLine;
    case 3: return Qt::DashDotLine;
    default: return Qt::DashDotDotLine;
    }
}

// Negative widths read as 0 and huge ones as kMaxPenWidth; painting, text insets, box sizing and
// hit testing all go through here.
int penWidthOf(const Attributes &a) { return std::clamp(a.penWidth, 0, kMaxPenWidth); }

QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

// The back of a box or shape: fill in the back style, then the hatch over it.
void fillBack(QPainter &painter, const QPainterPath &area, quint32 fill, const Attributes &a)
{
    const Back back = backOf(a.backStyle);
    // A transparent back skips the fill but still gets its hatch.
    if (back != Back::Transparent)
        painter.fillPath(area, withAlpha(colorFromValue(fill), back == Back::Opaque ? 255 : kTranslucentAlpha));
    const Qt::BrushStyle hatch = hatchOf(a.hatchStyle);
    // The hatch is translucent only over a translucent back; over an opaque or transparent back it
    // is drawn at full alpha.
    if (hatch != Qt::NoBrush)
        painter.fillPath(area, QBrush(withAlpha(colorFromValue(a.hatchColor), back == Back::Translucent ? kTranslucentAlpha : 255), hatch));
}

void outline(QPainter &painter, const QPainterPath &area, const Attributes &a)
{
    // Width 0 means no outline here, unlike strokes, which draw it one pixel wide.
    const int width = penWidthOf(a);
    if (width == 0)
        return;
    // Square caps and miter joins keep box and polygon corners sharp.
    QPen pen(colorFromValue(a.penColor), width, penStyleOf(a.penStyle), Qt::SquareCap, Qt::MiterJoin);
    painter.strokePath(area, pen);
}

QPainterPath boxPath(const QRectF &r)
{
    QPainterPath p;
    p.addRect(r);
    return p;
}

// Ellipses come from the box and ignore the points; other kinds join their points in order, and
// only polygons close back to the first. No points give an empty path, which fills and strokes
// nothing.
QPainterPath pointsPath(const Annotation &a)
{
    QPainterPath path;
    if (a.kind == Kind::Ellipse) {
        path.addEllipse(a.rect);
        return path;
    }
    if (a.points.isEmpty())
        return path;
    path.moveTo(a.points.first());
    for (qsizetype i = 1; i < a.points.size(); ++i)
        path.lineTo(a.points[i]);
    if (a.kind == Kind::Polygon)
        path.closeSubpath();
    return path;
}

void paintStroke(QPainter &painter, const Annotation &a)
{
    const Attributes &t = a.attributes;
    // At least 1, so a stored 0 still draws the thinnest line.
    const int width = std::max(1, penWidthOf(t));
    QColor colour = colorFromValue(t.penColor);
    // Saved so the difference composition mode set below does not reach later annotations.
    painter.save();
    if (t.penFillStyle == 9) {
        colour.setAlpha(kTranslucentAlpha);
    } else if (t.penFillStyle != 13) {
        // Invert: white under "difference" turns every colour into its opposite.
        colour = Qt::white;
        painter.setCompositionMode(QPainter::CompositionMode_Difference);
    }
    QPen pen(colour, width, penStyleOf(t.penStyle), Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A single point, as a freehand click leaves, is drawn as a dot of the pen's width.
    if (a.points.size() == 1)
        painter.drawPoint(a.points.first());
    else
        painter.drawPath(pointsPath(a));
    painter.restore();
}

bool quarterTurned(qint32 orientation)
{
    // Brings tenths of a degree into [0, 360): the inner fmod keeps the sign, so adding 360 and
    // folding again handles negatives; -900 gives -90, then 270, a quarter turn. Exactly 45, 135,
    // 225 or 315 degrees count as not turned.
    const double deg = std::fmod(std::fmod(double(orientation) / 10.0, 360.0) + 360.0, 360.0);
    return (deg > 45 && deg < 135) || (deg > 225 && deg < 315);
}

// Draws text inside box, turned by orientation around the box's centre; the text is laid
// out in the unturned frame (width and height swap for a quarter turn).
void drawText(QPainter &painter, const QRectF &box, const QString &text, const QFont &font, double ppp,
              quint32 colour, qint32 orientation, int flags, double inset)
{
    if (text.isEmpty() || box.isEmpty())
        return;
    painter.save();
    // Intersected with any existing clip so turned text cannot spill out of its box.
    painter.setClipRect(box, Qt::IntersectClip);
    painter.translate(box.center());
    // In floating point: a stored orientation of INT_MIN has no integer negation.
    painter.rotate(-double(orientation) / 10.0);
    QSizeF frame = box.size();
    if (quarterTurned(orientation))
        frame.transpose();
    // The layout rect is centred on the origin and shrunk by inset on every side; a 100 x 40 box
    // turned 90 degrees with inset 3 lays text out in 34 x 94.
    const QRectF area = QRectF(-frame.width() / 2, -frame.height() / 2, frame.width(), frame.height())
                            .adjusted(inset, inset, -inset, -inset);
    painter.setFont(pageFont(font, ppp));
    painter.setPen(colorFromValue(colour));
    painter.drawText(area, flags, text);
    painter.restore();
}

int justificationOf(qint32 value)
{
    switch (value) {
    case 0: return Qt::AlignLeft;
    case 1: return Qt::AlignRight;
    default: return Qt::AlignHCenter;
    }
}

// The picture with its transparent colour keyed out; cached, as it is drawn on every paint.
QImage keyedPicture(const QImage &picture, quint32 transparent)
{
    // Keyed by the image's cache key, which Qt changes whenever the image data changes, together
    // with the key colour, so a new picture or colour misses.
    static QHash<QPair<qint64, quint32>, QImage> cache;
    const auto key = qMakePair(picture.cacheKey(), transparent);
    const auto hit = cache.constFind(key);
    if (hit != cache.constEnd())
        return *hit;
    QImage keyed = picture.convertToFormat(QImage::Format_ARGB32);
    // Only red, green and blue are compared, so both alphas are ignored; matching pixels become
    // fully transparent.
    const QRgb see = colorFromValue(transparent).rgb() & 0xFFFFFF;
    for (int y = 0; y < keyed.height(); ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(keyed.scanLine(y));
        for (int x = 0; x < keyed.width(); ++x) {
            if ((row[x] & 0xFFFFFF) == see)
                row[x] = 0;
        }
    }
    // Cleared wholesale rather than evicted one by one, so the cache never holds more than 33
    // pictures.
    if (cache.size() > 32)
        cache.clear();
    cache.insert(key, keyed);
    return keyed;
}

void paintButton(QPainter &painter, const Annotation &a, double ppp)
{
    const Attributes &t = a.attributes;
    const QRectF r = a.rect;
    fillBack(painter, boxPath(r), t.backColor, t);
    // The bevel is the pen width, but never more than half the shorter side, so the two bands
    // cannot cross; a 10 x 6 button with pen 5 gets a bevel of 3.
    const double bevel = std::min<double>(penWidthOf(t), std::min(r.width(), r.height()) / 2);
    if (bevel > 0) {
        // The light band covers the top and left edges; the shadow band covers the bottom and
        // right, and the two meet along the diagonals at the top-right and bottom-left corners.
        const QPolygonF light({r.topLeft(), r.topRight(), r.topRight() + QPointF(-bevel, bevel),
                               r.topLeft() + QPointF(bevel, bevel), r.bottomLeft() + QPointF(bevel, -bevel),
                               r.bottomLeft()});
        const QPolygonF shadow({r.topRight(), r.bottomRight(), r.bottomLeft(),
                                r.bottomLeft() + QPointF(bevel, -bevel), r.bottomRight() + QPointF(-bevel, -bevel),
                                r.topRight() + QPointF(-bevel, bevel)});
        painter.save();
        painter.setPen(Qt::NoPen);
        painter.setBrush(colorFromValue(t.bevelLightColor));
        painter.drawPolygon(light);
        painter.setBrush(colorFromValue(t.bevelShadowColor));
        painter.drawPolygon(shadow);
        painter.restore();
    }
    // The inset is the bevel plus padding, keeping the text clear of both bands.
    drawText(painter, r, a.text, a.font, ppp, t.textColor, t.textOrientation, Qt::AlignCenter | Qt::TextWordWrap,
             bevel + kTextPadding);
}

} // namespace

QFont pageFont(const QFont &font, double pixelsPerPoint)
{
    QFont f = font;
    // A font without a positive point size is taken as 10 points; at kScreenPixelsPerPoint a
    // 12-point font becomes 16 pixels, and the pixel size is never below 1.
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : 10;
    f.setPixelSize(std::max(1, int(std::lround(points * pixelsPerPoint))));
    return f;
}

QSizeF textBoxSize(const QString &text, const QFont &font, int penWidth, double pixelsPerPoint, int orientation)
{
    const QFontMetricsF metrics(pageFont(font, pixelsPerPoint));
    // Pen width plus padding on each side, the same inset paintAnnotation gives stamp text; pen 3
    // adds 10 pixels to each dimension.
    const double border = 2 * (std::clamp(penWidth, 0, kMaxPenWidth) + kTextPadding);
    // Measured as one unwrapped line and rounded up to whole pixels.
    QSizeF size(std::ceil(metrics.horizontalAdvance(text) + border), std::ceil(metrics.height() + border));
    // A quarter turn swaps the sides, matching the swapped frame in drawText.
    if (quarterTurned(orientation))
        size.transpose();
    return size;
}

void paintAnnotation(QPainter &painter, const Annotation &a, double pixelsPerPoint)
{
    const Attributes &t = a.attributes;
    // Saved and restored so the render hints, including the smooth-pixmap hint for images, do not
    // reach the next annotation.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    switch (a.kind) {
    case Kind::Rectangle:
        fillBack(painter, boxPath(a.rect), t.fillColor, t);
        outline(painter, boxPath(a.rect), t);
        break;
    case Kind::Ellipse:
    case Kind::Polygon: {
        const QPainterPath shape = pointsPath(a);
        fillBack(painter, shape, t.fillColor, t);
        outline(painter, shape, t);
        break;
    }
    case Kind::Line:
    case Kind::Polyline:
    case Kind::Freehand:
        paintStroke(painter, a);
        break;
    case Kind::Text:
    case Kind::Stamp: {
        fillBack(painter, boxPath(a.rect), t.backColor, t);
        outline(painter, boxPath(a.rect), t);
        // Stamps are centred without wrapping; text boxes wrap within their width from the top
        // with the chosen justification.
        const int flags = a.kind == Kind::Stamp ? int(Qt::AlignCenter)
                                                : (justificationOf(t.textJustification) | Qt::AlignTop | Qt::TextWordWrap);
        drawText(painter, a.rect, a.text, a.font, pixelsPerPoint, t.textColor, t.textOrientation, flags,
                 penWidthOf(t) + kTextPadding);
        break;
    }
    case Kind::Image:
        fillBack(painter, boxPath(a.rect), t.fillColor, t);
        if (!a.picture.isNull()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            // The picture is stretched to the box, so it scales when the box is resized.
            painter.drawImage(a.rect, keyedPicture(a.picture, t.transparentColor));
        }
        // The outline comes last so the picture cannot cover the border.
        outline(painter, boxPath(a.rect), t);
        break;
    case Kind::Button:
        paintButton(painter, a, pixelsPerPoint);
        break;
    }
    painter.restore();
}

void paintSelection(QPainter &painter, const QRectF &imageBox, const QTransform &imageToDevice)
{
    // mapRect gives the bounding box of the mapped corners, so the frame stays axis-aligned in
    // device pixels.
    const QRectF box = imageToDevice.mapRect(imageBox);
    painter.save();
    // Antialiasing is off to keep the one-pixel lines crisp.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
    painter.drawRect(box);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::white);
    for (const QPointF &h : selectionHandles(box))
        painter.drawRect(QRectF(h.x() - kHandleSize / 2, h.y() - kHandleSize / 2, kHandleSize, kHandleSize));
    painter.restore();
}

void paintRubberBand(QPainter &painter, const QRectF &imageBox, const QTransform &imageToDevice)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
    painter.drawRect(imageToDevice.mapRect(imageBox));
    painter.restore();
}

QList<QPointF> selectionHandles(const QRectF &box)
{
    const double cx = box.center().x(), cy = box.center().y();
    return {box.topLeft(), {cx, box.top()}, box.topRight(), {box.right(), cy},
            box.bottomRight(), {cx, box.bottom()}, box.bottomLeft(), {box.left(), cy}};
}

bool hitTest(const Annotation &a, QPointF p, double tolerance)
{
    // Reach adds half the pen width, since half of a stroke lies outside the geometry; with
    // tolerance 3 and pen 4, a point 5 pixels outside the edge still hits.
    const double reach = tolerance + penWidthOf(a.attributes) / 2.0;
    const QRectF near = a.bounds().adjusted(-reach, -reach, reach, reach);
    // A cheap bounds test rejects far points before any path is built.
    if (!near.contains(p))
        return false;
    switch (a.kind) {
    case Kind::Ellipse:
    case Kind::Polygon: {
        const QPainterPath shape = pointsPath(a);
        // The interior counts whatever the back style, so a transparent shape is hit inside too.
        if (shape.contains(p))
            return true;
        QPainterPathStroker stroker;
        // A stroke of width 2 x reach extends reach on each side of the outline.
        stroker.setWidth(2 * reach);
        return stroker.createStroke(shape).contains(p);
    }
    case Kind::Line:
    case Kind::Polyline:
    case Kind::Freehand: {
        if (a.points.size() == 1)
            return QLineF(a.points.first(), p).length() <= reach;
        QPainterPathStroker stroker;
        stroker.setWidth(2 * reach);
        stroker.setCapStyle(Qt::RoundCap);
        return stroker.createStroke(pointsPath(a)).contains(p);
    }
    default:
        return true;   // boxes: anywhere inside the box (widened by the tolerance)
    }
}

} // namespace annotation
