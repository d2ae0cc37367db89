/*
 * Holds one Attributes record per drawing tool, plus the shared picture, fonts and starting texts,
 * and maps tool codes onto those records. The constructor fills every slot from one common
 * baseline and then overrides the fields that differ by kind, so the baseline must come first. set
 * and get translate attribute codes into fields. Tools outside the drawing range resolve to no
 * record, so sets are dropped and gets read 0.
 */
#include "platform/annotation/ToolDefaults.h"

#include "platform/annotation/AnnotationControl.h"

#include <QDate>
#include <QLocale>

#include <algorithm>
#include <limits>

namespace annotation {

namespace {

// Colours are packed with red in the low byte: kYellow is red 255 plus green 255, and the greys
// repeat one level in all three bytes.
constexpr quint32 kBlack = 0x000000;
constexpr quint32 kWhite = 0xFFFFFF;
constexpr quint32 kRed = 0x0000FF;        // red + 256 green + 65536 blue
constexpr quint32 kYellow = 0x00FFFF;
constexpr quint32 kLightGrey = 0xC0C0C0;
constexpr quint32 kDarkGrey = 0x808080;

// The baseline every tool starts from. The constructor copies it into each slot before the
// per-kind changes, so a field set here holds for any kind that does not override it.
Attributes common()
{
    Attributes a;
    a.penColor = kRed;
    a.textColor = kBlack;
    a.backColor = kWhite;
    a.fillColor = kYellow;
    a.transparentColor = kWhite;
    a.bevelLightColor = kWhite;
    a.bevelShadowColor = kDarkGrey;
    a.hatchColor = kBlack;
    a.penWidth = 1;
    a.backStyle = AnnoBackTransparent;
    a.penStyle = 0;
    a.penFillStyle = 13;
    a.textOrientation = 0;
    a.hatchStyle = AnnoHatchNone;
    a.textJustification = 0;
    return a;
}

// The size is set as a fractional point size, and the bold flag is set either way, so false gives
// a normal weight.
QFont namedFont(const QString &family, double points, bool bold)
{
    QFont font(family);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// Saturates rather than wraps: 5000000000 becomes 2147483647 and -5000000000 becomes -2147483648.
qint32 clampToInt(qint64 value)
{
    return qint32(std::clamp<qint64>(value, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

} // namespace

ToolDefaults::ToolDefaults()
{
    // Slot k - 1 holds kind k, and every kind in the range gets the baseline first.
    for (int k = kFirstKind; k <= kLastKind; ++k)
        m_tools[k - 1] = common();

    // Each override below indexes by kind minus one, the same slot that find reaches for tool
    // kToolBase plus that kind.
    Attributes &text = m_tools[int(Kind::Text) - 1];
    text.penWidth = 0;

    for (Kind k : {Kind::Rectangle, Kind::Ellipse, Kind::Polygon})
        m_tools[int(k) - 1].backStyle = AnnoBackTranslucent;

    for (Kind k : {Kind::Line, Kind::Polyline, Kind::Freehand})
        m_tools[int(k) - 1].penWidth = 2;

    Attributes &stamp = m_tools[int(Kind::Stamp) - 1];
    stamp.textColor = kRed;
    stamp.penWidth = 2;

    m_tools[int(Kind::Image) - 1].penWidth = 0;

    Attributes &button = m_tools[int(Kind::Button) - 1];
    button.backColor = kLightGrey;
    button.backStyle = AnnoBackOpaque;
    button.penWidth = 2;

    // The stamp text carries the date this object was built and keeps it until stampText is
    // reassigned.
    stampText = receivedStampText();
    buttonText = QStringLiteral("Button ");
    textFont = namedFont(QStringLiteral("Arial"), 12, false);
    stampFont = namedFont(QStringLiteral("Arial"), 14, true);
    buttonFont = namedFont(QStringLiteral("Arial"), 10, false);
}

QString ToolDefaults::receivedStampText()
{
    return QStringLiteral("Received: ") + QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat)
        + QLatin1Char(' ');
}

Attributes *ToolDefaults::find(qint32 tool)
{
    // A tool code maps to slot tool - kToolBase - 1. The isDrawingTool check is what keeps that
    // index inside the array.
    return isDrawingTool(tool) ? &m_tools[tool - kToolBase - 1] : nullptr;
}

const Attributes *ToolDefaults::find(qint32 tool) const
{
    return isDrawingTool(tool) ? &m_tools[tool - kToolBase - 1] : nullptr;
}

Attributes ToolDefaults::attributes(qint32 tool) const
{
    const Attributes *a = find(tool);
    // An unknown tool reads as a default-constructed Attributes.
    return a ? *a : Attributes{};
}

void ToolDefaults::set(qint32 tool, qint32 attribute, qint64 value)
{
    Attributes *a = find(tool);
    if (!a)
        return;
    // Only the low 24 bits survive as a colour, so a value of -1 becomes 0xFFFFFF. The masked
    // value is computed for every attribute but used only by the colour cases.
    const quint32 colour = quint32(value) & 0xFFFFFF;
    switch (attribute) {
    case AnnoAttrPenColor: a->penColor = colour; break;
    case AnnoAttrTextColor: a->textColor = colour; break;
    case AnnoAttrBackColor: a->backColor = colour; break;
    case AnnoAttrFillColor: a->fillColor = colour; break;
    case AnnoAttrTransparentColor: a->transparentColor = colour; break;
    case AnnoAttrBevelLightColor: a->bevelLightColor = colour; break;
    case AnnoAttrBevelShadowColor: a->bevelShadowColor = colour; break;
    case AnnoAttrHatchColor: a->hatchColor = colour; break;
    // Non-colour fields are stored as given, only saturated to 32 bits, with no check against the
    // listed choices.
    case AnnoAttrPenWidth: a->penWidth = clampToInt(value); break;
    case AnnoAttrBackStyle: a->backStyle = clampToInt(value); break;
    case AnnoAttrPenStyle: a->penStyle = clampToInt(value); break;
    case AnnoAttrPenFillStyle: a->penFillStyle = clampToInt(value); break;
    case AnnoAttrTextOrientation: a->textOrientation = clampToInt(value); break;
    case AnnoAttrHatchStyle: a->hatchStyle = clampToInt(value); break;
    case AnnoAttrTextJustification: a->textJustification = clampToInt(value); break;
    case AnnoAttrImage:
        // Only a 0 on the image tool clears the picture. Any other value, or any other tool,
        // leaves the picture as it is.
        if (tool == AnnoToolImage && value == 0)
            m_image = QImage();
        break;
    default:
        break;
    }
}

qint64 ToolDefaults::get(qint32 tool, qint32 attribute) const
{
    const Attributes *a = find(tool);
    if (!a)
        return 0;
    switch (attribute) {
    case AnnoAttrPenColor: return a->penColor;
    case AnnoAttrTextColor: return a->textColor;
    case AnnoAttrBackColor: return a->backColor;
    case AnnoAttrFillColor: return a->fillColor;
    case AnnoAttrTransparentColor: return a->transparentColor;
    case AnnoAttrBevelLightColor: return a->bevelLightColor;
    case AnnoAttrBevelShadowColor: return a->bevelShadowColor;
    case AnnoAttrHatchColor: return a->hatchColor;
    case AnnoAttrPenWidth: return a->penWidth;
    case AnnoAttrBackStyle: return a->backStyle;
    case AnnoAttrPenStyle: return a->penStyle;
    case AnnoAttrPenFillStyle: return a->penFillStyle;
    case AnnoAttrTextOrientation: return a->textOrientation;
    case AnnoAttrHatchStyle: return a->hatchStyle;
    case AnnoAttrTextJustification: return a->textJustification;
    // Reports whether a picture is present, not the picture itself: 1 when the image tool holds a
    // non-null picture.
    case AnnoAttrImage: return (tool == AnnoToolImage && !m_image.isNull()) ? 1 : 0;
    default: return 0;
    }
}

QFont ToolDefaults::fontFor(qint32 tool) const
{
    // Every tool other than stamp and button, the shape tools included, gets the text font.
    switch (tool) {
    case AnnoToolStamp: return stampFont;
    case AnnoToolButton: return buttonFont;
    default: return textFont;
    }
}

QString ToolDefaults::textFor(qint32 tool) const
{
    switch (tool) {
    case AnnoToolStamp: return stampText;
    case AnnoToolButton: return buttonText;
    default: return {};
    }
}

} // namespace annotation
