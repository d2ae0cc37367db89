#pragma once

#include <QFont>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>

// The annotation model: what one annotation is, in image pixels, with the attributes
// it was drawn with. Nothing here draws or touches widgets.
namespace annotation {

// Kinds are numbered as their drawing tools less 4096 (text 4097 is kind 1, ...).
enum class Kind : quint8 {
    Text = 1,
    Rectangle = 2,
    Ellipse = 3,
    Polygon = 4,
    Polyline = 5,
    Line = 6,
    Freehand = 7,
    Stamp = 8,
    Image = 9,
    Button = 10,
};
constexpr int kFirstKind = 1;
constexpr int kLastKind = 10;
constexpr qint32 kToolBase = 4096;

inline bool isKindValue(int value) { return value >= kFirstKind && value <= kLastKind; }
// Whether a tool code draws annotations (4097..4106).
inline bool isDrawingTool(qint32 tool) { return isKindValue(tool - kToolBase); }
inline Kind kindForTool(qint32 tool) { return Kind(tool - kToolBase); }
inline qint32 toolForKind(Kind kind) { return kToolBase + qint32(kind); }

// Boxed kinds keep their geometry in `rect`; the others in `points`.
bool usesBox(Kind kind);
// Text, stamp and button carry a text and a font.
bool hasText(Kind kind);
// The fewest points a pointed kind needs (a line has exactly two).
int minimumPoints(Kind kind);

// Colours travel as one number: red + 256 green + 65536 blue.
QColor colorFromValue(quint32 value);
quint32 valueFromColor(const QColor &colour);

// Every attribute a tool can give; each annotation carries a full copy, so a layer
// draws the same whatever the tools' defaults are later.
struct Attributes {
    quint32 penColor = 0;
    quint32 textColor = 0;
    quint32 backColor = 0;
    quint32 fillColor = 0;
    quint32 transparentColor = 0;
    quint32 bevelLightColor = 0;
    quint32 bevelShadowColor = 0;
    quint32 hatchColor = 0;
    qint32 penWidth = 0;
    qint32 backStyle = 1;          // 1 transparent, 2 opaque, 3 translucent
    qint32 penStyle = 0;           // 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot
    qint32 penFillStyle = 13;      // 13 opaque, 9 translucent, 7 invert
    qint32 textOrientation = 0;    // tenths of a degree, counter-clockwise
    qint32 hatchStyle = 5999;      // 5999 none, 0..5 the hatch patterns
    qint32 textJustification = 0;  // 0 left, 1 right, 2 centre

    bool operator==(const Attributes &) const = default;
};

// The facts of a font that a layer keeps.
struct FontFacts {
    QString family;
    double pointSize = 10;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;

    bool operator==(const FontFacts &) const = default;
};
FontFacts factsOf(const QFont &font);
QFont fontFrom(const FontFacts &facts);

struct Annotation {
    Kind kind = Kind::Rectangle;
    Attributes attributes;
    QRectF rect;              // text, rectangle, ellipse, stamp, image, button (normalised)
    QList<QPointF> points;    // polygon, polyline, line, freehand
    QString text;             // text, stamp, button
    QFont font;               // text, stamp, button
    QImage picture;           // image
    bool selected = false;    // editing state only: never stored, never compared

    // The geometry's extent in image pixels (the pen's width not included).
    QRectF bounds() const;
    void translate(QPointF offset);
    // Maps the geometry through t (moving and resizing); boxes stay normalised.
    void transform(const QTransform &t);
    // Goes with its page when the page is turned, mirrored, cropped or resized: each point
    // of the page moved to placement.map(point). Shapes go point by point; a box goes whole
    // with a turn by quarters, and its centre alone with any other turn (a box stays
    // upright); text turns with the page and its size follows a resize; a picture turns and
    // mirrors with the page.
    void followPage(const QTransform &placement);
    // Same drawing: kind, attributes, geometry, text, font facts and picture pixels.
    bool sameContent(const Annotation &other) const;
};

struct Layer {
    QList<Annotation> items;

    int selectedCount() const;
    QRectF selectedBounds() const;
};

} // namespace annotation
